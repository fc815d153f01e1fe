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

void RunOk(const std::vector<std::string>& args, const test::ChildOptions& options = {})
{
    const test::Finished r = test::RunChild(args, options);
    ASSERT_EQ(r.exitCode, 0) << args.front() << ": " << r.err;
}

void MakeClip(const fs::path& file, double seconds, test::DvdTarget dvd = test::DvdTarget::None)
{
    ASSERT_TRUE(test::MakeClip(file, {.seconds = seconds, .codecs = {"-pix_fmt", "yuv420p"}, .dvd = dvd}));
}

bool HasFinding(const std::vector<std::string>& findings, const std::string& part)
{
    for (const auto& f : findings)
        if (f.find(part) != std::string::npos)
            return true;
    return false;
}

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
    test::TempFolder work{"tl-walk-work"};
    test::TempFolder sources{"tl-walk-src"};
    test::TestLoop loop;
    test::ScriptedPrompts prompts;
    TitleList titles;
    test::RecordingFrontEnd main;
    std::unique_ptr<ProductionRun> controller;

    void SetUp() override
    {
        test::StartAsInstalled(work, work.Dir() + "temp/");
        Options.VideoFormat = 0;
        Options.VideoAspect = 0;
        NoMenuDvd = true;
        controller = std::make_unique<ProductionRun>(loop, prompts, main);
    }

    void AddClips(const std::vector<double>& seconds)
    {
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            const fs::path file = sources.Path() / ("clip" + std::to_string(i + 1) + ".mp4");
            MakeClip(file, seconds[i]);
            test::AddTitles(titles, {file.string()}, prompts, loop);
        }
        ASSERT_EQ(titles.Count(), seconds.size());
    }

    void RunBurn()
    {
        ASSERT_TRUE(controller->Burn(titles, tl::StoredRunSettings()));
        ASSERT_TRUE(loop.RunUntil([this] { return main.ended.has_value(); }, 10min));
    }

    fs::path Disc() const { return fs::path(Options.TempDir) / "DVD_DISC1"; }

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

    EXPECT_TRUE(prompts.shown.empty()) << prompts.shown.front().text;
    ASSERT_TRUE(main.ended.has_value());
    EXPECT_EQ(main.ended->outcome, JobOutcome::Succeeded);
    EXPECT_EQ(main.info.back(), "Disc check passed: 2 titles and 0 menu pages play as planned.");

    const DiscWalk walk = WalkDisc(Disc().string());
    EXPECT_TRUE(walk.problems.empty()) << Joined(walk.problems);
    EXPECT_EQ(walk.playOrder, (std::vector<int>{1, 2}));
    ASSERT_EQ(walk.titles.size(), 2u);
    EXPECT_EQ(walk.titles[0].returnsTo.kind, WalkTarget::Kind::Title);
    EXPECT_EQ(walk.titles[0].returnsTo.number, 2);
    EXPECT_EQ(walk.titles[1].returnsTo.number, 1); // the last title goes back to the first
    EXPECT_NEAR(static_cast<double>(walk.titles[1].lengthMs), 3000, 200);
}

TEST_F(DiscCheckRunTest, FourTitlesOnTwoMenuPagesLeadWhereTheStructureSays)
{
    AddClips({1, 1, 1, 1});
    NoMenuDvd = false;
    Options.TemplateIndex = 2;
    RunBurn();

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
        const WalkedPage* page = walk.FindPage(MenuPageRef{1, expected.page});
        ASSERT_NE(page, nullptr) << Joined(DescribeWalk(walk));
        ASSERT_EQ(page->buttons.size(), expected.buttons.size()) << expected.page;
        for (std::size_t b = 0; b < expected.buttons.size(); ++b) {
            const WalkTarget& led = page->buttons[b].leadsTo;
            EXPECT_EQ(led.kind, expected.buttons[b].first) << expected.page << "/" << b;
            EXPECT_EQ(led.kind == WalkTarget::Kind::Title ? led.number : led.page.pgc, expected.buttons[b].second)
                << expected.page << "/" << b;
        }
    }
    for (const WalkedTitle& title : walk.titles) {
        EXPECT_TRUE(title.played);
        EXPECT_EQ(title.returnsTo.kind, WalkTarget::Kind::Page) << title.number;
        EXPECT_EQ(title.returnsTo.page, (MenuPageRef{1, 1})) << title.number;
    }

    // The same disc as an image, through the command-line program.
    const fs::path image = work.Path() / "disc.iso";
    RunOk({"genisoimage", "-quiet", "-dvd-video", "-V", "TEST", "-o", image.string(), Disc().string()});
    const test::Finished check =
        test::RunChild({std::string(TESSALINE_DIST_DIR) + "/tessaline-cli", "--check", image.string()});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    const std::string& printed = check.out;
    EXPECT_NE(printed.find("4 titles"), std::string::npos) << printed;
    EXPECT_NE(printed.find("menu 2 of title set 1: 5 buttons"), std::string::npos) << printed;
    EXPECT_NE(printed.find("button 2 -> title 4"), std::string::npos) << printed;
}

