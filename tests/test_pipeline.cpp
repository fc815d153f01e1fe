// The production run from Burn to the authored VIDEO_TS folder, with the real
// adapters and tools, and the preconditions that keep a run from starting.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <algorithm>
#include <cstdarg>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>
#include <optional>

#include "app/RunSettings.h"
#include "app/Format.h"
#include "app/Globals.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "authoring/DvdBuild.h"
#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"
#include "project/MediaProbe.h"
#include "production/ProductionRun.h"
#include "project/TitleList.h"
#include "authoring/MenuTemplate.h"
#include "discwalk/DiscWalk.h"
#include "support/RunToEnd.h"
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

// What a player sees of a disc: titles, menu pages of the title set and the
// buttons on each page.
struct DiscShape {
    int titles = -1;
    int menuPages = -1;
    std::vector<int> buttonsPerPage;
};

DiscShape ReadDiscShape(const std::string& folder)
{
    DiscShape shape;
    static const dvd_logger_cb quiet{[](void*, dvd_logger_level_t, const char*, va_list) {}};
    dvd_reader_t* dvd = DVDOpen2(nullptr, &quiet, folder.c_str());
    if (!dvd)
        return shape;
    if (ifo_handle_t* vmg = ifoOpen(dvd, 0)) {
        shape.titles = vmg->tt_srpt ? vmg->tt_srpt->nr_of_srpts : 0;
        ifoClose(vmg);
    }
    ifo_handle_t* vts = ifoOpen(dvd, 1);
    dvd_file_t* menus = DVDOpenFile(dvd, 1, DVD_READ_MENU_VOBS);
    if (vts && menus && vts->pgci_ut && vts->pgci_ut->nr_of_lus > 0) {
        const pgcit_t* pgcit = vts->pgci_ut->lu[0].pgcit;
        shape.menuPages = pgcit->nr_of_pgci_srp;
        for (int page = 0; page < shape.menuPages; ++page) {
            const pgc_t* pgc = pgcit->pgci_srp[page].pgc;
            int buttons = -1;
            unsigned char block[DVD_VIDEO_LB_LEN];
            // The first block of the page's first cell is its navigation pack.
            if (pgc && pgc->nr_of_cells > 0 &&
                DVDReadBlocks(menus, static_cast<int>(pgc->cell_playback[0].first_sector), 1, block) == 1) {
                pci_t pci;
                navRead_PCI(&pci, block + 0x2d);
                buttons = pci.hli.hl_gi.btn_ns;
            }
            shape.buttonsPerPage.push_back(buttons);
        }
    }
    if (menus)
        DVDCloseFile(menus);
    if (vts)
        ifoClose(vts);
    DVDClose(dvd);
    return shape;
}

void MakeClip(const fs::path& file, double seconds)
{
    ASSERT_TRUE(test::MakeClip(file, {.seconds = seconds, .codecs = {"-pix_fmt", "yuv420p"}}));
}

class PipelineTest : public ::testing::Test {
protected:
    test::TempFolder install{"tl-pipe-install"};
    test::TempFolder work{"tl-pipe-work"};
    test::TempFolder sources{"tl-pipe-src"};
    test::TestLoop loop;
    test::ScriptedPrompts prompts;
    TitleList titles;
    test::RecordingFrontEnd main;
    std::unique_ptr<ProductionRun> controller;

    void SetUp() override
    {
        // The real installation folder holds the tools; paths come from there.
        test::StartAsInstalled(work, work.Dir() + "temp dir & \"more\" é/");
        NoMenuDvd = true;
        controller = std::make_unique<ProductionRun>(loop, prompts, main);
    }

    void Add(const std::string& path) { test::AddTitles(titles, {path}, prompts, loop); }

    // Burn, then let the posted steps run until the run has ended.
    void RunBurn()
    {
        main.ended.reset();
        main.steps.clear();
        ASSERT_TRUE(controller->Burn(titles, tl::StoredRunSettings()));
        ASSERT_TRUE(loop.RunUntil([this] { return main.ended.has_value(); }, 10min));
        EXPECT_FALSE(controller->Active());
    }
};

struct PreconditionCase {
    const char* name;
    bool transcoderMissing;
    bool withTitle;
    const char* tempDir; // "<file>/sub" puts the folder below a regular file
    const char* expectedKey;
};

