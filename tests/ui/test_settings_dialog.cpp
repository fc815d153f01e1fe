// The Settings dialog: its controls and ranges, loading and storing the
// options, OK and Cancel through the main window's command (the size bar
// follows at once, options.ini at exit), the folder picker, and the checks of
// a typed working folder that leave every other value in the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/Format.h"
#include "app/Globals.h"
#include "lang/Catalogue.h"
#include "platform/IniFile.h"
#include "support/ScriptedPrompts.h"
#include "ui/Main.h"
#include "ui/QtPrompts.h"
#include "transcode/ConversionRun.h"
#include "ui/SettingsDialog.h"
#include "ui/UiTestEnv.h"

namespace fs = std::filesystem;
using tl::test::AppendTitle;

namespace {

class SettingsDialogTest : public ::testing::Test {
protected:
    // A fresh main window is made for each test and owned through unique_ptr, so a test can
    // destroy it early with reset() and have options.ini written.
    void SetUp() override { window = std::make_unique<tl::ui::TfrmMain>(&prompts); }

    tl::ui::TfrmSettings& Dialog() { return window->SettingsDialog(); }
    template <typename T>
    T* Child(const char* name)
    {
        // A missing child is reported as a failure that names it, but null is still returned.
        T* child = Dialog().findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QSlider* Slider() { return Child<QSlider>("TrackBarVideoQuality"); }
    QLineEdit* Folder() { return Child<QLineEdit>("txtTempDir"); }

    // Runs the Settings command; `edit` works on the open dialog, then OK or
    // Cancel is pressed. Returns whether the dialog was still open after OK
    // (a refused working folder keeps it open; it is then cancelled).
    bool RunSettings(const std::function<void()>& edit, bool pressOk)
    {
        bool stayedOpen = false;
        // Triggering actSettings runs the dialog modally and does not return until it closes. The
        // edit is therefore queued with a zero timer that fires inside that modal loop.
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(Dialog().isVisible());
            edit();
            Child<QPushButton>(pressOk ? "btnOK" : "btnCancel")->click();
            // A dialog still visible after OK means the values were refused. afterRefusal inspects
            // the dialog before reject closes it, so that trigger returns.
            if (Dialog().isVisible()) {
                stayedOpen = true;
                afterRefusal();
                Dialog().reject();
            }
        });
        window->findChild<QAction*>("actSettings")->trigger();
        return stayedOpen;
    }

    tl::test::InstallFolder install;
    tl::test::ScriptedPrompts prompts;
    std::unique_ptr<tl::ui::TfrmMain> window;
    // Does nothing by default. Tests that expect a refusal replace it to check the dialog before
    // it is rejected.
    std::function<void()> afterRefusal = [] {};
};

