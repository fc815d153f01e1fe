/*
 * Holds the burner, writer list and burn station behind the main window's burner controls and
 * keeps both sides in step. The constructor builds them, gives the station callbacks into this
 * panel and the window, and starts a writer search whose end fills the panel. ShowBurnSettings and
 * FillModes copy the burner's settings into the controls, and ReadBurnSettings copies them back
 * before a burn. session_ points at whichever burn session is running so that Cancel reaches it.
 */
#include "ui/BurnerPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/ChosenVideoTs.h"
#include "app/Format.h"
#include "app/Globals.h"
#include "burn/Burner.h"
#include "burn/DeviceFinder.h"
#include "engine/DiscEngine.h"
#include "engine/DiscTypes.h"
#include "lang/Catalogue.h"
#include "platform/Error.h"
#include "platform/UserPrompts.h"
#include "production/BurnSession.h"
#include "production/ProductionRun.h"
#include "production/RunFrontEnd.h"
#include "ui/EraseDialog.h"
#include "ui/MainView.h"
#include "ui/OperationProgressForm.h"
#include "ui/ProgressOtherDialog.h"
#include "ui/QtPrompts.h"

namespace tl::ui {

namespace {

// Write-mode numbers of the mode entries (with FromTree), in entry order.
constexpr std::array<std::uint8_t, 4> kTreeModes{6, 5, 8, 7};
// Entry e of the mode box maps to kTreeModes[e] when the burner's FromTree is set and to
// kPlainModes[e] otherwise; FillModes preselects an entry whose number in either table matches the
// burner's current WriteMode.
constexpr std::array<std::uint8_t, 4> kPlainModes{3, 2, 1, 0};

} // namespace

BurnerPanel::Controls BurnerPanel::ControlsOf(const MainView& view, QWidget* owner)
{
    Controls c;
    c.owner = owner;
    c.cmbDevice = view.cmbDevice;
    c.cmbModes = view.cmbModes;
    c.cmbBurnSpeed = view.cmbBurnSpeed;
    c.txtDiscLabel = view.txtDiscLabel;
    c.chkBufferProtect = view.chkBufferProtect;
    c.ckbCloseDisc = view.ckbCloseDisc;
    c.chkEjectAfter = view.chkEjectAfter;
    c.chkTestMode = view.chkTestMode;
    c.ckbCDROMXA = view.ckbCDROMXA;
    c.ckbSOPC = view.ckbSOPC;
    c.chkVerify = view.chkVerify;
    c.spnCopies = view.spnCopies;
    c.statusPanel1 = view.statusPanel1;
    return c;
}

BurnerPanel::BurnerPanel(const Controls& controls, tl::RunFrontEnd& window, TfrmProgressOther& progress,
                         const tl::ProductionRun& run, tl::UiThread& ui, tl::UserPrompts& prompts)
    : c_(controls), window_(window), progress_(progress), run_(run), ui_(ui), prompts_(prompts)
{
    // The burner is created and its engine started before the writer list and station, which are
    // both built on it.
    burner_ = std::make_unique<tl::TsbBurner>(ui, prompts);
    burner_->StartEngine();
    burner_->TransportType = tl::TransportOf(Options.IsWin9x);
    burner_->DiscLabel = Options.DVDLabel;
    QWidget* owner = c_.owner;
    // The drive search's progress form is made on demand, parented to the window that owns the
    // panel.
    burner_->Finder().FormFactory = [owner] { return std::make_unique<OperationProgressForm>(owner); };
    writers_ = std::make_unique<tl::TsbWriterList>(*burner_, *this, prompts, false, tl::TransportOf(Options.IsWin9x));
    station_ = std::make_unique<tl::BurnStation>(*burner_, *writers_);
    // The station reads the controls into BurnOptions, locks the window, and closes or times the
    // progress dialog through these callbacks.
    station_->readBurnSettings = [this] { ReadBurnSettings(); };
    station_->lockUserInterface = [this](bool lock) { window_.LockUserInterface(lock); };
    station_->closeProgress = [this] {
        if (progress_.IsShowing())
            progress_.Close();
    };
    station_->startElapsedTimer = [this] { progress_.StartElapsedTimer(); };
    // The session's offer to erase a used rewritable disc: the erase dialog
    // in its called-from-burn mode; the session looks at the disc again once
    // the dialog has closed.
    station_->offerErase = [this](std::function<void()> done) { EraseForBurn(std::move(done)); };
    station_->openImageFolder = [](const std::string& image) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(Q(std::filesystem::path(image).parent_path().string())));
    };

    // QComboBox::activated fires only for the user's choice, so programmatic fills do not come
    // back here; a mode change is handled like a device change.
    QObject::connect(c_.cmbDevice, QOverload<int>::of(&QComboBox::activated), this, [this] { cmbDeviceChange(); });
    QObject::connect(c_.cmbModes, QOverload<int>::of(&QComboBox::activated), this, [this] { cmbDeviceChange(); });
    // In test mode OPC is not sent: the box is greyed, and ReadBurnSettings drops a ticked but
    // disabled box.
    QObject::connect(c_.chkTestMode, &QCheckBox::toggled, this, [this](bool on) { c_.ckbSOPC->setEnabled(!on); });

    ListenToTheBurner();
    // The first search shows its form; only when it has ended, even after an error, are the
    // settings, label and start notices shown.
    RefreshWriters(true, [this] {
        ShowBurnSettings();
        c_.txtDiscLabel->setText(Q(Options.DVDLabel));
        ShowStartNotices();
    });
}

