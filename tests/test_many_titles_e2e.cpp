// Discs of many titles: the structure file as the run writes it, authored by
// the real dvdauthor from one-second clips and played back with libdvdnav the
// way a player does (titles in order without menus; with menus every title
// button pressed, page by page). The title count is read with libdvdread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include "authoring/DvdXmlWriter.h"
#include "support/ChildProgram.h"
#include "support/TempFolder.h"
#include "support/TestClips.h"
#include "support/VideoTsFixture.h"

using tl::test::DvdTarget;
using tl::test::Finished;
using tl::test::MakeClip;
using tl::test::RunChild;
using tl::test::TempFolder;
using tl::test::TitleCount;
namespace fs = std::filesystem;

namespace {

const std::string kResources = std::string(TESSALINE_DIST_DIR) + "/resources/";

// A one-second PAL title, and two menu pages made the way step 4 makes them
// (a still under a subpicture with the page's buttons): one with both title
// buttons, one with a single title button. Made once for every test here.
struct Media {
    TempFolder folder{"tl-many-media"};
    std::string clip, fullPage, singlePage;

    Media()
    {
        const std::string d = folder.Dir();
        clip = d + "clip.mpg";
        EXPECT_TRUE(MakeClip(clip, {.seconds = 1, .dvd = DvdTarget::Pal}));
        EXPECT_TRUE(MakeClip(d + "still.mpg", {.seconds = 0.2, .dvd = DvdTarget::Pal}));
        // Button shapes on black, which the subpicture file declares transparent.
        std::string boxes = "color=black:s=720x576";
        for (const char* box : {"x=100:y=100:w=160:h=124", "x=400:y=100:w=160:h=124", "x=100:y=450:w=60:h=40",
                                "x=300:y=450:w=60:h=40", "x=500:y=450:w=60:h=40"})
            boxes += std::string(",drawbox=") + box + ":color=red:t=fill";
        const Finished mask = RunChild({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                        "-i", boxes, "-frames:v", "1", "-pix_fmt", "rgb24", d + "mask.png"});
        EXPECT_EQ(mask.exitCode, 0) << mask.err;
        fullPage = Page(true);
        singlePage = Page(false);
    }

