#pragma once
// The Settings dialog: the default video settings and the working folder of
// the options record. It edits the record in memory; options.ini is written
// at exit.
#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tl {
class UserPrompts;
}

namespace tl::ui {

inline constexpr int kMinQuality = 64;
inline constexpr int kMaxSliderQuality = 9600;

class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    TfrmSettings(QWidget* parent, tl::UserPrompts& prompts);

    // The folder picker: the preselected folder in, the chosen one out
    // (nothing when cancelled). Tests replace it.
    std::function<std::optional<std::string>(const std::string& current)> browseForFolder;

    void ApplySettingsTexts();
    void LoadSettingsDialog();
    void StoreSettingsDialog();
    void btnBrowseClick();

    // Whether the working folder as typed can be used. A folder that does
    // not exist is created when the user agrees; every refusal is explained
    // in a message and leaves the dialog open with all its values.
    bool CheckWorkingFolder();

public slots:
    void accept() override;

private:
    QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, int width);
    // Widens and moves the controls whose texts need more room.
    void FitTexts();
    // The disc size label and box beside the TV system (filled by the texts).
    void MakeDiscTargetBox();

    tl::UserPrompts& prompts_;
    std::string loadedTempDir_;

    QGroupBox* grpVideoSettings_ = nullptr;
    QLabel* lblVideoFormat_ = nullptr;
    QComboBox* cmbVideoFormat_ = nullptr;
    // The disc the estimate and fitting plan for (Options.DiscTarget): the
    // disc in the writer, a DVD-5, a DVD-9.
    QLabel* lblDiscTarget_ = nullptr;
    QComboBox* cmbDiscTarget_ = nullptr;
    QLabel* lblQuality_ = nullptr;
    QSlider* TrackBarVideoQuality_ = nullptr;
    QLabel* lblLowQuality_ = nullptr;
    QLabel* lblMediumQuality_ = nullptr;
    QLabel* lblHighQuliaty_ = nullptr;
    QLabel* lblQualityValue_ = nullptr;
    QLabel* lblVideoAspect_ = nullptr;
    QComboBox* cmbVideoAspect_ = nullptr;
    QCheckBox* chkFitBitRateToDisc_ = nullptr;
    QCheckBox* chkFirstAudioOnly_ = nullptr;
    QGroupBox* grpOutputSettings_ = nullptr;
    QLabel* lblTempDir_ = nullptr;
    QLineEdit* txtTempDir_ = nullptr;
    QLabel* lblMenuTitle_ = nullptr;
    QLineEdit* txtMenuTitle_ = nullptr;
    QPushButton* btnBrowse_ = nullptr;
    QLabel* lblTitlesAtOnce_ = nullptr;
    QComboBox* cmbTitlesAtOnce_ = nullptr; // item 0: automatic, item n: n titles
    QGroupBox* grpDirectShow_ = nullptr;
    QCheckBox* chkDirectShow_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

} // namespace tl::ui
