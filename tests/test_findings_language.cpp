// What the checks find reaches the user in the language chosen in the window,
// whichever part finds it: the disc reader program (a process of its own,
// told which language file to read), the disc check's rules, the menu
// template's check, the burning engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/Globals.h"
#include "authoring/DiscCheck.h"
#include "authoring/MenuTemplate.h"
#include "burn/Burner.h"
#include "burn/WriterList.h"
#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"
#include "platform/EventLoop.h"
#include "platform/WholeFile.h"
#include "support/EngineFixture.h"
#include "support/RunRecorders.h"
#include "support/RunToEnd.h"
#include "support/ScriptedPrompts.h"
#include "support/ShippedLanguages.h"
#include "support/TempFolder.h"
#include "support/VideoTsFixture.h"

namespace fs = std::filesystem;

namespace tl {
namespace {

// Member initialisers save the global InstallDir and LanguageFilePath before SetUp changes them,
// and TearDown puts both back.
class FindingsLanguageTest : public ::testing::Test {
protected:
    test::TempFolder work{"tl-findings-language"};
    std::string savedInstallDir = InstallDir;
    std::string savedLanguageFile = LanguageFilePath;

    void SetUp() override
    {
        // The trailing slash matters because paths are built by appending to InstallDir.
        InstallDir = std::string(TESSALINE_DIST_DIR) + "/"; // where the disc reader is
        LanguageFilePath = test::ShippedLangsDir() + "Deutsch.ini";
        // Fills the catalogue from the German file; ResetCatalogue in TearDown undoes this for
        // later tests.
        LoadLanguage(LanguageFilePath);
    }
    void TearDown() override
    {
        ResetCatalogue();
        InstallDir = savedInstallDir;
        LanguageFilePath = savedLanguageFile;
    }

