#include "ui/Main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <filesystem>

#include "platform/Error.h"
#include "app/Globals.h"
#include "platform/Desktop.h"
#include "platform/Paths.h"
#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"
#include "app/LanguageSwitch.h"
#include "app/RunSettings.h"
#include "project/MediaProbe.h"
#include "production/BurnSession.h"
#include "production/MenuPreview.h"
#include "production/ProductionRun.h"
#include "project/RunContext.h"
#include "project/SizeBudget.h"
#include "ui/AboutDialog.h"
#include "ui/BurnerPanel.h"
#include "ui/HelpViewer.h"
#include "ui/MenuPreviewDialog.h"
#include "ui/Look.h"
#include "ui/ProgressDialog.h"
#include "ui/ProgressOtherDialog.h"
#include "ui/QtPrompts.h"
#include "ui/QtTranslations.h"
#include "ui/QtUiThread.h"
#include "ui/SettingsDialog.h"
#include "ui/TemplateDialog.h"
#include "ui/TitleAdder.h"
#include "ui/TitleListModel.h"
#include "ui/TitleListView.h"

namespace tl::ui {
namespace {

std::string& StartupLanguageError()
{
    static std::string message;
    return message;
}

// "name|pattern|name|pattern|..." → "name (pattern);;name (pattern)", the
// patterns' ";" separators turned into blanks.
QString ToQtFilter(const std::string& filter)
{
    const QStringList parts = Q(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(';', ' ');
        out << parts[i] + " (" + pattern.simplified() + ")";
    }
    return out.join(";;");
}

} // namespace

void TfrmMain::SetStartupLanguageError(const std::string& message)
{
    StartupLanguageError() = message;
}

TfrmMain::TfrmMain(tl::UserPrompts* prompts, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<QtUiThread>())
{
    SetPrompts(prompts);
    setObjectName("frmMain");
    setFont(WindowFont());
    view_.Build(*this, titles_);
    ConnectCommands();
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // The runners go first: a tool still running is ended with them.
    controller_.reset();
    adder_.reset();
    burnerPanel_.reset();
    // The view and the model are deleted after this body; they must not reach
    // the list any more.
    titles_.OnReset = nullptr;
    titles_.OnSelectionChanged = nullptr;
    titles_.OnScrollTo = nullptr;
    view_.lsvFiles->setModel(nullptr);
    try {
        SaveOptions();
    } catch (const tl::Error& error) {
        // A read-only installation folder was announced once at start-up.
        if (SettingsWritable())
            ShowError(error.what());
    }
}

void TfrmMain::SetPrompts(tl::UserPrompts* prompts)
{
    if (prompts) {
        prompts_ = prompts;
    } else {
        if (!ownPrompts_)
            ownPrompts_ = std::make_unique<QtPrompts>();
        prompts_ = ownPrompts_.get();
    }
    if (frmProgressOther_)
        frmProgressOther_->SetPrompts(prompts_);
}

tl::UiThread& TfrmMain::Ui()
{
    return *ui_;
}

// ---- construction ------------------------------------------------------------

void TfrmMain::ConnectCommands()
{
    // Commands carried out here.
    const std::pair<QAction*, void (TfrmMain::*)()> handled[] = {
        {view_.actAdd, &TfrmMain::actAddExecute},
        {view_.actRemove, &TfrmMain::actRemoveExecute},
        {view_.actClear, &TfrmMain::actClearExecute},
        {view_.actUp, &TfrmMain::actUpExecute},
        {view_.actDown, &TfrmMain::actDownExecute},
        {view_.actChoosetemplate, &TfrmMain::actChoosetemplateExecute},
        {view_.actPlaySource, &TfrmMain::actPlaySourceExecute},
        {view_.ActErase, &TfrmMain::ActEraseExecute},
        {view_.actPreviewMenu, &TfrmMain::actPreviewMenuExecute},
    };
    for (const auto& [action, handler] : handled)
        connect(action, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });

