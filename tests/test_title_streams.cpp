// The titles' track lists, the title sets they lead to and the structure file
// for titles that carry different streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/DiscCheck.h"
#include "authoring/DvdXmlWriter.h"
#include "platform/WholeFile.h"
#include "project/TitleStreams.h"
#include "support/TempFolder.h"

using namespace tl;

namespace {

const std::string kT = "/w/";
const std::string kR = "/opt/tl/resources/";

TitleStreams Title(std::vector<AudioTrack> audio, std::vector<SubpictureTrack> subs = {})
{
    TitleStreams t;
    t.known = true;
    t.videoSize = "720x576";
    t.videoAspect = "4:3";
    t.scan = "progressive";
    t.audio = std::move(audio);
    t.subpictures = std::move(subs);
    return t;
}

const AudioTrack kStereo{"ac3", 2, ""};
const AudioTrack kSurround{"ac3", 6, ""};

std::vector<std::string> Between(const std::vector<std::string>& lines, const std::string& from, const std::string& to)
{
    const auto a = std::find(lines.begin(), lines.end(), from);
    const auto b = std::find(a, lines.end(), to);
    return a == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(a + 1, b);
}

int Count(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

} // namespace

TEST(TrackList, RoundTripsThroughItsText)
{
    const TitleStreams title = Title({AudioTrack{"ac3", 6, "eng"}, AudioTrack{"ac3", 2, "ger"}},
                                     {SubpictureTrack{"deu"}, SubpictureTrack{"", 2}});
    const std::string text = TrackListText(title);
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    const TitleStreams back = ParseTrackList(text);
    EXPECT_TRUE(back.known);
    EXPECT_TRUE(SameStreamAttributes(title, back));
    EXPECT_EQ(back.subpictures, title.subpictures);
    EXPECT_EQ(back.scan, "progressive");
    // A letterbox stream that is no stream of a DVD is none.
    EXPECT_EQ(
        ParseTrackList("[Title]\r\nAudioTracks=0\r\nSubpictures=1\r\n[Subpicture1]\r\nLetterbox=32\r\n").subpictures,
        (std::vector<SubpictureTrack>{SubpictureTrack{"", -1}}));
    EXPECT_FALSE(ParseTrackList("").known);
    EXPECT_FALSE(ParseTrackList("[Title]\r\nAudioTracks=9\r\nSubpictures=0\r\n").known); // more than a DVD holds
}

TEST(TrackList, MissingFilesAreUnknownTitlesAndAreRemoved)
{
    tl::test::TempFolder dir;
    const std::string t = dir.Path().string() + "/";
    WriteWholeFile(TrackListPath(t, 1), TrackListText(Title({kStereo})));
    const std::vector<TitleStreams> lists = ReadTrackLists(t, 3);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_FALSE(lists[0].known);
    EXPECT_TRUE(lists[1].known);
    EXPECT_FALSE(lists[2].known);
    RemoveTrackLists(t, 3);
    EXPECT_FALSE(ReadTrackList(TrackListPath(t, 1)).known);
}

TEST(TrackList, LanguageCodesTheDiscStores)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"eng", "en"},   {"ger", "de"}, {"deu", "de"}, {"fre", "fr"}, {"fra", "fr"}, {"de", "de"},
        {"de-DE", "de"}, {"EN", "en"},  {"und", ""},   {"", ""},      {"x1", ""},    {"english", ""},
    };
    for (const auto& [tag, code] : cases)
        EXPECT_EQ(DvdLanguageCode(tag), code) << tag;
}

TEST(TrackList, TrackRatesLeaveRoomWithinTheDvdLimit)
{
    EXPECT_EQ(AudioTrackKbps(0, 2), 448); // the first track as ever
    EXPECT_EQ(AudioTrackKbps(0, 1), 448);
    EXPECT_EQ(AudioTrackKbps(1, 6), 448);
    EXPECT_EQ(AudioTrackKbps(1, 2), 192);
    EXPECT_EQ(VideoKbpsCap(448, 0), 9000); // a title with one track keeps today's ceiling
    EXPECT_EQ(VideoKbpsCap(448 + 192, 0), 9000 - 192);
    EXPECT_EQ(VideoKbpsCap(8 * 448, 2), 9448 - 8 * 448 - 40);
    EXPECT_GE(VideoKbpsCap(100000, 32), 1000);
}

