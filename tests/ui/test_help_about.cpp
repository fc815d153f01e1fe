// Help and about: the compiled help files read back through our CHM reader,
// the help commands opening the pages of the current language in the help
// viewer, the failures of a missing or broken help file and of a missing
// page, the about box's product texts, and files named on the command line.
#include <gtest/gtest.h>

#include <QAction>
#include <QIcon>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "app/Format.h"
#include "app/Globals.h"
#include "app/ProductInfo.h"
#include "lang/Catalogue.h"
#include "platform/Error.h"
#include "support/ScriptedPrompts.h"
#include "support/ShippedLanguages.h"
#include "support/TestClips.h"
#include "ui/AboutDialog.h"
#include "ui/ChmArchive.h"
#include "ui/CommandLineFiles.h"
#include "ui/HelpViewer.h"
#include "ui/Main.h"
#include "ui/QtPrompts.h"
#include "ui/UiTestEnv.h"

namespace fs = std::filesystem;

namespace {

// The two pages the help commands open: the contents page for the Help command and the quick-start
// page for its own command. The tests prefix a root slash when they read them, which gives the
// form the viewer reports as its current page.
const char* const kContentsPage = "Introducing Valdremo Tessaline.html";
const char* const kQuickStartPage = "Burn Main Window.html";

// Path of the help file the build produced for a language, under the distribution folder the build
// defines. For example, "Deutsch" gives <dist>/langs/Deutsch_help.chm. HelpTest copies each of
// these to the same relative name under its install folder.
std::string BuiltHelp(const std::string& language)
{
    return std::string(TESSALINE_DIST_DIR) + "/langs/" + language + "_help.chm";
}

// Each shipped language's compiled help must hold every listed page, and each page's text must
// carry an HTML title. A page the archive lacks must give false from Contains and an empty result
// from Read, not a failure.
TEST(ChmArchive, BuiltHelpFilesHoldTheTwoNamedPagesInEveryLanguage)
{
    for (const std::string& language : tl::test::ShippedLanguages()) {
        const tl::ui::ChmArchive archive(BuiltHelp(language));
        ASSERT_TRUE(archive.IsOpen()) << language;
        for (const char* page : {kContentsPage, kQuickStartPage, "Command line.html", "Troubleshooting.html"}) {
            const auto text = archive.Read(std::string("/") + page);
            // ASSERT ends the test at the first missing page, so text is dereferenced on the next
            // line only when the page was found.
            ASSERT_TRUE(text.has_value()) << language << " " << page;
            EXPECT_NE(text->find("<title>"), std::string::npos) << language << " " << page;
        }
        // Contains must find an entry even without the root slash that the Read calls above are
        // given.
        EXPECT_TRUE(archive.Contains("style.css")) << "a path without the root slash";
        EXPECT_FALSE(archive.Contains("/No such page.html"));
        EXPECT_FALSE(archive.Read("/No such page.html").has_value());
    }
    // Only the English quick-start page is checked for the clip name that the page refers to.
    const auto english = tl::ui::ChmArchive(BuiltHelp("English")).Read(std::string("/") + kQuickStartPage);
    EXPECT_NE(english->find("tessaline holiday.mp4"), std::string::npos);
}

// Four inputs must leave the archive closed: a path that does not exist, an HTML file with the
// help file's suffix, a zero-byte file, and a directory. A closed archive must still answer Read
// with an empty result.
TEST(ChmArchive, MissingOrBrokenFilesStayClosed)
{
    tl::test::TempFolder folder("tl-chm");
    const std::string notChm = folder.Write("fake_help.chm", "<html>not a compiled help file</html>");
    const std::string empty = folder.Write("empty_help.chm", "");
    for (const std::string& path : {folder.Dir() + "missing_help.chm", notChm, empty, folder.Dir()}) {
        const tl::ui::ChmArchive archive(path);
        EXPECT_FALSE(archive.IsOpen()) << path;
        EXPECT_FALSE(archive.Read(std::string("/") + kContentsPage).has_value()) << path;
    }
}

// Each test gets an install folder holding a copy of every shipped help file, and a main window
// whose message boxes go to scripted prompts so errors can be counted instead of shown. The copies
// are made before the window is constructed, so the window never exists without its help files.
class HelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const std::string& language : tl::test::ShippedLanguages())
            fs::copy_file(BuiltHelp(language), install.Dir() + "langs/" + language + "_help.chm");
        window = std::make_unique<tl::ui::TfrmMain>(&prompts);
    }
    // The viewer is looked up by type among the window's children. It is null until a help command
    // has created one, so tests assert non-null before they use it.
    tl::ui::THelpViewer* Viewer() const { return window->findChild<tl::ui::THelpViewer*>(); }
    // The named action must exist: findChild returns null for an unknown name. trigger() runs the
    // action's handler before returning.
    void Trigger(const char* action) { window->findChild<QAction*>(action)->trigger(); }

    // Members are constructed in declaration order and destroyed in reverse. The window, which is
    // given the prompts, is therefore destroyed before the prompts and before the install folder.
    tl::test::InstallFolder install;
    tl::test::ScriptedPrompts prompts;
    std::unique_ptr<tl::ui::TfrmMain> window;
};