class PreconditionTest : public PipelineTest, public ::testing::WithParamInterface<PreconditionCase> {};

TEST_P(PreconditionTest, FailedCheckShowsOneMessageAndUnlocks)
{
    const auto& c = GetParam();
    if (c.withTitle) {
        MakeClip(sources.Path() / "a.mp4", 1);
        Add((sources.Path() / "a.mp4").string());
        ASSERT_EQ(titles.Count(), 1u);
    }
    if (c.transcoderMissing)
        Options.TranscoderPath = install.Dir() + "transcoder.dll";
    std::string temp = c.tempDir;
    if (temp == "<file>/sub")
        temp = sources.Write("plain-file", "x") + "/sub/";
    else if (temp.rfind("<dir>", 0) == 0)
        temp = sources.Dir() + temp.substr(5);
    Options.TempDir = temp;

    EXPECT_FALSE(controller->Burn(titles, tl::StoredRunSettings()));
    loop.RunFor(50ms);

    ASSERT_EQ(prompts.shown.size(), 1u);
    std::string expected = Text(c.expectedKey);
    if (std::string(c.expectedKey) == "STR_MAIN_NoEncoder")
        expected = "The file \"" + Options.TranscoderPath + "\" couldn't be found.";
    if (std::string(c.expectedKey) == "TLAPP_BadWorkingFolder") {
        expected = Format(Text(c.expectedKey), {VisibleControls(temp)});
        // Refused before anything is made or run in it.
        EXPECT_FALSE(fs::exists(temp));
        EXPECT_FALSE(fs::exists(sources.Path() / "pwned"));
    }
    EXPECT_EQ(prompts.shown[0].text, expected);
    EXPECT_EQ(prompts.shown[0].caption, "Hint");
    ASSERT_FALSE(main.locks.empty());
    EXPECT_TRUE(main.locks.front());
    EXPECT_FALSE(main.locks.back());
    EXPECT_TRUE(main.steps.empty());
    EXPECT_FALSE(main.ended.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Burn, PreconditionTest,
    ::testing::Values(
        PreconditionCase{"TranscoderFirst", true, false, "/tmp/", "STR_MAIN_NoEncoder"},
        PreconditionCase{"NoTitles", false, false, "/tmp/", "STR_MAIN_NoFilesToEncode"},
        PreconditionCase{"BlankTempDir", false, true, "   ", "STR_MAIN_DirEmpty"},
        PreconditionCase{"TempDirCannotBeMade", false, true, "<file>/sub", "STR_MAIN_FailToCreate"},
        // A working folder that would split the batch lines or dvd.xml.
        PreconditionCase{"TempDirWithLineFeed", false, true, "<dir>w\ntouch pwned\n/", "TLAPP_BadWorkingFolder"},
        PreconditionCase{"TempDirWithCarriageReturn", false, true, "<dir>w\rtouch pwned\r/", "TLAPP_BadWorkingFolder"},
        PreconditionCase{"TempDirWithCrLf", false, true, "<dir>w\r\ntouch pwned\r\n/", "TLAPP_BadWorkingFolder"},
        PreconditionCase{"TempDirEndingInLineFeed", false, true, "<dir>w/\n", "TLAPP_BadWorkingFolder"},
        PreconditionCase{"TempDirWithTab", false, true, "<dir>w\tx/", "TLAPP_BadWorkingFolder"},
        PreconditionCase{"TempDirWithDelete", false, true, "<dir>w\x7fx/", "TLAPP_BadWorkingFolder"},
        PreconditionCase{"TempDirNotUtf8", false, true, "<dir>w\xe9t\xe9/", "TLAPP_BadWorkingFolder"},
        PreconditionCase{"TempDirStartingWithLineFeed", false, true, "\n/tmp/w/", "TLAPP_BadWorkingFolder"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(PipelineTest, TwoTitlesWithoutMenusBecomeAnAuthoredDisc)
{
    MakeClip(sources.Path() / "first clip.mp4", 2);
    MakeClip(sources.Path() / "second.mkv", 3);
    Add((sources.Path() / "first clip.mp4").string());
    Add((sources.Path() / "second.mkv").string());
    ASSERT_EQ(titles.Count(), 2u);

    RunBurn();

    EXPECT_TRUE(prompts.shown.empty()) << prompts.shown.front().text;
    EXPECT_TRUE(prompts.errors.empty()) << prompts.errors.front();
    EXPECT_EQ(main.steps, (std::vector<int>{1, 3, 5, 6}));
    const fs::path disc = fs::path(Options.TempDir) / "DVD_DISC1";
    EXPECT_TRUE(CheckVideoTs((disc / "VIDEO_TS").string()));
    EXPECT_TRUE(fs::exists(disc / "VIDEO_TS" / "VTS_01_1.VOB"));
    // intermediate files are gone, no menu files were ever written
    for (const char* name : {"0.mpg", "1.mpg", "dvd.xml", "~convert.bat", "menu.bat", "0.xml"})
        EXPECT_FALSE(fs::exists(fs::path(Options.TempDir) / name)) << name;
    ASSERT_TRUE(main.ended.has_value());
    EXPECT_EQ(main.ended->outcome, JobOutcome::Succeeded);
    EXPECT_EQ(main.ended->discFolder, disc.string());
    EXPECT_EQ(main.status.back(), Text("STR_PROCESSOTHER_BurnDVDStep6"));
    EXPECT_FALSE(main.locks.back());

    // A second run while the program keeps running takes the next folder.
    RunBurn();
    EXPECT_TRUE(CheckVideoTs((fs::path(Options.TempDir) / "DVD_DISC2" / "VIDEO_TS").string()));
}

// A disc of three titles with menus, as a player walks it, in both TV
// systems and both display aspects.
struct MenuDiscCase {
    const char* name;
    int videoFormat; // 0 PAL, 1 NTSC
    int videoAspect; // 0 4:3, 1 16:9
    int templateIndex;
};

TEST_F(PipelineTest, ThreeTitlesWithATemplateBecomeADiscWithTwoMenuPages)
{
    for (const char* name : {"one.mp4", "two.mkv", "three.avi"}) {
        MakeClip(sources.Path() / name, 2);
        Add((sources.Path() / name).string());
    }
    ASSERT_EQ(titles.Count(), 3u);
    const MenuDiscCase cases[] = {
        {"PAL 4:3", 0, 0, 2},
        {"NTSC 16:9", 1, 1, 4},
    };
    for (const MenuDiscCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Options.TempDir);
        NoMenuDvd = false;
        Options.TemplateIndex = c.templateIndex;
        Options.VideoFormat = static_cast<std::uint8_t>(c.videoFormat);
        Options.VideoAspect = static_cast<std::uint8_t>(c.videoAspect);

        RunBurn();

        EXPECT_TRUE(prompts.errors.empty()) << prompts.errors.front();
        EXPECT_TRUE(prompts.shown.empty()) << prompts.shown.front().text;
        EXPECT_EQ(main.steps, (std::vector<int>{1, 2, 3, 4, 5, 6}));
        ASSERT_TRUE(main.ended.has_value());
        EXPECT_EQ(main.ended->outcome, JobOutcome::Succeeded);
        const fs::path disc = fs::path(Options.TempDir) / "DVD_DISC1";
        EXPECT_TRUE(CheckVideoTs((disc / "VIDEO_TS").string()));
        // The title set's menus: one per page (the author tool adds one of its
        // own for the jump pad), page 1 with two titles and the three navigation
        // buttons, page 2 with one title and the three.
        const DiscShape shape = ReadDiscShape(disc.string());
        EXPECT_EQ(shape.titles, 3);
        ASSERT_GE(shape.menuPages, 2);
        EXPECT_EQ(shape.buttonsPerPage[0], 5);
        EXPECT_EQ(shape.buttonsPerPage[1], 4);
        // What a viewer gets: every button leads where it should, and each
        // title ends on menu page 1.
        const TemplateLayout layout = ReadTemplateLayout(TemplateFolder(InstallDir, c.templateIndex));
        for (const std::string& line : test::ExpectThreeTitleMenuWalk(disc.string(), layout))
            std::cout << "  [" << c.name << "] " << line << "\n";
        // The first page as the player shows it, the first title's button selected.
        const std::string picture =
            std::string(TESSALINE_TEST_BIN_DIR) + "/menu-page-1-" + (c.videoFormat == 1 ? "ntsc" : "pal") + ".png";
        EXPECT_EQ(test::RenderFirstMenuPage(disc.string(), 1, picture), "");
        // Nothing of the run is left but the disc.
        for (const auto& entry : fs::directory_iterator(Options.TempDir))
            EXPECT_EQ(entry.path().filename(), "DVD_DISC1") << entry.path();
    }
}

TEST_F(PipelineTest, TemplateWithABrokenPictureEndsTheRunInStepTwoWithNothingHalfMadeLeft)
{
    // An installation like the real one whose template 9 has the last
    // picture drawn on a page cut in half: its header passes the template
    // check at Burn, its pixels cannot be read, and the page is half drawn
    // when the step fails.
    const fs::path dist(TESSALINE_DIST_DIR);
    for (const auto& entry : fs::directory_iterator(dist))
        if (entry.path().filename() != "options.ini")
            fs::create_symlink(entry.path(), install.Path() / entry.path().filename());
    fs::copy(dist / "template2", install.Path() / "template9", fs::copy_options::recursive);
    const fs::path broken = install.Path() / "template9" / "next_mask_red.png";
    fs::resize_file(broken, fs::file_size(broken) / 2);
    InitPaths(install.Dir());
    LoadOptions();
    Options.TempDir = work.Dir() + "temp/";
    NoMenuDvd = false;
    Options.TemplateIndex = 9;
    for (const char* name : {"one.mp4", "two.mp4", "three.mp4"}) {
        MakeClip(sources.Path() / name, 1);
        Add((sources.Path() / name).string());
    }
    ASSERT_EQ(titles.Count(), 3u);

    RunBurn();

    ASSERT_TRUE(main.ended.has_value());
    EXPECT_EQ(main.ended->outcome, JobOutcome::Failed);
    EXPECT_EQ(main.ended->lastStep, 2);
    EXPECT_EQ(main.steps, (std::vector<int>{1, 2}));
    bool told = false;
    for (const auto& m : prompts.shown)
        told = told || m.text.rfind("Create a menu picture error!", 0) == 0;
    for (const auto& e : prompts.errors)
        told = told || e.rfind("Create a menu picture error!", 0) == 0;
    EXPECT_TRUE(told) << "the step's failure was not shown";
    EXPECT_FALSE(main.locks.back()) << "the window stays locked";
    // No thumbnail, no page drawn halfway, no converted title, no disc.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Options.TempDir))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(PipelineTest, KeptFailedTitleIsReportedAsAbnormalDisc)
{
    MakeClip(sources.Path() / "good.mp4", 2);
    Add((sources.Path() / "good.mp4").string());
    // A file the probe accepts and the transcoder then fails on: a copy of
    // the good clip that vanishes before its turn.
    fs::copy_file(sources.Path() / "good.mp4", sources.Path() / "vanishing.mp4");
    Add((sources.Path() / "vanishing.mp4").string());
    ASSERT_EQ(titles.Count(), 2u);
    fs::remove(sources.Path() / "vanishing.mp4");

    // Every box is answered Ok: the error lines, "go on", and "burn what is there".
    RunBurn();

    bool askedToGoOn = false;
    bool askedAbnormal = false;
    for (const auto& m : prompts.shown) {
        if (m.text.find("still continue?") != std::string::npos && m.text.find("vanishing.mp4") != std::string::npos)
            askedToGoOn = true;
        // the question, then why: the author tool's own last lines
        if (m.text.rfind("The converting DVD file is abnormal, still continue?\n\n", 0) == 0) {
            askedAbnormal = true;
            EXPECT_NE(m.text.find("The last lines the tools wrote:\n"), std::string::npos) << m.text;
        }
    }
    EXPECT_TRUE(askedToGoOn);
    EXPECT_TRUE(askedAbnormal);
    EXPECT_FALSE(main.locks.back());
}

TEST_F(PipelineTest, AuthorToolThatCannotStartShowsItsErrorAndFreesTheWindow)
{
    MakeClip(sources.Path() / "a.mp4", 1);
    Add((sources.Path() / "a.mp4").string());
    Options.DvdAuthorPath = install.Dir() + "missing-author-tool";

    RunBurn();

    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_NE(prompts.errors[0].find("Error creating process : "), std::string::npos) << prompts.errors[0];
    ASSERT_TRUE(main.ended.has_value());
    EXPECT_EQ(main.ended->outcome, JobOutcome::Failed);
    EXPECT_EQ(main.ended->lastStep, 5);
    EXPECT_FALSE(main.locks.back());
}

} // namespace
} // namespace tl
