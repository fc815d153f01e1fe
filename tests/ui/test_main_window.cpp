// The main window: enable rules, locking, the no-menu check box, the
// language switch, the disc label, the size bar, menus, and the Burn command
// showing each step of a run in its dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "app/RunSettings.h"
#include "app/Globals.h"
#include "platform/Desktop.h"
#include "platform/Paths.h"
#include "lang/Catalogue.h"
#include "platform/IniFile.h"
#include "platform/Redirector.h"
#include "platform/UiThread.h"
#include "production/ProductionRun.h"
#include "project/Job.h"
#include "project/RunContext.h"
#include "transcode/ConversionRun.h"
#include "burn/Burner.h"
#include "ui/BurnerPanel.h"
#include "ui/Main.h"
#include "ui/ProgressDialog.h"
#include "ui/ProgressOtherDialog.h"
#include "support/ScriptedPrompts.h"
#include "project/SizeBudget.h"
#include "ui/Main.h"
#include "burn/Burner.h"
#include "ui/BurnerPanel.h"
#include "ui/TitleListView.h"
#include "ui/UiTestEnv.h"

using tl::test::AppendTitle;

namespace {

// Each test gets a fresh install folder, scripted prompts and a main window. SetUp waits for the
// start-up writer search to end, so the burner panel and status bar are filled before any check.
// Act and Child look up children by object name and record a failure naming an absent object.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<tl::ui::TfrmMain>(&prompts);
        // the start-up search of the writers fills the burner panel when it ends
        EXPECT_TRUE(tl::test::RunLoopUntil([this] { return !window->Burners().Refreshing(); }));
    }

    QAction* Act(const char* name) const
    {
        QAction* action = window->findChild<QAction*>(name);
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    template <typename T>
    T* Child(const char* name) const
    {
        T* child = window->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Each row is a one-minute title named clip0.avi, clip1.avi and so on. The tests below expect
    // their captions to read "/videos/clipN.avi".
    void AddRows(int count)
    {
        for (int i = 0; i < count; ++i)
            AppendTitle(window->Titles(), "clip" + std::to_string(i) + ".avi", "00:01:00.000");
    }
    // Rows are marked directly in the list. aclMainUpdate is then called so the commands' enable
    // state reflects the new selection before the test checks it.
    void Select(std::initializer_list<int> rows)
    {
        tl::TitleList& list = window->Titles();
        list.ClearSelection();
        for (int row : rows)
            list.SetSelected(static_cast<std::size_t>(row), true);
        window->aclMainUpdate();
    }

    tl::test::InstallFolder install;
    tl::test::ScriptedPrompts prompts;
    std::unique_ptr<tl::ui::TfrmMain> window;
};

// Caption of a menu entry without the shortcut shown after the tab.
QString EntryCaption(const QAction* entry)
{
    // section('\t', 0, 0) keeps the text before the first tab, or the whole text when there is
    // none. For example, "Add\tCtrl+O" gives "Add".
    return entry->text().section('\t', 0, 0);
}

// One row of the enable table: how many rows the list holds, which rows are selected, and the
// expected enable state of Remove, Clear, Up and Down.
struct EnableCase {
    const char* name;
    int rows;
    std::vector<int> selected;
    bool remove, clear, up, down;
};

// Add is enabled in every case. Remove needs a selection and Clear needs rows. Up and Down depend
// on the first selected row only: rows {1, 2} of 3 enable both, because row 1 decides even though
// row 2 is the last.
TEST_F(MainWindowTest, ListCommandsFollowRowsAndSelection)
{
    const EnableCase cases[] = {
        {"empty list", 0, {}, false, false, false, false},
        {"rows, nothing selected", 3, {}, false, true, false, false},
        {"top row selected", 3, {0}, true, true, false, true},
        {"last row selected", 3, {2}, true, true, true, false},
        {"middle row selected", 3, {1}, true, true, true, true},
        {"only row selected", 1, {0}, true, true, false, false},
        {"first selected row decides", 3, {1, 2}, true, true, true, true},
    };
    for (const EnableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the list and its selection makes each case independent of the one before it.
        window->Titles().Clear();
        AddRows(c.rows);
        window->Titles().ClearSelection();
        for (int row : c.selected)
            window->Titles().SetSelected(static_cast<std::size_t>(row), true);
        window->aclMainUpdate();
        EXPECT_TRUE(Act("actAdd")->isEnabled());
        EXPECT_EQ(Act("actRemove")->isEnabled(), c.remove);
        EXPECT_EQ(Act("actClear")->isEnabled(), c.clear);
        EXPECT_EQ(Act("actUp")->isEnabled(), c.up);
        EXPECT_EQ(Act("actDown")->isEnabled(), c.down);
        // buttons and menu entries follow their commands
        EXPECT_EQ(Child<QPushButton>("btnRemove")->isEnabled(), c.remove);
        EXPECT_EQ(Child<QPushButton>("btnUp")->isEnabled(), c.up);
        EXPECT_EQ(Child<QPushButton>("btnDown")->isEnabled(), c.down);
        EXPECT_EQ(Act("mniMain_File_Down")->isEnabled(), c.down);
        EXPECT_EQ(Act("mniListView_Clear")->isEnabled(), c.clear);
    }
}

// Selecting row 2 in the view sets both the list's first selected row and its focused row, so Down
// is off and Up is on. Triggering Up moves clip2 to row 1, and the view's selection follows it
// there.
TEST_F(MainWindowTest, SelectionTravelsBetweenViewAndList)
{
    AddRows(3);
    auto* view = Child<QTreeView>("lsvFiles");
    // the user selects the last row in the view
    view->selectionModel()->setCurrentIndex(view->model()->index(2, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(window->Titles().FirstSelected(), 2);
    EXPECT_EQ(window->Titles().Focused(), 2);
    EXPECT_FALSE(Act("actDown")->isEnabled());
    EXPECT_TRUE(Act("actUp")->isEnabled());

    // a list operation selects a row: the view shows it
    Act("actUp")->trigger();
    EXPECT_EQ(window->Titles().Caption(1), "/videos/clip2.avi");
    EXPECT_TRUE(view->selectionModel()->isRowSelected(1, QModelIndex()));
    EXPECT_FALSE(view->selectionModel()->isRowSelected(2, QModelIndex()));
    EXPECT_EQ(view->model()->data(view->model()->index(1, 0)).toString(), "/videos/clip2.avi");
    // Column 1 shows the row's format.
    EXPECT_EQ(view->model()->data(view->model()->index(1, 1)).toString(), "AVI");
}

// DragOverRowsAt and DropFocusedRowAt drive the drag without mouse events. The window is shown so
// that visualRect gives real positions. A drop on a row puts the focused row before it: "0123"
// becomes "3012". A drop below all rows puts it after the last highlighted row, so the first row
// returns to the end: "3012" becomes "0123".
TEST_F(MainWindowTest, DraggedRowLandsBeforeTheDropRowOrAfterTheLastHighlighted)
{
    AddRows(4);
    window->show();
    auto* view = window->findChild<tl::ui::TitleListView*>("lsvFiles");
    ASSERT_NE(view, nullptr);
    const auto rowCentre = [&](int row) { return view->visualRect(view->model()->index(row, 0)).center(); };
    // Each caption contributes the one character after "/videos/clip", so the order string works
    // only while there are fewer than ten rows.
    const auto order = [&] {
        std::string out;
        for (std::size_t row = 0; row < window->Titles().Count(); ++row)
            out += window->Titles().Caption(row).substr(std::string("/videos/clip").size(), 1);
        return out;
    };
    // the user presses on row 3 and drags it over row 1, dropping it on row 0
    view->selectionModel()->setCurrentIndex(view->model()->index(3, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->DragOverRowsAt(rowCentre(1));
    view->DropFocusedRowAt(rowCentre(0));
    EXPECT_EQ(order(), "3012");
    EXPECT_EQ(window->Titles().Focused(), 0);

    // row 0 dragged over the last row and dropped in the empty space below
    view->selectionModel()->setCurrentIndex(view->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->DragOverRowsAt(rowCentre(3));
    // A point 5 pixels above the viewport's bottom lies below the four rows, in empty space.
    view->DropFocusedRowAt(QPoint(10, view->viewport()->height() - 5));
    EXPECT_EQ(order(), "0123");
}

// AddRows appends straight to the list, so UpdateSizeBar is called to get a starting width.
// Removing rows 0 and 2 leaves clip1 and shrinks the bar, and Clear brings it to zero width.
TEST_F(MainWindowTest, RemoveAndClearRecomputeTheSizeBar)
{
    AddRows(3);
    window->UpdateSizeBar();
    const int threeMinutes = window->SizeBarWidth();
    EXPECT_GT(threeMinutes, 1);
    Select({0, 2});
    Act("actRemove")->trigger();
    ASSERT_EQ(window->Titles().Count(), 1u);
    EXPECT_EQ(window->Titles().Caption(0), "/videos/clip1.avi");
    EXPECT_LT(window->SizeBarWidth(), threeMinutes);
    Act("actClear")->trigger();
    EXPECT_TRUE(window->Titles().Empty());
    EXPECT_EQ(window->SizeBarWidth(), 0);
}

// At quality 6400, one title's play time decides the bar. The width scales with the size: 2994 MiB
// gives 227 pixels, about 0.0758 pixels per MiB, so the 380-pixel full bar is reached near 5000
// MiB. The colour goes blue, then orange, then red, and only red warns.
TEST_F(MainWindowTest, SizeBarWidthColourAndWarning)
{
    struct Case {
        const char* playTime;
        int width;
        QColor colour;
        bool warns;
    };
    const Case cases[] = {
        {"01:00:00.000", 227, QColor(35, 126, 216), false}, // 2994 MiB
        {"01:25:20.000", 323, QColor(255, 128, 0), false},  // 4258
        {"01:30:00.000", 341, QColor(218, 17, 5), true},    // 4491: more than a DVD-5
        {"02:40:00.000", 380, QColor(218, 17, 5), true},    // over 5000: full bar
    };
    // The size estimate depends on Quality, so it is set before any case is drawn.
    tl::Options.Quality = 6400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playTime);
        window->Titles().Clear();
        // The shown prompts are cleared per case, so the count covers only this redraw's warning.
        prompts.shown.clear();
        AppendTitle(window->Titles(), "long.avi", c.playTime);
        window->UpdateSizeBar();
        EXPECT_EQ(window->SizeBarWidth(), c.width);
        EXPECT_EQ(window->SizeBarColour(), c.colour);
        // the tooltip gives the figures
        EXPECT_EQ(Child<QWidget>("pnlSizebar")->toolTip().toStdString(),
                  tl::ComputeSizeBar(window->Titles(), tl::BudgetSettingsFor(tl::StoredRunSettings())).tooltip);
        ASSERT_EQ(prompts.shown.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(prompts.shown[0].text, tl::Text("IDS_main_MSG_NotEnoughSpace"));
            EXPECT_EQ(prompts.shown[0].caption, "Warning");
            EXPECT_EQ(prompts.shown[0].kind, tl::MsgKind::Warning);
        }
    }
}

// Locking turns off all eleven listed commands, the no-menu box, the list and the Burn button, and
// unlocking turns them back on. With the no-menu box checked, unlocking brings Burn back but
// leaves the template command off.
TEST_F(MainWindowTest, LockingDisablesCommandsAndUnlockingHonoursTheNoMenuBox)
{
    const char* locked[] = {"actAdd",      "actRemove",      "actClear", "actUp",   "actDown",          "actExit",
                            "actSettings", "actBurnVideoTS", "ActErase", "actBurn", "actChoosetemplate"};
    auto* noMenu = Child<QCheckBox>("chkCreateNoMenuDVD");
    auto* list = Child<QTreeView>("lsvFiles");

    window->LockUserInterface(true);
    for (const char* name : locked)
        EXPECT_FALSE(Act(name)->isEnabled()) << name;
    EXPECT_FALSE(noMenu->isEnabled());
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("btnBurn")->isEnabled());

    window->LockUserInterface(false);
    for (const char* name : locked)
        EXPECT_TRUE(Act(name)->isEnabled()) << name;
    EXPECT_TRUE(noMenu->isEnabled());
    EXPECT_TRUE(list->isEnabled());

    noMenu->setChecked(true);
    window->LockUserInterface(true);
    window->LockUserInterface(false);
    EXPECT_TRUE(Act("actBurn")->isEnabled());
    EXPECT_FALSE(Act("actChoosetemplate")->isEnabled());
}

// The box sets the global NoMenuDvd. While it is set, the template action and button are off, and
// triggering the disabled action does not reach onChooseTemplate. A double click on the preview
// still opens the chooser. The counter replaces the chooser so that each opening can be counted.
TEST_F(MainWindowTest, NoMenuBoxDisablesTemplateCommandButNotThePreviewDoubleClick)
{
    int chooserOpened = 0;
    window->onChooseTemplate = [&] { ++chooserOpened; };
    auto* noMenu = Child<QCheckBox>("chkCreateNoMenuDVD");
    EXPECT_FALSE(noMenu->isChecked());
    EXPECT_FALSE(tl::NoMenuDvd);

    noMenu->click();
    EXPECT_TRUE(tl::NoMenuDvd);
    EXPECT_FALSE(Act("actChoosetemplate")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("btnChooseAnotherTemplate")->isEnabled());
    Act("actChoosetemplate")->trigger();
    EXPECT_EQ(chooserOpened, 0);

    auto* preview = Child<QLabel>("imgViewer");
    // The double click is built at (10, 10) in preview coordinates with the matching global
    // position. sendEvent delivers it synchronously, so the count can be checked right after.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(10, 10), preview->mapToGlobal(QPointF(10, 10)),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(preview, &doubleClick);
    EXPECT_EQ(chooserOpened, 1);

    noMenu->click();
    EXPECT_FALSE(tl::NoMenuDvd);
    EXPECT_TRUE(Act("actChoosetemplate")->isEnabled());
    Child<QPushButton>("btnChooseAnotherTemplate")->click();
    EXPECT_EQ(chooserOpened, 2);
}

// Every text the language switch re-applies, with the control that shows it.
struct TextCheck {
    const char* object;
    const char* key;
};

// The widget types are tried in turn, and the text property each type shows is returned: text for
// buttons, check boxes and labels, title for menus, and the caption without its shortcut for
// actions. An unknown name gives a marker string that the failing comparison reports with the
// name.
QString ShownText(const tl::ui::TfrmMain& window, const char* object)
{
    if (auto* button = window.findChild<QPushButton*>(object))
        return button->text();
    if (auto* box = window.findChild<QCheckBox*>(object))
        return box->text();
    if (auto* label = window.findChild<QLabel*>(object))
        return label->text();
    if (auto* menu = window.findChild<QMenu*>(object))
        return menu->title();
    if (auto* action = window.findChild<QAction*>(object))
        return EntryCaption(action);
    return "<missing " + QString(object) + ">";
}

// The text of Qt's own Cancel button, as its dialogs (the file pickers) show it.
QString QtCancelText()
{
    // A throwaway button box with the standard Cancel button. Its text comes from Qt's
    // translations at that moment, so it shows whether those were switched along with the
    // catalogue.
    const QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

// tl::Text reads the current catalogue, so the same table checks every control before the switch,
// after switching to Deutsch, and after switching back. The switch must also move the menu's check
// mark, store the language in the config file, take the disc label from the new catalogue and
// switch Qt's own texts.
TEST_F(MainWindowTest, LanguageSwitchReappliesTheWindowTexts)
{
    const TextCheck checks[] = {
        {"btnAdd", "STR_MAIN_btnAdd"},
        {"btnRemove", "STR_MAIN_btnRemove"},
        {"btnUp", "STR_MAIN_btnUp"},
        {"btnDown", "STR_MAIN_btnDown"},
        {"btnSettings", "STR_MAIN_btnSettings"},
        {"btnHelp", "STR_MAIN_btnHelp"},
        {"btnChooseAnotherTemplate", "STR_MAIN_btnChooseAnotherTemplate"},
        {"btnBurn", "STR_MAIN_btnBurn"},
        {"lblWriters", "STR_MAIN_lblWriters"},
        {"lblSpeed", "STR_MAIN_lblSpeed"},
        {"lblDiscLabel", "STR_MAIN_lblDiscLabel"},
        {"lblDVDMenuTemp", "STR_MAIN_lblDVDMenuTemplate"},
        {"mnuMain_File", "STR_MAIN_mnuFile"},
        {"mnuMain_Settings", "STR_MAIN_mnuSettings"},
        {"mnuMain_Help", "STR_MAIN_mnuHelp"},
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
        {"mniMain_Settings_Languages", "STR_MAIN_mniSettings_Lanuage"},
        {"mniMain_Help_HelpCpntext", "STR_MAIN_mniHelp_HelpContents"},
        {"mniMain_Help_QuickStart", "STR_MAIN_mniHelp_QuickStart"},
        {"mniMain_Help_OnlineResources", "STR_MAIN_mniHelp_OnlineResources"},
        {"mniMain_Help_ContactTechnicalSupport", "STR_MAIN_mniHelp_TechnicalSupport"},
        {"chkBufferProtect", "IDS_Main_chk_BufferProtect"},
        {"chkTestMode", "IDS_Main_chk_TestMode"},
        {"chkEjectAfter", "IDS_Main_chk_EjectAfter"},
        {"ActErase", "IDS_Main_act_Erase"},
        {"mniMain_Settings_Erase", "IDS_Main_act_Erase"},
        {"actAbout", "STR_ABOUT_Title"},
        {"mniMain_Help_About", "STR_ABOUT_Title"},
        {"chkCreateNoMenuDVD", "IDS_Main_chk_CreateNoMenuDVD"},
    };
    auto* view = Child<QTreeView>("lsvFiles");
    const auto expectCurrentTexts = [&] {
        for (const TextCheck& check : checks)
            EXPECT_EQ(ShownText(*window, check.object).toStdString(), tl::Text(check.key)) << check.object;
        EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString().toStdString(),
                  tl::Text("STR_MAIN_lsvFiles_Captain"));
        EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString().toStdString(),
                  tl::Text("STR_MAIN_lsvFiles_Item1"));
        EXPECT_EQ(Child<QCheckBox>("chkCreateNoMenuDVD")->toolTip().toStdString(),
                  tl::Text("IDS_Main_chk_CreateNoMenuDVDHint"));
        // The disc label option follows the current catalogue's label at each switch.
        EXPECT_EQ(tl::Options.DVDLabel, tl::Text("IDS_Main_DVDLabel"));
    };
    expectCurrentTexts();
    EXPECT_EQ(ShownText(*window, "btnAdd"), "Add");

    QMenu* languages = window->LanguagesMenu();
    QAction* deutsch = nullptr;
    QAction* english = nullptr;
    for (QAction* item : languages->actions()) {
        if (item->text() == "Deutsch")
            deutsch = item;
        if (item->text() == "English")
            english = item;
    }
    ASSERT_NE(deutsch, nullptr);
    ASSERT_NE(english, nullptr);
    EXPECT_TRUE(english->isChecked());
    EXPECT_FALSE(deutsch->isChecked());

    deutsch->trigger();
    EXPECT_TRUE(deutsch->isChecked());
    EXPECT_FALSE(english->isChecked());
    EXPECT_EQ(ShownText(*window, "btnAdd"), QString::fromUtf8("Hinzufügen"));
    EXPECT_EQ(ShownText(*window, "mnuMain_File"), "Datei");
    EXPECT_EQ(tl::Options.DVDLabel, "Meine DVD");
    // the box keeps what it shows; closing or burning copies it back
    EXPECT_EQ(Child<QLineEdit>("txtDiscLabel")->text(), "My DVD");
    expectCurrentTexts();
    // The chosen language is written to the config file at once, as the name of the language's ini
    // file.
    EXPECT_EQ(tl::IniReadString(tl::ConfigIniPath, "VideoAPP_Form", "LanguageFile", ""), "Deutsch.ini");
    EXPECT_TRUE(prompts.errors.empty());
    // Qt's own buttons and pickers speak the language too
    EXPECT_EQ(QtCancelText(), "Abbrechen");

    english->trigger();
    EXPECT_EQ(ShownText(*window, "btnAdd"), "Add");
    EXPECT_EQ(ShownText(*window, "mniMain_Help_About"), "About...");
    expectCurrentTexts();
    EXPECT_EQ(QtCancelText(), "Cancel");
}

TEST_F(MainWindowTest, MenuEntriesShowTheCommandShortcuts)
{
    // The shortcut after the tab is in the platform's native form, so the expected text is built
    // the same way instead of written out.
    EXPECT_EQ(Act("mniMain_File_Add")->text(), "Add\t" + QKeySequence("Ctrl+O").toString(QKeySequence::NativeText));
    EXPECT_EQ(Act("actClear")->shortcut(), QKeySequence("Shift+Del"));
    EXPECT_EQ(Act("actBurn")->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(Act("actHelp")->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(Act("actSettings")->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(Act("actUp")->shortcut(), QKeySequence("Ctrl+U"));
    EXPECT_EQ(Act("actDown")->shortcut(), QKeySequence("Ctrl+D"));
    EXPECT_EQ(Act("actRemove")->shortcut(), QKeySequence(Qt::Key_Delete));
}

// The visible entries of a menu: object names, "-" for a separator, the
// submenu's name for a submenu.
std::vector<std::string> MenuLayout(const QMenu* menu)
{
    std::vector<std::string> out;
    for (const QAction* action : menu->actions()) {
        if (!action->isVisible())
            continue;
        if (action->isSeparator())
            out.push_back("-");
        else if (action->menu())
            out.push_back(action->menu()->objectName().toStdString());
        else
            out.push_back(action->objectName().toStdString());
    }
    return out;
}

// Each menu's entries and separators must appear in this fixed order. Afterwards, the Burn menu
// entry and the Burn button must both reach onBurn, giving two calls.
TEST_F(MainWindowTest, MenusHoldTheirEntriesInOrder)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(MenuLayout(Child<QMenu>("mnuMain_File")),
              (V{"mniMain_File_Add", "mniMain_File_Remove", "-", "mniMain_File_Up", "mniMain_File_Down", "-",
                 "mniMain_File_Burn", "-", "mniMain_File_Exit"}));
    EXPECT_EQ(MenuLayout(Child<QMenu>("mnuMain_Settings")),
              (V{"mniMain_Settings_Settings", "mniMain_Settings_Erase", "mniMain_Settings_BurnVideoTS",
                 "mniMain_Settings_Languages"}));
    EXPECT_EQ(MenuLayout(Child<QMenu>("mnuMain_Help")),
              (V{"mniMain_Help_HelpCpntext", "mniMain_Help_QuickStart", "-", "mniMain_Help_OnlineResources",
                 "mniMain_Help_ContactTechnicalSupport", "-", "mniMain_Help_About"}));
    EXPECT_EQ(MenuLayout(Child<QMenu>("mnuListView")),
              (V{"mniListView_Add", "mniListView_Remove", "-", "mniListView_Up", "mniListView_Down", "-",
                 "mniListView_Clear"}));
    // the entries run their commands
    int burns = 0;
    window->onBurn = [&] { ++burns; };
    Act("mniMain_File_Burn")->trigger();
    Child<QPushButton>("btnBurn")->click();
    EXPECT_EQ(burns, 2);
}

// The title's name on the menu is a column of the list, edited in place; the
// edit reaches the list's own name, on one line.
TEST_F(MainWindowTest, TitleNamesAreEditedInTheirColumn)
{
    AddRows(2);
    auto* view = Child<QTreeView>("lsvFiles");
    QAbstractItemModel* model = view->model();
    // The model has three columns: file, format and the title's name. Only column 2 accepts edits.
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString().toStdString(), tl::Text("TLAPP_TitleNameColumn"));
    // A new row's name is its file name without folder or extension: "clip1.avi" gives "clip1".
    EXPECT_EQ(model->data(model->index(1, 2)).toString().toStdString(), "clip1");
    EXPECT_TRUE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);

    // What the editor hands back when the user has typed and pressed Enter.
    const QString typed =
        QString::fromUtf8("Grand-m\xc3\xa8re \xd0\x91\xd0\xb0\xd0\xb1\xd1\x83\xd1\x88\xd0\xba\xd0\xb0\n");
    // The typed text ends in a newline. setData accepts it, and the stored name keeps the text
    // without that newline.
    EXPECT_TRUE(model->setData(model->index(1, 2), typed, Qt::EditRole));
    EXPECT_EQ(window->Titles().Name(1), "Grand-m\xc3\xa8re \xd0\x91\xd0\xb0\xd0\xb1\xd1\x83\xd1\x88\xd0\xba\xd0\xb0");
    EXPECT_EQ(model->data(model->index(1, 2)).toString(), QString::fromStdString(window->Titles().Name(1)));
    // An edit to the file column is refused and the caption stays as it was.
    EXPECT_FALSE(model->setData(model->index(1, 0), "x", Qt::EditRole)); // the file stays what it is
    EXPECT_EQ(window->Titles().Caption(1), "/videos/clip1.avi");
    // The name goes with its row.
    Select({1});
    // Moving row 1 up carries its edited name to row 0, and row 1 now holds clip0's unedited name.
    Act("actUp")->trigger();
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), QString::fromStdString(window->Titles().Name(0)));
    EXPECT_EQ(window->Titles().Name(1), "clip0");
}