    std::string Page(bool secondTitle)
    {
        const std::string d = folder.Dir();
        const std::string name = secondTitle ? "page_full" : "page_single";
        std::string xml = "<subpictures><stream><spu transparent=\"000000\" force=\"yes\" start=\"00:00:00.00\" "
                          "highlight=\"" +
                          d + "mask.png\" select=\"" + d + "mask.png\">\n";
        xml += "<button x0=\"100\" y0=\"100\" x1=\"260\" y1=\"224\" name=\"Button1\" />\n";
        if (secondTitle)
            xml += "<button x0=\"400\" y0=\"100\" x1=\"560\" y1=\"224\" name=\"Button2\" />\n";
        xml += "<button x0=\"100\" y0=\"450\" x1=\"160\" y1=\"490\" name=\"first\" />\n"
               "<button x0=\"300\" y0=\"450\" x1=\"360\" y1=\"490\" name=\"pre\" />\n"
               "<button x0=\"500\" y0=\"450\" x1=\"560\" y1=\"490\" name=\"next\" />\n"
               "</spu></stream></subpictures>\n";
        const std::string spec = folder.Write(name + ".xml", xml);
        const Finished muxed = RunChild({"spumux", spec}, {.input = d + "still.mpg", .outputFile = d + name + ".mpg"});
        EXPECT_EQ(muxed.exitCode, 0) << muxed.err;
        return d + name + ".mpg";
    }
};

const Media& TheMedia()
{
    static const Media media;
    return media;
}

// The working folder of a run after steps 1 to 4: n converted titles, the
// menu pages (page p shows titles 2p and 2p + 1) and the structure file.
// Returns the structure file's text.
std::string PrepareRun(const TempFolder& work, int n, bool withMenus)
{
    const Media& media = TheMedia();
    for (int k = 0; k < n; ++k)
        fs::create_symlink(media.clip, work.Path() / (std::to_string(k) + ".mpg"));
    if (withMenus) {
        for (int p = 0; p < tl::MenuPageCount(n); ++p)
            fs::create_symlink(2 * p + 1 < n ? media.fullPage : media.singlePage,
                               work.Path() / ("menu_final_" + std::to_string(p) + ".mpg"));
        tl::WriteMenuDvdXml(work.Dir(), kResources, n);
    } else {
        tl::WriteNoMenuDvdXml(work.Dir(), kResources, n);
    }
    return TempFolder::Read(work.Path() / "dvd.xml");
}

// dvdauthor as step 5 runs it; its output on failure.
std::string Author(const TempFolder& work)
{
    const Finished r = RunChild({"dvdauthor", "-o", work.Dir() + "DVD_DISC1", "-x", work.Dir() + "dvd.xml"},
                                {.errorsWithOutput = true});
    return r.exitCode == 0 ? std::string() : "dvdauthor exit " + std::to_string(r.exitCode) + ":\n" + r.out;
}

// What a player did: the titles it started, in order, and the menu page
// (1-based) it showed at each menu still.
struct Playback {
    std::vector<int> titles;
    std::vector<int> pages;
    std::string error;
};

// Plays the disc from its start. At every menu still the next button of
// presses is pressed (1-based, in the page's button order); playback ends
// when presses run out at a menu, or after maxTitles titles.
Playback Play(const std::string& disc, const std::vector<int>& presses, std::size_t maxTitles)
{
    Playback played;
    static const dvdnav_logger_cb quiet{[](void*, dvdnav_logger_level_t, const char*, va_list) {}};
    dvdnav_t* nav = nullptr;
    if (dvdnav_open2(&nav, nullptr, &quiet, disc.c_str()) != DVDNAV_STATUS_OK) {
        played.error = "cannot open the disc";
        return played;
    }
    dvdnav_set_readahead_flag(nav, 0);
    std::size_t next = 0;
    bool inTitle = false;
    int current = 0;
    uint8_t block[DVD_VIDEO_LB_LEN];
    for (long guard = 0; guard < 5'000'000; ++guard) {
        int event = 0;
        int length = 0;
        if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK) {
            played.error = dvdnav_err_to_string(nav);
            break;
        }
        if (event == DVDNAV_STILL_FRAME) {
            if (!dvdnav_is_domain_vtsm(nav)) {
                dvdnav_still_skip(nav);
                continue;
            }
            int32_t title = 0, pgcn = 0, pgn = 0;
            dvdnav_current_title_program(nav, &title, &pgcn, &pgn);
            played.pages.push_back(pgcn);
            if (next >= presses.size())
                break;
            dvdnav_button_select_and_activate(nav, dvdnav_get_current_nav_pci(nav), presses[next++]);
        } else if (event == DVDNAV_WAIT) {
            dvdnav_wait_skip(nav);
        } else if (event == DVDNAV_CELL_CHANGE) {
            int32_t title = 0, part = 0;
            dvdnav_current_title_info(nav, &title, &part);
            const bool nowInTitle = dvdnav_is_domain_vts(nav) && title > 0;
            if (nowInTitle && (!inTitle || title != current)) {
                played.titles.push_back(title);
                if (played.titles.size() >= maxTitles)
                    break;
            }
            inTitle = nowInTitle;
            current = title;
        } else if (event == DVDNAV_STOP) {
            break;
        }
    }
    dvdnav_close(nav);
    return played;
}

// Buttons of a page: Button1, Button2 (when the page has a second title),
// first, pre, next.
constexpr int kButton1 = 1;
int Button(const std::string& name, bool secondTitle)
{
    const int shift = secondTitle ? 1 : 0;
    if (name == "Button2")
        return 2;
    if (name == "first")
        return 2 + shift;
    if (name == "pre")
        return 3 + shift;
    return 4 + shift; // next
}

// Presses that play every title in turn: from page 1 (where every title
// returns) "next" up to the title's page, then its button.
std::vector<int> EveryTitleButton(int n)
{
    std::vector<int> presses;
    for (int k = 0; k < n; ++k) {
        for (int p = 0; p < k / 2; ++p)
            presses.push_back(Button("next", true));
        presses.push_back(k % 2 == 0 ? kButton1 : Button("Button2", true));
    }
    return presses;
}