    // Commands carried out elsewhere: the hooks decide.
    const std::pair<QAction*, std::function<void()> TfrmMain::*> hooked[] = {
        {view_.actBurn, &TfrmMain::onBurn},
        {view_.actHelp, &TfrmMain::onHelp},
        {view_.actSettings, &TfrmMain::onSettings},
        {view_.actAbout, &TfrmMain::onAbout},
        {view_.actQuickStart, &TfrmMain::onQuickStart},
        {view_.actOnlineResources, &TfrmMain::onOnlineResources},
        {view_.actContactTechnicalSupport, &TfrmMain::onContactTechnicalSupport},
        {view_.actBurnVideoTS, &TfrmMain::onBurnVideoTS},
    };
    for (const auto& [action, hook] : hooked)
        connect(action, &QAction::triggered, this, [this, hook = hook] { RunHook(this->*hook); });
    connect(view_.actExit, &QAction::triggered, this, [this] { close(); });

    connect(view_.lsvFiles, &TitleListView::listChanged, this, [this] { aclMainUpdate(); });
    connect(view_.btnRefresh, &QPushButton::clicked, this, [this] { RunHook(onRefreshWriters); });
    connect(view_.chkCreateNoMenuDVD, &QCheckBox::toggled, this, [this] { chkCreateNoMenuDVDClick(); });

    // Pressing on the background or a panel moves the window.
    for (QWidget* source : {view_.client, view_.PanelTop, view_.pnlBurner, view_.pnlLeft, view_.pnlSizebar,
                            view_.pnlChooseButton, static_cast<QWidget*>(view_.imgViewer)})
        source->installEventFilter(this);

    idleTimer_ = new QTimer(this);
    idleTimer_->setInterval(100);
    connect(idleTimer_, &QTimer::timeout, this, [this] { aclMainUpdate(); });
    idleTimer_->start();
}

void TfrmMain::FormCreate()
{
    // Number texts keep the "." set at start-up: the toolkit never changes
    // the process's numeric locale when the user changes regional settings.
    setAcceptDrops(true);
    openFilter_ = ToQtFilter(BuildOpenFilter());
    view_.DrawSizeScale(true);
    LockUserInterface(false);
    ShowTemplatePreview();
    BuildLanguageMenu();
    try {
        LoadLanguage(LanguageFilePath);
    } catch (const tl::Error& error) {
        // The same failure was most likely reported at start-up already.
        if (error.what() != StartupLanguageError())
            ShowError(error.what());
    }
    ApplyMainWindowTexts();
    view_.txtDiscLabel->setText(Q(Options.DVDLabel));
    SetApplicationTitle();
    frmProgressOther_ = new TfrmProgressOther(this, prompts_);
    frmProgress_ = new TfrmProgress(this);
    // The production run keeps one reference to its message boxes; tests
    // swap the window's prompts after creation, so the run asks through this.
    runPrompts_ = std::make_unique<ForwardingPrompts>([this]() -> tl::UserPrompts& { return Prompts(); });
    frmSettings_ = new TfrmSettings(this, *runPrompts_);
    adder_ = std::make_unique<TitleAdder>(titles_, *runPrompts_, Ui());
    frmAbout_ = new TfrmAbout(this);
    frmTemplate_ = new TfrmTemplate(this);
    onChooseTemplate = [this] {
        if (ChooseTemplate(*frmTemplate_, *prompts_))
            ShowTemplatePreview();
    };
    // the runners, and the conversion dialog's cancel callback
    CreateProductionController();
    CreateBurner();
    view_.chkCreateNoMenuDVD->setChecked(NoMenuDvd);
    aclMainUpdate();
}

void TfrmMain::CreateProductionController()
{
    controller_ = std::make_unique<tl::ProductionRun>(Ui(), *runPrompts_, *this);
    onBurn = [this] { controller_->Burn(titles_, RunSettingsNow()); };
    onSettings = [this] { actSettingsExecute(); };
    onHelp = [this] { actHelpExecute(); };
    onQuickStart = [this] { actQuickStartExecute(); };
    onAbout = [this] { actAboutExecute(); };
    onOnlineResources = [] { OpenOnlineResources(); };
    onContactTechnicalSupport = [] { ContactTechnicalSupport(); };
    frmProgress_->onCloseRequest = [this] { return controller_->RequestCancel(); };
}

