// The disc check: a player's walk over discs made from generated clips, by the
// real production run or by the author tool directly, held against what was
// meant; planted faults each give their finding, and broken discs a clear
// problem instead of a hang or a crash.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "app/RunSettings.h"
#include "app/Globals.h"
#include "authoring/DiscCheck.h"
#include "authoring/DiscWalker.h"
#include "authoring/DvdXmlWriter.h"
#include "authoring/WalkReport.h"
#include "burn/Burner.h"
#include "burn/WriterList.h"
#include "engine/DiscEngine.h"
#include "lang/Catalogue.h"
#include "platform/WholeFile.h"
#include "production/BurnSession.h"
#include "production/ProductionRun.h"
#include "project/MediaProbe.h"
#include "project/RunContext.h"
#include "project/TitleList.h"
#include "support/RunToEnd.h"
#include "support/ChildProgram.h"
#include "support/EngineFixture.h"
#include "support/RunRecorders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "support/TestClips.h"
#include "support/TestLoop.h"
#include "support/VideoTsFixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tl {
namespace {

// Runs an external program and records a fatal failure with the program's name and its error
// output when the exit code is not 0. As with any gtest fatal assertion in a helper, only this
// helper returns; the calling test goes on.
void RunOk(const std::vector<std::string>& args, const test::ChildOptions& options = {})
{
    const test::Finished r = test::RunChild(args, options);
    ASSERT_EQ(r.exitCode, 0) << args.front() << ": " << r.err;
}

// Makes a test clip of the given length in yuv420p, shaped for a PAL or NTSC DVD when dvd asks for
// it. A failure ends only this helper, as in RunOk.
void MakeClip(const fs::path& file, double seconds, test::DvdTarget dvd = test::DvdTarget::None)
{
    ASSERT_TRUE(test::MakeClip(file, {.seconds = seconds, .codecs = {"-pix_fmt", "yuv420p"}, .dvd = dvd}));
}

// True when any finding contains part as a substring. Tests can then name a finding by a fragment,
// such as a prefix that leaves a measured length open.
bool HasFinding(const std::vector<std::string>& findings, const std::string& part)
{
    for (const auto& f : findings)
        if (f.find(part) != std::string::npos)
            return true;
    return false;
}

// Puts a newline after every line, for failure messages; an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const auto& l : lines)
        all += l + "\n";
    return all;
}

// The production run with the real tools, as the window runs it.
class DiscCheckRunTest : public ::testing::Test {
protected:
    // Both folders are fixture members, so each test gets its own work and source folders.
    test::TempFolder work{"tl-walk-work"};
    test::TempFolder sources{"tl-walk-src"};
    // The loop drives the run's asynchronous work. prompts records each box shown and hands out
    // scripted answers. main records info lines, the job's end and calls onStep at each step.
    test::TestLoop loop;
    test::ScriptedPrompts prompts;
    TitleList titles;
    test::RecordingFrontEnd main;
    std::unique_ptr<ProductionRun> controller;

    // The settings live in globals such as Options and NoMenuDvd, so every test starts from these
    // values and changes what it needs before RunBurn.
    void SetUp() override
    {
        test::StartAsInstalled(work, work.Dir() + "temp/");
        Options.VideoFormat = 0;
        Options.VideoAspect = 0;
        NoMenuDvd = true;
        // Built after the globals are set; tests that need a burn station build their own
        // controller.
        controller = std::make_unique<ProductionRun>(loop, prompts, main);
    }

    // One clip per length, named clip1.mp4, clip2.mp4 and so on, each added as a title. For
    // example, {2, 3} gives clip1.mp4 of 2 s and clip2.mp4 of 3 s, and the count check confirms
    // that each file became exactly one title.
    void AddClips(const std::vector<double>& seconds)
    {
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            const fs::path file = sources.Path() / ("clip" + std::to_string(i + 1) + ".mp4");
            MakeClip(file, seconds[i]);
            test::AddTitles(titles, {file.string()}, prompts, loop);
        }
        ASSERT_EQ(titles.Count(), seconds.size());
    }

    // Starts the run with the stored settings, then turns the loop until the front end reports an
    // end, for at most ten minutes. Both asserts end only this helper, so tests check main.ended
    // again themselves.
    void RunBurn()
    {
        ASSERT_TRUE(controller->Burn(titles, tl::StoredRunSettings()));
        ASSERT_TRUE(loop.RunUntil([this] { return main.ended.has_value(); }, 10min));
    }

    // The run's first disc folder, DVD_DISC1 under TempDir; tests walk it again after the run.
    fs::path Disc() const { return fs::path(Options.TempDir) / "DVD_DISC1"; }

    // Keeps only the disc check's questions. rfind with position 0 can match only at the start, so
    // this is a prefix test, and other boxes the run shows are left out.
    std::vector<std::string> DiscCheckQuestions() const
    {
        std::vector<std::string> asked;
        const std::string head = "The disc check found a problem: ";
        for (const auto& m : prompts.shown)
            if (m.text.rfind(head, 0) == 0)
                asked.push_back(m.text);
        return asked;
    }
};

TEST_F(DiscCheckRunTest, DiscWithoutMenusPlaysItsTitlesInOrderAndPassesTheCheck)
{
    AddClips({2, 3});
    RunBurn();

    // The message after << is built only when the check fails, so front() is read only when a box
    // was shown.
    EXPECT_TRUE(prompts.shown.empty()) << prompts.shown.front().text;
    ASSERT_TRUE(main.ended.has_value());
    EXPECT_EQ(main.ended->outcome, JobOutcome::Succeeded);
    // The last info line is the disc check's summary: two titles and no menu pages.
    EXPECT_EQ(main.info.back(), "Disc check passed: 2 titles and 0 menu pages play as planned.");

    // Walks the finished folder again, directly, to see the play order and returns that the
    // summary counts.
    const DiscWalk walk = WalkDisc(Disc().string());
    EXPECT_TRUE(walk.problems.empty()) << Joined(walk.problems);
    EXPECT_EQ(walk.playOrder, (std::vector<int>{1, 2}));
    ASSERT_EQ(walk.titles.size(), 2u);
    EXPECT_EQ(walk.titles[0].returnsTo.kind, WalkTarget::Kind::Title);
    EXPECT_EQ(walk.titles[0].returnsTo.number, 2);
    EXPECT_EQ(walk.titles[1].returnsTo.number, 1); // the last title goes back to the first
    // The 3-second clip must come out between 2800 and 3200 ms.
    EXPECT_NEAR(static_cast<double>(walk.titles[1].lengthMs), 3000, 200);
}

// A title of half a second is shorter than the step the player seeks by.
TEST_F(DiscCheckRunTest, ARunWithAHalfSecondTitlePassesTheCheck)
{
    // The first title lasts half a second; the run must still end with a passed check and no box.
    AddClips({0.5, 1});
    RunBurn();

    EXPECT_TRUE(prompts.shown.empty()) << prompts.shown.front().text;
    ASSERT_TRUE(main.ended.has_value());
    EXPECT_EQ(main.ended->outcome, JobOutcome::Succeeded);
    EXPECT_EQ(main.info.back(), "Disc check passed: 2 titles and 0 menu pages play as planned.");
}

