#pragma once
// The main window's face: its commands, menus and controls, each made at its
// fixed place with its name and built-in caption, and the drawing of the size
// bar and the template preview. What the commands do and when the window
// draws is TfrmMain's (Main.cpp).
#include <QPixmap>
#include <QString>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QSpinBox;
class QColor;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPushButton;
class QWidget;

namespace tl {
class TitleList;
struct SizeBarState;
} // namespace tl

namespace tl::ui {

class GradientBar;
class TitleListModel;
class TitleListView;

class MainView {
public:
    // Makes every command, menu and control of the window. The commands are
    // added to the window so that their shortcuts work without a menu entry;
    // each button and menu entry is bound to its command for enabling and
    // execution. Nothing here says what a command does.
    void Build(QMainWindow& window, tl::TitleList& titles);

    // The current catalogue texts into the captions.
    void ApplyTexts();
    // A menu entry's caption, followed by its command's shortcut.
    void SetEntryText(QAction* entry, const std::string& text);

    // The scale image under the size bar; lines: the ticks and markers too.
    void DrawSizeScale(bool lines);
    void ShowSizeBar(const tl::SizeBarState& state);
    // Width and end colour of the size bar (width 0: hidden).
    int SizeBarWidth() const;
    QColor SizeBarColour() const;
    const QPixmap& SizeScaleImage() const { return scaleImage_; }
    // The picture at path fitted to imgViewer on a chessboard; only the
    // chessboard when it is missing.
    void ShowTemplatePreview(const std::string& path);

    // commands
    QAction* actAdd = nullptr;
    QAction* actRemove = nullptr;
    QAction* actClear = nullptr;
    QAction* actUp = nullptr;
    QAction* actDown = nullptr;
    QAction* actBurn = nullptr;
    QAction* actExit = nullptr;
    QAction* actHelp = nullptr;
    QAction* actSettings = nullptr;
    QAction* actChoosetemplate = nullptr;
    QAction* actAbout = nullptr;
    QAction* actQuickStart = nullptr;
    QAction* actOnlineResources = nullptr;
    QAction* actContactTechnicalSupport = nullptr;
    QAction* actPlaySource = nullptr;
    QAction* ActErase = nullptr;
    QAction* actBurnVideoTS = nullptr;
    QAction* actPreviewMenu = nullptr; // menu page 1 with the user's titles

    // menus
    QMenu* mnuMain_File = nullptr;
    QMenu* mnuMain_Settings = nullptr;
    QMenu* mnuMain_Help = nullptr;
    QMenu* mniMain_Settings_Languages = nullptr;
    QMenu* mnuListView = nullptr;

    // controls
    QWidget* client = nullptr;
    QWidget* PanelTop = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    QPushButton* btnSettings = nullptr;
    QPushButton* btnHelp = nullptr;
    TitleListView* lsvFiles = nullptr;
    TitleListModel* model = nullptr;
    QWidget* pnlSizebar = nullptr;
    QLabel* imgSizeBar = nullptr;
    GradientBar* prgSize = nullptr;
    QWidget* pnlBurner = nullptr;
    QLabel* lblWriters = nullptr;
    QComboBox* cmbDevice = nullptr;
    QPushButton* btnRefresh = nullptr;
    QLabel* lblBurningMode = nullptr;
    QComboBox* cmbModes = nullptr;
    QLabel* lblSpeed = nullptr;
    QComboBox* cmbBurnSpeed = nullptr;
    QLabel* lblDiscLabel = nullptr;
    QLineEdit* txtDiscLabel = nullptr;
    QCheckBox* chkBufferProtect = nullptr;
    QCheckBox* ckbCloseDisc = nullptr;
    QCheckBox* chkEjectAfter = nullptr;
    QCheckBox* chkTestMode = nullptr;
    QCheckBox* ckbCDROMXA = nullptr;
    QCheckBox* ckbSOPC = nullptr;
    QCheckBox* chkVerify = nullptr; // read the disc back after the write
    QLabel* lblCopies = nullptr;
    QSpinBox* spnCopies = nullptr; // discs written one after another
    QWidget* pnlLeft = nullptr;
    QLabel* lblDVDMenuTemp = nullptr;
    QPushButton* btnPreviewMenu = nullptr; // beside the template preview's caption
    QLabel* imgViewer = nullptr;
    QWidget* pnlChooseButton = nullptr;
    QPushButton* btnChooseAnotherTemplate = nullptr;
    QCheckBox* chkCreateNoMenuDVD = nullptr;
    QPushButton* btnBurn = nullptr;
    QLabel* statusPanel0 = nullptr;
    QLabel* statusPanel1 = nullptr;

private:
    struct MenuEntry {
        QAction* entry;
        QAction* command;
    };

    void BuildCommands(QMainWindow& window);
    void BuildMenus(QMainWindow& window);
    void BuildControls(QMainWindow& window, tl::TitleList& titles);
    QAction* AddEntry(QMenu* menu, const char* name, QAction* command);
    // Widens the controls whose text of the current language needs more room.
    void FitTexts();

    std::vector<MenuEntry> entries_;
    QPixmap scaleImage_;
};

} // namespace tl::ui
