#pragma once
// The main window: the title list, the template preview, the size bar and the
// burner panel, the commands of the menus and buttons, and the target of the
// production run's step messages.
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lang/LanguageList.h"
#include "production/RunFrontEnd.h"
#include "project/TitleList.h"
#include "ui/MainView.h"

class QAction;
class QMenu;
class QTimer;

namespace tl {
struct RunSettings;
class BurnSessionJob;
class ProductionRun;
class UiThread;
class UserPrompts;
} // namespace tl

namespace tl::ui {

class BurnerPanel;
class QtPrompts;
class QtUiThread;
class TfrmAbout;
class TfrmProgress;
class TfrmProgressOther;
class TfrmSettings;
class TfrmMenuPreview;
class TfrmTemplate;
class TitleAdder;

class TfrmMain : public QMainWindow, public tl::RunFrontEnd {
    Q_OBJECT
public:
    // prompts: where message boxes go; nullptr means real message boxes.
    explicit TfrmMain(tl::UserPrompts* prompts = nullptr, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // tl::RunFrontEnd
    void LockUserInterface(bool lock) override;
    void SetStatusText(const std::string& text) override;
    void StepStarting(tl::Job& job) override;
    void RunEnded(const tl::RunSummary& summary) override;

    // ---- hooks the production controller and the other windows connect ----
    // Commands whose behaviour lives outside this window; unset: nothing happens.
    std::function<void()> onBurn;
    std::function<void()> onSettings;
    std::function<void()> onHelp;
    std::function<void()> onChooseTemplate;
    std::function<void()> onAbout;
    std::function<void()> onQuickStart;
    std::function<void()> onOnlineResources;
    std::function<void()> onContactTechnicalSupport;
    // After the erase dialog has closed: the writers are searched again and
    // the burner panel shown anew.
    std::function<void()> onEraseDialogClosed;
    std::function<void()> onBurnVideoTS;
    std::function<void()> onRefreshWriters;
    // Called when the window becomes active after it was first shown, after the
    // template preview has been shown again.
    std::function<void()> onActivate;

    void SetPrompts(tl::UserPrompts* prompts);
    tl::UserPrompts& Prompts() { return *prompts_; }
    tl::UiThread& Ui();
    tl::TitleList& Titles() { return titles_; }
    TfrmProgress& ProgressDialog() { return *frmProgress_; }
    TfrmProgressOther& ProgressOtherDialog() { return *frmProgressOther_; }
    TfrmTemplate& TemplateDialog() { return *frmTemplate_; }
    // The production run of the Burn command (owns the console runners).
    tl::ProductionRun& Controller() { return *controller_; }
    // The burner panel: the window's burner, its writers and burn settings.
    BurnerPanel& Burners() { return *burnerPanel_; }

    // "Burn VIDEO_TS": the folder picker, then BurnVideoTsFolder.
    void actBurnVideoTSExecute();
    // Burns a folder the user picked (named VIDEO_TS) to the chosen writer.
    void BurnVideoTsFolder(const std::string& chosen);
    // The burn session running now (step 6 or "Burn VIDEO_TS"), or nullptr.
    tl::BurnSessionJob* BurnSession() const;

    // Enable rules of the list commands (run on idle).
    void aclMainUpdate();
    // The current catalogue texts into the window (start-up and language switch).
    void ApplyMainWindowTexts();
    void UpdateSizeBar();
    // Preview of template TemplateIndex, fitted to imgViewer on a chessboard;
    // only the chessboard when the preview is missing.
    void ShowTemplatePreview();
    void chkCreateNoMenuDVDClick();

    // The list commands.
    void actAddExecute();
    // What the add command does with the files the open dialog returned.
    void AddChosenFiles(const std::vector<std::string>& paths);
    // Files dropped from the file manager (folders are skipped).
    void DropFiles(const std::vector<std::string>& paths);
    // Files are being added: each is read while the window goes on, and the
    // rows, the selection and the size bar follow when a batch has ended.
    bool Adding() const;
    void actRemoveExecute();
    void actClearExecute();
    void actUpExecute();
    void actDownExecute();
    void actPlaySourceExecute();
    void actChoosetemplateExecute();
    // Settings, help and about.
    void actSettingsExecute();
    void actHelpExecute();
    void actQuickStartExecute();
    void actAboutExecute();
    TfrmSettings& SettingsDialog() { return *frmSettings_; }
    TfrmAbout& AboutDialog() { return *frmAbout_; }
    // The process's title and the window caption from ApplicationTitle.
    void SetApplicationTitle();
    // The erase dialog, modally; then onEraseDialogClosed.
    void ActEraseExecute();
    // Menu page 1 as the disc will show it, with the titles in the list now:
    // their thumbnails are made (busy cursor meanwhile), the page is drawn
    // and shown in the menu preview window; a failure is shown instead.
    void actPreviewMenuExecute();
    TfrmMenuPreview* MenuPreviewDialog() const { return frmMenuPreview_; }

    // The open dialog's filter in the toolkit's syntax.
    QString OpenFilter() const { return openFilter_; }
    QString StatusText(int panel) const;
    // The scale image under the size bar.
    const QPixmap& SizeScaleImage() const { return view_.SizeScaleImage(); }
    // Width and end colour of the size bar (width 0: hidden).
    int SizeBarWidth() const { return view_.SizeBarWidth(); }
    QColor SizeBarColour() const { return view_.SizeBarColour(); }
    QMenu* LanguagesMenu() const { return view_.mniMain_Settings_Languages; }

    // A language error already shown at start-up is not shown again when the
    // window loads the language once more.
    static void SetStartupLanguageError(const std::string& message);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The commands' handlers and hooks, the list's and the panels' events.
    void ConnectCommands();
    void FormCreate();
    void CreateProductionController();
    void CreateBurner();
    void BuildLanguageMenu();
    void LanguageClicked(QAction* item);
    // What a run made now would be made with.
    tl::RunSettings RunSettingsNow() const;
    void RunHook(const std::function<void()>& hook);
    void ShowError(const std::string& text);

    std::unique_ptr<QtPrompts> ownPrompts_;
    tl::UserPrompts* prompts_ = nullptr;
    // Hands every box of the production run to whatever prompts_ is now.
    std::unique_ptr<tl::UserPrompts> runPrompts_;
    std::unique_ptr<tl::ProductionRun> controller_;
    std::unique_ptr<BurnerPanel> burnerPanel_;
    // The files being added, batch after batch.
    std::unique_ptr<TitleAdder> adder_;
    std::unique_ptr<QtUiThread> ui_;
    tl::TitleList titles_;
    std::optional<tl::TKelMultiLanguages> languages_;
    QString openFilter_;
    bool shownOnce_ = false;
    std::int64_t sizeBarDiscBytes_ = 0; // the disc the size bar was drawn for

    // the commands, menus and controls
    MainView view_;
    QTimer* idleTimer_ = nullptr;

    // dialogs
    TfrmProgressOther* frmProgressOther_ = nullptr;
    TfrmProgress* frmProgress_ = nullptr;
    TfrmSettings* frmSettings_ = nullptr;
    TfrmAbout* frmAbout_ = nullptr;
    TfrmTemplate* frmTemplate_ = nullptr;
    TfrmMenuPreview* frmMenuPreview_ = nullptr; // made when first asked for
    bool locked_ = false;                       // a run has the window locked
};

} // namespace tl::ui