void BurnerPanel::ListenToTheBurner()
{
    // Progress into the status bar and the progress dialog's info line (its
    // bar follows the burn session), status texts into the status bar.
    tl::TsbCallBackEventer& events = burner_->Events();
    events.SetOnProgress(
        [this](void*, std::int32_t percent) {
            // Each report sets the burning text in both places; a clamped percent above 97, e.g.
            // 98 or anything over 100, also posts the closing-time hint as a status.
            const std::string burning = Text("STR_MAIN_Burning");
            window_.SetStatusText(burning);
            progress_.SetInfo(burning);
            // near the end the drive closes the disc, which takes a while
            if (std::clamp(percent, 0, 100) > 97)
                burner_->Events().Status(Text("IDS_ERASEDISC_MSG_TimeHint"), tl::skInfo);
        },
        this);
    events.SetOnBuffer([](void*, std::int32_t) {}, this); // the buffer level is not shown
    events.SetOnStatus([this](const std::string& text, std::int32_t) { window_.SetStatusText(text); }, this);
}

void BurnerPanel::ShowStartNotices()
{
    // The status bar moves on at once; a drive the user cannot use (and how
    // to make it usable) is worth a box.
    if (burner_->StartNotices.empty())
        return;
    // Notices are joined with a blank line between them, e.g. notices A and B give "A\n\nB", so
    // the user sees a single box.
    std::string text;
    for (const std::string& notice : burner_->StartNotices)
        text += (text.empty() ? "" : "\n\n") + notice;
    prompts_.Message(text, Text("IDS_main_MSG_Hint"), tl::MsgKind::Warning, tl::MsgButtons::Ok);
}

BurnerPanel::~BurnerPanel() = default;

void BurnerPanel::RefreshWriters(bool showProgress, std::function<void()> then, bool rescan)
{
    // The writer list reports an error through the callback rather than throwing; it is shown
    // first and then still runs.
    writers_->RefreshWriters(
        showProgress,
        [this, then = std::move(then)](const std::exception_ptr& error) {
            if (error)
                prompts_.ShowError(tl::ErrorMessage(error));
            if (then)
                then();
        },
        rescan);
}

bool BurnerPanel::Refreshing() const
{
    return writers_->Refreshing();
}

void BurnerPanel::btnRefreshClick()
{
    // The user's Refresh also finds a drive plugged in since the start.
    RefreshWriters(
        true, [this] { ShowBurnSettings(); }, true);
}