TEST(TitleSets, RunsOfAlikeTitlesShareOne)
{
    struct Case {
        const char* what;
        std::vector<TitleStreams> titles;
        std::vector<int> sets;
        std::vector<int> local;
    };
    const TitleStreams stereo = Title({kStereo});
    const TitleStreams surround = Title({kSurround});
    const TitleStreams english = Title({AudioTrack{"ac3", 2, "eng"}});
    const TitleStreams subtitled = Title({kStereo}, {SubpictureTrack{"eng"}});
    const std::vector<Case> cases = {
        {"all alike", {stereo, stereo, stereo}, {1, 1, 1}, {1, 2, 3}},
        {"no track lists", {TitleStreams{}, TitleStreams{}}, {1, 1}, {1, 2}},
        {"stereo then 5.1", {stereo, stereo, surround}, {1, 1, 2}, {1, 2, 1}},
        {"back to stereo keeps the order", {stereo, surround, stereo}, {1, 2, 3}, {1, 1, 1}},
        {"a language differs", {stereo, english}, {1, 2}, {1, 1}},
        {"a subpicture stream differs", {stereo, subtitled}, {1, 2}, {1, 1}},
        {"a title without a list goes with the one before", {surround, TitleStreams{}, stereo}, {1, 1, 2}, {1, 2, 1}},
    };
    for (const Case& c : cases) {
        const TitleSetPlan plan = PlanTitleSets(c.titles);
        EXPECT_EQ(plan.titleSet, c.sets) << c.what;
        EXPECT_EQ(plan.localNumber, c.local) << c.what;
        EXPECT_EQ(plan.titleSets, c.sets.empty() ? 0 : c.sets.back()) << c.what;
    }
}

TEST(TitleSets, AlikeTitlesWithTodaysTrackWriteTodaysLines)
{
    const std::vector<TitleStreams> alike(3, Title({kStereo}));
    EXPECT_EQ(MenuDvdXmlLines(kT, kR, alike, 0), MenuDvdXmlLines(kT, kR, 3, 0));
    EXPECT_EQ(NoMenuDvdXmlLines(kT, kR, alike, 1), NoMenuDvdXmlLines(kT, kR, 3, 1));
}

TEST(TitleSets, TitleSetsDeclareTheirTracksLanguages)
{
    const TitleStreams film = Title({AudioTrack{"ac3", 6, "eng"}, AudioTrack{"ac3", 2, "ger"}},
                                    {SubpictureTrack{"eng"}, SubpictureTrack{"und"}});
    const std::vector<std::string> lines = NoMenuDvdXmlLines(kT, kR, {film}, 0);
    EXPECT_EQ(Between(lines, "<titles>", "<pgc>"),
              (std::vector<std::string>{"<audio lang=\"en\"/>", "<audio lang=\"de\"/>", "<subpicture lang=\"en\"/>",
                                        "<subpicture/>"}));
    // A 16:9 title whose second subpicture stream was drawn once more (as
    // stream 2) for a 4:3 screen that letterboxes it.
    TitleStreams wide = film;
    wide.videoAspect = "16:9";
    wide.subpictures[1].letterboxStream = 2;
    EXPECT_EQ(Between(NoMenuDvdXmlLines(kT, kR, {wide}, 0), "<titles>", "<pgc>"),
              (std::vector<std::string>{"<audio lang=\"en\"/>", "<audio lang=\"de\"/>", "<subpicture lang=\"en\"/>",
                                        "<subpicture>", "<stream id=\"1\" mode=\"widescreen\"/>",
                                        "<stream id=\"2\" mode=\"letterbox\"/>", "<stream id=\"1\" mode=\"panscan\"/>",
                                        "</subpicture>"}));
}

TEST(TitleSets, MenuButtonsReachOtherTitleSetsThroughTheVideoManager)
{
    // Titles 1 and 2 stereo, 3 in 5.1: two title sets, menus in the first.
    const std::vector<TitleStreams> titles = {Title({kStereo}), Title({kStereo}), Title({kSurround})};
    const std::vector<std::string> lines = MenuDvdXmlLines(kT, kR, titles, 0);
    // No jump pads of the author tool's own: the jumps are ours.
    EXPECT_EQ(lines[1], "<dvdauthor>");
    // The video manager: menu 1 goes to the pages, menu 2 plays title 3.
    EXPECT_EQ(Between(lines, "<vmgm>", "</vmgm>"),
              (std::vector<std::string>{"<menus>", "<pgc>", "<vob file=\"" + kR + "empty.mpg\"/>",
                                        "<pre>jump titleset 1 menu;</pre>", "</pgc>", "<pgc>",
                                        "<pre>jump title 3;</pre>", "</pgc>", "</menus>"}));
    EXPECT_EQ(Count(lines, "<button name=\"Button1\">jump title 1;</button>"), 1);
    EXPECT_EQ(Count(lines, "<button name=\"Button2\">jump title 2;</button>"), 1);
    EXPECT_EQ(Count(lines, "<button name=\"Button1\">jump vmgm menu 2;</button>"), 1);
    EXPECT_EQ(Count(lines, "<titleset>"), 2);
    EXPECT_EQ(Count(lines, "<post>call vmgm menu 1;</post>"), 3);
    // What the disc check expects of the buttons: the titles themselves.
    const auto pages = ButtonsOfDvdXml(lines);
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_FALSE(pages[1].empty());
    EXPECT_TRUE(pages[1][0].toTitle);
    EXPECT_EQ(pages[1][0].number, 3);
    EXPECT_EQ(pages[0][1].number, 2);
}

