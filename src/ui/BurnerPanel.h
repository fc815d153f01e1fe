#pragma once
// The main window's burner panel: the burner the window owns, its writer
// list in cmbDevice, the modes, speeds, disc label and burn options, the
// status bar's disc panel, and the station the burn session borrows. It wires
// the burner up: it creates it and starts the engine, listens to its events,
// searches the writers and fills the panel, and opens the erase dialog.
#include <QObject>
#include <array>
#include <functional>
#include <memory>

#include "burn/WriterList.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace tl {
class BurnSessionJob;
class ProductionRun;
class RunFrontEnd;
class TsbBurner;
class UiThread;
class UserPrompts;
struct BurnStation;
} // namespace tl

namespace tl::ui {

class MainView;
class TfrmProgressOther;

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
        QCheckBox* chkVerify = nullptr;
        QSpinBox* spnCopies = nullptr;
        QLabel* statusPanel1 = nullptr;
    };
    // The panel's controls as the window's view built them.
    static Controls ControlsOf(const MainView& view, QWidget* owner);

    // Creates the burner, starts the engine and listens to the burner's
    // events; then searches the writers (with the search form) and fills
    // the panel when the search has ended (window creation). The panel
    // borrows of its window the status text and the lock (window), the
    // progress dialog of step 6 (progress) and whether a run is going on
    // (run: no "Burn VIDEO_TS" meanwhile).
    BurnerPanel(const Controls& controls, tl::RunFrontEnd& window, TfrmProgressOther& progress,
                const tl::ProductionRun& run, tl::UiThread& ui, tl::UserPrompts& prompts);
    ~BurnerPanel() override;

    // Finds the writers (with the search form when asked) and fills the
    // panel; then runs once the search has ended (also after a writer that
    // could not be opened, whose error has been shown).
    void RefreshWriters(bool showProgress, std::function<void()> then = {}, bool rescan = false);
    bool Refreshing() const;
    void ShowBurnSettings();
    void ReadBurnSettings();
    void btnRefreshClick();
    // cmbDevice or cmbModes changed by the user.
    void cmbDeviceChange();

    // The Erase command's dialog, modally; its burner speaks into the status bar.
    void RunEraseDialog();
    // The burn session's erase offer: the dialog in its called-from-burn
    // mode, application-modal; done when it has closed.
    void EraseForBurn(std::function<void()> done);
    // After the erase dialog the disc may have changed: the writers are
    // searched again (no form) and the panel shown anew.
    void RefreshAfterErase();

    // "Burn VIDEO_TS": the folder picker, then BurnVideoTsFolder.
    void ChooseVideoTsFolder();
    // "Burn VIDEO_TS" with a folder the user picked (named VIDEO_TS), or a
    // disc image file (.iso, .img) burnt as it is; nothing while a run or
    // another such burn goes on.
    void BurnVideoTsFolder(const std::string& chosen);
    // The burn session running now (step 6 of a run or "Burn VIDEO_TS"), or nullptr.
    tl::BurnSessionJob* Session() const { return session_; }
    // Step 6 of a run starts (its session) or the run has ended (nullptr).
    void SetRunSession(tl::BurnSessionJob* session) { session_ = session; }
    // The progress dialog's Cancel, confirmed: the running write stops.
    void CancelBurn();

    tl::TsbBurner& Burner() { return *burner_; }
    tl::TsbWriterList& Writers() { return *writers_; }
    tl::BurnStation& Station() { return *station_; }
    // The disc in the chosen writer may have changed (another writer, a
    // disc found by a search): the window plans for it.
    std::function<void()> onDiscChanged;

    // tl::WriterListView
    void ClearWriters() override;
    void AddWriter(const std::string& text) override;
    void SetWriterIndex(int index) override;
    void DiscStateChanged() override;

private:
    void ListenToTheBurner();
    void ShowStartNotices();
    void FillModes();
    // Verify is ticked for the machine's drives, not for virtual writers,
    // whenever another writer is chosen.
    void DefaultVerify();

    Controls c_;
    tl::RunFrontEnd& window_;
    TfrmProgressOther& progress_;
    const tl::ProductionRun& run_;
    tl::UiThread& ui_;
    tl::UserPrompts& prompts_;
    std::unique_ptr<tl::TsbBurner> burner_;
    std::unique_ptr<tl::TsbWriterList> writers_;
    std::unique_ptr<tl::BurnStation> station_;
    // "Burn VIDEO_TS"'s session while it runs; the session running now.
    std::unique_ptr<tl::BurnSessionJob> folderBurn_;
    tl::BurnSessionJob* session_ = nullptr;
    // entry index of disc-at-once raw P-W, disc-at-once PQ, session-at-once, track-at-once (-1: not listed)
    std::array<int, 4> modeIndex_{-1, -1, -1, -1};
    bool filling_ = false;
    std::string verifyDevice_; // the writer the Verify box was last set for
};

} // namespace tl::ui