void BurnerPanel::cmbDeviceChange()
{
    const int index = c_.cmbDevice->currentIndex();
    if (index < 0)
        return;
    // A writer that fails to open is reported but still remembered, and the Verify default and
    // status panel are still updated.
    try {
        writers_->WriterChosen(index);
    } catch (const tl::Error& error) {
        prompts_.ShowError(error.what());
    }
    tl::StoreWriterChoice(c_.cmbDevice->itemText(index).toStdString());
    DefaultVerify();
    DiscStateChanged();
}

void BurnerPanel::RunEraseDialog()
{
    TfrmEraseDisc dialog(ui_, prompts_, c_.owner,
                         [this](const std::string& text, std::int32_t) { window_.SetStatusText(text); });
    dialog.exec();
}

void BurnerPanel::EraseForBurn(std::function<void()> done)
{
    // Non-blocking because the session waits on a callback: the dialog deletes itself on close,
    // and done runs on finished whatever the result.
    auto* dialog = new TfrmEraseDisc(ui_, prompts_, c_.owner,
                                     [this](const std::string& text, std::int32_t) { window_.SetStatusText(text); });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetCalledFromBurn(true);
    QObject::connect(dialog, &QDialog::finished, this, [done = std::move(done)] { done(); });
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void BurnerPanel::RefreshAfterErase()
{
    RefreshWriters(false, [this] { ShowBurnSettings(); });
}

namespace {

// The folder picker of "Burn VIDEO_TS" that also takes a disc image file:
// it lists the images beside the folders and accepts one when it is chosen.
class VideoTsOrImageDialog : public QFileDialog {
public:
    VideoTsOrImageDialog(QWidget* owner, const QString& start)
        : QFileDialog(owner, "Select DVD VIDEO_TS Folder Path", start)
    {
        setObjectName("dlgBurnVideoTs");
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, false);
        setOption(QFileDialog::DontUseNativeDialog, true);
        setNameFilter(Q(Text("TLAPP_SelectImage")) + " (*.iso *.img *.ISO *.IMG)");
    }
    QString Chosen() const { return chosen_; }
    // A selected file is accepted directly with done(Accepted), skipping QFileDialog::accept; any
    // other choice, a folder or nothing, is recorded and passed to the base dialog.
    void accept() override
    {
        const QStringList files = selectedFiles();
        const QString first = files.isEmpty() ? QString() : files.front();
        if (!first.isEmpty() && QFileInfo(first).isFile()) {
            chosen_ = first;
            done(QDialog::Accepted); // a file: the folder dialog itself would not take it
            return;
        }
        chosen_ = first;
        QFileDialog::accept();
    }

private:
    QString chosen_;
};

} // namespace

void BurnerPanel::ChooseVideoTsFolder()
{
    VideoTsOrImageDialog dialog(c_.owner, Q(Options.LastOpenDir));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Unless chosen is a file, the dialog's first final selection wins over what accept recorded.
    QString chosen = dialog.Chosen();
    if (!QFileInfo(chosen).isFile() && !dialog.selectedFiles().isEmpty())
        chosen = dialog.selectedFiles().front();
    if (!chosen.isEmpty())
        BurnVideoTsFolder(S(chosen));
}