// Help opens the English file at its contents page. Quick start changes the page in the same
// viewer, and an in-file link is followed. After Deutsch is chosen in the languages menu, Help
// loads the German file. No error prompt appears throughout.
TEST_F(HelpTest, HelpCommandsOpenThePagesOfTheCurrentLanguage)
{
    Trigger("actHelp");
    ASSERT_NE(Viewer(), nullptr);
    EXPECT_TRUE(Viewer()->isVisible());
    EXPECT_EQ(Viewer()->HelpFile(), install.Dir() + "langs/English_help.chm");
    EXPECT_EQ(Viewer()->CurrentPage(), std::string("/") + kContentsPage);
    EXPECT_EQ(Viewer()->PageTitle(), "Introducing Valdremo Tessaline");
    EXPECT_TRUE(Viewer()->PageText().contains("Troubleshooting"));

    Trigger("actQuickStart");
    EXPECT_EQ(Viewer()->CurrentPage(), std::string("/") + kQuickStartPage);
    EXPECT_EQ(Viewer()->PageTitle(), "Quick start");
    // A count of one shows that the second command reused the viewer the first command created
    // instead of making another.
    EXPECT_EQ(window->findChildren<tl::ui::THelpViewer*>().size(), 1) << "one viewer, reused";

    // a link inside the file leads to its page
    Viewer()->Browser()->setSource(QUrl("Troubleshooting.html"));
    // A relative link set on the browser resolves inside the same help file, and the title follows
    // without a new command.
    EXPECT_EQ(Viewer()->PageTitle(), "Troubleshooting");

    // after a language switch F1 opens the new language's file
    QAction* deutsch = nullptr;
    // The entry is found by its caption. If several entries match, the last one wins, and the
    // ASSERT below stops the test if none reads "Deutsch".
    for (QAction* item : window->LanguagesMenu()->actions())
        if (item->text() == "Deutsch")
            deutsch = item;
    ASSERT_NE(deutsch, nullptr);
    deutsch->trigger();
    Trigger("actHelp");
    EXPECT_EQ(Viewer()->HelpFile(), install.Dir() + "langs/Deutsch_help.chm");
    EXPECT_EQ(Viewer()->PageTitle(), "Willkommen bei Valdremo Tessaline");
    EXPECT_TRUE(prompts.errors.empty());
}