// The menu preview needs titles and a disc with menus, and no run going on.
TEST_F(MainWindowTest, MenuPreviewIsOfferedWhenThereAreTitlesAndMenus)
{
    // The preview needs rows, a clear no-menu box and an unlocked window. aclMainUpdate is called
    // after each change so the check sees the refreshed state.
    window->aclMainUpdate();
    EXPECT_FALSE(Act("actPreviewMenu")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("btnPreviewMenu")->isEnabled());
    AddRows(1);
    window->aclMainUpdate();
    EXPECT_TRUE(Act("actPreviewMenu")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("btnPreviewMenu")->isEnabled());
    Child<QCheckBox>("chkCreateNoMenuDVD")->setChecked(true);
    window->aclMainUpdate();
    EXPECT_FALSE(Act("actPreviewMenu")->isEnabled());
    Child<QCheckBox>("chkCreateNoMenuDVD")->setChecked(false);
    window->LockUserInterface(true);
    window->aclMainUpdate();
    EXPECT_FALSE(Act("actPreviewMenu")->isEnabled());
    window->LockUserInterface(false);
    window->aclMainUpdate();
    EXPECT_TRUE(Act("actPreviewMenu")->isEnabled());
    // Beside the template preview, under its caption's row.
    EXPECT_EQ(Child<QPushButton>("btnPreviewMenu")->parentWidget(), Child<QWidget>("pnlLeft"));
    EXPECT_EQ(Child<QPushButton>("btnPreviewMenu")->text().toStdString(), tl::Text("TLAPP_PreviewMenu"));
}