void TfrmMain::CreateBurner()
{
    burnerPanel_ = std::make_unique<BurnerPanel>(BurnerPanel::ControlsOf(view_, this), *this, *frmProgressOther_,
                                                 *controller_, Ui(), *runPrompts_);
    controller_->SetBurnStation(&burnerPanel_->Station());
    frmProgressOther_->onCancelBurn = [this] { burnerPanel_->CancelBurn(); };
    onRefreshWriters = [this] { burnerPanel_->btnRefreshClick(); };
    onBurnVideoTS = [this] { actBurnVideoTSExecute(); };
    onEraseDialogClosed = [this] { burnerPanel_->RefreshAfterErase(); };
    // The size bar follows the disc it plans for; the same disc again
    // (a search that found it unchanged) is not warned about twice, and a
    // burn that looks at its disc leaves the bar alone.
    burnerPanel_->onDiscChanged = [this] {
        if (!locked_ && !burnerPanel_->Session() && RunSettingsNow().discBytes != sizeBarDiscBytes_)
            UpdateSizeBar();
    };
    burnerPanel_->onDiscChanged();
}

void TfrmMain::actBurnVideoTSExecute()
{
    burnerPanel_->ChooseVideoTsFolder();
}

void TfrmMain::BurnVideoTsFolder(const std::string& chosen)
{
    burnerPanel_->BurnVideoTsFolder(chosen);
}

tl::BurnSessionJob* TfrmMain::BurnSession() const
{
    return burnerPanel_->Session();
}

// ---- languages ---------------------------------------------------------------

void TfrmMain::BuildLanguageMenu()
{
    languages_.emplace(MakeLanguageList());
    for (const LanguageMenuItem& item : BuildLanguageMenuItems(*languages_)) {
        // Captions exactly as the files give them: no accelerator characters.
        QString shown = Q(item.caption);
        shown.replace('&', "&&");
        QAction* action = view_.mniMain_Settings_Languages->addAction(shown);
        action->setCheckable(true);
        action->setChecked(item.checked);
        action->setData(Q(item.caption));
        connect(action, &QAction::triggered, this, [this, action] { LanguageClicked(action); });
    }
}

void TfrmMain::LanguageClicked(QAction* item)
{
    for (QAction* action : view_.mniMain_Settings_Languages->actions())
        action->setChecked(false);
    item->setChecked(true);
    try {
        SwitchLanguage(*languages_, S(item->data().toString()), [this] { ApplyMainWindowTexts(); });
    } catch (const tl::Error& error) {
        ShowError(error.what());
    }
}

void TfrmMain::ApplyMainWindowTexts()
{
    view_.DrawSizeScale(false);
    UpdateSizeBar();
    openFilter_ = ToQtFilter(BuildOpenFilter());
    // Qt's own dialogs (file and folder pickers) follow the language as well
    ApplyQtTranslations();

    view_.ApplyTexts();
    if (frmMenuPreview_)
        frmMenuPreview_->ApplyTexts();
    Options.DVDLabel = Text("IDS_Main_DVDLabel");
}

void TfrmMain::actPreviewMenuExecute()
{
    if (titles_.Empty())
        return;
    std::optional<tl::Picture> page;
    BusyCursorOn();
    try {
        page = tl::MenuPreviewPicture(tl::SnapshotRun(titles_, RunSettingsNow()));
    } catch (const std::exception& error) {
        BusyCursorOff();
        ShowError(Text("TLAPP_MenuPreviewError") + "\n\n" + error.what());
        return;
    }
    BusyCursorOff();
    if (!frmMenuPreview_)
        frmMenuPreview_ = new TfrmMenuPreview(this);
    frmMenuPreview_->ShowPicture(*page);
    frmMenuPreview_->open();
}

// ---- size bar and preview -------------------------------------------------------

tl::RunSettings TfrmMain::RunSettingsNow() const
{
    // The stored options with what the window's controls say.
    tl::RunSettings settings = tl::StoredRunSettings();
    settings.noMenus = view_.chkCreateNoMenuDVD->isChecked();
    settings.dvdLabel = S(view_.txtDiscLabel->text());
    // The disc the estimate and fitting plan for: the Settings' choice, or the disc in the chosen writer.
    settings.discBytes =
        tl::DiscBytesFor(Options.DiscTarget, burnerPanel_ ? burnerPanel_->Writers().SelectedDiscCapacity() : 0);
    return settings;
}

void TfrmMain::UpdateSizeBar()
{
    const tl::RunSettings settings = RunSettingsNow();
    sizeBarDiscBytes_ = settings.discBytes;
    const SizeBarState state = tl::UpdateSizeBar(titles_, tl::BudgetSettingsFor(settings), *prompts_);
    view_.ShowSizeBar(state);
}

void TfrmMain::ShowTemplatePreview()
{
    view_.ShowTemplatePreview(InstallDir + "preview/" + std::to_string(Options.TemplateIndex) + ".jpg");
}