void BurnerPanel::BurnVideoTsFolder(const std::string& chosen)
{
    // Only one folder burn at a time, and none while a production run is active.
    if (folderBurn_ || run_.Active())
        return;
    std::error_code ec;
    const bool image = std::filesystem::is_regular_file(chosen, ec);
    std::optional<std::string> discFolder;
    if (image) {
        Options.LastOpenDir = std::filesystem::path(chosen).parent_path().string();
        if (!tl::IsDiscImageName(chosen)) {
            prompts_.Message(tl::Format(Text("TLAPP_NotADiscImage"), {chosen}), Text("IDS_main_MSG_Hint"),
                             tl::MsgKind::None, tl::MsgButtons::Ok);
            return;
        }
        // An image is burnt from its containing folder, with the file itself handed to the job
        // through SetImage below.
        discFolder = Options.LastOpenDir;
    } else {
        discFolder = tl::DiscFolderOfChosenVideoTs(chosen, prompts_);
    }
    // When DiscFolderOfChosenVideoTs gives nothing, this returns before anything is shown or
    // locked.
    if (!discFolder)
        return;
    // The progress dialog is set up as step 6 and the window locked before the job exists; the
    // finished handler undoes both.
    progress_.SetupStep(6);
    progress_.SetCaption("Burning DVD disc...");
    window_.SetStatusText("Burning DVD disc...");
    progress_.ShowModeless();
    window_.LockUserInterface(true);
    folderBurn_ = std::make_unique<tl::BurnSessionJob>(ui_, prompts_, *station_, *discFolder,
                                                       c_.txtDiscLabel->text().toStdString());
    if (image)
        folderBurn_->SetImage(chosen);
    session_ = folderBurn_.get();
    folderBurn_->SetObserver(&progress_);
    folderBurn_->SetFinishedHandler([this](const tl::JobResult& result) {
        session_ = nullptr;
        window_.LockUserInterface(false);
        if (progress_.IsShowing())
            progress_.Close();
        // Only a failure that carries a reason is shown; any other end closes silently.
        if (result.outcome == tl::JobOutcome::Failed && !result.reason.empty())
            prompts_.ShowError(result.reason);
        // the job goes once its own call has returned
        QTimer::singleShot(0, this, [this] { folderBurn_.reset(); });
    });
    folderBurn_->Start();
}

void BurnerPanel::CancelBurn()
{
    if (session_)
        session_->CancelBurn();
    else
        burner_->Cancel();
}

void BurnerPanel::ShowBurnSettings()
{
    // the speed box
    const int remembered = c_.cmbBurnSpeed->currentIndex();
    // The speed list is rebuilt from the burner's list, and the row it had before goes to
    // SpeedBoxIndex together with the new count.
    c_.cmbBurnSpeed->clear();
    for (const auto& item : burner_->WriteSpeeds.Items)
        c_.cmbBurnSpeed->addItem(Q(item.StrSpeed));
    if (c_.cmbBurnSpeed->count() > 0)
        c_.cmbBurnSpeed->setCurrentIndex(tl::SpeedBoxIndex(remembered, burner_->WriteSpeeds.Items.size()));

    const tl::TsbBurnOptions& o = burner_->BurnOptions;
    c_.chkTestMode->setChecked(o.TestMode);
    c_.ckbSOPC->setChecked(o.SendOPC);
    c_.ckbSOPC->setEnabled(!c_.chkTestMode->isChecked());
    c_.chkEjectAfter->setChecked(o.EjectAfterBurn);
    c_.chkBufferProtect->setChecked(o.BufferProtect);
    c_.ckbCloseDisc->setChecked(!o.NextSessionAllowed);
    c_.txtDiscLabel->setText(Q(Options.DVDLabel));
    DefaultVerify();
    FillModes();
}

void BurnerPanel::DefaultVerify()
{
    // Resets Verify only when the writer name differs from the last one, so the user's own choice
    // stands while the same writer stays chosen; a missing Verify box is skipped.
    if (!c_.chkVerify || burner_->DeviceName == verifyDevice_)
        return;
    verifyDevice_ = burner_->DeviceName;
    c_.chkVerify->setChecked(tl::IsLibraryDrive(verifyDevice_));
}