TEST_F(MainWindowTest, LayoutKeepsTheFixedPositions)
{
    // Every position and size is a fixed pixel value measured on the built window.
    EXPECT_EQ(window->centralWidget()->size(), QSize(742, 498));
    EXPECT_EQ(window->statusBar()->height(), 22);
    EXPECT_EQ(Child<QWidget>("lsvFiles")->geometry(), QRect(2, 41, 436, 236));
    EXPECT_EQ(Child<QWidget>("pnlSizebar")->geometry(), QRect(2, 281, 438, 42));
    EXPECT_EQ(Child<QWidget>("imgSizeBar")->geometry(), QRect(4, 6, 421, 33));
    EXPECT_EQ(Child<QWidget>("pnlBurner")->geometry(), QRect(1, 326, 440, 174));
    EXPECT_EQ(Child<QWidget>("pnlLeft")->geometry(), QRect(448, 41, 297, 284));
    EXPECT_EQ(Child<QWidget>("imgViewer")->geometry(), QRect(3, 30, 269, 203));
    EXPECT_EQ(Child<QWidget>("btnChooseAnotherTemplate")->geometry(), QRect(469, 285, 220, 34));
    EXPECT_EQ(Child<QWidget>("chkCreateNoMenuDVD")->geometry(), QRect(469, 328, 159, 15));
    EXPECT_EQ(Child<QWidget>("btnBurn")->geometry(), QRect(544, 364, 98, 69));
    auto* view = Child<QTreeView>("lsvFiles");
    // File name, format and the title's name on the menu, all in view.
    EXPECT_EQ(view->columnWidth(0), 210);
    EXPECT_EQ(view->columnWidth(1), 70);
    EXPECT_EQ(view->columnWidth(2), 150);
    // 210 + 70 + 150 = 430 pixels, within the list's 436-pixel width.
    EXPECT_LE(view->columnWidth(0) + view->columnWidth(1) + view->columnWidth(2), 436);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Only the name is edited in place, by a click on a selected row; F2 is
    // the window's Settings key.
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::SelectedClicked);
    // check boxes of the burner panel show the burner's defaults after start-up
    // ("End Disc" is not NextSessionAllowed; power calibration is off)
    EXPECT_TRUE(Child<QCheckBox>("chkBufferProtect")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("ckbCloseDisc")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>("chkEjectAfter")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("chkTestMode")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>("ckbCDROMXA")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("ckbSOPC")->isChecked());
}