TEST_F(SettingsDialogTest, ControlsHaveTheirTextsRangesAndSize)
{
    // Two rows taller than the classic 438 x 324 and a little more: the output group holds the
    // menu title and the titles converted at once too.
    EXPECT_EQ(Dialog().size(), QSize(438, 384));
    EXPECT_EQ(Dialog().windowTitle(), "Settings");
    // The quality slider spans 64 to 9600, moving by 1 per step and 2 per page.
    EXPECT_EQ(Slider()->minimum(), 64);
    EXPECT_EQ(Slider()->maximum(), 9600);
    EXPECT_EQ(Slider()->pageStep(), 2);
    EXPECT_EQ(Slider()->singleStep(), 1);
    EXPECT_EQ(Slider()->tickPosition(), QSlider::NoTicks);
    QComboBox* format = Child<QComboBox>("cmbVideoFormat");
    ASSERT_EQ(format->count(), 2);
    EXPECT_EQ(format->itemText(0), "PAL (720x576)");
    EXPECT_EQ(format->itemText(1), "NTSC (720x480)");
    QComboBox* aspect = Child<QComboBox>("cmbVideoAspect");
    ASSERT_EQ(aspect->count(), 2);
    EXPECT_EQ(aspect->itemText(0), "4:3");
    EXPECT_EQ(aspect->itemText(1), "16:9");

    const std::pair<const char*, const char*> texts[] = {
        {"lblVideoFormat", "Video format:"}, {"lblQuality", "Quality:"},       {"lblVideoAspect", "Video aspect:"},
        {"lblTempDir", "Temp directory:"},   {"lblLowQuality", "Low quality"}, {"lblMediumQuality", "Medium quality"},
        {"lblHighQuliaty", "High quality"},  {"lblMenuTitle", "Menu title:"},
    };
    for (const auto& [name, text] : texts)
        EXPECT_EQ(Child<QLabel>(name)->text(), text) << name;
    EXPECT_EQ(Child<QGroupBox>("grpVideoSettings")->title(), "Default video settings");
    EXPECT_EQ(Child<QGroupBox>("grpOutputSettings")->title(), "Output settings");
    EXPECT_EQ(Child<QGroupBox>("grpDirectShow")->title(), "DirectShow");
    EXPECT_TRUE(Child<QGroupBox>("grpDirectShow")->font().bold());
    EXPECT_EQ(Child<QCheckBox>("chkDirectShow")->text(), "Use DirectShow");
    EXPECT_EQ(Child<QCheckBox>("chkFitBitRateToDisc")->text(), "Choose the bit rate that fills the disc");
    EXPECT_EQ(Child<QPushButton>("btnOK")->text(), "OK");
    EXPECT_TRUE(Child<QPushButton>("btnOK")->isDefault());
    EXPECT_EQ(Child<QPushButton>("btnCancel")->text(), "Cancel");
    EXPECT_EQ(Child<QPushButton>("btnBrowse")->text(), "...");
}

TEST_F(SettingsDialogTest, LoadAndStoreMoveEveryOptionAndClampTheBitRate)
{
    struct Case {
        int stored;
        int shown;
    };
    // Each case is a stored quality and the slider value it loads as. Values outside 64..9600 are
    // clamped: 20000 shows 9600, 10 shows 64, and the bounds stay as they are.
    for (const Case c : {Case{6400, 6400}, Case{20000, 9600}, Case{10, 64}, Case{64, 64}, Case{9600, 9600}}) {
        tl::Options.Quality = c.stored;
        tl::Options.VideoFormat = 1;
        tl::Options.VideoAspect = 1;
        tl::Options.UseDirectShow = true;
        tl::Options.FitBitRateToDisc = true;
        tl::Options.TempDir = "/work/here/";
        // A non-ASCII UTF-8 title must come through the QLineEdit and back byte for byte.
        tl::Options.MenuTitle = "Family \xd0\x91";
        Dialog().LoadSettingsDialog();
        EXPECT_EQ(Slider()->value(), c.shown) << c.stored;
        EXPECT_EQ(Child<QComboBox>("cmbVideoFormat")->currentIndex(), 1);
        EXPECT_EQ(Child<QComboBox>("cmbVideoAspect")->currentIndex(), 1);
        EXPECT_TRUE(Child<QCheckBox>("chkDirectShow")->isChecked());
        EXPECT_TRUE(Child<QCheckBox>("chkFitBitRateToDisc")->isChecked());
        EXPECT_EQ(Folder()->text(), "/work/here/");
        EXPECT_EQ(Child<QLineEdit>("txtMenuTitle")->text().toStdString(), "Family \xd0\x91");
        // Options are reset to their defaults before storing, so every value checked afterwards
        // can only come from the dialog.
        tl::Options = tl::TOptions{};
        Dialog().StoreSettingsDialog();
        EXPECT_EQ(tl::Options.Quality, c.shown) << "stored clamped";
        EXPECT_EQ(tl::Options.VideoFormat, 1);
        EXPECT_EQ(tl::Options.VideoAspect, 1);
        EXPECT_TRUE(tl::Options.UseDirectShow);
        EXPECT_TRUE(tl::Options.FitBitRateToDisc);
        EXPECT_EQ(tl::Options.TempDir, "/work/here/");
        EXPECT_EQ(tl::Options.MenuTitle, "Family \xd0\x91");
    }
    // A typed title is kept on one line; an empty one leaves the disc label to the menus.
    Child<QLineEdit>("txtMenuTitle")->setText(" Family\n2026 ");
    // Storing trims the ends and turns the line break into a space: " Family\n2026 " becomes
    // "Family 2026".
    Dialog().StoreSettingsDialog();
    EXPECT_EQ(tl::Options.MenuTitle, "Family 2026");
}