// ---- enable rules and locking -------------------------------------------------------

void TfrmMain::aclMainUpdate()
{
    const int count = static_cast<int>(titles_.Count());
    const int first = titles_.FirstSelected();
    view_.actRemove->setEnabled(first >= 0);
    view_.actClear->setEnabled(count > 0);
    view_.actUp->setEnabled(first > 0);
    view_.actDown->setEnabled(first >= 0 && first != count - 1);
    // The menu preview needs titles and a disc with menus.
    view_.actPreviewMenu->setEnabled(!locked_ && count > 0 && !view_.chkCreateNoMenuDVD->isChecked());
}

void TfrmMain::LockUserInterface(bool lock)
{
    locked_ = lock;
    const bool e = !lock;
    for (QAction* action :
         {view_.actAdd, view_.actRemove, view_.actClear, view_.actUp, view_.actDown, view_.actExit, view_.actSettings})
        action->setEnabled(e);
    view_.chkCreateNoMenuDVD->setEnabled(e);
    for (QAction* action : {view_.actBurnVideoTS, view_.ActErase, view_.actBurn})
        action->setEnabled(e);
    view_.actChoosetemplate->setEnabled(lock ? false : !view_.chkCreateNoMenuDVD->isChecked());
    view_.lsvFiles->setEnabled(e);
}

void TfrmMain::chkCreateNoMenuDVDClick()
{
    view_.actChoosetemplate->setEnabled(!view_.chkCreateNoMenuDVD->isChecked());
    NoMenuDvd = view_.chkCreateNoMenuDVD->isChecked();
}

// ---- list commands -------------------------------------------------------------

void TfrmMain::actAddExecute()
{
    const QStringList files = QFileDialog::getOpenFileNames(this, QString(), Q(Options.LastOpenDir), openFilter_);
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(S(file));
    AddChosenFiles(paths);
}

void TfrmMain::AddChosenFiles(const std::vector<std::string>& paths)
{
    // The size bar is recomputed in every case: cancelled, done or failed.
    if (paths.empty()) {
        UpdateSizeBar();
        return;
    }
    const std::string folder = AddTrailingBackslash(std::filesystem::path(paths.front()).parent_path().string());
    adder_->Add(paths, [this, folder](const tl::JobResult& result) {
        if (result.outcome == tl::JobOutcome::Succeeded) {
            titles_.SelectTitleRow(titles_.Count());
            Options.LastOpenDir = folder;
        }
        UpdateSizeBar();
    });
}

void TfrmMain::DropFiles(const std::vector<std::string>& paths)
{
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (!std::filesystem::is_directory(path, ec))
            files.push_back(path); // folders are not searched
    }
    BusyCursorOn();
    adder_->Add(files, [this](const tl::JobResult& result) {
        UpdateSizeBar();
        BusyCursorOff();
        if (result.outcome == tl::JobOutcome::Succeeded)
            titles_.SelectTitleRow(titles_.Count());
    });
}

bool TfrmMain::Adding() const
{
    return adder_ && adder_->Adding();
}

void TfrmMain::actRemoveExecute()
{
    titles_.RemoveSelected();
    UpdateSizeBar();
}

void TfrmMain::actClearExecute()
{
    titles_.Clear();
    UpdateSizeBar();
}

void TfrmMain::actUpExecute()
{
    titles_.MoveTitle(true);
}

void TfrmMain::actDownExecute()
{
    titles_.MoveTitle(false);
}

void TfrmMain::actPlaySourceExecute()
{
    const int row = titles_.FirstSelected();
    if (row < 0)
        return;
    const TFileItem& item = titles_.Item(static_cast<std::size_t>(row));
    QDesktopServices::openUrl(QUrl::fromLocalFile(Q(AddTrailingBackslash(item.Folder) + item.FileName)));
}

void TfrmMain::actChoosetemplateExecute()
{
    RunHook(onChooseTemplate);
}

// ---- settings, help, about -----------------------------------------------------------

void TfrmMain::actSettingsExecute()
{
    frmSettings_->LoadSettingsDialog();
    if (frmSettings_->exec() != QDialog::Accepted)
        return;
    frmSettings_->StoreSettingsDialog();
    try {
        SaveLanguageChoice();
    } catch (const tl::Error& error) {
        // a read-only installation was announced at start-up
        if (SettingsWritable())
            ShowError(error.what());
    }
    // the bit rate may have changed
    UpdateSizeBar();
}