// The default install yields one writer, the image writer, whose DVD+R disc allows only
// track-at-once. Status field 1 shows the disc type and its space. ReadBurnSettings copies the
// panel into the burner's options: speed index 1 gives 5540 KB/s, twice the 2770 of index 0
// (2.0x).
TEST_F(MainWindowTest, BurnerPanelListsTheImageWriterWithItsDisc)
{
    auto* devices = Child<QComboBox>("cmbDevice");
    ASSERT_EQ(devices->count(), 1);
    EXPECT_EQ(devices->currentText().toStdString(), "E:Image WriterTessaline");
    // a DVD offers only track-at-once; the speeds the drive takes, slowest first
    auto* modes = Child<QComboBox>("cmbModes");
    ASSERT_EQ(modes->count(), 1);
    EXPECT_EQ(modes->currentText().toStdString(), "Track-At-Once");
    auto* speeds = Child<QComboBox>("cmbBurnSpeed");
    ASSERT_GE(speeds->count(), 2);
    EXPECT_EQ(speeds->itemText(0).toStdString(), "2.0x (2770 KB/sec)");
    EXPECT_EQ(window->StatusText(1).toStdString(), "DVD+R, Used Space:0 MB, Free Space:4482.63 MB");
    EXPECT_TRUE(prompts.shown.empty());

    // the panel reaches the burner when the session reads it
    speeds->setCurrentIndex(1);
    Child<QCheckBox>("chkTestMode")->setChecked(true);
    // Checking test mode disables the power calibration box, and SendOPC then reads false.
    EXPECT_FALSE(Child<QCheckBox>("ckbSOPC")->isEnabled());
    Child<QLineEdit>("txtDiscLabel")->setText("HOLIDAY");
    window->Burners().ReadBurnSettings();
    const tl::TsbBurnOptions& o = window->Burners().Burner().BurnOptions;
    EXPECT_TRUE(o.TestMode);
    EXPECT_EQ(o.WriteMode, 7); // track-at-once from a tree
    EXPECT_EQ(o.WriteSpeedKBps, 5540);
    EXPECT_FALSE(o.SendOPC);
    EXPECT_EQ(tl::Options.DVDLabel, "HOLIDAY");
}