struct SizeCase {
    bool withMenus;
    int titles;
    bool jumpPad; // the structure file's root asks for jump pads
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.titles << (c.withMenus ? " titles with menus" : " titles without menus");
}

class ManyTitlesTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ManyTitlesTest, DiscHoldsEveryTitleInOrder)
{
    const SizeCase c = GetParam();
    TempFolder work("tl-many");
    const std::string xml = PrepareRun(work, c.titles, c.withMenus);
    // Within the author tool's jump-pad reach the file is the classic one.
    EXPECT_EQ(xml.find("<dvdauthor jumppad=\"1\">\r\n") != std::string::npos, c.jumpPad);
    EXPECT_EQ(xml.find("<dvdauthor>\r\n") != std::string::npos, !c.jumpPad);

    const std::string failure = Author(work);
    ASSERT_EQ(failure, "");
    const std::string disc = work.Dir() + "DVD_DISC1";
    EXPECT_EQ(TitleCount(disc), c.titles);

    std::vector<int> expected;
    for (int t = 1; t <= c.titles; ++t)
        expected.push_back(t);
    if (!c.withMenus) {
        // One after another, the last one looping back to the first.
        const Playback played = Play(disc, {}, static_cast<std::size_t>(c.titles) + 1);
        expected.push_back(1);
        EXPECT_EQ(played.error, "");
        EXPECT_EQ(played.titles, expected);
        return;
    }
    // Every title button starts its own title, and every title ends on page 1.
    const std::vector<int> presses = EveryTitleButton(c.titles);
    const Playback played = Play(disc, presses, static_cast<std::size_t>(c.titles));
    EXPECT_EQ(played.error, "");
    EXPECT_EQ(played.titles, expected);
    std::vector<int> pages;
    for (int k = 0; k < c.titles; ++k)
        for (int p = 0; p <= k / 2; ++p)
            pages.push_back(p + 1);
    EXPECT_EQ(played.pages, pages);
}

INSTANTIATE_TEST_SUITE_P(Structure, ManyTitlesTest,
                         ::testing::Values(SizeCase{false, 31, true}, SizeCase{false, 32, false},
                                           SizeCase{false, 60, false}, SizeCase{false, 99, false},
                                           SizeCase{true, 27, true}, SizeCase{true, 28, false},
                                           SizeCase{true, 31, false}, SizeCase{true, 32, false},
                                           SizeCase{true, 60, false}, SizeCase{true, 99, false}),
                         [](const auto& testCase) {
                             return std::string(testCase.param.withMenus ? "Menus" : "NoMenus") +
                                    std::to_string(testCase.param.titles);
                         });

// Nine titles on five pages, the last with one title: every button of every
// page, the title buttons and the first/previous/next buttons.
TEST(ManyTitlesMenus, NineTitlesOnFivePagesEveryButtonLeadsWhereItShould)
{
    TempFolder work("tl-many");
    PrepareRun(work, 9, true);
    ASSERT_EQ(Author(work), "");
    const std::string disc = work.Dir() + "DVD_DISC1";
    EXPECT_EQ(TitleCount(disc), 9);

    const Playback titles = Play(disc, EveryTitleButton(9), 9);
    EXPECT_EQ(titles.titles, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Page by page: next to the end (and stay there), then back with pre and first.
    const bool full = true;
    const std::vector<int> presses{
        Button("next", full),  Button("next", full),  Button("next", full), Button("next", full),
        Button("next", !full), Button("pre", !full),  Button("pre", full),  Button("first", full),
        Button("pre", full),   Button("first", full), Button("next", full), Button("first", full),
    };
    const Playback paging = Play(disc, presses, 1);
    EXPECT_EQ(paging.error, "");
    EXPECT_TRUE(paging.titles.empty());
    EXPECT_EQ(paging.pages, (std::vector<int>{1, 2, 3, 4, 5, 5, 4, 3, 1, 1, 1, 2, 1}));
}

} // namespace