// With TESSALINE_SCREENSHOT_DIR set, the help viewer at its contents page and
// the about box are saved there as pictures (docs/).
TEST_F(HelpTest, Screenshots)
{
    // Without the variable the test skips, so ordinary runs write no pictures.
    const char* folder = std::getenv("TESSALINE_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "TESSALINE_SCREENSHOT_DIR is not set";
    Trigger("actHelp");
    ASSERT_NE(Viewer(), nullptr);
    // Pending layout and paint events are handled first, so the grab captures a drawn viewer.
    QApplication::processEvents();
    EXPECT_TRUE(Viewer()->grab().save(QString(folder) + "/help-viewer.png"));
    QApplication::setWindowIcon(QIcon(QString(TESSALINE_DIST_DIR) + "/icons/tessaline-64.png"));
    tl::ui::TfrmAbout& about = window->AboutDialog();
    // exec() below runs a modal loop and does not return until the dialog is accepted. The grab
    // and the accept are therefore queued on a 200 ms timer that fires inside that loop, and the
    // captured reference stays valid until then.
    QTimer::singleShot(200, [&] {
        EXPECT_TRUE(about.grab().save(QString(folder) + "/about-box.png"));
        about.accept();
    });
    about.exec();
}

// Each broken state must give exactly one error, built from the missing-file message and the
// file's full path. The first round leaves the file absent; the second replaces it with plain
// text. Restoring the real file then shows that the earlier failure is not remembered.
TEST_F(HelpTest, MissingOrBrokenHelpFileIsReportedAndTheNextRequestTriesAgain)
{
    const std::string help = install.Dir() + "langs/English_help.chm";
    for (const char* content : {"", "not a compiled help file"}) {
        // Clearing the errors each round means the size check counts only this request's error.
        prompts.errors.clear();
        // The non-error_code overload of remove returns false when the file is already gone, as it
        // is in the second round, rather than throwing.
        fs::remove(help);
        // An empty content means the file stays absent for this round.
        if (*content)
            install.Folder().Write("langs/English_help.chm", content);
        Trigger("actHelp");
        ASSERT_EQ(prompts.errors.size(), 1u);
        EXPECT_EQ(prompts.errors[0], tl::Format(tl::Text("TLAPP_HelpFileMissing"), {help}));
    }
    // the file comes back: the same command now shows it
    fs::remove(help);
    // copy_file would throw if the file still existed, so the remove above must come first.
    fs::copy_file(BuiltHelp("English"), help);
    prompts.errors.clear();
    Trigger("actHelp");
    EXPECT_TRUE(prompts.errors.empty());
    ASSERT_NE(Viewer(), nullptr);
    EXPECT_EQ(Viewer()->PageTitle(), "Introducing Valdremo Tessaline");
}

TEST_F(HelpTest, PageTheFileLacksIsReportedInTheViewer)
{
    const std::string help = install.Dir() + "langs/English_help.chm";
    // The path and the page inside it are joined by "::". For a page the file lacks, the call must
    // still return 1 and open the viewer. The viewer's text carries the page-missing message with
    // the page path first and the file path second.
    EXPECT_EQ(tl::ui::ShowHtmlHelp(window.get(), help + "::/Missing.html", tl::ui::kHelpDisplayTopic, 0), 1);
    ASSERT_NE(Viewer(), nullptr);
    EXPECT_TRUE(Viewer()->PageText().contains(
        tl::ui::Q(tl::Format(tl::Text("TLAPP_HelpPageMissing"), {"/Missing.html", help}))));
}

TEST(HelpViewerTexts, AreTheFixedOnes)
{
    // Both fixed messages are compared byte for byte, including the carriage return inside the
    // first.
    EXPECT_STREQ(tl::ui::kHelpViewerMissing, "HHCtrl.OCX not installed!\r HTMLHELP cannot displayed!");
    EXPECT_STREQ(tl::ui::kHelpEntryMissing, "Function HTMLHELP cannot loaded!");
}

// The application title global is set before the box is fetched, because its title label must show
// it. The checks run from a zero-delay timer that fires once triggering actAbout has the dialog
// running; it checks each label by object name and accepts the dialog, so the box is hidden once
// trigger returns.
TEST_F(HelpTest, AboutBoxShowsTheProductInformation)
{
    tl::ApplicationTitle = "Valdremo Tessaline";
    tl::ui::TfrmAbout& about = window->AboutDialog();
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(about.windowTitle(), "About...");
        EXPECT_EQ(about.size(), QSize(459, 316));
        const std::pair<const char*, std::string> texts[] = {
            {"lblApplicationTitle", "Valdremo Tessaline"},
            {"lblVersion", "Version Number:"},
            {"lblVersionText", TESSALINE_VERSION},
            {"lblCopyright", "Copyright:"},
            {"lblCopyrightText", tl::kProductCopyright},
            {"lblOnlineResources", tl::kOnlineResourcesAddress},
            {"lblTechnicalSupport", tl::kTechnicalSupportAddress},
        };
        for (const auto& [name, text] : texts) {
            auto* label = about.findChild<QLabel*>(name);
            ASSERT_NE(label, nullptr) << name;
            // S converts the label's QString back to std::string, so the comparison uses the same
            // type as the expected texts.
            EXPECT_EQ(tl::ui::S(label->text()), text) << name;
        }
        EXPECT_TRUE(about.findChild<QLabel*>("lblApplicationTitle")->font().bold());
        about.accept();
    });
    window->findChild<QAction*>("actAbout")->trigger();
    EXPECT_FALSE(about.isVisible());
}