TEST_F(SettingsDialogTest, OkChangesTheOptionsAndTheSizeBarCancelChangesNothing)
{
    // A 90-minute title gives the size bar a width that depends on the quality.
    AppendTitle(window->Titles(), "long.avi", "01:30:00.000");
    tl::Options.Quality = 3000;
    window->UpdateSizeBar();
    const int before = window->SizeBarWidth();
    ASSERT_GT(before, 0);

    // Cancel: the slider moved, nothing else did
    RunSettings(
        [&] {
            Slider()->setValue(9000);
            Child<QCheckBox>("chkFitBitRateToDisc")->setChecked(true);
        },
        false);
    // After Cancel the options are unchanged, even though the slider and checkbox were moved.
    EXPECT_EQ(tl::Options.Quality, 3000);
    EXPECT_FALSE(tl::Options.FitBitRateToDisc);
    EXPECT_EQ(window->SizeBarWidth(), before);

    // OK: the new rate moves the bar at once and the language choice is written
    fs::remove(tl::ConfigIniPath);
    // The config file was removed just before, so the LanguageFile read below proves that OK wrote
    // it.
    RunSettings(
        [&] {
            EXPECT_EQ(Slider()->value(), 3000) << "a cancelled edit leaves no trace";
            Slider()->setValue(6000);
            Child<QComboBox>("cmbVideoFormat")->setCurrentIndex(1);
            Child<QCheckBox>("chkFitBitRateToDisc")->setChecked(true);
        },
        true);
    EXPECT_EQ(tl::Options.Quality, 6000);
    EXPECT_EQ(tl::Options.VideoFormat, 1);
    EXPECT_TRUE(tl::Options.FitBitRateToDisc);
    // A rate of 6000 instead of 3000 widens the size bar at once.
    EXPECT_GT(window->SizeBarWidth(), before);
    EXPECT_EQ(tl::IniReadString(tl::ConfigIniPath, "VideoAPP_Form", "LanguageFile", ""), "English.ini");
    EXPECT_TRUE(prompts.shown.empty());

    // options.ini is written when the window goes
    window.reset();
    // The window's destruction writes options.ini, so these values are read after reset.
    EXPECT_EQ(tl::IniReadInteger(tl::OptionsIniPath, "TLOptions", "Quality", 0), 6000);
    EXPECT_EQ(tl::IniReadInteger(tl::OptionsIniPath, "TLOptions", "VideoFormat", 0), 1);
    EXPECT_TRUE(tl::IniReadBool(tl::OptionsIniPath, "TLOptions", "FitBitRateToDisc", false));
}