// Choosing another writer redraws the size bar for the disc in it at once:
// a title that overfills a DVD+R has room on a DVD+R DL; choosing the same
// writer again neither redraws nor warns.
TEST(MainWindowWriters, ChoosingAnotherWriterRedrawsTheSizeBarForItsDisc)
{
    tl::test::InstallFolder install;
    // The test expects exactly these two configured writers, one for single-layer DVD+R and one
    // for double-layer DVD+R discs.
    install.Folder().Write(
        "drives.ini",
        "[CDROM0]\nVendor=Tessaline\nProduct=Single Layer Writer\nWrites=DVDPLUSR\nDisc=DVDPLUSR\n\n"
        "[CDROM1]\nVendor=Tessaline\nProduct=Double Layer Writer\nWrites=DVDPLUSR_DL\nDisc=DVDPLUSR_DL\n\n"
        "[OpticalDrives]\nScan=0\n");
    tl::test::ScriptedPrompts prompts;
    tl::ui::TfrmMain window(&prompts);
    ASSERT_TRUE(tl::test::RunLoopUntil([&] { return !window.Burners().Refreshing(); }));
    auto* devices = window.findChild<QComboBox*>("cmbDevice");
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(devices->count(), 2);
    // The last writer found is current at start. The 4491 MiB title therefore starts blue on the
    // double-layer disc, with no warning.
    ASSERT_EQ(devices->currentIndex(), 1) << "the last writer found is chosen";

    tl::Options.Quality = 6400;
    AppendTitle(window.Titles(), "long.avi", "01:30:00.000"); // 4491 MiB
    window.UpdateSizeBar();
    const QColor blue(35, 126, 216);
    const QColor red(218, 17, 5);
    EXPECT_EQ(window.SizeBarColour(), blue);
    ASSERT_TRUE(prompts.shown.empty());

    struct Case {
        int writer;
        QColor colour;
        const char* holds; // in the tooltip
        bool warns;
    };
    // Choosing writer 0 turns the bar red and warns. Choosing it again changes nothing and does
    // not warn. Writer 1 turns it blue, and a return to 0 warns again. The width stays 341 because
    // the size does not depend on the disc; only the tooltip's capacity changes.
    const Case cases[] = {
        {0, red, "the DVD-5 disc holds 4482 MiB", true},
        {0, red, "the DVD-5 disc holds 4482 MiB", false},
        {1, blue, "the DVD-9 disc holds 8152 MiB", false},
        {0, red, "the DVD-5 disc holds 4482 MiB", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        prompts.shown.clear();
        devices->setCurrentIndex(c.writer);
        // Qt emits activated only when the user makes a choice, not on setCurrentIndex, so the
        // signal is emitted by hand as a user's choice would.
        emit devices->activated(c.writer);
        EXPECT_EQ(window.SizeBarColour(), c.colour);
        EXPECT_EQ(window.SizeBarWidth(), 341);
        const std::string tooltip = window.findChild<QWidget*>("pnlSizebar")->toolTip().toStdString();
        EXPECT_NE(tooltip.find(c.holds), std::string::npos) << tooltip;
        ASSERT_EQ(prompts.shown.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(prompts.shown[0].text, tl::Text("IDS_main_MSG_NotEnoughSpace"));
        }
    }
}

// The scale picture matches imgSizeBar's 421×33. Ticks sit at x = 10 + 19·i, so i = 4 gives 86.
// Short ticks stop above y = 15, and long ticks reach it.
TEST_F(MainWindowTest, SizeScaleCarriesTicksAndMarkers)
{
    const QImage scale = window->SizeScaleImage().toImage();
    ASSERT_EQ(scale.size(), QSize(421, 33));
    EXPECT_EQ(QColor(scale.pixel(10, 4)), QColor(68, 68, 62));     // tick at i = 0
    EXPECT_EQ(QColor(scale.pixel(29, 4)), QColor(68, 68, 62));     // short tick at i = 1
    EXPECT_EQ(QColor(scale.pixel(29, 15)), QColor(Qt::white));     // short ticks end at 8
    EXPECT_EQ(QColor(scale.pixel(86, 15)), QColor(68, 68, 62));    // long tick at i = 4
    EXPECT_EQ(QColor(scale.pixel(348, 10)), QColor(218, 17, 5));   // red marker
    EXPECT_EQ(QColor(scale.pixel(333, 10)), QColor(247, 200, 10)); // yellow marker
}

// The fixture's window is destroyed first, so its write of options.ini on destruction happens
// before "Holiday" is stored, not after it. The new window replaces the loaded label with the
// catalogue's label. The edited box reaches the options on close and reaches options.ini only on
// destruction.
TEST_F(MainWindowTest, DiscLabelStartsWithTheCatalogueLabelAndCloseStoresTheBox)
{
    // a stored label does not survive the start: the language's label wins
    window.reset();
    tl::IniWriteString(tl::OptionsIniPath, "TLOptions", "DVDLabel", "Holiday");
    tl::LoadOptions();
    EXPECT_EQ(tl::Options.DVDLabel, "Holiday");
    window = std::make_unique<tl::ui::TfrmMain>(&prompts);
    auto* label = Child<QLineEdit>("txtDiscLabel");
    EXPECT_EQ(label->text(), "My DVD");
    EXPECT_EQ(tl::Options.DVDLabel, "My DVD");

    label->setText("Trip 2026");
    window->close();
    EXPECT_EQ(tl::Options.DVDLabel, "Trip 2026");
    EXPECT_EQ(tl::IniReadString(tl::ConfigIniPath, "VideoAPP_Form", "LanguageFile", ""), "English.ini");
    // destruction writes options.ini
    window.reset();
    EXPECT_EQ(tl::IniReadString(tl::OptionsIniPath, "TLOptions", "DVDLabel", ""), "Trip 2026");
    EXPECT_TRUE(prompts.errors.empty());
}

// A 720×576 picture is saved as the preview for template 1. It is fitted into the viewer's
// contents with its proportions kept: a height of 203 would give a width of about 254, which
// leaves chessboard strips at both sides. The green checks allow for JPEG loss.
TEST_F(MainWindowTest, PreviewShowsTheChosenTemplateFittedOrNothing)
{
    std::filesystem::create_directories(install.Folder().Path() / "preview");
    QImage picture(720, 576, QImage::Format_RGB32);
    picture.fill(QColor(10, 120, 30));
    ASSERT_TRUE(picture.save(QString::fromStdString(install.Dir() + "preview/1.jpg")));
    auto* viewer = Child<QLabel>("imgViewer");

    tl::Options.TemplateIndex = 1;
    window->ShowTemplatePreview();
    const QPixmap shown = viewer->pixmap();
    ASSERT_FALSE(shown.isNull());
    EXPECT_LE(shown.width(), 269);
    EXPECT_LE(shown.height(), 203);
    // Fitted with its proportions kept (5:4 in a wider view): the picture
    // fills the height, the chessboard shows left and right of it.
    EXPECT_EQ(shown.size(), viewer->contentsRect().size());
    const QImage image = shown.toImage();
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_NEAR(centre.green(), 120, 12);
    EXPECT_NEAR(image.pixelColor(image.width() / 2, 0).green(), 120, 12);
    for (const QPoint side : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1)}) {
        const QColor board = image.pixelColor(side);
        // Bright squares with equal red and blue are chessboard, not the green picture.
        EXPECT_GE(board.red(), 200) << "chessboard, not picture";
        EXPECT_EQ(board.red(), board.blue());
    }

    // With no preview file for template 2, the label is cleared.
    tl::Options.TemplateIndex = 2; // no preview for it
    window->ShowTemplatePreview();
    EXPECT_TRUE(viewer->pixmap().isNull());
}