TEST_F(DiscCheckRunTest, FourTitlesOnTwoMenuPagesLeadWhereTheStructureSays)
{
    AddClips({1, 1, 1, 1});
    // NoMenuDvd false with template 2 makes a menu disc. The table below expects two titles on
    // each page, so four titles fill 2 pages.
    NoMenuDvd = false;
    Options.TemplateIndex = 2;
    RunBurn();

    // Unlike the runs without menus, only disc check questions fail this test; other boxes the
    // menu run shows are not counted.
    EXPECT_TRUE(DiscCheckQuestions().empty()) << DiscCheckQuestions().front();
    ASSERT_TRUE(main.ended.has_value());
    EXPECT_EQ(main.ended->outcome, JobOutcome::Succeeded);
    EXPECT_EQ(main.info.back(), "Disc check passed: 4 titles and 2 menu pages play as planned.");

    const DiscWalk walk = WalkDisc(Disc().string());
    ASSERT_TRUE(walk.problems.empty()) << Joined(walk.problems);
    // Buttons in the order of dvd.xml: Button1, Button2, first, pre, next.
    const struct {
        int page;
        std::vector<std::pair<WalkTarget::Kind, int>> buttons;
    } pages[] = {
        {1,
         {{WalkTarget::Kind::Title, 1},
          {WalkTarget::Kind::Title, 2},
          {WalkTarget::Kind::Page, 1},
          {WalkTarget::Kind::Page, 1},
          {WalkTarget::Kind::Page, 2}}},
        {2,
         {{WalkTarget::Kind::Title, 3},
          {WalkTarget::Kind::Title, 4},
          {WalkTarget::Kind::Page, 1},
          {WalkTarget::Kind::Page, 1},
          {WalkTarget::Kind::Page, 2}}},
    };
    for (const auto& expected : pages) {
        // Pages are looked up as MenuPageRef{1, n}: title set 1 and the page's program chain. A
        // missing page ends the test, with the whole walk described.
        const WalkedPage* page = walk.FindPage(MenuPageRef{1, expected.page});
        ASSERT_NE(page, nullptr) << Joined(DescribeWalk(walk));
        ASSERT_EQ(page->buttons.size(), expected.buttons.size()) << expected.page;
        for (std::size_t b = 0; b < expected.buttons.size(); ++b) {
            const WalkTarget& led = page->buttons[b].leadsTo;
            EXPECT_EQ(led.kind, expected.buttons[b].first) << expected.page << "/" << b;
            // A title target is compared by its number, a page target by the pgc of its page; both
            // are held against the second member of the table's pair. For example, on page 1 "pre"
            // stays on page 1, and on page 2 "next" stays on page 2.
            EXPECT_EQ(led.kind == WalkTarget::Kind::Title ? led.number : led.page.pgc, expected.buttons[b].second)
                << expected.page << "/" << b;
        }
    }
    // Every title must be played and, when it ends, return to page 1 of title set 1.
    for (const WalkedTitle& title : walk.titles) {
        EXPECT_TRUE(title.played);
        EXPECT_EQ(title.returnsTo.kind, WalkTarget::Kind::Page) << title.number;
        EXPECT_EQ(title.returnsTo.page, (MenuPageRef{1, 1})) << title.number;
        // One title set: the menu key calls its root menu, the first page.
        EXPECT_EQ(title.menuKeyLeadsTo, (WalkTarget{WalkTarget::Kind::Page, 0, {1, 1}, {}})) << title.number;
    }

    // The same disc as an image, through the command-line program.
    const fs::path image = work.Path() / "disc.iso";
    // genisoimage builds a DVD-Video image labelled TEST from the disc folder. The command-line
    // check then reads the image, so images are covered as well as folders.
    RunOk({"genisoimage", "-quiet", "-dvd-video", "-V", "TEST", "-o", image.string(), Disc().string()});
    const test::Finished check =
        test::RunChild({std::string(TESSALINE_DIST_DIR) + "/tessaline-cli", "--check", image.string()});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    const std::string& printed = check.out;
    // The printed report is matched by fragments: the title count, the button count of the second
    // page, and that page's second button leading to title 4.
    EXPECT_NE(printed.find("4 titles"), std::string::npos) << printed;
    EXPECT_NE(printed.find("menu 2 of title set 1: 5 buttons"), std::string::npos) << printed;
    EXPECT_NE(printed.find("button 2 -> title 4"), std::string::npos) << printed;
}

// Faults planted while the run makes the disc; each stops the run with its
// finding when the answer is no.
struct PlantedFault {
    // Also the instance's test name.
    const char* name;
    // True for a menu disc; the test sets NoMenuDvd to its opposite.
    bool menus;
    std::vector<double> seconds;
    int atStep;                                 // planted when this step starts
    std::function<void(const fs::path&)> plant; // gets the working folder
    // A fragment that the one disc check question must contain.
    const char* finding;
};

// Same fixture as the run tests, with one test for each PlantedFault value.
class PlantedFaultTest : public DiscCheckRunTest, public ::testing::WithParamInterface<PlantedFault> {};

TEST_P(PlantedFaultTest, StopsTheRunWithItsFinding)
{
    const PlantedFault& fault = GetParam();
    AddClips(fault.seconds);
    NoMenuDvd = !fault.menus;
    Options.TemplateIndex = 2;
    // Plants the fault in TempDir when the job reaches the step named by atStep. Replace asserts
    // that its text is found, so the files it edits must exist by then.
    main.onStep = [&](Job& job) {
        const int step = job.Step();
        if (step == fault.atStep)
            fault.plant(fs::path(Options.TempDir));
    };
    // The only scripted answer: Cancel, the no to the disc check's question.
    prompts.answers = {MsgResult::Cancel};
    RunBurn();

    const auto asked = DiscCheckQuestions();
    // Exactly one disc check question must be asked. On failure, the message adds the last info
    // line and the first box, each guarded against an empty list.
    ASSERT_EQ(asked.size(), 1u) << (main.info.empty() ? std::string() : main.info.back()) << " "
                                << (prompts.shown.empty() ? std::string() : prompts.shown.front().text);
    EXPECT_NE(asked[0].find(fault.finding), std::string::npos) << asked[0];
    // ". Still burn?" has 13 characters, so this compares the question's tail with it.
    EXPECT_EQ(asked[0].substr(asked[0].size() - 13), ". Still burn?");
    ASSERT_TRUE(main.ended.has_value());
    EXPECT_EQ(main.ended->outcome, JobOutcome::Stopped);
    // A stopped run reports no disc folder.
    EXPECT_EQ(main.ended->discFolder, "");
    EXPECT_FALSE(fs::exists(Disc())); // no is the VIDEO_TS check's no
}

// Replaces only the first occurrence of from. It fails with the text it looked for when that text
// is absent, so a fault that could not be planted shows here. The file is written in binary mode,
// so the other bytes stay as read.
void Replace(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string text = ReadWholeFile(file.string());
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary) << text;
}

