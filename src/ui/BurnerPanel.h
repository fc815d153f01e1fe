#pragma once
// The main window's burner panel: the burner the window owns, its writer
// list in cmbDevice, the modes, speeds, disc label and burn options, the
// status bar's disc panel, and the station the burn session borrows.
#include <QObject>
#include <array>
#include <functional>
#include <memory>

#include "burn/WriterList.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace tl {
class TsbBurner;
class UiThread;
class UserPrompts;
struct BurnStation;
} // namespace tl

namespace tl::ui {

class BurnerPanel : public QObject, public tl::WriterListView {
public:
    struct Controls {
        QWidget* owner = nullptr;
        QComboBox* cmbDevice = nullptr;
        QComboBox* cmbModes = nullptr;
        QComboBox* cmbBurnSpeed = nullptr;
        QLineEdit* txtDiscLabel = nullptr;
        QCheckBox* chkBufferProtect = nullptr;
        QCheckBox* ckbCloseDisc = nullptr;
        QCheckBox* chkEjectAfter = nullptr;
        QCheckBox* chkTestMode = nullptr;
        QCheckBox* ckbCDROMXA = nullptr;
        QCheckBox* ckbSOPC = nullptr;
        QLabel* statusPanel1 = nullptr;
    };

    // Creates the burner and starts the engine (window creation, step 5).
    BurnerPanel(const Controls& controls, tl::UiThread& ui, tl::UserPrompts& prompts);
    ~BurnerPanel() override;

    // Finds the writers (with the search form when asked) and fills the
    // panel; then runs once the search has ended (also after a writer that
    // could not be opened, whose error has been shown).
    void RefreshWriters(bool showProgress, std::function<void()> then = {});
    bool Refreshing() const;
    void ShowBurnSettings();
    void ReadBurnSettings();
    void btnRefreshClick();
    // cmbDevice or cmbModes changed by the user.
    void cmbDeviceChange();

    tl::TsbBurner& Burner() { return *burner_; }
    tl::TsbWriterList& Writers() { return *writers_; }
    tl::BurnStation& Station() { return *station_; }

    // tl::WriterListView
    void ClearWriters() override;
    void AddWriter(const std::string& text) override;
    void SetWriterIndex(int index) override;
    void DiscStateChanged() override;

private:
    void FillModes();

    Controls c_;
    tl::UserPrompts& prompts_;
    std::unique_ptr<tl::TsbBurner> burner_;
    std::unique_ptr<tl::TsbWriterList> writers_;
    std::unique_ptr<tl::BurnStation> station_;
    // entry index of disc-at-once raw P-W, disc-at-once PQ, session-at-once, track-at-once (-1: not listed)
    std::array<int, 4> modeIndex_{-1, -1, -1, -1};
    bool filling_ = false;
};

} // namespace tl::ui