TEST_F(MainWindowTest, StatusTextAndCaption)
{
    window->SetStatusText("Burn DVD Step 1 - Converting files ...");
    EXPECT_EQ(window->StatusText(0), "Burn DVD Step 1 - Converting files ...");
    EXPECT_EQ(window->windowTitle().toStdString(), tl::ApplicationTitle);
}

// Post queues work for the event loop from any thread. The join makes sure the worker's post is
// queued before the check. Both calls run only at processEvents, in the order they were posted.
TEST_F(MainWindowTest, PostedWorkArrivesThroughTheEventLoop)
{
    std::vector<int> seen;
    window->Ui().Post([&] { seen.push_back(1); });
    std::thread worker([&] { window->Ui().Post([&] { seen.push_back(2); }); });
    worker.join();
    EXPECT_TRUE(seen.empty()); // posted, not sent
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

// ---- the Burn command with the steps of a run ----------------------------------

// What the window showed when a step began its work.
struct StepView {
    int step;
    bool conversionShown;
    bool otherShown;
    QString otherCaption;
    QString status;
};

// A step that reports once and ends, or (holds) runs until it is cancelled.
class WindowStep : public tl::Job {
public:
    WindowStep(tl::UiThread& ui, tl::RunContext& run, int step, tl::ui::TfrmMain& window, std::vector<StepView>& views,
               bool holds)
        : ui_(ui), run_(run), step_(step), window_(window), views_(views), holds_(holds)
    {}
    int Step() const override { return step_; }
    // Start records what the window shows, then reports progress of 10 × step percent, so step 6
    // gives 60, and an info line. Step 5 also fills the run's disc folder under the work
    // directory. A step that does not hold posts its finish, so the finish arrives through the
    // event loop after Start has returned.
    void Start() override
    {
        started_ = true;
        views_.push_back({step_, window_.ProgressDialog().IsShowing(), window_.ProgressOtherDialog().IsShowing(),
                          window_.ProgressOtherDialog().windowTitle(), window_.StatusText(0)});
        tl::JobProgress progress;
        progress.percent = 10 * step_;
        progress.itemPercent = 10 * step_;
        ReportProgress(progress);
        ReportInfo("step " + std::to_string(step_) + " at work");
        if (step_ == 5)
            run_.discFolder = run_.workDir + "DVD_DISC1";
        if (!holds_)
            ui_.Post([this] { ReportFinished(tl::JobOutcome::Succeeded); });
    }
    // A holding step finishes only here, as cancelled.
    void Cancel() override { ReportFinished(tl::JobOutcome::Cancelled); }
    // Running holds from Start until a finish has been reported.
    bool Running() const override { return started_ && !HasFinished(); }

private:
    tl::UiThread& ui_;
    tl::RunContext& run_;
    int step_;
    tl::ui::TfrmMain& window_;
    std::vector<StepView>& views_;
    bool holds_;
    bool started_ = false;
};

// Step 1 is the real conversion (on the fake transcoder) unless fakeConversion.
class WindowSteps : public tl::StepFactory {
public:
    WindowSteps(tl::ui::TfrmMain& window, tl::UserPrompts& prompts, std::vector<StepView>& views, bool fakeConversion,
                int holdStep)
        : window_(window), prompts_(prompts), views_(views), fakeConversion_(fakeConversion), holdStep_(holdStep)
    {}
    // Step 1 is the real conversion on the window's convert runner unless fakeConversion is set;
    // every other step is a WindowStep. A step holds when its number equals holdStep, so the
    // default 0 holds none.
    std::unique_ptr<tl::Job> MakeStep(int step, tl::RunContext& run) override
    {
        if (step == 1 && !fakeConversion_)
            return std::make_unique<tl::ConversionRun>(window_.Ui(), prompts_, run,
                                                       window_.Controller().ConvertRunner());
        return std::make_unique<WindowStep>(window_.Ui(), run, step, window_, views_, step == holdStep_);
    }

private:
    tl::ui::TfrmMain& window_;
    tl::UserPrompts& prompts_;
    std::vector<StepView>& views_;
    bool fakeConversion_;
    int holdStep_;
};

class MainWindowBurnTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The globals are set for each test: the conversion runs the fake transcoder and writes
        // into work/ under the install folder. NoMenuDvd is a global that an earlier test in the
        // same process can leave set.
        tl::InstallDir = TESSALINE_DIST_DIR "/"; // the batch interpreter of the build
        tl::Options.TempDir = install.Dir() + "work/";
        tl::Options.TranscoderPath = TESSALINE_TEST_BIN_DIR "/fake_transcoder";
        tl::Options.TitlesAtOnce = 1; // one title after another, whatever the machine
        tl::NoMenuDvd = false;
    }
    // The factory must be installed before Burn is triggered, so the run builds its steps from it.
    void UseSteps(bool fakeConversion, int holdStep = 0)
    {
        window->Controller().SetStepFactory(
            std::make_unique<WindowSteps>(*window, prompts, views, fakeConversion, holdStep));
    }
    void AddClip(const std::string& name)
    {
        // The item's fields are filled directly instead of probed. The 1000 bytes written make the
        // file exist with the size its FileSize field states.
        install.Folder().Write("clips/" + name, std::string(1000, 'x'));
        auto item = std::make_unique<tl::TFileItem>();
        item->Folder = install.Dir() + "clips/";
        item->FileName = name;
        item->PlayTime = "00:00:02.000";
        item->Format = "AVI";
        item->FileSize = "1000";
        window->Titles().Append(std::move(item));
    }
    // Runs the event loop until pred() holds; false after the time-out.
    static bool Wait(const std::function<bool()>& pred, int seconds = 60)
    {
        // Returns false once the time-out, 60 seconds by default, runs out.
        return tl::test::RunLoopUntil(pred, seconds);
    }
    bool RunOver() const { return !window->Controller().Active(); }
    QString DialogText(const char* name) const { return window->ProgressDialog().findChild<QLabel*>(name)->text(); }

    std::vector<StepView> views;
};

