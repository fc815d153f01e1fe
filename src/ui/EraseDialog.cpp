/*
 * A standalone erase dialog with its own burner and writer list, apart from the main window's.
 * Building it creates the controls, starts the burner's engine and searches the writers; the end
 * of the search fills the speed box. Erase starts an EraseJob on that burner, which reports back
 * through JobProgressed and EraseFinished, and the dialog cannot be closed while it runs. In
 * called-from-burn mode the eject box stays off and a successful erase closes the dialog as
 * accepted.
 */
#include "ui/EraseDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "burn/Burner.h"
#include "app/Globals.h"
#include "burn/BurnTypes.h"
#include "burn/DeviceFinder.h"
#include "burn/EraseJob.h"
#include "burn/SpeedList.h"
#include "lang/Catalogue.h"
#include "platform/Error.h"
#include "platform/UserPrompts.h"
#include "ui/OperationProgressForm.h"
#include "ui/QtPrompts.h"

namespace tl::ui {

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

TfrmEraseDisc::TfrmEraseDisc(tl::UiThread& ui, tl::UserPrompts& prompts, QWidget* parent,
                             tl::TsbCallBackEventer::StatusHandler onStatus)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ui_(ui),
      prompts_(prompts)
{
    setObjectName("frmEraseDisc");
    BuildControls();
    setWindowTitle(Q(tl::Text("IDS_ERASEDISC_LABEL_Title")));

    // The caller's status handler is attached before the engine starts.
    burner_ = std::make_unique<tl::TsbBurner>(ui_, prompts_);
    if (onStatus)
        burner_->Events().SetOnStatus(std::move(onStatus), this);
    burner_->StartEngine();
    // The search form is parented to this dialog, not to the main window.
    burner_->Finder().FormFactory = [this] { return std::make_unique<OperationProgressForm>(this); };
    writers_ =
        std::make_unique<tl::TsbWriterList>(*burner_, *this, prompts_, true, tl::TransportOf(tl::Options.IsWin9x));
    // Device number 0 is set as the selection before the first search.
    writers_->SelectedDeviceNumber = 0;
    // Called-from-burn mode stays off until SetCalledFromBurn, which comes after construction,
    // once the first search has started.
    calledFromBurn_ = false;
    RefreshWriters([this] { FillEraseSpeeds(); });
}

TfrmEraseDisc::~TfrmEraseDisc()
{
    // The job and the writer list were both built on *burner_, so they are released before it.
    job_.reset();
    writers_.reset();
    burner_.reset();
}

// The labels ending in 1 receive the disc values; the progress bar runs 0 to 100 like the job's
// percent.
void TfrmEraseDisc::BuildControls()
{
    lblDevice_ = MakeLabel(this, "lblDevice", Q(tl::Text("IDS_ERASEDISC_LABEL_Drive")));
    cmbDevice_ = new QComboBox(this);
    cmbDevice_->setObjectName("cmbDevice");
    cmbDevice_->setMinimumWidth(260);
    btnRefresh_ = new QPushButton("Refresh", this);
    btnRefresh_->setObjectName("btnRefresh");
    btnRefresh_->setAutoDefault(false);
    lblDiscSyteSource_ = MakeLabel(this, "lblDiscSyteSource", "Disc Syte:");
    lblDiscSyteSource1_ = MakeLabel(this, "lblDiscSyteSource1", {});
    lblFreeSource_ = MakeLabel(this, "lblFreeSource", "Free Space:");
    lblFreeSource1_ = MakeLabel(this, "lblFreeSource1", {});
    lblOnDiscSource_ = MakeLabel(this, "lblOnDiscSource", "Used Space:");
    lblOnDiscSource1_ = MakeLabel(this, "lblOnDiscSource1", {});
    lblErase_Speed_ = MakeLabel(this, "lblErase_Speed", "Erase Speed:");
    cmbEraseSpeed_ = new QComboBox(this);
    cmbEraseSpeed_->setObjectName("cmbEraseSpeed");
    chkQuickErase_ = new QCheckBox(Q(tl::Text("IDS_ERASEDISC_CHECKBOX_QuickErase")), this);
    chkQuickErase_->setObjectName("chkQuickErase");
    chkEjectAfterErase_ = new QCheckBox(Q(tl::Text("IDS_ERASEDISC_CHECKBOX_EjectAfterErase")), this);
    chkEjectAfterErase_->setObjectName("chkEjectAfterErase");
    lblDescription_ = MakeLabel(this, "lblDescription", Q(tl::Text("IDS_ERASEDISC_LABEL_Description")));
    lblDescription_->setWordWrap(true);
    lblStatus_ = MakeLabel(this, "lblStatus", {});
    lblStatus_->setAlignment(Qt::AlignCenter);
    lblStatus_->setWordWrap(true);
    prgTotal_ = new QProgressBar(this);
    prgTotal_->setObjectName("prgTotal");
    prgTotal_->setRange(0, 100);
    prgTotal_->setValue(0);
    prgTotal_->setTextVisible(false);
    lblPencent_ = MakeLabel(this, "lblPencent", "0%");
    btnErase_ = new QPushButton(Q(tl::Text("IDS_ERASEDISC_BUTTON_Erase")), this);
    btnErase_->setObjectName("btnErase");
    btnErase_->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(lblDevice_, 0, 0);
    grid->addWidget(cmbDevice_, 0, 1);
    grid->addWidget(btnRefresh_, 0, 2);
    grid->addWidget(lblDiscSyteSource_, 1, 0);
    grid->addWidget(lblDiscSyteSource1_, 1, 1, 1, 2);
    grid->addWidget(lblFreeSource_, 2, 0);
    grid->addWidget(lblFreeSource1_, 2, 1, 1, 2);
    grid->addWidget(lblOnDiscSource_, 3, 0);
    grid->addWidget(lblOnDiscSource1_, 3, 1, 1, 2);
    grid->addWidget(lblErase_Speed_, 4, 0);
    grid->addWidget(cmbEraseSpeed_, 4, 1, 1, 2);
    auto* checks = new QHBoxLayout;
    checks->addWidget(chkQuickErase_);
    checks->addWidget(chkEjectAfterErase_);
    checks->addStretch();
    auto* progress = new QHBoxLayout;
    progress->addWidget(prgTotal_, 1);
    progress->addWidget(lblPencent_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnErase_);
    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addLayout(checks);
    column->addWidget(lblDescription_);
    column->addWidget(lblStatus_);
    column->addLayout(progress);
    column->addLayout(buttons);
    setFixedWidth(440);

    connect(btnRefresh_, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnErase_, &QPushButton::clicked, this, [this] { btnEraseClick(); });
    // Only the user's pick opens a writer; SetWriterIndex during a search does not emit activated.
    connect(cmbDevice_, &QComboBox::activated, this, [this](int index) { WriterChosen(index); });
}

// ---- writer list ----------------------------------------------------------------------------

void TfrmEraseDisc::ClearWriters()
{
    cmbDevice_->clear();
}

void TfrmEraseDisc::AddWriter(const std::string& text)
{
    cmbDevice_->addItem(Q(text));
}

void TfrmEraseDisc::SetWriterIndex(int index)
{
    cmbDevice_->setCurrentIndex(index);
}

void TfrmEraseDisc::DiscStateChanged()
{
    // Shows the selected disc's type and its used and free space in megabytes, as the writer list
    // holds them.
    lblDiscSyteSource1_->setText(Q(tl::DiscTypeName(writers_->SelectedDiscType)));
    lblOnDiscSource1_->setText(Q(tl::MegabytesText(writers_->SelectedDiscSpace.Used) + " MB"));
    lblFreeSource1_->setText(Q(tl::MegabytesText(writers_->SelectedDiscSpace.Free) + " MB"));
}

void TfrmEraseDisc::RefreshWriters(std::function<void()> then)
{
    // The controls stay disabled for the whole search and are enabled again when it ends, with or
    // without an error.
    EnableEraseControls(false);
    writers_->RefreshWriters(true, [this, then = std::move(then)](const std::exception_ptr& error) {
        EnableEraseControls(true);
        // A writer that cannot be opened stops the refresh with the engine's text.
        if (error)
            prompts_.ShowError(tl::ErrorMessage(error));
        if (then)
            then();
    });
}

bool TfrmEraseDisc::Searching() const
{
    // Also false before the writer list exists.
    return writers_ && writers_->Refreshing();
}

void TfrmEraseDisc::WriterChosen(int index)
{
    // A failed open is reported, and the labels and speeds are still refreshed for whatever the
    // list now holds.
    try {
        writers_->WriterChosen(index);
    } catch (const tl::Error& error) {
        prompts_.ShowError(error.what());
    }
    DiscStateChanged();
    FillEraseSpeeds();
}

void TfrmEraseDisc::btnRefreshClick()
{
    RefreshWriters([this] { FillEraseSpeeds(); });
}

void TfrmEraseDisc::FillEraseSpeeds()
{
    // The rows come from the burner's WriteSpeeds; the previous row and the new count go through
    // SpeedBoxIndex, and a negative result leaves the box as the refill left it.
    const int remembered = cmbEraseSpeed_->currentIndex();
    cmbEraseSpeed_->clear();
    for (const tl::TsbDiscSpeedItem& item : burner_->WriteSpeeds.Items)
        cmbEraseSpeed_->addItem(Q(item.StrSpeed));
    const int index = tl::SpeedBoxIndex(remembered, burner_->WriteSpeeds.Items.size());
    if (index >= 0)
        cmbEraseSpeed_->setCurrentIndex(index);
    // Quick erase is the inverse of FullErase; eject stays unticked in called-from-burn mode.
    chkQuickErase_->setChecked(!burner_->EraseOptions.FullErase);
    chkEjectAfterErase_->setChecked(!calledFromBurn_ && burner_->EraseOptions.EjectAfterErase);
}

// ---- erase -----------------------------------------------------------------------------------

void TfrmEraseDisc::SetCalledFromBurn(bool on)
{
    calledFromBurn_ = on;
    if (on)
        chkEjectAfterErase_->setChecked(false);
    // The eject box is enabled only outside called-from-burn mode and only while Erase is enabled,
    // so a search or erase in progress keeps it disabled.
    chkEjectAfterErase_->setEnabled(!on && btnErase_->isEnabled());
}

bool TfrmEraseDisc::Erasing() const
{
    return job_ && job_->Running();
}

void TfrmEraseDisc::EnableEraseControls(bool enable)
{
    for (QWidget* control :
         std::initializer_list<QWidget*>{cmbDevice_, cmbEraseSpeed_, btnRefresh_, chkQuickErase_, btnErase_})
        control->setEnabled(enable);
    // The eject box follows the same rule as in SetCalledFromBurn.
    chkEjectAfterErase_->setEnabled(enable && !calledFromBurn_);
}

void TfrmEraseDisc::btnEraseClick()
{
    // A click while erasing or searching is ignored.
    if (Erasing() || Searching())
        return;
    lblStatus_->setText(Q(tl::Text("IDS_ERASEDISC_LABEL_Status_StartErase")));
    tl::EraseSettings settings;
    settings.fullErase = !chkQuickErase_->isChecked();
    // Eject is forced off in called-from-burn mode even if the box were ticked.
    settings.ejectAfter = chkEjectAfterErase_->isChecked() && !calledFromBurn_;
    EnableEraseControls(false);
    // A new job replaces the previous, finished one; the dialog observes it, and EraseFinished
    // receives its result.
    job_ = std::make_unique<tl::EraseJob>(*burner_, settings);
    job_->SetObserver(this);
    job_->SetFinishedHandler([this](const tl::JobResult& result) { EraseFinished(result); });
    job_->Start();
}

void TfrmEraseDisc::JobProgressed(const tl::JobProgress& progress)
{
    // A negative percent carries no progress and is ignored; e.g. 50 shows "50%" with the erasing
    // status, and 100 shows the time hint.
    if (progress.percent < 0)
        return;
    prgTotal_->setValue(progress.percent);
    lblPencent_->setText(QString::number(progress.percent) + "%");
    lblStatus_->setText(
        Q(tl::Text(progress.percent > 99 ? "IDS_ERASEDISC_MSG_TimeHint" : "IDS_ERASEDISC_LABEL_Status_Erasing")));
}

void TfrmEraseDisc::JobInfo(const std::string&)
{
    // the status line follows the percent, as the progress handler sets it
}

void TfrmEraseDisc::EraseFinished(const tl::JobResult& result)
{
    // The result is kept in lastResult_, and the controls are enabled again before the outcome is
    // reported.
    lastResult_ = result;
    EnableEraseControls(true);
    if (result.outcome == tl::JobOutcome::Succeeded) {
        // From a burn, success goes out as a status message and the dialog closes as accepted,
        // which fires finished, on which BurnerPanel::EraseForBurn runs its done callback.
        if (calledFromBurn_) {
            burner_->Events().Status(tl::Text("IDS_ERASEDISC_LABEL_Status_EraseCompleted"), tl::skInfo);
            done(QDialog::Accepted);
            return;
        }
        prompts_.Message(tl::Text("IDS_ERASEDISC_LABEL_Status_EraseCompleted"), tl::Text("IDS_ERASEDISC_MSG_Hint"),
                         tl::MsgKind::Information, tl::MsgButtons::Ok);
        return;
    }
    // The drive's own words stay on the dialog; the box says what happened.
    lblStatus_->setText(Q(job_ ? job_->Detail() : std::string()));
    // The job's reason is used when there is one, else the catalogue's generic erase error.
    prompts_.Message(result.reason.empty() ? tl::Text("IDS_ERASEDISC_LABEL_Status_EraseError") : result.reason,
                     tl::Text("IDS_ERASEDISC_MSG_Error"), tl::MsgKind::Error, tl::MsgButtons::Ok);
}

// ---- closing -----------------------------------------------------------------------------------

void TfrmEraseDisc::closeEvent(QCloseEvent* event)
{
    // A blank cannot be interrupted, and the dialog's burner is the one at work.
    if (Erasing()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmEraseDisc::reject()
{
    // Escape and any other reject are likewise ignored during an erase.
    if (!Erasing())
        QDialog::reject();
}

} // namespace tl::ui