// Three instances. Two are menu discs whose dvd.xml gets one jump changed at step 4. The third is
// a disc without menus whose title file is cut at step 5. The last argument names each instance by
// its name field.
INSTANTIATE_TEST_SUITE_P(
    Run, PlantedFaultTest,
    ::testing::Values(
        PlantedFault{"ButtonToWrongTitle",
                     true,
                     {1, 1},
                     4,
                     [](const fs::path& tmp) { Replace(tmp / "dvd.xml", "jump title 2;", "jump title 1;"); },
                     "on menu page 1 the button \"Button2\" leads to title 1 instead of title 2"},
        PlantedFault{"NextPageButtonStays",
                     true,
                     {1, 1, 1},
                     4,
                     [](const fs::path& tmp) { Replace(tmp / "dvd.xml", "jump menu 2;", "jump menu 1;"); },
                     "the button \"next\" leads to menu page 1 instead of menu page 2"},
        // A conversion that stopped early: the title is a third of its source.
        PlantedFault{"TitleCutShort",
                     false,
                     {6},
                     5,
                     [](const fs::path& tmp) {
                         // Copies the first 2 seconds of the 6-second title's 0.mpg into a DVD
                         // stream without re-encoding; the rename then puts the cut in its place.
                         // The finding is matched only up to "0:00:0", so the cut's exact length
                         // does not matter.
                         const fs::path mpg = tmp / "0.mpg";
                         const fs::path cut = tmp / "cut.mpg";
                         RunOk({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", mpg.string(),
                                "-t", "2", "-c", "copy", "-f", "dvd", cut.string()});
                         fs::rename(cut, mpg);
                     },
                     "title 1 (clip1.mp4) lasts 0:00:0"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(DiscCheckRunTest, YesBurnsADiscWithAFinding)
{
    // The same wrong button as in ButtonToWrongTitle, planted at step 4. No answer is scripted
    // here, unlike the planted fault tests.
    AddClips({1, 1});
    NoMenuDvd = false;
    Options.TemplateIndex = 2;
    main.onStep = [&](Job& job) {
        const int step = job.Step();
        if (step == 4)
            Replace(fs::path(Options.TempDir) / "dvd.xml", "jump title 2;", "jump title 1;");
    };
    RunBurn(); // every box answered Ok
    EXPECT_EQ(DiscCheckQuestions().size(), 1u);
    ASSERT_TRUE(main.ended.has_value());
    EXPECT_EQ(main.ended->outcome, JobOutcome::Succeeded);
    // The first title set's VOB in the disc folder shows that the disc was made despite the
    // finding.
    EXPECT_TRUE(fs::exists(Disc() / "VIDEO_TS" / "VTS_01_1.VOB"));
}

TEST_F(DiscCheckRunTest, ABurnToAWriterChecksTheDiscBeforeWritingIt)
{
    struct Case {
        const char* name;
        MsgResult answer; // to the disc check's question
        bool written;
    };
    // Two passes, no then yes. Each builds its own writer setup, and the fixture state left by the
    // first pass is cleared by hand below.
    for (const Case& c : {Case{"no", MsgResult::Cancel, false}, Case{"yes", MsgResult::Ok, true}}) {
        SCOPED_TRACE(c.name);
        test::TempFolder drives{"tl-walk-drives"};
        // One writer section, named Image Writer, for DVDPLUSR. The disc engine starts from this
        // folder and must return 0.
        drives.Write("drives.ini", test::WriterSection(0, "Image Writer", "DVDPLUSR"));
        ASSERT_EQ(DiscEngine_UpStartEx(drives.Path().string().c_str()), 0);
        test::NullWriterView view;
        TsbBurner burner(loop, prompts);
        TsbWriterList writers(burner, view, prompts);
        test::RefreshWriters(writers, loop);
        // The station joins this pass's burner and writer list. The run is given the station, so
        // the disc goes on to the writer after the check.
        BurnStation station(burner, writers);
        controller = std::make_unique<ProductionRun>(loop, prompts, main);
        controller->SetBurnStation(&station);
        // The fixture's members outlive a pass: titles, the recorded end and the shown boxes are
        // cleared, so the second pass counts only its own question.
        titles = TitleList{};
        main.ended.reset();
        prompts.shown.clear();
        AddClips({1, 1});
        NoMenuDvd = false;
        Options.TemplateIndex = 2;
        main.onStep = [&](Job& job) {
            if (job.Step() == 4)
                Replace(fs::path(Options.TempDir) / "dvd.xml", "jump title 2;", "jump title 1;");
        };
        prompts.answers = {c.answer};
        RunBurn();

        EXPECT_EQ(DiscCheckQuestions().size(), 1u);
        ASSERT_TRUE(main.ended.has_value());
        EXPECT_EQ(main.ended->outcome, c.written ? JobOutcome::Succeeded : JobOutcome::Stopped);
        // The image writer's Disc 1.iso under the drives folder exists only when the answer was
        // yes.
        EXPECT_EQ(fs::exists(drives.Path() / "images" / "Disc 1.iso"), c.written);
        // The controller holds a pointer to station, which dies at the end of the pass, so the
        // controller is reset before that.
        controller.reset();
        DiscEngine_UpStartEx("");
    }
}

// Discs made by the author tool directly, some broken afterwards.
class DiscWalkTest : public ::testing::Test {
protected:
    // Static, so the discs built once in SetUpTestSuite are shared by every test of the suite;
    // TearDownTestSuite deletes the folder.
    static inline std::unique_ptr<test::TempFolder> folder;
    static fs::path Dir() { return folder->Path(); }

    static void SetUpTestSuite()
    {
        folder = std::make_unique<test::TempFolder>("tl-walk-discs");
        InstallDir = std::string(TESSALINE_DIST_DIR) + "/"; // where the disc reader is
        const fs::path d = folder->Path();
        const std::string resources = std::string(TESSALINE_DIST_DIR) + "/resources/";
        // The two 2-second source clips that most discs below play.
        MakeClip(d / "pal.mpg", 2, test::DvdTarget::Pal);
        MakeClip(d / "ntsc.mpg", 2, test::DvdTarget::Ntsc);
        // Two PAL titles played one after the other.
        Author("plain", "<vmgm><menus><pgc><vob file=\"" + resources +
                            "empty.mpg\"/><pre>jump title 1;</pre></pgc>"
                            "</menus></vmgm><titleset><titles>"
                            "<pgc><vob file=\"pal.mpg\"/><post>jump title 2;</post></pgc>"
                            "<pgc><vob file=\"pal.mpg\"/><post>jump title 1;</post></pgc></titles></titleset>");
        // NTSC titles under a PAL title-set menu.
        Author("mixed", "<vmgm><menus><pgc><vob file=\"" + resources +
                            "ntsc_empty.mpg\"/><pre>jump titleset 1 menu;</pre></pgc></menus></vmgm>"
                            "<titleset><menus><pgc><vob file=\"" +
                            resources +
                            "empty.mpg\"/><post>jump title 1;</post></pgc></menus>"
                            "<titles><pgc><vob file=\"ntsc.mpg\"/><post>call vmgm menu 1;</post></pgc></titles>"
                            "</titleset>");
        // A menu that plays itself again and again, without buttons.
        Author("loop", "<vmgm><menus><pgc><vob file=\"" + resources +
                           "empty.mpg\"/><post>jump vmgm menu 1;</post></pgc></menus></vmgm>"
                           "<titleset><titles><pgc><vob file=\"pal.mpg\"/></pgc></titles></titleset>");
        // A menu whose commands jump back to itself before it plays.
        Author("selfjump", "<vmgm><menus><pgc><vob file=\"" + resources +
                               "empty.mpg\"/><pre>jump vmgm menu 1;</pre></pgc></menus></vmgm>"
                               "<titleset><titles><pgc><vob file=\"pal.mpg\"/></pgc></titles></titleset>");
        // A title-set menu with two buttons, one for each title; the second
        // title lasts half a second.
        MakeClip(d / "half.mpg", 0.5, test::DvdTarget::Pal);
        // A 720x576 transparent picture with two filled red boxes, 200x60, at y 100 and y 300.
        // buttons.xml gives b1 and b2 the same rectangles (x 100 to 300, y 100 to 160 and 300 to
        // 360) and links them by down and up.
        const std::string twoBoxes = "color=c=black@0.0:s=720x576,format=rgba,"
                                     "drawbox=x=100:y=100:w=200:h=60:color=red@1.0:t=fill,"
                                     "drawbox=x=100:y=300:w=200:h=60:color=red@1.0:t=fill";
        RunOk({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", twoBoxes,
               "-frames:v", "1", (d / "buttons.png").string()});
        std::ofstream(d / "buttons.xml")
            << "<subpictures><stream><spu force=\"yes\" start=\"00:00:00.00\" highlight=\"buttons.png\" "
               "select=\"buttons.png\"><button name=\"b1\" x0=\"100\" y0=\"100\" x1=\"300\" y1=\"160\" "
               "down=\"b2\"/><button name=\"b2\" x0=\"100\" y0=\"300\" x1=\"300\" y1=\"360\" up=\"b1\"/>"
               "</spu></stream></subpictures>\n";
        // spumux reads empty.mpg as its input and writes menu.mpg with the buttons added. It runs
        // in d, so the relative buttons.xml and buttons.png are found there.
        RunOk({"spumux", "-m", "dvd", "buttons.xml"},
              {.input = resources + "empty.mpg", .outputFile = d / "menu.mpg", .workingFolder = d});
        // Two title sets: the first with two audio tracks (AC-3 of six
        // channels, MPEG stereo), the second with one.
        RunOk({"ffmpeg",
               "-nostdin",
               "-hide_banner",
               "-loglevel",
               "error",
               "-y",
               "-f",
               "lavfi",
               "-i",
               "testsrc=s=720x576:r=25:d=1",
               "-f",
               "lavfi",
               "-i",
               "sine=f=440:r=48000:d=1",
               "-f",
               "lavfi",
               "-i",
               "sine=f=660:r=48000:d=1",
               "-map",
               "0:v",
               "-map",
               "1:a",
               "-map",
               "2:a",
               "-target",
               "pal-dvd",
               "-aspect",
               "4:3",
               "-pix_fmt",
               "yuv420p",
               "-c:a:0",
               "ac3",
               "-ac:a:0",
               "6",
               "-c:a:1",
               "mp2",
               "-ac:a:1",
               "2",
               "-b:a:1",
               "224k",
               (d / "tracks.mpg").string()});
        // On first play the manager's pre command sees g1 at 0, sets it to 1 and jumps to title 1.
        // Title 1's post calls that menu again, and with g1 now 1 it jumps to title 2 in the
        // second title set. Each title set holds one title.
        Author("twosets", "<vmgm><menus><pgc><vob file=\"" + resources +
                              "empty.mpg\"/><pre>if (g1 eq 0) { g1 = 1; jump title 1; } jump title 2;</pre></pgc>"
                              "</menus></vmgm>"
                              "<titleset><titles><pgc><vob file=\"tracks.mpg\"/><post>call vmgm menu 1;</post></pgc>"
                              "</titles></titleset>"
                              "<titleset><titles><pgc><vob file=\"pal.mpg\"/><post>call vmgm menu 1;</post></pgc>"
                              "</titles></titleset>");
        // The manager jumps to the title-set menu, which holds menu.mpg for ever. Its buttons b1
        // and b2 jump to titles 1 and 2, and each title calls menu 1 when it ends. Title 2 is the
        // half-second clip.
        Author("menu", "<vmgm><menus><pgc><vob file=\"" + resources +
                           "empty.mpg\"/><pre>jump titleset 1 menu;</pre></pgc></menus></vmgm>"
                           "<titleset><menus><pgc><vob file=\"menu.mpg\" pause=\"inf\"/>"
                           "<button name=\"b1\">jump title 1;</button><button name=\"b2\">jump title 2;</button>"
                           "</pgc></menus><titles><pgc><vob file=\"pal.mpg\"/><post>call menu 1;</post></pgc>"
                           "<pgc><vob file=\"half.mpg\"/><post>call menu 1;</post></pgc></titles></titleset>");
    }
    static void TearDownTestSuite() { folder.reset(); }

    // Wraps body in a dvdauthor root with jumppad="1" and writes name.xml. dvdauthor runs in
    // Dir(), so relative files such as pal.mpg are found there and the disc lands in Dir()/name.
    static void Author(const std::string& name, const std::string& body)
    {
        const fs::path xml = Dir() / (name + ".xml");
        std::ofstream(xml) << "<dvdauthor jumppad=\"1\">" << body << "</dvdauthor>\n";
        RunOk({"dvdauthor", "-o", name, "-x", xml.string()}, {.workingFolder = Dir()});
    }

    // A copy of a disc to break.
    static fs::path Copy(const std::string& name, const std::string& as)
    {
        // Any earlier copy is removed first, so each case breaks a fresh copy of the unbroken
        // disc.
        fs::path to = Dir() / as;
        fs::remove_all(to);
        fs::copy(Dir() / name, to, fs::copy_options::recursive);
        return to;
    }
};

TEST_F(DiscWalkTest, PalMenuOnNtscTitleSetIsFound)
{
    const DiscWalk walk = WalkDisc((Dir() / "mixed").string());
    // Meant as NTSC. The title-set menu built from empty.mpg is reported as PAL, while the NTSC
    // titles match and must give no titles finding.
    DiscExpectation expected;
    expected.titleCount = 1;
    expected.tvSystem = 1; // NTSC
    const auto findings = CompareWalk(walk, expected);
    EXPECT_TRUE(HasFinding(findings, "the menus of title set 1 are PAL, but the disc is meant to be NTSC"))
        << Joined(findings);
    EXPECT_FALSE(HasFinding(findings, "the titles of title set 1 are")) << Joined(findings);
}

TEST_F(DiscWalkTest, PlainDiscMatchesItsExpectationAndNotAWrongOne)
{
    const DiscWalk walk = WalkDisc((Dir() / "plain").string());
    DiscExpectation expected;
    // The names a.mp4 and b.mp4 are not on the disc; they appear only in findings, as in the b.mp4
    // case below.
    expected.titleCount = 2;
    expected.titleNames = {"a.mp4", "b.mp4"};
    expected.titleMs = {2000, 2000};
    EXPECT_TRUE(CompareWalk(walk, expected).empty()) << Joined(CompareWalk(walk, expected));

    // Table of expectations the disc does not meet, and what each says.
    const struct {
        std::function<void(DiscExpectation&)> change;
        const char* finding;
    } cases[] = {
        {[](DiscExpectation& e) { e.titleCount = 3; }, "the disc has 2 titles instead of 3"},
        {[](DiscExpectation& e) { e.titleMs[1] = 4000; },
         "title 2 (b.mp4) lasts 0:00:02.000 on the disc, but its source lasts 0:00:04.000"},
        {[](DiscExpectation& e) { e.aspect = 1; }, "the titles of title set 1 are 4:3 instead of 16:9"},
        {[](DiscExpectation& e) { e.tvSystem = 1; },
         "the video manager's menu is PAL, but the disc is meant to be NTSC"},
        {[](DiscExpectation& e) {
             e.menus = true;
             e.pages = {{{"Button1", true, 1}}};
         },
         "the disc starts with title 1 instead of menu page 1"},
    };
    // Each case changes a copy of the matching expectation, so every finding comes from one change
    // alone. In the last case menus are expected, but the manager's pre command jumps straight to
    // title 1, so the disc starts with a title.
    for (const auto& c : cases) {
        DiscExpectation wrong = expected;
        c.change(wrong);
        EXPECT_TRUE(HasFinding(CompareWalk(walk, wrong), c.finding)) << c.finding << "\n"
                                                                     << Joined(CompareWalk(walk, wrong));
    }
}

TEST_F(DiscWalkTest, DurationToleranceGrowsWithLength)
{
    // Both points agree with 1000 ms plus half a percent of the length: 2 h is 7,200,000 ms, and
    // half a percent of that is 36,000 ms.
    EXPECT_EQ(DurationToleranceMs(0), 1000);
    EXPECT_EQ(DurationToleranceMs(std::int64_t{2} * 3600 * 1000), 1000 + 36000);
}

// Broken discs: each walk ends, within its limits, with a clear problem. The
// player library crashes on some of them and goes round for ever on others;
// the walk runs in the disc reader program, so neither reaches the caller.
TEST_F(DiscWalkTest, BrokenDiscsGiveAProblemNeverAHang)
{
    // Puts ten bytes of plain text in place of a file.
    const auto garbage = [](const fs::path& file) { std::ofstream(file, std::ios::binary) << "not an IFO"; };
    const struct {
        const char* name;
        std::function<fs::path()> make;
        const char* problem;
    } cases[] = {
        {"truncated VOB",
         [&] {
             fs::path d = Copy("plain", "truncated");
             // Keeps 40 sectors of 2048 bytes, 81,920 bytes in all.
             fs::resize_file(d / "VIDEO_TS" / "VTS_01_1.VOB", std::uintmax_t{40} * 2048);
             return d;
         },
         "VTS_01_1.VOB is shorter than its IFO says"},
        {"refused IFO",
         [&] {
             // Both the IFO and its backup are spoiled, so the finding names both files.
             fs::path d = Copy("plain", "badifo");
             garbage(d / "VIDEO_TS" / "VTS_01_0.IFO");
             garbage(d / "VIDEO_TS" / "VTS_01_0.BUP");
             return d;
         },
         "the IFO of title set 1 (VTS_01_0.IFO and .BUP) cannot be read"},
        {"refused video manager",
         [&] {
             fs::path d = Copy("plain", "badvmg");
             garbage(d / "VIDEO_TS" / "VIDEO_TS.IFO");
             garbage(d / "VIDEO_TS" / "VIDEO_TS.BUP");
             return d;
         },
         "the video manager (VIDEO_TS.IFO and VIDEO_TS.BUP) cannot be read"},
        {"jump outside the disc",
         [&] {
             // The video manager's "jump title 1" made "jump title 9".
             fs::path d = Copy("plain", "outside");
             // IFO and BUP get the same edit and stay equal; changing one alone would give the
             // mismatch finding of the cutifo case instead. The first place of the 8-byte command
             // gets 9 in its sixth byte, and the EXPECT flags a copy where the bytes were not
             // found.
             for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
                 std::string bytes = ReadWholeFile((d / "VIDEO_TS" / name).string());
                 const std::string jump("\x30\x02\x00\x00\x00\x01\x00\x00", 8);
                 const auto at = bytes.find(jump);
                 EXPECT_NE(at, std::string::npos);
                 if (at != std::string::npos)
                     bytes[at + 5] = 9;
                 std::ofstream(d / "VIDEO_TS" / name, std::ios::binary) << bytes;
             }
             return d;
         },
         "jumps to title 9, but the disc has 2 titles"},
        {"menu that loops for ever", [&] { return Dir() / "loop"; }, "loops for ever without offering a choice"},
        {"video manager IFO cut short, its backup whole",
         [&] {
             // The IFO is cut to one sector while its backup stays whole. The finding is matched
             // up to the cut size, 2048, and leaves the backup's size open.
             fs::path d = Copy("menu", "cutifo");
             fs::resize_file(d / "VIDEO_TS" / "VIDEO_TS.IFO", 2048);
             return d;
         },
         "VIDEO_TS.IFO and VIDEO_TS.BUP differ (2048 and"},
        {"title table ending at 0xFFFFFFFF",
         [&] {
             fs::path d = Copy("menu", "titletable");
             // In the IFO text, a 4-byte number read at 0xC4 is taken as a sector, and the four
             // bytes 4 past that sector's start are set to all ones.
             test::ChangeIfo(d / "VIDEO_TS", "VIDEO_TS", [](std::string& ifo) {
                 ifo.replace(test::IfoNumber(ifo, 0xC4, 4) * 2048U + 4, 4, "\xff\xff\xff\xff");
             });
             return d;
         },
         "the video manager (VIDEO_TS.IFO and VIDEO_TS.BUP) cannot be read"},
        {"menu that links to itself before it plays",
         [&] {
             fs::path d = Copy("menu", "selflink");
             test::ChangeIfo(d / "VIDEO_TS", "VIDEO_TS", [](std::string& ifo) {
                 // The first pre command of the menu PGC that FirstMenuPgc finds from 0xC8 is
                 // overwritten with the 8-byte command that the trailing comment names.
                 ifo.replace(test::FirstPreCommand(ifo, test::FirstMenuPgc(ifo, 0xC8)), 8,
                             std::string("\x20\x01\0\0\0\0\0\x09", 8)); // LinkTopPGC
             });
             return d;
         },
         "menu 1 of the video manager goes back to itself before anything plays"},
        {"menu whose commands jump back to it", [&] { return Dir() / "selfjump"; },
         "The disc goes round in a circle without playing anything: the player got stuck at: playing from first "
         "play"},
        {"255 buttons in a navigation packet",
         [&] {
             // Scans the title-set menu VOB in 2048-byte sectors. A sector is changed when it
             // starts with the MPEG pack start code, holds the private stream 2 start code at
             // offset 38 and has a zero at offset 44.
             fs::path d = Copy("menu", "buttons255");
             const fs::path vob = d / "VIDEO_TS" / "VTS_01_0.VOB";
             std::string bytes = ReadWholeFile(vob.string());
             int packets = 0;
             for (std::size_t at = 0; at + 2048 <= bytes.size(); at += 2048)
                 if (bytes.compare(at, 4, std::string("\0\0\x01\xba", 4)) == 0 &&
                     bytes.compare(at + 38, 4, std::string("\0\0\x01\xbf", 4)) == 0 && bytes[at + 44] == 0) {
                     bytes[at + 45 + 60 + 36 + 17] = '\xff'; // the button count of the highlight information
                     ++packets;
                 }
             // At least one packet must be changed, so a search that found none shows here rather
             // than as a missing finding.
             EXPECT_GT(packets, 0);
             WriteWholeFile(vob.string(), bytes);
             return d;
         },
         "menu 1 of title set 1 declares 255 buttons in its navigation data, but a menu holds at most 36"},
        {"first play linking to program 0",
         [&] {
             // First play's first pre command becomes the link named in the trailing comment; the
             // finding names it as "first play, pre command 1".
             fs::path d = Copy("menu", "program0");
             test::ChangeIfo(d / "VIDEO_TS", "VIDEO_TS", [](std::string& ifo) {
                 ifo.replace(test::FirstPreCommand(ifo, test::FirstPlayPgc(ifo)), 8,
                             std::string("\x20\x06\0\0\0\0\0\0", 8)); // LinkPGN 0
             });
             return d;
         },
         "first play, pre command 1: links to program 0 of a program chain with 0 programs"},
        {"not a DVD folder", [&] { return Dir(); },
         "cannot be read: it is missing or damaged, or this is not a DVD-Video disc"},
        {"missing path", [&] { return Dir() / "nothing here"; }, "no such folder or image"},
        {"image of garbage",
         [&] {
             garbage(Dir() / "garbage.iso");
             return Dir() / "garbage.iso";
         },
         "this is not a DVD-Video disc"},
    };
    // Each walk gets ten seconds. The loop checks that it ended within that time with the problem,
    // and that CompareWalk with an empty expectation still reports it.
    WalkLimits limits;
    limits.maxTime = 10s;
    for (const auto& c : cases) {
        // make breaks a copy, returns a suite disc, returns Dir() itself (clips and discs, but no
        // disc of its own), or returns a path that does not exist.
        const fs::path disc = c.make();
        const auto started = std::chrono::steady_clock::now();
        const DiscWalk walk = WalkDisc(disc.string(), limits);
        EXPECT_TRUE(HasFinding(walk.problems, c.problem)) << c.name << "\n" << Joined(DescribeWalk(walk));
        // a problem, not a hang: within the walk's own limit
        EXPECT_LT(std::chrono::steady_clock::now() - started, limits.maxTime) << c.name;
        // and the comparison passes every problem on
        EXPECT_TRUE(HasFinding(CompareWalk(walk, DiscExpectation{}), c.problem)) << c.name;
    }
}

TEST_F(DiscWalkTest, AMenuDiscWithAHalfSecondTitlePlaysThrough)
{
    const DiscWalk walk = WalkDisc((Dir() / "menu").string());
    EXPECT_TRUE(walk.problems.empty()) << Joined(DescribeWalk(walk));
    const WalkedPage* page = walk.FindPage(MenuPageRef{1, 1});
    ASSERT_NE(page, nullptr) << Joined(DescribeWalk(walk));
    // The menu disc's page holds exactly its two buttons; the second leads to title 2, the
    // half-second title.
    ASSERT_EQ(page->buttons.size(), 2u);
    EXPECT_EQ(page->buttons[1].leadsTo, (WalkTarget{WalkTarget::Kind::Title, 2, {}, {}}));
    ASSERT_EQ(walk.titles.size(), 2u);
    EXPECT_EQ(walk.titles[1].returnsTo.page, (MenuPageRef{1, 1})) << Joined(DescribeWalk(walk));
}

TEST_F(DiscWalkTest, TheMenuKeyDuringEveryTitleIsFollowed)
{
    // The title set's only menu is its root menu: the key leads there from
    // either title, the half-second one too.
    const DiscWalk walk = WalkDisc((Dir() / "menu").string());
    ASSERT_EQ(walk.titles.size(), 2u) << Joined(DescribeWalk(walk));
    for (const WalkedTitle& title : walk.titles)
        EXPECT_EQ(title.menuKeyLeadsTo, (WalkTarget{WalkTarget::Kind::Page, 0, {1, 1}, {}}))
            << title.number << ": " << DescribeTarget(title.menuKeyLeadsTo);
    // Without a menu in the title set there is nothing to press.
    for (const WalkedTitle& title : WalkDisc((Dir() / "plain").string()).titles)
        EXPECT_EQ(title.menuKeyLeadsTo.kind, WalkTarget::Kind::None) << title.number;

    // Two titles on one menu page, with the menu key from both titles leading to page 1. This
    // matches the walk, so no finding is expected.
    DiscExpectation expected;
    expected.titleCount = 2;
    expected.menus = true;
    expected.pages = {{{"b1", true, 1}, {"b2", true, 2}}};
    expected.menuKeyPages = {1, 1};
    EXPECT_TRUE(CompareWalk(walk, expected).empty()) << Joined(CompareWalk(walk, expected));
    const struct {
        std::function<void(DiscWalk&, DiscExpectation&)> change;
        const char* finding;
    } cases[] = {
        {[](DiscWalk&, DiscExpectation& e) {
             e.menuKeyPages = {1, 2};
         },
         "during title 2 the menu key leads to menu page 1 instead of menu page 2"},
        {[](DiscWalk& w, DiscExpectation&) { w.titles[0].menuKeyLeadsTo = {}; },
         "during title 1 the menu key does nothing instead of menu page 1"},
        {[](DiscWalk& w, DiscExpectation&) {
             w.titles[1].menuKeyLeadsTo = {WalkTarget::Kind::Page, 0, {0, 1}, {}};
         },
         "during title 2 the menu key leads to menu 1 of the video manager instead of menu page 1"},
    };
    // Each case changes a copy of the walk or of the expectation. A cleared target means the key
    // does nothing; MenuPageRef {0, 1} is worded as menu 1 of the video manager.
    for (const auto& c : cases) {
        DiscWalk changed = walk;
        DiscExpectation wrong = expected;
        c.change(changed, wrong);
        EXPECT_TRUE(HasFinding(CompareWalk(changed, wrong), c.finding)) << c.finding << "\n"
                                                                        << Joined(CompareWalk(changed, wrong));
    }
}

// The structure file of six titles in three title sets (one across two menu
// pages), authored and walked: the pages, buttons and returns of a disc of
// one title set, and the menu key during each title leads to its page.
TEST_F(DiscWalkTest, SeveralTitleSetsFromTheWriterPlayAsOne)
{
    // Six copies of the 2-second PAL clip, named 0.mpg to 5.mpg, are the titles of the structure
    // file.
    const fs::path work = Dir() / "sets-work";
    fs::create_directories(work);
    const std::string resources = std::string(TESSALINE_DIST_DIR) + "/resources/";
    for (int k = 0; k < 6; ++k)
        fs::copy_file(Dir() / "pal.mpg", work / (std::to_string(k) + ".mpg"), fs::copy_options::overwrite_existing);
    // Every page offers the writer's five buttons.
    std::string boxes = "color=c=black@0.0:s=720x576,format=rgba";
    std::string buttons;
    int y = 100;
    // Five boxes of 200x40, 80 apart, at y 100, 180, 260, 340 and 420; the last covers 420 to 460.
    // The picture and the button rectangles come from the same numbers, so each button lies on its
    // box.
    for (const char* name : {"Button1", "Button2", "first", "pre", "next"}) {
        boxes += ",drawbox=x=100:y=" + std::to_string(y) + ":w=200:h=40:color=red@1.0:t=fill";
        buttons += std::string("<button name=\"") + name + "\" x0=\"100\" y0=\"" + std::to_string(y) +
                   "\" x1=\"300\" y1=\"" + std::to_string(y + 40) + "\"/>";
        y += 80;
    }
    RunOk({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", boxes, "-frames:v",
           "1", (work / "buttons.png").string()});
    std::ofstream(work / "page.xml") << "<subpictures><stream><spu force=\"yes\" start=\"00:00:00.00\" "
                                        "highlight=\"buttons.png\" select=\"buttons.png\">"
                                     << buttons << "</spu></stream></subpictures>\n";
    // One menu file for each index 0 to 2, all from the same page picture.
    for (int p = 0; p < 3; ++p)
        RunOk({"spumux", "-m", "dvd", "page.xml"}, {.input = resources + "empty.mpg",
                                                    .outputFile = work / ("menu_final_" + std::to_string(p) + ".mpg"),
                                                    .workingFolder = work});
    // Every title is 720x576 at 4:3 with one AC-3 track of 2 or 6 channels. In the order stereo,
    // surround three times, stereo twice, the sets expected below are {1,2,2,2,3,3}: titles 5 and
    // 6 get a set of their own although they match title 1.
    TitleStreams stereo;
    stereo.known = true;
    stereo.videoSize = "720x576";
    stereo.videoAspect = "4:3";
    stereo.audio = {AudioTrack{"ac3", 2, ""}};
    TitleStreams surround = stereo;
    surround.audio = {AudioTrack{"ac3", 6, ""}};
    const std::vector<std::string> lines =
        MenuDvdXmlLines(work.string() + "/", resources, {stereo, surround, surround, surround, stereo, stereo}, 0);
    SaveToolTextFile((work / "dvd.xml").string(), lines);
    RunOk({"dvdauthor", "-o", (work / "disc").string(), "-x", (work / "dvd.xml").string()});

    const DiscWalk walk = WalkDisc((work / "disc").string());
    ASSERT_TRUE(walk.problems.empty()) << Joined(DescribeWalk(walk));
    ASSERT_EQ(walk.titles.size(), 6u);
    const std::vector<int> sets = {1, 2, 2, 2, 3, 3};
    const std::vector<int> keyPages = {1, 1, 2, 2, 3, 3}; // the first title set's root menu is page 1
    // title.number - 1 indexes the tables; title 3, for example, expects sets[2] = 2 and
    // keyPages[2] = 2. Every title returns to page 1 of title set 1.
    for (const WalkedTitle& title : walk.titles) {
        const auto k = static_cast<std::size_t>(title.number - 1);
        EXPECT_EQ(title.titleSet, sets[k]) << title.number;
        EXPECT_TRUE(title.played) << title.number;
        EXPECT_EQ(title.returnsTo, (WalkTarget{WalkTarget::Kind::Page, 0, {1, 1}, {}})) << title.number;
        EXPECT_EQ(title.menuKeyLeadsTo, (WalkTarget{WalkTarget::Kind::Page, 0, {1, keyPages[k]}, {}}))
            << title.number << ": " << DescribeTarget(title.menuKeyLeadsTo);
    }
    DiscExpectation expected;
    expected.titleCount = 6;
    expected.menus = true;
    expected.pages = ButtonsOfDvdXml(lines);
    expected.titleSets = sets;
    expected.menuKeyPages = keyPages;
    EXPECT_TRUE(CompareWalk(walk, expected).empty()) << Joined(CompareWalk(walk, expected));
    // DiscRuleFindings holds the same walk to the rules of any disc, without an expectation.
    EXPECT_TRUE(DiscRuleFindings(walk).empty()) << Joined(DiscRuleFindings(walk));
}

// Titles shorter than the player's seek step are played through instead.
TEST_F(DiscWalkTest, ShortTitlesAreFollowedToTheirEnd)
{
    // The lengths 0.1, 0.2 and 0.5 s give the names short1, short2 and short5 from tenths. Each
    // disc plays the short title, then pal.mpg.
    for (const double seconds : {0.1, 0.2, 0.5}) {
        SCOPED_TRACE(seconds);
        const std::string name = "short" + std::to_string(static_cast<int>(seconds * 10));
        MakeClip(Dir() / (name + ".mpg"), seconds, test::DvdTarget::Pal);
        Author(name, "<vmgm><menus><pgc><vob file=\"" + std::string(TESSALINE_DIST_DIR) +
                         "/resources/empty.mpg\"/><pre>jump title 1;</pre></pgc></menus></vmgm><titleset><titles>"
                         "<pgc><vob file=\"" +
                         name +
                         ".mpg\"/><post>jump title 2;</post></pgc>"
                         "<pgc><vob file=\"pal.mpg\"/><post>jump title 1;</post></pgc></titles></titleset>");
        const DiscWalk walk = WalkDisc((Dir() / name).string());
        EXPECT_TRUE(walk.problems.empty()) << Joined(DescribeWalk(walk));
        EXPECT_EQ(walk.playOrder, (std::vector<int>{1, 2}));
        ASSERT_EQ(walk.titles.size(), 2u);
        // The short title's post command must be followed to title 2, as with a full-length title.
        EXPECT_EQ(walk.titles[0].returnsTo, (WalkTarget{WalkTarget::Kind::Title, 2, {}, {}}));
    }
}

// --check alone, without a run's expectations, holds a disc to the rules of
// any disc.
TEST_F(DiscWalkTest, CheckHoldsAnyDiscToTheRulesOfAllDiscs)
{
    // A problem gives exit code 5 and a "problem:" line. A case without a finding must exit 0 and
    // print no "problem" at all.
    const struct {
        const char* name;
        std::function<fs::path()> make;
        int exitCode;
        const char* finding; // nullptr: none
    } cases[] = {
        {"a PAL menu on NTSC titles", [&] { return Dir() / "mixed"; }, 5,
         "problem: the menus of title set 1 are PAL, but the titles of title set 1 are NTSC"},
        {"six channels in a title set that declares two",
         [&] {
             fs::path d = Copy("twosets", "sixastwo");
             test::ChangeIfo(d / "VIDEO_TS", "VTS_01_0", [](std::string& ifo) {
                 // Keeps the top five bits of byte 0x205 and sets the low three to 1, so 0x05
                 // becomes 0x01. The stream itself still carries the six AC-3 channels of
                 // tracks.mpg.
                 ifo[0x205] = static_cast<char>((ifo[0x205] & 0xf8) | 1); // the first stream: 2 channels
             });
             return d;
         },
         5, "problem: title 1 has 6 channels in its audio stream 1, but title set 1 declares 2"},
        {"two title sets, two audio tracks", [&] { return Dir() / "twosets"; }, 0, nullptr},
        {"a menu with two buttons", [&] { return Dir() / "menu"; }, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::Finished check =
            test::RunChild({std::string(TESSALINE_DIST_DIR) + "/tessaline-cli", "--check", c.make().string()});
        EXPECT_EQ(check.exitCode, c.exitCode) << check.out << check.err;
        if (c.finding)
            EXPECT_NE(check.out.find(c.finding), std::string::npos) << check.out;
        else
            EXPECT_EQ(check.out.find("problem"), std::string::npos) << check.out;
    }
}

// Whatever ends the disc reader early becomes one problem that says what.
TEST_F(DiscWalkTest, AReaderThatFailsGivesAFindingNeverACrash)
{
    // fake_walker reads a mode from the file given as the disc and acts it out. Each mode must end
    // unopened with exactly one problem.
    WalkerProcess fake;
    fake.program = TESSALINE_TEST_BIN_DIR "/fake_walker";
    WalkLimits quick;
    quick.maxTime = 1s;
    // The common opening for a reader that ended early; each problem goes on to say how, then
    // "while reading the video manager".
    const std::string damaged = "The disc could not be read: its navigation data is damaged (the reader stopped with ";
    const struct {
        const char* mode;
        WalkLimits limits;
        std::chrono::milliseconds grace;
        std::string problem;
    } cases[] = {
        {"crash", {}, 10s, damaged + "a crash (SIGSEGV, Segmentation fault) while reading the video manager)"},
        {"abort", {}, 10s, damaged + "a crash (SIGABRT, Aborted) while reading the video manager)"},
        {"garbage", {}, 10s, damaged + "a report that makes no sense while reading the video manager)"},
        {"cut", {}, 10s, damaged + "a report that makes no sense while reading the video manager)"},
        {"exit 9", {}, 10s, damaged + "exit code 9 while reading the video manager)"},
        {"hang", quick, 1s, damaged + "no result after 2 seconds while reading the video manager)"},
        {"spin", quick, 20s, damaged + "its processor time of 2 seconds used up while reading the video manager)"},
        {"eat", {}, 10s, damaged + "its memory limit of 256 MiB reached while reading the video manager)"},
        {"stuck",
         {},
         10s,
         "The disc goes round in a circle without playing anything: the player got stuck at: reading the video "
         "manager"},
    };
    // For hang, a 1 s walk time plus a 1 s grace gives "no result after 2 seconds". spin gets a 20
    // s grace, so waiting does not end it before the processor limit. garbage and cut both end as
    // a report that makes no sense.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const fs::path disc = Dir() / "mode.txt";
        std::ofstream(disc) << c.mode << "\n";
        WalkerProcess process = fake;
        process.grace = c.grace;
        process.cpuSeconds = 1;
        // 256 << 20 is 268,435,456 bytes, the 256 MiB in the eat finding.
        process.memoryBytes = std::uint64_t{256} << 20;
        const DiscWalk walk = WalkDisc(disc.string(), c.limits, process);
        EXPECT_FALSE(walk.opened);
        EXPECT_EQ(walk.problems, std::vector<std::string>{c.problem});
    }

    // The report mode gives an opened walk with one title of 1500 ms and no problems, so the fake
    // can also stand for a working reader.
    std::ofstream(Dir() / "mode.txt") << "report\n";
    const DiscWalk good = WalkDisc((Dir() / "mode.txt").string(), {}, fake);
    EXPECT_TRUE(good.opened && good.problems.empty()) << Joined(DescribeWalk(good));
    ASSERT_EQ(good.titles.size(), 1u);
    EXPECT_EQ(good.titles[0].lengthMs, 1500);

    // keepWaiting returning false makes the walk give up on the hanging reader with the stopped
    // problem, not a timeout finding.
    WalkerProcess stopped = fake;
    stopped.keepWaiting = [] { return false; };
    std::ofstream(Dir() / "mode.txt") << "hang\n";
    EXPECT_EQ(WalkDisc((Dir() / "mode.txt").string(), {}, stopped).problems,
              std::vector<std::string>{"The disc check was stopped before it ended"});

    // A reader that cannot be started: the problem names its path and the system's error text.
    WalkerProcess missing;
    missing.program = "/no/such/reader";
    EXPECT_EQ(WalkDisc((Dir() / "mode.txt").string(), {}, missing).problems,
              std::vector<std::string>{
                  "The disc could not be checked: the disc reader /no/such/reader cannot be started (No such file "
                  "or directory)"});
}

TEST_F(DiscWalkTest, ABlockBudgetStopsAWalkThatWouldGoOn)
{
    // On the loop disc, which would go on for ever, a budget of 50 blocks ends the walk.
    // blocksRead may reach 51, one past the budget.
    WalkLimits limits;
    limits.maxBlocks = 50;
    const DiscWalk walk = WalkDisc((Dir() / "loop").string(), limits);
    EXPECT_TRUE(HasFinding(walk.problems, "the walk read 50 blocks")) << Joined(walk.problems);
    EXPECT_LE(walk.blocksRead, 51);
}

// The rules on walks made up for them.
TEST(DiscRulesTest, EachBrokenRuleIsOneFinding)
{
    // A walk built by hand that breaks no rule. Title set 1 declares an AC-3 stream of 6 channels
    // and an MPEG stream of 2. One played title was found with matching streams, and one page has
    // a button to title 1.
    DiscWalk base;
    base.opened = true;
    base.managerMenu = {true, 0, 0};
    base.titleSets.push_back({1, {true, 0, 0}, {true, 0, 1}, {{AudioCoding::Ac3, 0, 6}, {AudioCoding::Mpeg, 1, 2}}});
    WalkedTitle title;
    title.number = 1;
    title.titleSet = 1;
    title.played = true;
    title.audioMap = {0, 0}; // AC-3 stream 0 and MPEG stream 0
    title.audioFound = {{AudioCoding::Ac3, 0, 6}, {AudioCoding::Mpeg, 0, 2}};
    base.titles.push_back(title);
    base.pages.push_back({{1, 1}, {{1, {WalkTarget::Kind::Title, 1, {}, {}}}}});
    ASSERT_TRUE(DiscRuleFindings(base).empty()) << Joined(DiscRuleFindings(base));

    const struct {
        std::function<void(DiscWalk&)> change;
        const char* finding; // nullptr: none
    } cases[] = {
        {[](DiscWalk& w) { w.managerMenu.tvSystem = 1; },
         "the video manager's menu is NTSC, but the titles of title set 1 are PAL"},
        {[](DiscWalk& w) {
             w.titleSets[0].titles.tvSystem = 1;
             w.titleSets[0].menus.tvSystem = 1;
         },
         "the video manager's menu is PAL, but the titles of title set 1 are NTSC"},
        {[](DiscWalk& w) { w.titles[0].audioFound[0].channels = 2; },
         "title 1 has 2 channels in its audio stream 1, but title set 1 declares 6"},
        {[](DiscWalk& w) { w.titles[0].audioFound[0].coding = AudioCoding::Lpcm; },
         "title 1 plays LPCM as its audio stream 1, but title set 1 declares AC-3"},
        {[](DiscWalk& w) {
             w.titles[0].audioFound.pop_back();
             w.titles[0].audioReadWhole = true;
         },
         "title 1 has no audio stream 2, but title set 1 declares one (MPEG)"},
        // only the start of a long title was read: the stream may come later
        {[](DiscWalk& w) { w.titles[0].audioFound.pop_back(); }, nullptr},
        // a stream the title says it does not have
        {[](DiscWalk& w) {
             w.titles[0].audioMap[1] = -1;
             w.titles[0].audioFound.pop_back();
             w.titles[0].audioReadWhole = true;
         },
         nullptr},
        // channels that could not be read are not held against anything
        {[](DiscWalk& w) { w.titles[0].audioFound[0].channels = 0; }, nullptr},
        // MPEG audio of more than two channels keeps the rest in an extension
        {[](DiscWalk& w) { w.titleSets[0].audio[1].channels = 6; }, nullptr},
        {[](DiscWalk& w) { w.titleSets[0].audio[0].coding = AudioCoding::Other; },
         "title set 1 declares a coding no player knows for its audio stream 1"},
        {[](DiscWalk& w) {
             w.pages[0].buttons[0].leadsTo = {WalkTarget::Kind::Failed, 0, {}, "the button jumps"};
         },
         "button 1 of menu 1 of title set 1 leads nowhere: the button jumps"},
        {[](DiscWalk& w) { w.titles[0].played = false; },
         "title 1 cannot be reached: neither first play nor a menu nor a menu key leads to it"},
        // a walk that stopped early did not see every way to a title
        {[](DiscWalk& w) {
             w.titles[0].played = false;
             w.problems.push_back("the walk took longer than 20 s");
         },
         nullptr},
    };
    // Each case must give exactly its one finding, since EXPECT_EQ compares the whole list, or
    // nothing where the finding is nullptr.
    for (const auto& c : cases) {
        DiscWalk walk = base;
        c.change(walk);
        const std::vector<std::string> findings = DiscRuleFindings(walk);
        if (c.finding)
            EXPECT_EQ(findings, std::vector<std::string>{c.finding}) << c.finding;
        else
            EXPECT_TRUE(findings.empty()) << Joined(findings);
    }
    // A walk that did not open the disc gives no rule findings, even with an NTSC manager menu
    // over PAL titles.
    DiscWalk unread = base;
    unread.opened = false;
    unread.managerMenu.tvSystem = 1;
    EXPECT_TRUE(DiscRuleFindings(unread).empty());
}

} // namespace
} // namespace tl