TEST_F(SettingsDialogTest, TitlesAtOnceOffersAutomaticAndEveryCountAndIsSaved)
{
    QComboBox* lanes = Child<QComboBox>("cmbTitlesAtOnce");
    EXPECT_EQ(Child<QLabel>("lblTitlesAtOnce")->text(), "Titles converted at once:");
    struct Case {
        int stored;
        int shown; // the item chosen
    };
    // 0 is automatic; a stored count beyond the processors keeps its item.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{12, 12}}) {
        tl::Options.TitlesAtOnce = c.stored;
        Dialog().LoadSettingsDialog();
        ASSERT_GE(lanes->count(), 3);
        // Item 0 names the automatic count from AutomaticConversionLanes, and item n stands for
        // count n, so the index equals the stored count.
        EXPECT_EQ(lanes->itemText(0), QString("Automatic (%1)").arg(tl::AutomaticConversionLanes()));
        EXPECT_EQ(lanes->itemText(1), "1");
        EXPECT_EQ(lanes->currentIndex(), c.shown) << c.stored;
        EXPECT_EQ(lanes->currentText(), c.shown == 0 ? lanes->itemText(0) : QString::number(c.shown));
        // Options are set to -1 before storing, so the value checked can only come from the combo
        // box.
        tl::Options.TitlesAtOnce = -1;
        Dialog().StoreSettingsDialog();
        EXPECT_EQ(tl::Options.TitlesAtOnce, c.stored);
    }
    RunSettings([&] { lanes->setCurrentIndex(2); }, true);
    EXPECT_EQ(tl::Options.TitlesAtOnce, 2);
    window.reset();
    EXPECT_EQ(tl::IniReadInteger(tl::OptionsIniPath, "TLOptions", "TitlesAtOnce", 0), 2);
}

TEST_F(SettingsDialogTest, DiscSizeIsTheWritersDiscOrANamedOneAndIsSaved)
{
    QComboBox* target = Child<QComboBox>("cmbDiscTarget");
    EXPECT_EQ(Child<QLabel>("lblDiscTarget")->text(), "Disc size:");
    ASSERT_EQ(target->count(), 3);
    EXPECT_EQ(target->itemText(0), "The disc in the writer");
    for (const int stored : {0, 1, 2}) {
        // The item index and the stored DiscTarget are the same for each of the three items.
        tl::Options.DiscTarget = stored;
        Dialog().LoadSettingsDialog();
        EXPECT_EQ(target->currentIndex(), stored);
        tl::Options.DiscTarget = -1;
        Dialog().StoreSettingsDialog();
        EXPECT_EQ(tl::Options.DiscTarget, stored);
    }
    RunSettings([&] { target->setCurrentIndex(2); }, true);
    EXPECT_EQ(tl::Options.DiscTarget, 2);
    window.reset();
    EXPECT_EQ(tl::IniReadInteger(tl::OptionsIniPath, "TLOptions", "DiscTarget", 0), 2);
}

TEST_F(SettingsDialogTest, FolderPickerAddsTheSeparatorAndCancelKeepsTheField)
{
    Dialog().LoadSettingsDialog();
    const QString before = Folder()->text();
    std::string preselected;
    // browseForFolder stands in for the system picker. It receives the field's current text, and
    // nullopt leaves the field as it was.
    Dialog().browseForFolder = [&](const std::string& current) -> std::optional<std::string> {
        preselected = current;
        return std::nullopt;
    };
    Dialog().btnBrowseClick();
    EXPECT_EQ(Folder()->text(), before);
    EXPECT_EQ(preselected, tl::ui::S(before));

    Dialog().browseForFolder = [](const std::string&) -> std::optional<std::string> { return "/media/Work"; };
    // A chosen path gets a trailing "/": "/media/Work" becomes "/media/Work/".
    Dialog().btnBrowseClick();
    EXPECT_EQ(Folder()->text(), "/media/Work/");
}