// Burn locks the window at once, and no step has begun when trigger returns, because the first
// step is posted. All six steps run in order. Step 1 runs with the conversion dialog and steps 2
// to 6 with the other dialog and their captions. At the end both dialogs are closed, Burn is
// enabled and the status text is empty.
TEST_F(MainWindowBurnTest, EachStepIsShownInItsDialogAndTheEndUnlocks)
{
    UseSteps(true);
    AddClip("clip0.avi");
    Act("actBurn")->trigger();
    EXPECT_FALSE(Act("actBurn")->isEnabled()); // locked at once
    EXPECT_TRUE(views.empty());                // the first step is posted, not run inside Burn
    ASSERT_TRUE(Wait([this] { return RunOver(); }));

    ASSERT_EQ(views.size(), 6u);
    const char* captions[] = {"",
                              "Burn DVD Step 2 - Buliding menu images...",
                              "Burn DVD Step 3 - Buliding menu style XML files...",
                              "Burn DVD Step 4 - Buliding menu video files...",
                              "Burn DVD Step 5 - Buliding DVD, please wait...",
                              "Burn DVD Step 6 - Burning DVD disc..."};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(views[i].step, i + 1);
        EXPECT_EQ(views[i].conversionShown, i == 0);
        EXPECT_EQ(views[i].otherShown, i > 0);
        if (i > 0) {
            EXPECT_EQ(views[i].otherCaption, captions[i]);
        }
    }
    EXPECT_EQ(views[0].status, "Burn DVD Step 1 - Converting files ...");
    // Step 1's report reached the conversion dialog, step 6's the other one.
    EXPECT_EQ(DialogText("lblStatus"), "Status =10%");
    EXPECT_EQ(DialogText("lblWorking"), "step 1 at work");
    // Step 6 reported 10 × 6 = 60 percent.
    EXPECT_EQ(window->ProgressOtherDialog().Progress(), 60);
    EXPECT_EQ(window->ProgressOtherDialog().findChild<QLabel*>("lblInfo")->text(), "step 6 at work");
    // The end: both dialogs closed, the window unlocked; a step's text does
    // not outlive the run (the burn session, here a stand-in that says
    // nothing, would have the last word).
    EXPECT_FALSE(window->ProgressDialog().IsShowing());
    EXPECT_FALSE(window->ProgressOtherDialog().IsShowing());
    EXPECT_TRUE(Act("actBurn")->isEnabled());
    EXPECT_EQ(window->StatusText(0).toStdString(), "");
    EXPECT_TRUE(prompts.shown.empty());
}

