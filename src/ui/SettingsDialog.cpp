/*
 * A modal dialog that edits the global Options record. LoadSettingsDialog copies Options into the
 * controls, StoreSettingsDialog writes them back, and accept only checks the working folder, so
 * writing stays a separate call. ApplySettingsTexts sets every text from the catalogue, rebuilds
 * the combo lists while keeping their selections, and then FitTexts lays the widgets out around
 * the new text widths. loadedTempDir_, set in LoadSettingsDialog, lets StoreSettingsDialog and
 * CheckWorkingFolder tell an unchanged folder apart.
 */
#include "ui/SettingsDialog.h"

#include "project/TitleList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "app/Format.h"
#include "app/Globals.h"
#include "lang/Catalogue.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UserPrompts.h"
#include "transcode/ConversionRun.h"
#include "ui/Look.h"
#include "ui/QtPrompts.h"
#include "ui/TextFit.h"

namespace fs = std::filesystem;

namespace tl::ui {
namespace {

// Group titles are bold; the children are reset with Normal so they do not take that bold font.
QGroupBox* MakeGroup(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* group = new QGroupBox(parent);
    group->setObjectName(name);
    group->setGeometry(geometry);
    QFont bold = WindowFont();
    bold.setBold(true);
    group->setFont(bold);
    return group;
}

// The slider's rate as the catalogue writes it ("6400 kbit/s").
QString RateText(int value)
{
    return Q(Format(Text("TLAPP_KbitPerSecond"), {std::int64_t{value}}));
}

// Children of a bold group keep the window's normal font.
template <typename T>
T* Normal(T* widget)
{
    // the weight is set too, or it would come from the bold group
    QFont normal = WindowFont();
    normal.setBold(false);
    widget->setFont(normal);
    return widget;
}

} // namespace

// prompts is held by reference, so it must outlive the dialog.
TfrmSettings::TfrmSettings(QWidget* parent, tl::UserPrompts& prompts)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      prompts_(prompts)
{
    setObjectName("frmSettings");
    setFont(WindowFont());
    setFixedSize(438, 384);
    setModal(true);

    grpVideoSettings_ = MakeGroup(this, "grpVideoSettings", QRect(8, 6, 422, 160));
    lblVideoFormat_ = MakeLabel(grpVideoSettings_, "lblVideoFormat", 14, 28, 96);
    cmbVideoFormat_ = Normal(new QComboBox(grpVideoSettings_));
    cmbVideoFormat_->setObjectName("cmbVideoFormat");
    cmbVideoFormat_->setGeometry(116, 24, 90, 22);
    // Needs grpVideoSettings_ to exist; its placeholder geometry is replaced by FitTexts.
    MakeDiscTargetBox();

    lblQuality_ = MakeLabel(grpVideoSettings_, "lblQuality", 14, 74, 96);
    lblLowQuality_ = MakeLabel(grpVideoSettings_, "lblLowQuality", 116, 54, 96);
    lblMediumQuality_ = MakeLabel(grpVideoSettings_, "lblMediumQuality", 212, 54, 110);
    lblMediumQuality_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    lblHighQuliaty_ = MakeLabel(grpVideoSettings_, "lblHighQuliaty", 306, 54, 100);
    lblHighQuliaty_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TrackBarVideoQuality_ = Normal(new QSlider(Qt::Horizontal, grpVideoSettings_));
    TrackBarVideoQuality_->setObjectName("TrackBarVideoQuality");
    TrackBarVideoQuality_->setGeometry(112, 72, 298, 22);
    // A page step moves two positions, an arrow key one.
    TrackBarVideoQuality_->setRange(kMinQuality, kMaxSliderQuality);
    TrackBarVideoQuality_->setPageStep(2);
    TrackBarVideoQuality_->setSingleStep(1);
    TrackBarVideoQuality_->setTickPosition(QSlider::NoTicks);
    // The rate itself, so that a position means something.
    lblQualityValue_ = MakeLabel(grpVideoSettings_, "lblQualityValue", 116, 94, 290);
    lblQualityValue_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Emitted only on a real change, which is why LoadSettingsDialog also sets the label itself.
    connect(TrackBarVideoQuality_, &QSlider::valueChanged, this,
            [this](int value) { lblQualityValue_->setText(RateText(value)); });

    lblVideoAspect_ = MakeLabel(grpVideoSettings_, "lblVideoAspect", 14, 116, 96);
    cmbVideoAspect_ = Normal(new QComboBox(grpVideoSettings_));
    cmbVideoAspect_->setObjectName("cmbVideoAspect");
    // The item index is the stored VideoAspect value: 0 for 4:3, 1 for 16:9.
    cmbVideoAspect_->addItems({"4:3", "16:9"});
    cmbVideoAspect_->setGeometry(116, 112, 90, 22);
    chkFitBitRateToDisc_ = Normal(new QCheckBox(grpVideoSettings_));
    chkFitBitRateToDisc_->setObjectName("chkFitBitRateToDisc");
    chkFitBitRateToDisc_->setGeometry(14, 138, 400, 18);
    chkFirstAudioOnly_ = Normal(new QCheckBox(grpVideoSettings_));
    chkFirstAudioOnly_->setObjectName("chkFirstAudioOnly");
    chkFirstAudioOnly_->setGeometry(216, 114, 196, 18);

    grpOutputSettings_ = MakeGroup(this, "grpOutputSettings", QRect(8, 172, 422, 118));
    lblTempDir_ = MakeLabel(grpOutputSettings_, "lblTempDir", 14, 28, 96);
    txtTempDir_ = Normal(new QLineEdit(grpOutputSettings_));
    txtTempDir_->setObjectName("txtTempDir");
    txtTempDir_->setGeometry(116, 24, 258, 22);
    btnBrowse_ = Normal(new QPushButton("...", grpOutputSettings_));
    btnBrowse_->setObjectName("btnBrowse");
    btnBrowse_->setGeometry(380, 23, 30, 24);
    connect(btnBrowse_, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    // The disc title on the menu pages; left empty, the disc label is used.
    lblMenuTitle_ = MakeLabel(grpOutputSettings_, "lblMenuTitle", 14, 58, 96);
    txtMenuTitle_ = Normal(new QLineEdit(grpOutputSettings_));
    txtMenuTitle_->setObjectName("txtMenuTitle");
    txtMenuTitle_->setGeometry(116, 54, 294, 22);

    lblTitlesAtOnce_ = MakeLabel(grpOutputSettings_, "lblTitlesAtOnce", 14, 88, 200);
    cmbTitlesAtOnce_ = Normal(new QComboBox(grpOutputSettings_));
    cmbTitlesAtOnce_->setObjectName("cmbTitlesAtOnce");
    cmbTitlesAtOnce_->setGeometry(220, 84, 154, 22);

    grpDirectShow_ = MakeGroup(this, "grpDirectShow", QRect(8, 296, 422, 46));
    chkDirectShow_ = Normal(new QCheckBox(grpDirectShow_));
    chkDirectShow_->setObjectName("chkDirectShow");
    chkDirectShow_->setGeometry(14, 22, 300, 18);

    btnOK_ = new QPushButton(this);
    btnOK_->setObjectName("btnOK");
    btnOK_->setGeometry(262, 350, 80, 26);
    btnOK_->setDefault(true);
    btnOK_->setAutoDefault(true);
    // Goes through the overridden accept, which runs the folder check.
    connect(btnOK_, &QPushButton::clicked, this, &TfrmSettings::accept);
    btnCancel_ = new QPushButton(this);
    btnCancel_->setObjectName("btnCancel");
    btnCancel_->setGeometry(350, 350, 80, 26);
    btnCancel_->setAutoDefault(false);
    connect(btnCancel_, &QPushButton::clicked, this, &TfrmSettings::reject);

    // A replaceable picker; an empty answer becomes nullopt, so btnBrowseClick leaves the field
    // alone.
    browseForFolder = [this](const std::string& current) -> std::optional<std::string> {
        const QString chosen = QFileDialog::getExistingDirectory(this, Q(Text("STR_SETTINGS_SelectAFolder")),
                                                                 Q(current), QFileDialog::ShowDirsOnly);
        if (chosen.isEmpty())
            return std::nullopt;
        return S(chosen);
    };

    // Must come after every widget is built, since it sets texts on all of them.
    ApplySettingsTexts();
}

QLabel* TfrmSettings::MakeLabel(QWidget* parent, const char* name, int x, int y, int width)
{
    auto* label = Normal(new QLabel(parent));
    label->setObjectName(name);
    label->setGeometry(x, y, width, 16);
    return label;
}

// Also called again from LoadSettingsDialog, so every combo list is rebuilt rather than appended
// to.
void TfrmSettings::ApplySettingsTexts()
{
    setWindowTitle(Q(Text("STR_SETTINGS_Title")));
    grpVideoSettings_->setTitle(Q(Text("STR_SETTINGS_DefaultVideoSettings")));
    grpOutputSettings_->setTitle(Q(Text("STR_SETTINGS_OutputSettings")));
    grpDirectShow_->setTitle(Q(Text("STR_SETTINGS_grpDirectShow")));
    lblVideoFormat_->setText(Q(Text("STR_SETTINGS_VideoFormat")));
    lblQuality_->setText(Q(Text("STR_SETTINGS_Quality")));
    lblVideoAspect_->setText(Q(Text("STR_SETTINGS_VideoAspect")));
    lblTempDir_->setText(Q(Text("STR_SETTINGS_TempDirectory")));
    lblMenuTitle_->setText(Q(Text("TLAPP_MenuTitle")));
    txtMenuTitle_->setPlaceholderText(Q(Text("TLAPP_MenuTitleHint")));
    cmbVideoFormat_->clear();
    cmbVideoFormat_->addItem(Q(Text("STR_SETTINGS_PAL")));
    cmbVideoFormat_->addItem(Q(Text("STR_SETTINGS_NTSC")));
    lblLowQuality_->setText(Q(Text("STR_SETTINGS_LowQuality")));
    lblMediumQuality_->setText(Q(Text("STR_SETTINGS_MediumQuality")));
    lblHighQuliaty_->setText(Q(Text("STR_SETTINGS_HighQuality")));
    chkDirectShow_->setText(Q(Text("STR_SETTINGS_chkUseDirectShow")));
    chkFitBitRateToDisc_->setText(Q(Text("TLAPP_FitBitRateToDisc")));
    chkFirstAudioOnly_->setText(Q(Text("TLAPP_FirstAudioOnly")));
    chkFirstAudioOnly_->setToolTip(Q(Text("TLAPP_FirstAudioOnlyHint")));
    lblTitlesAtOnce_->setText(Q(Text("TLAPP_TitlesAtOnce")));
    lblDiscTarget_->setText(Q(Text("TLAPP_DiscTarget")));
    {
        // The selection is saved around clear(), which would otherwise reset it; a list with no
        // selection keeps none.
        const int selected = cmbDiscTarget_->currentIndex();
        cmbDiscTarget_->clear();
        cmbDiscTarget_->addItems({Q(Text("TLAPP_DiscTargetAuto")), "DVD-5 (4.7 GB)", "DVD-9 (8.5 GB)"});
        cmbDiscTarget_->setCurrentIndex(selected);
    }
    {
        // Automatic, then every count up to the processors (at least two);
        // a larger stored count keeps its own item.
        const int selected = cmbTitlesAtOnce_->currentIndex();
        cmbTitlesAtOnce_->clear();
        cmbTitlesAtOnce_->addItem(
            Q(Format(Text("TLAPP_TitlesAtOnceAuto"), {std::int64_t{AutomaticConversionLanes()}})));
        // Item 0 is automatic, so item n means n titles. Example: 4 processors and a stored 6 give
        // items 1 to 6; a hardware_concurrency of 0 still offers 2.
        const int offered = std::max({2, static_cast<int>(std::thread::hardware_concurrency()),
                                      std::min<int>(Options.TitlesAtOnce, kMaxTitlesAtOnce)});
        for (int n = 1; n <= offered; ++n)
            cmbTitlesAtOnce_->addItem(QString::number(n));
        cmbTitlesAtOnce_->setCurrentIndex(selected);
    }
    btnOK_->setText(Q(Text("STR_OK")));
    btnCancel_->setText(Q(Text("STR_Cancel")));
    // Runs last because the layout depends on the widths of the new texts.
    FitTexts();
}

void TfrmSettings::MakeDiscTargetBox()
{
    lblDiscTarget_ = MakeLabel(grpVideoSettings_, "lblDiscTarget", 216, 28, 80);
    cmbDiscTarget_ = Normal(new QComboBox(grpVideoSettings_));
    cmbDiscTarget_->setObjectName("cmbDiscTarget");
    cmbDiscTarget_->setGeometry(300, 24, 110, 22);
}

void TfrmSettings::FitTexts()
{
    // One label column through both groups; the fields start after it.
    FitLabelColumn(
        {lblVideoFormat_, lblQuality_, lblVideoAspect_, lblTempDir_, lblMenuTitle_},
        {cmbVideoFormat_, TrackBarVideoQuality_, lblQualityValue_, cmbVideoAspect_, txtTempDir_, txtMenuTitle_}, 14, 96,
        6);
    // The three quality words share the slider's width in thirds, left,
    // centred and right.
    const int left = lblQualityValue_->x();
    const int right = TrackBarVideoQuality_->x() + TrackBarVideoQuality_->width() - 4;
    const int third = (right - left) / 3;
    lblLowQuality_->setGeometry(left, lblLowQuality_->y(), third, lblLowQuality_->height());
    lblMediumQuality_->setGeometry(left + third, lblMediumQuality_->y(), third, lblMediumQuality_->height());
    lblHighQuliaty_->setGeometry(left + 2 * third, lblHighQuliaty_->y(), right - left - 2 * third,
                                 lblHighQuliaty_->height());
    // The disc size after the TV system, to the group's right edge.
    const int targetX = cmbVideoFormat_->x() + cmbVideoFormat_->width() + 10;
    lblDiscTarget_->setGeometry(targetX, lblDiscTarget_->y(), NeededWidth(*lblDiscTarget_) + 2,
                                lblDiscTarget_->height());
    const int comboX = lblDiscTarget_->x() + lblDiscTarget_->width() + 6;
    cmbDiscTarget_->setGeometry(comboX, cmbDiscTarget_->y(), grpVideoSettings_->width() - 12 - comboX,
                                cmbDiscTarget_->height());
    // Each check box is fitted to its group's width less 8.
    FitWidth(*chkFitBitRateToDisc_, grpVideoSettings_->width() - 8);
    FitWidth(*chkFirstAudioOnly_, grpVideoSettings_->width() - 8);
    FitWidth(*chkDirectShow_, grpDirectShow_->width() - 8);
}

void TfrmSettings::LoadSettingsDialog()
{
    // A stored value without an item leaves the list without a selection.
    cmbVideoFormat_->setCurrentIndex(Options.VideoFormat < cmbVideoFormat_->count() ? Options.VideoFormat : -1);
    // the slider shows a stored rate outside its range clamped
    TrackBarVideoQuality_->setValue(std::clamp<int>(Options.Quality, kMinQuality, kMaxSliderQuality));
    lblQualityValue_->setText(RateText(TrackBarVideoQuality_->value()));
    cmbVideoAspect_->setCurrentIndex(Options.VideoAspect < cmbVideoAspect_->count() ? Options.VideoAspect : -1);
    chkDirectShow_->setChecked(Options.UseDirectShow);
    chkFitBitRateToDisc_->setChecked(Options.FitBitRateToDisc);
    chkFirstAudioOnly_->setChecked(Options.FirstAudioOnly);
    // Clamped to the three items of cmbDiscTarget_.
    cmbDiscTarget_->setCurrentIndex(std::clamp<int>(Options.DiscTarget, 0, 2));
    {
        // A stored count beyond the items first rebuilds the list, whose range includes the stored
        // count up to kMaxTitlesAtOnce. For example, 12 on an 8-processor machine gets its own
        // item.
        const int wanted = std::clamp<int>(Options.TitlesAtOnce, 0, kMaxTitlesAtOnce);
        if (wanted >= cmbTitlesAtOnce_->count())
            ApplySettingsTexts(); // offers the stored count too
        cmbTitlesAtOnce_->setCurrentIndex(wanted);
    }
    txtTempDir_->setText(Q(Options.TempDir));
    // Remembered untrimmed; later comparisons use the trimmed field text.
    loadedTempDir_ = Options.TempDir;
    txtMenuTitle_->setText(Q(Options.MenuTitle));
}

void TfrmSettings::StoreSettingsDialog()
{
    // An empty list selection keeps what the record held.
    if (cmbVideoFormat_->currentIndex() >= 0)
        Options.VideoFormat = static_cast<std::uint8_t>(cmbVideoFormat_->currentIndex());
    Options.Quality = TrackBarVideoQuality_->value();
    if (cmbVideoAspect_->currentIndex() >= 0)
        Options.VideoAspect = static_cast<std::uint8_t>(cmbVideoAspect_->currentIndex());
    Options.UseDirectShow = chkDirectShow_->isChecked();
    Options.FitBitRateToDisc = chkFitBitRateToDisc_->isChecked();
    Options.FirstAudioOnly = chkFirstAudioOnly_->isChecked();
    Options.MenuTitle = TitleNameOnOneLine(S(txtMenuTitle_->text()));
    if (cmbTitlesAtOnce_->currentIndex() >= 0)
        Options.TitlesAtOnce = cmbTitlesAtOnce_->currentIndex();
    if (cmbDiscTarget_->currentIndex() >= 0)
        Options.DiscTarget = cmbDiscTarget_->currentIndex();
    const std::string folder = Trim(S(txtTempDir_->text()));
    // An unchanged or empty folder is stored as typed; a new one gets a trailing separator.
    Options.TempDir = folder == loadedTempDir_ || folder.empty() ? folder : AddTrailingBackslash(folder);
}

// Does nothing without a picker; a cancelled pick leaves the field as it was.
void TfrmSettings::btnBrowseClick()
{
    if (!browseForFolder)
        return;
    if (const auto chosen = browseForFolder(S(txtTempDir_->text())))
        txtTempDir_->setText(Q(AddTrailingBackslash(*chosen)));
}

// Checks in order: empty, then unusable or not starting with '/', then missing, which asks before
// creating it, then not a writable directory. Each failure warns, except a declined creation, and
// puts the focus on the field.
bool TfrmSettings::CheckWorkingFolder()
{
    const std::string folder = Trim(S(txtTempDir_->text()));
    // What was there when the dialog opened is the conversion's to check.
    if (folder == loadedTempDir_)
        return true;
    const std::string caption = Text("STR_SETTINGS_Title");
    const auto refuse = [&](const std::string& text) {
        prompts_.Message(text, caption, MsgKind::Warning, MsgButtons::Ok);
        txtTempDir_->setFocus();
        return false;
    };
    if (folder.empty())
        return refuse(Text("STR_MAIN_DirEmpty"));
    if (!IsUsableFolderPath(folder) || folder.front() != '/')
        return refuse(Format(Text("TLAPP_BadWorkingFolder"), {VisibleControls(folder)}));

    std::error_code ec;
    // An error while checking counts as missing, which leads to the creation question.
    if (!fs::exists(folder, ec)) {
        if (prompts_.Message(Format(Text("TLAPP_WorkingFolderMissing"), {VisibleControls(folder)}), caption,
                             MsgKind::Confirmation, MsgButtons::OkCancel) != MsgResult::Ok) {
            txtTempDir_->setFocus();
            return false;
        }
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder, ec))
            return refuse(Format(Text("TLAPP_WorkingFolderNotCreated"), {VisibleControls(folder)}));
    }
    // W_OK with X_OK: files can be created in it and it can be entered.
    if (!fs::is_directory(folder, ec) || ::access(folder.c_str(), W_OK | X_OK) != 0)
        return refuse(Format(Text("TLAPP_WorkingFolderNotWritable"), {VisibleControls(folder)}));
    return true;
}

// A failed check keeps the dialog open on the folder field.
void TfrmSettings::accept()
{
    if (!CheckWorkingFolder())
        return;
    QDialog::accept();
}

} // namespace tl::ui