// Faults planted while the run makes the disc; each stops the run with its
// finding when the answer is no.
struct PlantedFault {
    const char* name;
    bool menus;
    std::vector<double> seconds;
    int atStep;                                 // planted when this step starts
    std::function<void(const fs::path&)> plant; // gets the working folder
    const char* finding;
};

class PlantedFaultTest : public DiscCheckRunTest, public ::testing::WithParamInterface<PlantedFault> {};

TEST_P(PlantedFaultTest, StopsTheRunWithItsFinding)
{
    const PlantedFault& fault = GetParam();
    AddClips(fault.seconds);
    NoMenuDvd = !fault.menus;
    Options.TemplateIndex = 2;
    main.onStep = [&](Job& job) {
        const int step = job.Step();
        if (step == fault.atStep)
            fault.plant(fs::path(Options.TempDir));
    };
    prompts.answers = {MsgResult::Cancel};
    RunBurn();

    const auto asked = DiscCheckQuestions();
    ASSERT_EQ(asked.size(), 1u) << (main.info.empty() ? std::string() : main.info.back()) << " "
                                << (prompts.shown.empty() ? std::string() : prompts.shown.front().text);
    EXPECT_NE(asked[0].find(fault.finding), std::string::npos) << asked[0];
    EXPECT_EQ(asked[0].substr(asked[0].size() - 13), ". Still burn?");
    ASSERT_TRUE(main.ended.has_value());
    EXPECT_EQ(main.ended->outcome, JobOutcome::Stopped);
    EXPECT_EQ(main.ended->discFolder, "");
    EXPECT_FALSE(fs::exists(Disc())); // no is the VIDEO_TS check's no
}

void Replace(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string text = ReadWholeFile(file.string());
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary) << text;
}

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
    EXPECT_TRUE(fs::exists(Disc() / "VIDEO_TS" / "VTS_01_1.VOB"));
}

TEST_F(DiscCheckRunTest, ABurnToAWriterChecksTheDiscBeforeWritingIt)
{
    struct Case {
        const char* name;
        MsgResult answer; // to the disc check's question
        bool written;
    };
    for (const Case& c : {Case{"no", MsgResult::Cancel, false}, Case{"yes", MsgResult::Ok, true}}) {
        SCOPED_TRACE(c.name);
        test::TempFolder drives{"tl-walk-drives"};
        drives.Write("drives.ini", test::WriterSection(0, "Image Writer", "DVDPLUSR"));
        ASSERT_EQ(DiscEngine_UpStartEx(drives.Path().string().c_str()), 0);
        test::NullWriterView view;
        TsbBurner burner(loop, prompts);
        TsbWriterList writers(burner, view, prompts);
        test::RefreshWriters(writers, loop);
        BurnStation station(burner, writers);
        controller = std::make_unique<ProductionRun>(loop, prompts, main);
        controller->SetBurnStation(&station);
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
        EXPECT_EQ(fs::exists(drives.Path() / "images" / "Disc 1.iso"), c.written);
        controller.reset();
        DiscEngine_UpStartEx("");
    }
}