void TfrmMain::actHelpExecute()
{
    try {
        ShowHtmlHelp(this, HelpFilePath + "::/" + "Introducing Valdremo Tessaline.html", kHelpDisplayTopic, 0);
    } catch (const tl::Error& error) {
        ShowError(error.what());
    }
}

void TfrmMain::actQuickStartExecute()
{
    try {
        ShowHtmlHelp(this, HelpFilePath + "::/" + "Burn Main Window.html", kHelpDisplayTopic, 0);
    } catch (const tl::Error& error) {
        ShowError(error.what());
    }
}

void TfrmMain::actAboutExecute()
{
    frmAbout_->exec();
}

void TfrmMain::SetApplicationTitle()
{
    QGuiApplication::setApplicationDisplayName(Q(ApplicationTitle));
    setWindowTitle(QGuiApplication::applicationDisplayName());
}

// ---- status, messages, events -------------------------------------------------------

void TfrmMain::SetStatusText(const std::string& text)
{
    view_.statusPanel0->setText(Q(text));
}

QString TfrmMain::StatusText(int panel) const
{
    return (panel == 0 ? view_.statusPanel0 : view_.statusPanel1)->text();
}

void TfrmMain::StepStarting(tl::Job& job)
{
    const int step = job.Step();
    if (step == 1) {
        job.SetObserver(frmProgress_);
        frmProgress_->ShowForRun();
        return;
    }
    // Steps 2 to 6 run in the authoring dialog.
    burnerPanel_->SetRunSession(step == 6 ? dynamic_cast<tl::BurnSessionJob*>(&job) : nullptr);
    frmProgress_->CloseQuietly();
    job.SetObserver(frmProgressOther_);
    frmProgressOther_->SetProgress(0);
    frmProgressOther_->SetupStep(step);
    frmProgressOther_->ShowForRun();
}

void TfrmMain::RunEnded(const tl::RunSummary& summary)
{
    (void)summary; // the burn session has said how it ended
    burnerPanel_->SetRunSession(nullptr);
    // A step's text would stay as if the run still went on (a cancel, a
    // stop, a disc folder made without a burn); the burn's own last word
    // ("Finish burning." and the like) stays.
    for (int step = 1; step <= 6; ++step) {
        if (StatusText(0) == Q(Text(tl::StepStatusKey(step)))) {
            SetStatusText(std::string());
            break;
        }
    }
    frmProgress_->CloseQuietly();
    if (frmProgressOther_->IsShowing())
        frmProgressOther_->Close();
}

void TfrmMain::ActEraseExecute()
{
    burnerPanel_->RunEraseDialog();
    RunHook(onEraseDialogClosed);
}

void TfrmMain::RunHook(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

void TfrmMain::ShowError(const std::string& text)
{
    prompts_->ShowError(text);
}

bool TfrmMain::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && MainWindowShown) {
        ShowTemplatePreview();
        RunHook(onActivate);
    }
    return QMainWindow::event(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_.imgViewer && event->type() == QEvent::MouseButtonDblClick) {
        // Straight to the handler: works even while the command is disabled.
        actChoosetemplateExecute();
        return true;
    }
    // Dragging the background, a panel or the preview moves the window. The
    // move starts at the first motion, so that a double-click still arrives.
    if (event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() != Qt::NoButton && windowHandle()) {
            windowHandle()->startSystemMove();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    MainWindowShown = true;
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    Options.DVDLabel = S(view_.txtDiscLabel->text());
    try {
        SaveLanguageChoice();
    } catch (const tl::Error& error) {
        if (SettingsWritable())
            ShowError(error.what());
    }
    event->accept();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    // While a run has the window locked, no files come in by the back door.
    if (event->mimeData()->hasUrls() && view_.actAdd->isEnabled())
        event->acceptProposedAction();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls() && view_.actAdd->isEnabled())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    if (!view_.actAdd->isEnabled())
        return;
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.push_back(S(url.toLocalFile()));
    }
    event->acceptProposedAction();
    // Probing may take long: let the file manager finish its drag first.
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            try {
                DropFiles(paths);
            } catch (const tl::Error& error) {
                ShowError(error.what());
            }
        },
        Qt::QueuedConnection);
}

} // namespace tl::ui