    // The question the window asks before burning a chosen VIDEO_TS folder.
    std::string DiscCheckQuestion(const fs::path& disc)
    {
        EventLoop loop;
        test::ScriptedPrompts prompts;
        // The scripted Cancel declines the burn question, and the text of the first prompt shown
        // is returned.
        prompts.answers = {MsgResult::Cancel};
        DiscCheckRun check(loop);
        bool done = false;
        // The completion callback sets done, and the loop runs until it does.
        check.CheckChosen(disc.string(), "", prompts, {}, [&done](bool) { done = true; });
        EXPECT_TRUE(loop.RunUntil([&done] { return done; }));
        return prompts.shown.empty() ? std::string("(no question)") : prompts.shown.front().text;
    }
};

TEST_F(FindingsLanguageTest, EachCheckSpeaksTheChosenLanguage)
{
    // Each row gives the part that produces a text, a function that makes it appear, and the exact
    // German text expected.
    const struct {
        const char* source;
        std::function<std::string()> shown;
        std::string expected;
    } cases[] = {
        {"the disc reader, in the window's question",
         [&] {
             // A VIDEO_TS whose video manager and its backup differ (with
             // the menu file the window asks for before it walks a folder).
             const fs::path disc = work.Path() / "disc";
             // Exclusive-or on the middle byte changes the backup's content but not its length, so
             // the expected text gives the IFO's size twice.
             fs::copy(test::TwoTitleDisc().Path() / "DVD", disc, fs::copy_options::recursive);
             WriteWholeFile((disc / "VIDEO_TS" / "VIDEO_TS.VOB").string(), "");
             const std::string backup = (disc / "VIDEO_TS" / "VIDEO_TS.BUP").string();
             std::string bytes = ReadWholeFile(backup);
             bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
             WriteWholeFile(backup, bytes);
             return DiscCheckQuestion(disc);
         },
         "Die Disc-Prüfung hat ein Problem gefunden: VIDEO_TS.IFO und VIDEO_TS.BUP unterscheiden sich (" +
             std::to_string(fs::file_size(test::TwoTitleDisc().Path() / "DVD" / "VIDEO_TS" / "VIDEO_TS.IFO")) +
             " und " +
             std::to_string(fs::file_size(test::TwoTitleDisc().Path() / "DVD" / "VIDEO_TS" / "VIDEO_TS.IFO")) +
             " Byte): eine davon ist beschädigt; die Disc wurde nicht abgespielt: ihre Navigationsdaten sind "
             "beschädigt. Trotzdem brennen?"},
        {"the rules of any disc",
         [] {
             // The manager menu and title set 1 are given differing values, and title 2 is marked
             // not played; the expected lines report these two findings in that order.
             DiscWalk walk;
             walk.opened = true;
             walk.managerMenu = {true, 1, 0};
             walk.titleSets.push_back({1, {true, 0, 0}, {true, 0, 0}, {}});
             WalkedTitle title;
             title.number = 1;
             title.titleSet = 1;
             title.played = true;
             walk.titles.push_back(title);
             title.number = 2;
             title.played = false;
             walk.titles.push_back(title);
             std::string all;
             for (const std::string& finding : DiscRuleFindings(walk))
                 all += finding + "\n";
             return all;
         },
         "das Menü des Video-Managers ist NTSC, aber die Titel von Titelset 1 sind PAL\n"
         "Titel 2 ist nicht erreichbar: weder First Play noch ein Menü noch eine Menütaste führt zu ihm\n"},
        {"the disc described",
         [] {
             // One 2000 ms title, shown as 0:00:02.000, returns to menu 1 of title set 1, whose
             // single button leads back to it. No First Play is set, so it is described as not
             // walked.
             DiscWalk walk;
             walk.opened = true;
             WalkedTitle title;
             title.number = 1;
             title.titleSet = 1;
             title.lengthMs = 2000;
             title.played = true;
             title.returnsTo = {WalkTarget::Kind::Page, 0, {1, 1}, {}};
             walk.titles.push_back(title);
             walk.pages.push_back({{1, 1}, {{1, {WalkTarget::Kind::Title, 1, {}, {}}}}});
             walk.problems.push_back("x");
             std::string all;
             for (const std::string& line : DescribeWalk(walk))
                 all += line + "\n";
             return all;
         },
         "1 Titel\n"
         "  Titel 1 (Titelset 1): 0:00:02.000, kehrt zurück zu: Menü 1 von Titelset 1\n"
         "First Play: (nicht durchlaufen)\n"
         "Menü 1 von Titelset 1: 1 Schaltfläche\n"
         "  Schaltfläche 1 -> Titel 1\n"
         "Problem: x\n"},
        {"the menu template",
         [&] {
             // An empty template folder lacks dat.dat, which the expected problem text names.
             fs::create_directories(work.Path() / "template1");
             return MenuTemplateProblem(work.Dir() + "template1/", 0);
         },
         "Die Menüvorlage in \"" + work.Dir() +
             "template1\" kann nicht verwendet werden: dat.dat fehlt oder kann nicht gelesen werden. Bitte wählen "
             "Sie eine andere Vorlage, oder erstellen Sie die DVD ohne Menüs."},
        {"the burning engine, as the burner reports its failure",
         [] {
             // A write-once disc that is not blank in a virtual writer.
             const test::EngineFolder folder(test::WriterSection(0, "W", "DVDR", "DiscUsed=2048"));
             // The used write-once DVD-R makes the burn fail, and LastError carries the engine's
             // message in the chosen language.
             EventLoop loop;
             test::ScriptedPrompts prompts;
             test::NullWriterView view;
             TsbBurner burner{loop, prompts};
             TsbWriterList writers{burner, view, prompts};
             burner.StartEngine();
             test::RefreshWriters(writers, loop);
             burner.VideoOptions.VideoType = 2;
             burner.VideoOptions.VideoTSPath = test::TwoTitleDisc().Dir() + "DVD/VIDEO_TS";
             burner.BurnOptions.EjectAfterBurn = false;
             test::BurnVideo(burner, loop);
             return burner.LastError;
         },
         "DiscEngine_Grabber_TrackAtOnceFromTree() failed, exception 5, status 12290, text \"Die Disc ist nicht "
         "leer\""},
    };
    // Each row's function runs only here, one row at a time, with the row's source shown on
    // failure.
    for (const auto& c : cases)
        EXPECT_EQ(c.shown(), c.expected) << c.source;
}

} // namespace
} // namespace tl