// Discs made by the author tool directly, some broken afterwards.
class DiscWalkTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<test::TempFolder> folder;
    static fs::path Dir() { return folder->Path(); }

    static void SetUpTestSuite()
    {
        folder = std::make_unique<test::TempFolder>("tl-walk-discs");
        const fs::path d = folder->Path();
        const std::string resources = std::string(TESSALINE_DIST_DIR) + "/resources/";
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
    }
    static void TearDownTestSuite() { folder.reset(); }

    static void Author(const std::string& name, const std::string& body)
    {
        const fs::path xml = Dir() / (name + ".xml");
        std::ofstream(xml) << "<dvdauthor jumppad=\"1\">" << body << "</dvdauthor>\n";
        RunOk({"dvdauthor", "-o", name, "-x", xml.string()}, {.workingFolder = Dir()});
    }

    // A copy of a disc to break.
    static fs::path Copy(const std::string& name, const std::string& as)
    {
        const fs::path to = Dir() / as;
        fs::remove_all(to);
        fs::copy(Dir() / name, to, fs::copy_options::recursive);
        return to;
    }
};

TEST_F(DiscWalkTest, PalMenuOnNtscTitleSetIsFound)
{
    const DiscWalk walk = WalkDisc((Dir() / "mixed").string());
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
    for (const auto& c : cases) {
        DiscExpectation wrong = expected;
        c.change(wrong);
        EXPECT_TRUE(HasFinding(CompareWalk(walk, wrong), c.finding)) << c.finding << "\n"
                                                                     << Joined(CompareWalk(walk, wrong));
    }
}

TEST_F(DiscWalkTest, DurationToleranceGrowsWithLength)
{
    EXPECT_EQ(DurationToleranceMs(0), 1000);
    EXPECT_EQ(DurationToleranceMs(2 * 3600 * 1000), 1000 + 36000);
}

// Broken discs: each walk ends, within its limits, with a clear problem.
TEST_F(DiscWalkTest, BrokenDiscsGiveAProblemNeverAHang)
{
    const auto garbage = [](const fs::path& file) { std::ofstream(file, std::ios::binary) << "not an IFO"; };
    const struct {
        const char* name;
        std::function<fs::path()> make;
        const char* problem;
    } cases[] = {
        {"truncated VOB",
         [&] {
             const fs::path d = Copy("plain", "truncated");
             fs::resize_file(d / "VIDEO_TS" / "VTS_01_1.VOB", 40 * 2048);
             return d;
         },
         "VTS_01_1.VOB is shorter than its IFO says"},
        {"refused IFO",
         [&] {
             const fs::path d = Copy("plain", "badifo");
             garbage(d / "VIDEO_TS" / "VTS_01_0.IFO");
             garbage(d / "VIDEO_TS" / "VTS_01_0.BUP");
             return d;
         },
         "the IFO of title set 1 (VTS_01_0.IFO and .BUP) cannot be read"},
        {"refused video manager",
         [&] {
             const fs::path d = Copy("plain", "badvmg");
             garbage(d / "VIDEO_TS" / "VIDEO_TS.IFO");
             garbage(d / "VIDEO_TS" / "VIDEO_TS.BUP");
             return d;
         },
         "the video manager (VIDEO_TS.IFO and VIDEO_TS.BUP) cannot be read"},
        {"jump outside the disc",
         [&] {
             // The video manager's "jump title 1" made "jump title 9".
             const fs::path d = Copy("plain", "outside");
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
    WalkLimits limits;
    limits.maxTime = 10s;
    for (const auto& c : cases) {
        const fs::path disc = c.make();
        const DiscWalk walk = WalkDisc(disc.string(), limits);
        EXPECT_TRUE(HasFinding(walk.problems, c.problem)) << c.name << "\n" << Joined(DescribeWalk(walk));
        EXPECT_LT(walk.elapsedMs, 10000) << c.name;
        // and the comparison passes every problem on
        EXPECT_TRUE(HasFinding(CompareWalk(walk, DiscExpectation{}), c.problem)) << c.name;
    }
}

TEST_F(DiscWalkTest, ABlockBudgetStopsAWalkThatWouldGoOn)
{
    WalkLimits limits;
    limits.maxBlocks = 50;
    const DiscWalk walk = WalkDisc((Dir() / "loop").string(), limits);
    EXPECT_TRUE(HasFinding(walk.problems, "the walk read 50 blocks")) << Joined(walk.problems);
    EXPECT_LE(walk.blocksRead, 51);
}

} // namespace
} // namespace tl