void BurnerPanel::FillModes()
{
    const QSignalBlocker block(c_.cmbModes);
    const int remembered = c_.cmbModes->currentIndex();
    c_.cmbModes->clear();
    // modeIndex_ maps each entry to its row in the box and is reset on each fill, because the rows
    // shift with what the disc allows.
    modeIndex_.fill(-1);
    const bool dvd = tl::IsDvdClassDisc(burner_->DiscType);
    const char* keys[4] = {"IDS_Burn_Mode_DiscAtOnceRawPW", "IDS_Burn_Mode_DiscAtOncePQ", "IDS_Burn_Mode_SessionAtOnce",
                           "IDS_Burn_Mode_TrackAtOnce"};
    const int flags[4] = {3, 2, 1, 0}; // WriteModes index of each entry
    int candidate = -1;
    for (int e = 0; e < 4; ++e) {
        // An entry is listed when the burner's flag for it is non-zero; on a DVD-class disc only
        // entry 3 can be listed, e.g. all four flags set give modeIndex_ {-1, -1, -1, 0}.
        const bool listed = burner_->WriteModes[static_cast<std::size_t>(flags[e])] != 0 && (e == 3 || !dvd);
        if (!listed)
            continue;
        modeIndex_[static_cast<std::size_t>(e)] = c_.cmbModes->count();
        c_.cmbModes->addItem(Q(Text(keys[e])));
        const std::uint8_t mode = burner_->BurnOptions.WriteMode;
        // candidate ends as the row of the last listed entry whose number matches the burner's
        // WriteMode.
        if (mode == kTreeModes[static_cast<std::size_t>(e)] || mode == kPlainModes[static_cast<std::size_t>(e)])
            candidate = modeIndex_[static_cast<std::size_t>(e)];
    }
    // The earlier row wins whenever it is still in range, even if it now holds another entry;
    // otherwise candidate, or -1 when nothing matched.
    const int selected = remembered >= 0 && remembered < c_.cmbModes->count() ? remembered : candidate;
    c_.cmbModes->setCurrentIndex(selected);
    if (selected >= 0 && (selected == modeIndex_[0] || selected == modeIndex_[1]))
        c_.ckbCloseDisc->setChecked(true);
}

void BurnerPanel::ReadBurnSettings()
{
    tl::TsbBurnOptions& o = burner_->BurnOptions;
    const int mode = c_.cmbModes->currentIndex();
    // Row to WriteMode through modeIndex_: e.g. row 0 on a CD listing all four entries is entry 0,
    // giving 6 with FromTree or 3 without; with no row WriteMode stays as it was.
    for (std::size_t e = 0; e < 4; ++e)
        if (mode >= 0 && modeIndex_[e] == mode)
            o.WriteMode = burner_->FromTree ? kTreeModes[e] : kPlainModes[e];
    o.TestMode = c_.chkTestMode->isChecked();
    o.NextSessionAllowed = !c_.ckbCloseDisc->isChecked();
    o.SendOPC = c_.ckbSOPC->isChecked() && c_.ckbSOPC->isEnabled();
    o.EjectAfterBurn = c_.chkEjectAfter->isChecked();
    o.CDROMXA = c_.ckbCDROMXA->isChecked();
    o.BufferProtect = c_.chkBufferProtect->isChecked();
    o.Verify = c_.chkVerify && c_.chkVerify->isChecked();
    o.Copies = c_.spnCopies ? c_.spnCopies->value() : 1;
    // The box may still show the texts of the device chosen before: an index
    // beyond the refilled list keeps the burner's current speed.
    const int speed = c_.cmbBurnSpeed->currentIndex();
    if (speed >= 0 && static_cast<std::size_t>(speed) < burner_->WriteSpeeds.Items.size()) {
        o.WriteSpeedX = burner_->WriteSpeeds.Items[static_cast<std::size_t>(speed)].SpeedInPoint;
        o.WriteSpeedKBps = burner_->WriteSpeeds.Items[static_cast<std::size_t>(speed)].SpeedInSize;
    }
    // The typed label is stored in Options, from which ShowBurnSettings fills the box again.
    Options.DVDLabel = c_.txtDiscLabel->text().toStdString();
}

void BurnerPanel::ClearWriters()
{
    c_.cmbDevice->clear();
}

void BurnerPanel::AddWriter(const std::string& text)
{
    c_.cmbDevice->addItem(Q(text));
}

void BurnerPanel::SetWriterIndex(int index)
{
    c_.cmbDevice->setCurrentIndex(index);
}

void BurnerPanel::DiscStateChanged()
{
    c_.statusPanel1->setText(Q(writers_->StatusBarText()));
    if (onDiscChanged)
        onDiscChanged();
}

} // namespace tl::ui