TEST_F(SettingsDialogTest, TypedWorkingFolderIsCheckedAndNothingIsLost)
{
    const std::string base = install.Dir();
    const std::string file = install.Folder().Write("plain-file", "x");
    struct Case {
        const char* what;
        std::string typed;
        std::deque<tl::MsgResult> answers;
        bool accepted;
        std::string message; // start of the message shown; empty: none
    };
    // Each case gives the typed folder, the scripted answers, whether OK closes the dialog, and
    // the start of the message expected. A missing folder is created only on Ok, and relative or
    // empty paths are refused without a question.
    const Case cases[] = {
        {"existing writable folder", base + "langs", {}, true, ""},
        {"missing folder, created on the user's word",
         base + "new/work",
         {tl::MsgResult::Ok},
         true,
         "The working folder \"" + base + "new/work\" does not exist."},
        {"missing folder, user says no",
         base + "other",
         {tl::MsgResult::Cancel},
         false,
         "The working folder \"" + base + "other\" does not exist."},
        {"cannot be created",
         file + "/sub",
         {tl::MsgResult::Ok},
         false,
         "The working folder \"" + file + "/sub\" cannot be created."},
        {"a file, not a folder", file, {}, false, "The working folder \"" + file + "\" cannot be written to."},
        {"relative path", "work", {}, false, "The working folder \"work\" cannot be used"},
        {"empty", "", {}, false, "Temp dir is empty."},
    };
    for (const Case& c : cases) {
        prompts.shown.clear();
        prompts.answers = c.answers;
        tl::Options.Quality = 3000;
        tl::Options.TempDir = "/before/";
        bool keptSlider = false;
        // On a refusal, the slider's 7000 must still be in the open dialog.
        afterRefusal = [&] { keptSlider = Slider()->value() == 7000; };
        const bool stayedOpen = RunSettings(
            [&] {
                Slider()->setValue(7000);
                Folder()->setText(tl::ui::Q(c.typed));
            },
            true);
        EXPECT_EQ(!stayedOpen, c.accepted) << c.what;
        if (c.accepted) {
            // An accepted folder is stored with a trailing "/" and exists afterwards, whether it
            // already existed or was created on the user's Ok.
            EXPECT_EQ(tl::Options.TempDir, c.typed + "/") << c.what;
            EXPECT_EQ(tl::Options.Quality, 7000) << c.what;
            EXPECT_TRUE(fs::is_directory(c.typed)) << c.what;
        } else {
            EXPECT_TRUE(keptSlider) << c.what << ": the other values stay in the dialog";
            EXPECT_EQ(tl::Options.TempDir, "/before/") << c.what;
            EXPECT_EQ(tl::Options.Quality, 3000) << c.what;
        }
        if (c.message.empty()) {
            EXPECT_TRUE(prompts.shown.empty()) << c.what;
        } else {
            ASSERT_FALSE(prompts.shown.empty()) << c.what;
            // rfind(message, 0) equals 0 exactly when the shown text starts with the expected
            // message.
            EXPECT_EQ(prompts.shown.back().text.rfind(c.message, 0), 0u) << c.what << ": " << prompts.shown.back().text;
        }
    }
}

// With TESSALINE_SCREENSHOT_DIR set, the open dialog is saved there as a picture.
TEST_F(SettingsDialogTest, Screenshot)
{
    const char* folder = std::getenv("TESSALINE_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "TESSALINE_SCREENSHOT_DIR is not set";
    tl::Options.TempDir = "/home/user/Videos/Tessaline work/";
    tl::Options.Quality = 6400;
    // The grab runs while the dialog is open, and Cancel then closes it.
    RunSettings([&] { EXPECT_TRUE(Dialog().grab().save(QString(folder) + "/settings-dialog.png")); }, false);
}

TEST_F(SettingsDialogTest, UnchangedWorkingFolderIsLeftToTheConversionCheck)
{
    tl::Options.TempDir = "/no/such/folder/";
    // The folder field is left as loaded, so even a folder that does not exist passes OK without a
    // question; only a changed folder is checked here.
    RunSettings([&] { Slider()->setValue(5000); }, true);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(tl::Options.Quality, 5000);
    EXPECT_EQ(tl::Options.TempDir, "/no/such/folder/");
}

} // namespace

int main(int argc, char** argv)
{
    // Runs the tests through the shared UI runner.
    return tl::test::RunUiTests(argc, argv);
}