TEST(TitleSets, TitleSetsAfterTheFirstGetARootMenuForTheMenuKey)
{
    // The menu key during a title of a later title set calls that set's root
    // menu: it names the page that shows the title and goes through the video
    // manager's menu 1 to the first page, which goes on to that page.
    struct Case {
        const char* what;
        std::vector<TitleStreams> titles;
        std::vector<std::string> rootPres; // per title set after the first
        std::string firstPagePre;          // empty: the first page has none
    };
    const TitleStreams stereo = Title({kStereo});
    const TitleStreams surround = Title({kSurround});
    const std::vector<Case> cases = {
        {"the other title set on page 2",
         {stereo, stereo, surround},
         {"<pre>g0 = 2; jump vmgm menu 1;</pre>"},
         "<pre>g1 = g0; g0 = 0; if (g1 eq 2) jump menu 2;</pre>"},
        {"the other title set on page 1",
         {stereo, surround, stereo},
         {"<pre>jump vmgm menu 1;</pre>", "<pre>g0 = 2; jump vmgm menu 1;</pre>"},
         "<pre>g1 = g0; g0 = 0; if (g1 eq 2) jump menu 2;</pre>"},
        {"a title set on two pages: the page of the title playing",
         {stereo, surround, surround, surround, stereo, stereo},
         {"<pre>g0 = (s4 + 1) / 2; jump vmgm menu 1;</pre>", "<pre>g0 = 3; jump vmgm menu 1;</pre>"},
         "<pre>g1 = g0; g0 = 0; if (g1 eq 2) jump menu 2; if (g1 eq 3) jump menu 3;</pre>"},
        {"every title set on page 1", {stereo, surround}, {"<pre>jump vmgm menu 1;</pre>"}, ""},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = MenuDvdXmlLines(kT, kR, c.titles, 0);
        std::vector<std::string> rootPres;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i] == "<pgc entry=\"root\">") {
                rootPres.push_back(lines[i + 1]);
                EXPECT_EQ(lines[i + 2], "<vob file=\"" + kR + "empty.mpg\"/>") << c.what;
                EXPECT_EQ(lines[i - 2], "<titleset>") << c.what;
            }
        EXPECT_EQ(rootPres, c.rootPres) << c.what;
        const auto firstPageStart = std::find(lines.begin(), lines.end(), "<titleset>");
        ASSERT_NE(firstPageStart, lines.end());
        EXPECT_EQ(*(firstPageStart + 2), "<pgc>") << c.what;
        const std::string pre = *(firstPageStart + 3);
        EXPECT_EQ(pre.rfind("<pre>", 0) == 0 ? pre : std::string(), c.firstPagePre) << c.what;
        // The disc check still sees the pages alone.
        EXPECT_EQ(ButtonsOfDvdXml(lines).size(),
                  static_cast<std::size_t>(MenuPageCount(static_cast<int>(c.titles.size()))))
            << c.what;
    }
    // An NTSC disc's root menus take the NTSC menu video.
    const std::vector<std::string> ntsc = MenuDvdXmlLines(kT, kR, {stereo, surround}, 1);
    EXPECT_EQ(Count(ntsc, "<vob file=\"" + kR + "ntsc_empty.mpg\"/>"), 2);
    // Without menus there is no menu key to serve: no root menus.
    EXPECT_EQ(Count(NoMenuDvdXmlLines(kT, kR, {stereo, surround}, 0), "<pgc entry=\"root\">"), 0);
}

TEST(TitleSets, PlayOrderCrossesTitleSetsThroughTheVideoManager)
{
    // 1 stereo, 2 and 3 in 5.1, 4 stereo: three title sets.
    const std::vector<TitleStreams> titles = {Title({kStereo}), Title({kSurround}), Title({kSurround}),
                                              Title({kStereo})};
    const std::vector<std::string> lines = NoMenuDvdXmlLines(kT, kR, titles, 0);
    EXPECT_EQ(Count(lines, "<titleset>"), 3);
    // Manager menus 2 and 3 jump to titles 2 and 4 (each follows a title of another set).
    EXPECT_EQ(Count(lines, "<pre>jump title 2;</pre>"), 1);
    EXPECT_EQ(Count(lines, "<pre>jump title 4;</pre>"), 1);
    std::vector<std::string> posts;
    for (const std::string& line : lines)
        if (line.rfind("<post>", 0) == 0)
            posts.push_back(line);
    EXPECT_EQ(posts, (std::vector<std::string>{"<post>call vmgm menu 2;</post>", "<post>jump title 2;</post>",
                                               "<post>call vmgm menu 3;</post>", "<post>call vmgm menu 1;</post>"}));
}
