/*
 * Builds and refreshes the main window's widgets: the commands, the menus whose entries mirror
 * them, the fixed-pixel controls, the translated texts, the size scale and bar, and the template
 * preview. Build must run first and in its own order: BuildCommands creates the QActions,
 * BuildMenus makes one entry per command per menu, and BuildControls binds buttons to the commands
 * and shows the list's popup menu. Each menu entry is recorded in entries_ with its command.
 * SetEntryText uses that record to append the command's shortcut, and ApplyTexts uses it to find
 * entries by object name. DrawSizeScale paints into scaleImage_, which imgSizeBar shows and which
 * keeps its earlier drawing between calls.
 */
#include "ui/MainView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>
#include <filesystem>

#include "lang/Catalogue.h"
#include "project/SizeBudget.h"
#include "ui/GradientBar.h"
#include "ui/Look.h"
#include "ui/QtPrompts.h"
#include "ui/TitleListModel.h"
#include "ui/TextFit.h"
#include "ui/TitleListView.h"

namespace tl::ui {
namespace {

// The colour is fully opaque, since QColor's alpha defaults to 255 when only r, g and b are given.
QColor ToColor(const Rgb& rgb)
{
    return QColor(rgb.r, rgb.g, rgb.b);
}

// No layout is used anywhere here: every widget sits at absolute pixel coordinates within its
// parent, and the parent deletes it.
QWidget* MakePanel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setGeometry(geometry);
    return panel;
}

// Labels are always 16 pixels high; the default width of 72 may later be changed by FitTexts once
// the translated text is known.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int width = 72)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(x, y, width, 16);
    return label;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& text, const QRect& geometry, bool checked)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setChecked(checked);
    return box;
}