// The program name is dropped. Relative names are joined to the current directory, and file URLs
// are decoded, so %20 becomes a space. Options and empty arguments are skipped until "--", after
// which even a name starting with a dash is a file. Dot segments are collapsed, so "/v/x/../a.mp4"
// gives "/v/a.mp4".
TEST(CommandLineFiles, ArgumentsBecomeAbsolutePathsInTheirOrder)
{
    const std::string cwd = fs::current_path().string();
    struct Case {
        const char* what;
        QStringList arguments;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"no files", {"tessaline"}, {}},
        {"absolute and relative", {"tessaline", "/v/a.mp4", "b.mkv"}, {"/v/a.mp4", cwd + "/b.mkv"}},
        {"file address with a blank", {"tessaline", "file:///v/my%20clip.avi"}, {"/v/my clip.avi"}},
        {"options and empty arguments are skipped", {"tessaline", "-style", "", "/v/a.mp4"}, {"/v/a.mp4"}},
        {"after -- every argument is a file", {"tessaline", "--", "-odd.mp4"}, {cwd + "/-odd.mp4"}},
        {"dots are resolved", {"tessaline", "/v/x/../a.mp4"}, {"/v/a.mp4"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tl::ui::CommandLineFiles(c.arguments), c.files) << c.what;
}

// A real three-second clip goes through CommandLineFiles into AddChosenFiles. Adding finishes
// asynchronously, so the loop runs until Adding() turns false. The single title then carries the
// clip's path, and the last-open folder becomes the clip's folder.
TEST(CommandLineFilesInWindow, AreAddedAsTheAddCommandAddsThem)
{
    tl::test::InstallFolder install;
    tl::test::ScriptedPrompts prompts;
    const std::string clip = install.Dir() + "clip one.avi";
    ASSERT_TRUE(tl::test::MakeClip(
        clip, {.seconds = 3, .size = "160x120", .rate = "1", .codecs = {"-c:v", "mpeg4"}, .sampleRate = 0}));
    tl::ui::TfrmMain window(&prompts);
    window.AddChosenFiles(tl::ui::CommandLineFiles({"tessaline", tl::ui::Q(clip)}));
    ASSERT_TRUE(tl::test::RunLoopUntil([&] { return !window.Adding(); }));
    ASSERT_EQ(window.Titles().Count(), 1u);
    EXPECT_EQ(window.Titles().Caption(0), clip);
    EXPECT_EQ(tl::Options.LastOpenDir, install.Dir());
}

} // namespace

int main(int argc, char** argv)
{
    return tl::test::RunUiTests(argc, argv);
}