// The conversion is real: clip0.avi converts and broken.avi fails. Answering Ok to the failure's
// question lets the run go on to step 2. Only 0.mpg is written, the batch bar shows at least the
// first title's half, and the last box is the error note.
TEST_F(MainWindowBurnTest, BurnConvertsOnTheFakeTranscoderIntoTheConversionDialog)
{
    UseSteps(false);
    AddClip("clip0.avi");
    AddClip("broken.avi");
    prompts.answers = {tl::MsgResult::Ok /* go on */};
    Act("actBurn")->trigger();
    ASSERT_TRUE(Wait([this] { return RunOver(); }, 120));
    ASSERT_GE(views.size(), 1u);
    EXPECT_EQ(views.front().step, 2); // the conversion ended well enough to go on
    EXPECT_TRUE(std::filesystem::exists(tl::Options.TempDir + "0.mpg"));
    EXPECT_FALSE(std::filesystem::exists(tl::Options.TempDir + "1.mpg"));
    // What the conversion reported is what its dialog showed.
    EXPECT_EQ(DialogText("lblWorking"), "Working on file 2 of 2: broken.avi");
    const int titleBar = window->ProgressDialog().BarValue(tl::ui::ConvBar::Status);
    // The status label carries the same percentage as the dialog's status bar.
    EXPECT_EQ(DialogText("lblStatus"), QString("Status =%1%").arg(titleBar));
    EXPECT_GE(window->ProgressDialog().BarValue(tl::ui::ConvBar::Batch), 50); // the first title's half
    EXPECT_NE(window->ProgressDialog().windowTitle(), "Encoding finished");   // one title failed
    // The failed title's question, then the note after step 1.
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().text, "At least one error occurred.");
    EXPECT_TRUE(Act("actBurn")->isEnabled());
}

// The test first waits until the status label leaves zero, accepting both spellings of zero. The
// first Cancel is answered Cancel, so the run and dialog stay. The second, answered Ok, ends the
// run before any further step. The temporary batch file is gone once the runner is idle.
TEST_F(MainWindowBurnTest, CancelInTheConversionDialogAsksAndEndsTheRun)
{
    UseSteps(false);
    AddClip("slow.avi");
    Act("actBurn")->trigger();
    ASSERT_TRUE(
        Wait([this] { return DialogText("lblStatus") != "Status = 0%" && DialogText("lblStatus") != "Status =0%"; }));
    ASSERT_TRUE(window->ProgressDialog().IsShowing());
    prompts.answers = {tl::MsgResult::Cancel /* don't cancel */};
    window->ProgressDialog().findChild<QPushButton*>("btnCancel")->click();
    EXPECT_TRUE(window->ProgressDialog().IsShowing());
    EXPECT_TRUE(window->Controller().Active());
    prompts.answers = {tl::MsgResult::Ok /* yes, cancel */};
    window->ProgressDialog().findChild<QPushButton*>("btnCancel")->click();
    ASSERT_TRUE(Wait([this] { return RunOver(); }));
    EXPECT_FALSE(window->ProgressDialog().IsShowing());
    EXPECT_TRUE(window->Controller().Cancelled());
    EXPECT_TRUE(views.empty()); // no step after the conversion
    EXPECT_TRUE(Act("actBurn")->isEnabled());
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].text, "Do you want to cancel encoding now?");
    ASSERT_TRUE(Wait([this] { return !window->Controller().ConvertRunner().IsActive(); }));
    EXPECT_FALSE(std::filesystem::exists(tl::Options.TempDir + "~convert.bat"));
    // A cancel is no failure: no error box, even after the ended transcoder's
    // last words, and the status bar no longer says a step runs.
    tl::test::RunLoopUntil([this] { return prompts.shown.size() > 2; }, 1);
    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_TRUE(prompts.errors.empty());
    EXPECT_EQ(window->StatusText(0), QString());
}

// A pseudo-drive in drives.ini points to an image in a folder that does not exist. At start-up, a
// warning box naming it must appear; it is found among any boxes shown by its text.
TEST(MainWindowStart, ADriveThatCannotBeUsedIsToldInABoxNotJustTheStatusBar)
{
    tl::test::InstallFolder install;
    install.Folder().Write("drives.ini", "[OpticalDrives]\nScan=0\nPseudo1=no/such/folder/disc.iso\n");
    tl::test::ScriptedPrompts prompts;
    tl::ui::TfrmMain window(&prompts);
    ASSERT_TRUE(tl::test::RunLoopUntil([&] { return !window.Burners().Refreshing() && !prompts.shown.empty(); }));
    const auto box = std::find_if(prompts.shown.begin(), prompts.shown.end(), [](const auto& m) {
        return m.text.find("The pseudo-drive stdio:") != std::string::npos;
    });
    ASSERT_NE(box, prompts.shown.end());
    EXPECT_NE(box->text.find("no/such/folder/disc.iso cannot be used: "), std::string::npos) << box->text;
    EXPECT_EQ(box->kind, tl::MsgKind::Warning);
}

// A dropped folder, a missing file and a text file add no title and show no box.
TEST_F(MainWindowTest, DroppedFoldersAndMissingFilesAddNothing)
{
    install.Folder().Write("clips/readme.txt", "x");
    window->DropFiles({install.Dir() + "clips", install.Dir() + "missing.avi", install.Dir() + "clips/readme.txt"});
    ASSERT_TRUE(tl::test::RunLoopUntil([&] { return !window->Adding(); }));
    EXPECT_TRUE(window->Titles().Empty());
    // A depth of zero shows that each busy cursor set while adding was released.
    EXPECT_EQ(tl::BusyCursorDepth(), 0);
    EXPECT_TRUE(prompts.shown.empty());
}

} // namespace

int main(int argc, char** argv)
{
    return tl::test::RunUiTests(argc, argv);
}