// With Qt::TabFocus a button gets focus only by tabbing, so clicking it leaves the keyboard focus
// where it was.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                        QStyle::StandardPixmap icon)
{
    auto* button = new QPushButton(parent->style()->standardIcon(icon), text, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The preview fitted into size, proportions kept, centred on a white
// chessboard that shows where the picture ends.
QPixmap PreviewOnChessboard(const QPixmap& picture, const QSize& size)
{
    // White base first; the grey squares are painted on top, and the picture is painted over the
    // board's centre.
    QPixmap board(size);
    board.fill(Qt::white);
    QPainter paint(&board);
    constexpr int square = 8;
    // Each row's start shifts by one square on odd rows and squares step by two: row y=0 fills
    // x=0,16,32…, row y=8 fills x=8,24,40…, giving the chess pattern.
    for (int y = 0; y < size.height(); y += square)
        for (int x = (y / square) % 2 * square; x < size.width(); x += 2 * square)
            paint.fillRect(x, y, square, square, QColor(228, 228, 228));
    // KeepAspectRatio fits the whole picture inside size; e.g. 720x480 into 267x201 gives 267x178,
    // drawn at y=(201-178)/2=11, leaving board visible above and below.
    const QPixmap fitted = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    paint.drawPixmap((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2, fitted);
    return board;
}

// Every command is owned by the window and added to it, with its shortcut limited to this window;
// an empty key sequence leaves it with no shortcut at all.
QAction* MakeCommand(QMainWindow& window, const char* name, const QString& caption, const QKeySequence& shortcut)
{
    auto* action = new QAction(caption, &window);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    window.addAction(action); // shortcuts work without a menu entry
    return action;
}

void BindButton(QPushButton* button, QAction* command)
{
    // The lambda calls trigger() instead of connecting to triggered, so a button click runs
    // exactly what the menu entry and shortcut run; the command is the connection's context, so
    // the link ends if it is destroyed.
    QObject::connect(button, &QPushButton::clicked, command, [command] { command->trigger(); });
    QObject::connect(command, &QAction::changed, button,
                     [button, command] { button->setEnabled(command->isEnabled()); });
    // The changed signal only reports later changes, so the button's enabled state is copied once
    // here to start in step.
    button->setEnabled(command->isEnabled());
}

} // namespace

void MainView::Build(QMainWindow& window, tl::TitleList& titles)
{
    // Order matters: the menus and buttons bind to the QActions made in BuildCommands, and
    // BuildControls hands mnuListView to the list's context-menu handler.
    BuildCommands(window);
    BuildMenus(window);
    BuildControls(window, titles);
}

void MainView::BuildCommands(QMainWindow& window)
{
    // These English captions are placeholders until ApplyTexts; the Delete, Shift+Del, F1, F2 and
    // F9 keys are also set here and show up in menu captions through SetEntryText.
    actAdd = MakeCommand(window, "actAdd", "Add", QKeySequence("Ctrl+O"));
    actRemove = MakeCommand(window, "actRemove", "Delete", QKeySequence(Qt::Key_Delete));
    actClear = MakeCommand(window, "actClear", "Clear", QKeySequence("Shift+Del"));
    actUp = MakeCommand(window, "actUp", "Up", QKeySequence("Ctrl+U"));
    actDown = MakeCommand(window, "actDown", "Down", QKeySequence("Ctrl+D"));
    actBurn = MakeCommand(window, "actBurn", "Burn", QKeySequence(Qt::Key_F9));
    actExit = MakeCommand(window, "actExit", "Exit", QKeySequence());
    actHelp = MakeCommand(window, "actHelp", "Help Contents", QKeySequence(Qt::Key_F1));
    actSettings = MakeCommand(window, "actSettings", "Settings", QKeySequence(Qt::Key_F2));
    actChoosetemplate = MakeCommand(window, "actChoosetemplate", "Choose another template", QKeySequence());
    actAbout = MakeCommand(window, "actAbout", "About...", QKeySequence());
    actQuickStart = MakeCommand(window, "actQuickStart", "Quick Start...", QKeySequence());
    actOnlineResources = MakeCommand(window, "actOnlineResources", "Online Resources...", QKeySequence());
    actContactTechnicalSupport =
        MakeCommand(window, "actContactTechnicalSupport", "Contact Technical Support...", QKeySequence());
    actPlaySource = MakeCommand(window, "actPlaySource", "Play Source", QKeySequence());
    ActErase = MakeCommand(window, "ActErase", "Erase", QKeySequence());
    actBurnVideoTS = MakeCommand(window, "actBurnVideoTS", "Burn VIDEO_TS", QKeySequence());
    actPreviewMenu = MakeCommand(window, "actPreviewMenu", "Preview", QKeySequence());
}

QAction* MainView::AddEntry(QMenu* menu, const char* name, QAction* command)
{
    // A menu entry of its own, so that each menu can carry its own caption,
    // bound to the command for enabling and execution.
    auto* entry = new QAction(menu);
    entry->setObjectName(name);
    // Seeded now because the changed connection below only fires on later changes; visibility is
    // not seeded and is only copied when the command changes.
    entry->setEnabled(command->isEnabled());
    QObject::connect(entry, &QAction::triggered, command, [command] { command->trigger(); });
    QObject::connect(command, &QAction::changed, entry, [entry, command] {
        entry->setEnabled(command->isEnabled());
        entry->setVisible(command->isVisible());
    });
    menu->addAction(entry);
    // Must be recorded before SetEntryText, which looks the entry up in entries_ to find its
    // command's shortcut.
    entries_.push_back({entry, command});
    SetEntryText(entry, S(command->text()));
    return entry;
}

void MainView::SetEntryText(QAction* entry, const std::string& text)
{
    // A tab followed by the shortcut's native text makes Qt show it right-aligned in the menu,
    // e.g. the File entry for actAdd reads the caption, a tab, then Ctrl+O.
    QString caption = Q(text);
    // An entry not in entries_ gets the bare caption with no shortcut suffix.
    for (const MenuEntry& e : entries_) {
        if (e.entry == entry && !e.command->shortcut().isEmpty())
            caption += '\t' + e.command->shortcut().toString(QKeySequence::NativeText);
    }
    entry->setText(caption);
}

void MainView::BuildMenus(QMainWindow& window)
{
    QMenuBar* bar = window.menuBar();
    // The same command may appear in several menus (File and the list's popup), each through its
    // own entry so captions can differ.
    mnuMain_File = bar->addMenu("File");
    mnuMain_File->setObjectName("mnuMain_File");
    AddEntry(mnuMain_File, "mniMain_File_Add", actAdd);
    AddEntry(mnuMain_File, "mniMain_File_Remove", actRemove);
    mnuMain_File->addSeparator();
    AddEntry(mnuMain_File, "mniMain_File_Up", actUp);
    AddEntry(mnuMain_File, "mniMain_File_Down", actDown);
    mnuMain_File->addSeparator();
    AddEntry(mnuMain_File, "mniMain_File_Burn", actBurn);
    mnuMain_File->addSeparator();
    AddEntry(mnuMain_File, "mniMain_File_Exit", actExit);

    mnuMain_Settings = bar->addMenu("Tools");
    mnuMain_Settings->setObjectName("mnuMain_Settings");
    AddEntry(mnuMain_Settings, "mniMain_Settings_Settings", actSettings);
    AddEntry(mnuMain_Settings, "mniMain_Settings_Erase", ActErase);
    AddEntry(mnuMain_Settings, "mniMain_Settings_BurnVideoTS", actBurnVideoTS);
    // The separator is created but never shown, so Language follows the Burn VIDEO_TS entry
    // directly.
    QAction* hidden = mnuMain_Settings->addSeparator();
    hidden->setVisible(false);
    // Built empty here; the window reaches it through LanguagesMenu to add the language items.
    mniMain_Settings_Languages = mnuMain_Settings->addMenu("Language");
    mniMain_Settings_Languages->setObjectName("mniMain_Settings_Languages");

    mnuMain_Help = bar->addMenu("Help");
    mnuMain_Help->setObjectName("mnuMain_Help");
    AddEntry(mnuMain_Help, "mniMain_Help_HelpCpntext", actHelp);
    AddEntry(mnuMain_Help, "mniMain_Help_QuickStart", actQuickStart);
    mnuMain_Help->addSeparator();
    AddEntry(mnuMain_Help, "mniMain_Help_OnlineResources", actOnlineResources);
    AddEntry(mnuMain_Help, "mniMain_Help_ContactTechnicalSupport", actContactTechnicalSupport);
    mnuMain_Help->addSeparator();
    AddEntry(mnuMain_Help, "mniMain_Help_About", actAbout);

    // A popup menu, not in the menu bar, owned by the window and opened only from the title list's
    // context-menu request.
    mnuListView = new QMenu(&window);
    mnuListView->setObjectName("mnuListView");
    AddEntry(mnuListView, "mniListView_Add", actAdd);
    AddEntry(mnuListView, "mniListView_Remove", actRemove);
    mnuListView->addSeparator();
    AddEntry(mnuListView, "mniListView_Up", actUp);
    AddEntry(mnuListView, "mniListView_Down", actDown);
    mnuListView->addSeparator();
    AddEntry(mnuListView, "mniListView_Clear", actClear);
}

// NOLINTNEXTLINE(readability-function-size): longer than the limit before it came; to be split
void MainView::BuildControls(QMainWindow& window, tl::TitleList& titles)
{
    // A fixed 742x498 client area; the white palette with autofill makes every panel without its
    // own background show white.
    client = new QWidget(&window);
    client->setObjectName("frmMainClient");
    client->setFixedSize(742, 498);
    client->setAutoFillBackground(true);
    QPalette white = client->palette();
    white.setColor(QPalette::Window, Qt::white);
    client->setPalette(white);
    window.setCentralWidget(client);

    PanelTop = MakePanel(client, "PanelTop", QRect(0, 0, 742, 41));
    btnAdd = MakeButton(PanelTop, "btnAdd", "Add", QRect(8, 6, 110, 27), QStyle::SP_DialogOpenButton);
    btnRemove = MakeButton(PanelTop, "btnRemove", "Remove", QRect(125, 6, 110, 27), QStyle::SP_TrashIcon);
    btnUp = MakeButton(PanelTop, "btnUp", "Up", QRect(240, 6, 130, 27), QStyle::SP_ArrowUp);
    btnDown = MakeButton(PanelTop, "btnDown", "Down", QRect(375, 6, 130, 27), QStyle::SP_ArrowDown);
    btnSettings =
        MakeButton(PanelTop, "btnSettings", "Settings", QRect(509, 6, 120, 27), QStyle::SP_FileDialogDetailedView);
    btnHelp = MakeButton(PanelTop, "btnHelp", "Help", QRect(635, 6, 96, 27), QStyle::SP_DialogHelpButton);
    BindButton(btnAdd, actAdd);
    BindButton(btnRemove, actRemove);
    BindButton(btnUp, actUp);
    BindButton(btnDown, actDown);
    BindButton(btnSettings, actSettings);
    BindButton(btnHelp, actHelp);

    model = new TitleListModel(titles, &window);
    lsvFiles = new TitleListView(client);
    lsvFiles->setObjectName("lsvFiles");
    lsvFiles->setGeometry(2, 41, 436, 236);
    // The list view is given the model built over the window's title list, so rows follow that
    // TitleList.
    lsvFiles->Attach(model);
    QObject::connect(
        lsvFiles, &TitleListView::customContextMenuRequested, mnuListView,
        [list = lsvFiles, menu = mnuListView](const QPoint& pos) { menu->popup(list->viewport()->mapToGlobal(pos)); });
    // A double-click goes through actPlaySource like the menu entry would, not through a separate
    // handler.
    QObject::connect(lsvFiles, &TitleListView::listDoubleClicked, actPlaySource,
                     [command = actPlaySource] { command->trigger(); });

    // The size bar: the scale image with the gradient bar over it.
    pnlSizebar = MakePanel(client, "pnlSizebar", QRect(2, 281, kSizePanelWidth, kSizePanelHeight));
    imgSizeBar = new QLabel(pnlSizebar);
    imgSizeBar->setObjectName("imgSizeBar");
    imgSizeBar->setGeometry(kScaleImageLeft, kScaleImageTop, kScaleImageWidth, kScaleImageHeight);
    scaleImage_ = QPixmap(kScaleImageWidth, kScaleImageHeight);
    scaleImage_.fill(Qt::white);
    imgSizeBar->setPixmap(scaleImage_);
    prgSize = new GradientBar(pnlSizebar);
    prgSize->setObjectName("prgSize");
    // The bar starts one pixel wide; ShowSizeBar later sets its real width, colour and visibility.
    prgSize->setGeometry(kBarLeft, kBarTop, 1, kBarHeight);
    prgSize->setValue(100);
    prgSize->setBorderColor(ToColor(kScaleInk));
    // Raised so the bar stays drawn over imgSizeBar, which shares the panel.
    prgSize->raise();

    // The burner panel: its behaviour belongs to the burn session.
    pnlBurner = MakePanel(client, "pnlBurner", QRect(1, 326, 440, 174));
    lblWriters = MakeLabel(pnlBurner, "lblWriters", "Writers:", 7, 17);
    cmbDevice = new QComboBox(pnlBurner);
    cmbDevice->setObjectName("cmbDevice");
    cmbDevice->setGeometry(79, 14, 282, 21);
    btnRefresh = new QPushButton("Refresh", pnlBurner);
    btnRefresh->setObjectName("btnRefresh");
    btnRefresh->setGeometry(368, 12, 66, 25);
    lblBurningMode = MakeLabel(pnlBurner, "lblBurningMode", "Burning Mode:", 7, 44);
    cmbModes = new QComboBox(pnlBurner);
    cmbModes->setObjectName("cmbModes");
    cmbModes->setGeometry(79, 41, 282, 21);
    lblSpeed = MakeLabel(pnlBurner, "lblSpeed", "Speed:", 7, 68);
    cmbBurnSpeed = new QComboBox(pnlBurner);
    cmbBurnSpeed->setObjectName("cmbBurnSpeed");
    cmbBurnSpeed->setGeometry(79, 65, 282, 21);
    lblDiscLabel = MakeLabel(pnlBurner, "lblDiscLabel", "Disc Label:", 7, 92);
    txtDiscLabel = new QLineEdit(pnlBurner);
    txtDiscLabel->setObjectName("txtDiscLabel");
    txtDiscLabel->setGeometry(79, 89, 282, 21);
    chkBufferProtect = MakeCheck(pnlBurner, "chkBufferProtect", "Buffer Protect", QRect(7, 118, 120, 17), true);
    ckbCloseDisc = MakeCheck(pnlBurner, "ckbCloseDisc", "End Disc", QRect(131, 118, 116, 17), true);
    chkEjectAfter = MakeCheck(pnlBurner, "chkEjectAfter", "Eject After Burning", QRect(251, 118, 185, 17), true);
    // Three rows of options: the second one a little higher than it was
    // alone, to make room for the third.
    chkTestMode = MakeCheck(pnlBurner, "chkTestMode", "Test Mode", QRect(7, 136, 120, 17), false);
    ckbCDROMXA = MakeCheck(pnlBurner, "ckbCDROMXA", "CDROM XA", QRect(131, 136, 116, 17), true);
    ckbSOPC = MakeCheck(pnlBurner, "ckbSOPC", "Optimum Power Calibration", QRect(251, 136, 185, 17), true);
    lblCopies = MakeLabel(pnlBurner, "lblCopies", "Copies:", 7, 155, 50);
    spnCopies = new QSpinBox(pnlBurner);
    spnCopies->setObjectName("spnCopies");
    // At least one copy and at most 99; the value starts at 1.
    spnCopies->setRange(1, 99);
    spnCopies->setValue(1);
    spnCopies->setGeometry(61, 153, 50, 19);
    chkVerify = MakeCheck(pnlBurner, "chkVerify", "Verify After Burning", QRect(131, 154, 185, 17), false);

    // The template side.
    pnlLeft = MakePanel(client, "pnlLeft", QRect(448, 41, 297, 284));
    lblDVDMenuTemp = MakeLabel(pnlLeft, "lblDVDMenuTemp", "DVD menu template", 3, 8, 175);
    btnPreviewMenu = MakeButton(pnlLeft, "btnPreviewMenu", "Preview", QRect(182, 3, 90, 24), QStyle::SP_MediaPlay);
    BindButton(btnPreviewMenu, actPreviewMenu);
    imgViewer = new QLabel(pnlLeft);
    imgViewer->setObjectName("imgViewer");
    imgViewer->setGeometry(3, 30, 269, 203);
    imgViewer->setAlignment(Qt::AlignCenter);
    imgViewer->setFrameShape(QFrame::Box);
    imgViewer->setStyleSheet("QLabel#imgViewer { border: 1px solid rgb(200, 200, 200); }");
    pnlChooseButton = MakePanel(pnlLeft, "pnlChooseButton", QRect(3, 232, 293, 49));
    // Parented to client, not pnlChooseButton, so the rectangle is in client coordinates; it falls
    // over pnlChooseButton's area and, created after pnlLeft, is drawn above it.
    btnChooseAnotherTemplate = MakeButton(client, "btnChooseAnotherTemplate", "Choose another template",
                                          QRect(469, 285, 220, 34), QStyle::SP_DirOpenIcon);
    BindButton(btnChooseAnotherTemplate, actChoosetemplate);
    chkCreateNoMenuDVD =
        MakeCheck(client, "chkCreateNoMenuDVD", "Create DVD without template", QRect(469, 328, 159, 15), false);
    btnBurn = MakeButton(client, "btnBurn", "Burn", QRect(544, 364, 98, 69), QStyle::SP_DriveCDIcon);
    // Larger icon than the other buttons, to match the 98x69 Burn button.
    btnBurn->setIconSize(QSize(32, 32));
    BindButton(btnBurn, actBurn);

    // The status bar: two panels, the first for the pipeline's texts.
    QStatusBar* status = window.statusBar();
    status->setObjectName("StatusBar");
    status->setSizeGripEnabled(false);
    status->setFixedHeight(22);
    statusPanel0 = new QLabel(status);
    statusPanel0->setObjectName("StatusBarPanel0");
    // The first panel is held at 440 pixels so the pipeline's status texts do not push the disc
    // panel around.
    statusPanel0->setFixedWidth(440);
    statusPanel1 = new QLabel(status);
    statusPanel1->setObjectName("StatusBarPanel1");
    // The disc panel takes the rest of the width: its text ("DVD+R, Used
    // Space:0 MB, Free Space:4482.63 MB") would not fit in 50 pixels.
    statusPanel1->setMinimumWidth(50);
    status->addWidget(statusPanel0);
    status->addWidget(statusPanel1, 1);

    // The window height adds the 22-pixel status bar and the menu bar's hinted height to the
    // client's 498, e.g. a 21-pixel menu bar gives 541.
    window.setFixedSize(742, 498 + 22 + window.menuBar()->sizeHint().height());
}

void MainView::ApplyTexts()
{
    // Works for any control with setText (buttons, labels, check boxes and QActions), reading the
    // catalogue text for key.
    const auto set = [](auto* control, const char* key) { control->setText(Q(Text(key))); };
    set(btnAdd, "STR_MAIN_btnAdd");
    set(btnRemove, "STR_MAIN_btnRemove");
    set(btnUp, "STR_MAIN_btnUp");
    set(btnDown, "STR_MAIN_btnDown");
    set(btnSettings, "STR_MAIN_btnSettings");
    set(btnHelp, "STR_MAIN_btnHelp");
    set(btnChooseAnotherTemplate, "STR_MAIN_btnChooseAnotherTemplate");
    set(btnBurn, "STR_MAIN_btnBurn");
    set(lblWriters, "STR_MAIN_lblWriters");
    set(lblSpeed, "STR_MAIN_lblSpeed");
    set(lblDiscLabel, "STR_MAIN_lblDiscLabel");
    set(lblDVDMenuTemp, "STR_MAIN_lblDVDMenuTemplate");
    // Only the menu titles are set here; the entries' captions come from the table below, since
    // each entry was given its own text.
    mnuMain_File->setTitle(Q(Text("STR_MAIN_mnuFile")));
    mnuMain_Settings->setTitle(Q(Text("STR_MAIN_mnuSettings")));
    mnuMain_Help->setTitle(Q(Text("STR_MAIN_mnuHelp")));

    const std::pair<const char*, const char*> captions[] = {
        {"mniListView_Add", "STR_MAIN_mniAdd"},
        {"mniListView_Remove", "STR_MAIN_mniDelete"},
        {"mniListView_Up", "STR_MAIN_mniUp"},
        {"mniListView_Down", "STR_MAIN_mniDown"},
        {"mniListView_Clear", "STR_MAIN_mniClear"},
        {"mniMain_File_Add", "STR_MAIN_mniFile_Add"},
        {"mniMain_File_Remove", "STR_MAIN_mniFile_Delete"},
        {"mniMain_File_Up", "STR_MAIN_mniFile_Up"},
        {"mniMain_File_Down", "STR_MAIN_mniFile_Down"},
        {"mniMain_File_Burn", "STR_MAIN_mniFile_Burn"},
        {"mniMain_File_Exit", "STR_MAIN_mniFile_Exit"},
        {"mniMain_Settings_Settings", "STR_MAIN_mniSettings_Settings"},
        {"mniMain_Help_HelpCpntext", "STR_MAIN_mniHelp_HelpContents"},
        {"mniMain_Help_About", "STR_MAIN_mniHelp_About"},
        {"mniMain_Help_QuickStart", "STR_MAIN_mniHelp_QuickStart"},
        {"mniMain_Help_OnlineResources", "STR_MAIN_mniHelp_OnlineResources"},
        {"mniMain_Help_ContactTechnicalSupport", "STR_MAIN_mniHelp_TechnicalSupport"},
    };
    // Linear search over entries_ by object name; returns the first match, or nullptr when no
    // entry has that name.
    const auto entryNamed = [this](const char* name) -> QAction* {
        for (const MenuEntry& e : entries_) {
            if (e.entry->objectName() == QLatin1String(name))
                return e.entry;
        }
        return nullptr;
    };
    // Names with no matching entry are skipped, so the table may name entries that were never
    // built.
    for (const auto& [name, key] : captions) {
        if (QAction* entry = entryNamed(name))
            SetEntryText(entry, Text(key));
    }
    // The Language submenu's title comes from the catalogue, while its items are left to whatever
    // fills LanguagesMenu.
    mniMain_Settings_Languages->setTitle(Q(Text("STR_MAIN_mniSettings_Lanuage")));
    model->SetColumnCaptions(Q(Text("STR_MAIN_lsvFiles_Captain")), Q(Text("STR_MAIN_lsvFiles_Item1")),
                             Q(Text("TLAPP_TitleNameColumn")));
    set(actPreviewMenu, "TLAPP_PreviewMenu");
    set(btnPreviewMenu, "TLAPP_PreviewMenu");
    btnPreviewMenu->setToolTip(Q(Text("TLAPP_PreviewMenuHint")));
    set(chkBufferProtect, "IDS_Main_chk_BufferProtect");
    set(chkTestMode, "IDS_Main_chk_TestMode");
    set(chkEjectAfter, "IDS_Main_chk_EjectAfter");
    set(chkVerify, "TLAPP_Verify");
    set(lblCopies, "TLAPP_Copies");
    // A command's caption also goes to the menu entries that show it.
    set(ActErase, "IDS_Main_act_Erase");
    SetEntryText(entryNamed("mniMain_Settings_Erase"), Text("IDS_Main_act_Erase"));
    set(actAbout, "STR_ABOUT_Title");
    SetEntryText(entryNamed("mniMain_Help_About"), Text("STR_ABOUT_Title"));
    set(chkCreateNoMenuDVD, "IDS_Main_chk_CreateNoMenuDVD");
    chkCreateNoMenuDVD->setToolTip(Q(Text("IDS_Main_chk_CreateNoMenuDVDHint")));
    // Run last, because the widths it computes depend on the texts just set.
    FitTexts();
}

void MainView::FitTexts()
{
    // the burner panel: a label column, its boxes after it up to their right
    // edge, and the two rows of check boxes in three columns
    FitLabelColumn({lblWriters, lblBurningMode, lblSpeed, lblDiscLabel},
                   {cmbDevice, cmbModes, cmbBurnSpeed, txtDiscLabel}, 7, 68, 4);
    // Two rows of three check boxes are fitted as columns, so each column is as wide as the longer
    // of its two texts.
    FitColumns({{chkBufferProtect, ckbCloseDisc, chkEjectAfter}, {chkTestMode, ckbCDROMXA, ckbSOPC}}, 4);
    // The third row: the copies label as wide as its text with its spin box
    // right after it, then Verify from the second column to the panel's edge.
    lblCopies->setGeometry(chkTestMode->x(), lblCopies->y(), NeededWidth(*lblCopies) + 2, lblCopies->height());
    spnCopies->setGeometry(lblCopies->x() + lblCopies->width() + 6, spnCopies->y(), 50, spnCopies->height());
    // Verify is at least wide enough for its text and otherwise reaches 4 pixels short of the
    // panel's right edge; with ckbCDROMXA still at x=131 that is 440-4-131=305 pixels.
    chkVerify->setGeometry(ckbCDROMXA->x(), chkVerify->y(),
                           std::max(NeededWidth(*chkVerify), pnlBurner->width() - 4 - ckbCDROMXA->x()),
                           chkVerify->height());
    // The check box may widen up to the client's width minus 4, i.e. 738 pixels.
    FitWidth(*chkCreateNoMenuDVD, client->width() - 4);
}

// ---- size bar and preview -------------------------------------------------------

void MainView::DrawSizeScale(bool lines)
{
    // The image is drawn on top of its previous contents without clearing, so old ticks and
    // markers stay unless redrawn.
    const SizeScale scale = SizeScaleGeometry();
    {
        // The painter lives in this inner block so painting has ended before the pixmap is handed
        // to imgSizeBar below.
        QPainter painter(&scaleImage_);
        // Points become pixels at 96 per inch, rounded to nearest by the +36 (half of 72): 8
        // points gives (768+36)/72 = 11.
        QFont font = WindowFont((scale.fontPoints * 96 + 36) / 72);
        // When the scale's font family is not installed, the window font's own family is kept.
        if (QFontDatabase::hasFamily(scale.fontName))
            font.setFamily(scale.fontName);
        painter.setFont(font);
        const QColor ink = ToColor(scale.ink);
        // With lines false only the labels are redrawn, e.g. to change the unit texts, and the
        // earlier ticks and markers are left in the image.
        if (lines) {
            painter.setPen(QPen(ink, 1));
            for (const ScaleTick& tick : scale.ticks)
                painter.drawLine(tick.x, tick.y0, tick.x, tick.y1);
        }
        painter.setPen(ink);
        const QFontMetrics metrics(font);
        for (const ScaleLabel& label : scale.labels) {
            const QString text = Q(label.text);
            const int width = metrics.horizontalAdvance(text);
            // Each label is centred on centreX: a 30-pixel text at centre 100 spans x 85 to 115,
            // as tall as the font's line height.
            const QRect box(label.centreX - width / 2, label.top, width, metrics.height());
            // Text on the white brush: each label's cell is painted white under
            // it, so a new unit text replaces the old one.
            painter.fillRect(box, Qt::white);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
        }
        // Markers are drawn after the labels, so they lie over any label cell they cross; FlatCap
        // ends each line exactly at y0 and y1.
        if (lines) {
            for (const ScaleMarker& marker : scale.markers) {
                painter.setPen(QPen(ToColor(marker.colour), marker.penWidth, Qt::SolidLine, Qt::FlatCap));
                painter.drawLine(marker.x, marker.y0, marker.x, marker.y1);
            }
        }
    }
    // The label is given the image again so it shows the new drawing.
    imgSizeBar->setPixmap(scaleImage_);
    // After a redraw the bar is reset to one pixel and shown; ShowSizeBar sets its real width
    // afterwards.
    prgSize->setFixedWidth(1);
    prgSize->setVisible(true);
}

void MainView::ShowSizeBar(const SizeBarState& state)
{
    prgSize->setEndColor(ToColor(state.endColour));
    prgSize->setToolTip(Q(state.tooltip));
    pnlSizebar->setToolTip(Q(state.tooltip));
    // A negative width is clamped to 0, and any width of 0 or less hides the bar.
    prgSize->setFixedWidth(std::max(state.width, 0));
    prgSize->setVisible(state.width > 0);
}

int MainView::SizeBarWidth() const
{
    // isVisibleTo checks visibility relative to the panel, so the answer is right even before the
    // window is shown; a hidden bar reports 0 whatever its width.
    return prgSize->isVisibleTo(pnlSizebar) ? prgSize->width() : 0;
}

QColor MainView::SizeBarColour() const
{
    return prgSize->endColor();
}

void MainView::ShowTemplatePreview(const std::string& path)
{
    QPixmap picture;
    // The picture is fitted to the label's contents rectangle, inside its 1-pixel frame; a missing
    // or unreadable file clears the label instead.
    if (std::filesystem::exists(path) && picture.load(Q(path)))
        imgViewer->setPixmap(PreviewOnChessboard(picture, imgViewer->contentsRect().size()));
    else
        imgViewer->clear();
}

} // namespace tl::ui
