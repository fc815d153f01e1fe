// dvd.xml in both variants, byte for byte, and the XML worker of step 3.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/RunSettings.h"
#include "platform/Error.h"
#include "app/Globals.h"
#include "authoring/DvdXmlWriter.h"
#include "project/RunContext.h"
#include "project/TitleList.h"
#include "support/TempFolder.h"
#include "support/TestLoop.h"

using namespace tl;
using tl::test::TempFolder;
using tl::test::TestLoop;

namespace {

// Resources folder used in the expected files; in the menu variant it appears only once, in the
// video manager's vob line, which ValuesAreEscaped relies on when it swaps it out.
const std::string kR = "/opt/tl/resources/";
const char* const kChapters = "15:00,30:00,45:00,1:00:00,1:15:00,1:30:00,1:45:00,2:00:00";

// Every line, the last one included, ends with CR LF, so an expected file always ends in "\r\n".
std::string Crlf(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines)
        out += line + "\r\n";
    return out;
}

// Title k's file is the work folder plus k, so k = 0 gives "<t>0.mpg"; every title carries the
// same chapter marks.
std::string TitleVob(const std::string& t, int k)
{
    return std::string("<vob chapters=\"") + kChapters + "\" file=\"" + t + std::to_string(k) + ".mpg\"/>";
}

std::string VmgmHead(const std::string& pre)
{
    return Crlf({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<dvdauthor jumppad=\"1\">", "<vmgm>", "<menus>",
                 "<pgc>", "<vob file=\"" + kR + "empty.mpg\"/>", pre, "</pgc>", "</menus>", "</vmgm>", "<titleset>"});
}

// The whole menu variant; pages are given literally since they are the point.
std::string ExpectedMenu(const std::string& t, int n, const std::vector<std::string>& pageLines)
{
    // With menus the video manager hands over to the titleset's first menu, and the pages follow
    // verbatim.
    std::string out = VmgmHead("<pre>jump titleset 1 menu;</pre>") + Crlf({"<menus>"}) + Crlf(pageLines) +
                      Crlf({"</menus>", "<titles>"});
    // After each title the player is sent back to the video manager menu, which jumps on to the
    // titleset menu.
    for (int k = 0; k < n; ++k)
        out += Crlf({"<pgc>", TitleVob(t, k), "<post>call vmgm menu 1;</post>", "</pgc>"});
    return out + Crlf({"</titles>", "</titleset>", "</dvdauthor>"});
}

// postTitles[k] is where play goes after title k + 1; {2, 3, 1} plays 1, 2 and 3, then returns to
// 1.
std::string ExpectedNoMenu(const std::string& t, const std::vector<int>& postTitles)
{
    std::string out = VmgmHead("<pre>jump title 1;</pre>") + Crlf({"<titles>"});
    for (std::size_t k = 0; k < postTitles.size(); ++k)
        out += Crlf({"<pgc>", TitleVob(t, static_cast<int>(k)),
                     "<post>jump title " + std::to_string(postTitles[k]) + ";</post>", "</pgc>"});
    return out + Crlf({"</titles>", "</titleset>", "</dvdauthor>"});
}

// Two title buttons per page, so N = 3 gives page 1 with titles 1 and 2 and page 2 with title 3.
// On the first page pre points to menu 1 itself, and on the last page next points to that page
// itself. Counts above 4 give no pages.
std::vector<std::string> MenuPages(const std::string& t, int n)
{
    auto vob = [&](int p) { return "<vob pause=\"inf\" file=\"" + t + "menu_final_" + std::to_string(p) + ".mpg\"/>"; };
    const std::string b1 = "<button name=\"Button1\">jump title ";
    const std::string b2 = "<button name=\"Button2\">jump title ";
    const std::string first = "<button name=\"first\">jump menu 1;</button>";
    switch (n) {
    case 1:
        return {"<pgc>",
                b1 + "1;</button>",
                first,
                "<button name=\"pre\">jump menu 1;</button>",
                "<button name=\"next\">jump menu 1;</button>",
                vob(0),
                "</pgc>"};
    case 2:
        return {"<pgc>",
                b1 + "1;</button>",
                b2 + "2;</button>",
                first,
                "<button name=\"pre\">jump menu 1;</button>",
                "<button name=\"next\">jump menu 1;</button>",
                vob(0),
                "</pgc>"};
    // The second page has only Button1, for title 3; its pre goes back to menu 1 and its next
    // stays on menu 2.
    case 3:
        return {"<pgc>",
                b1 + "1;</button>",
                b2 + "2;</button>",
                first,
                "<button name=\"pre\">jump menu 1;</button>",
                "<button name=\"next\">jump menu 2;</button>",
                vob(0),
                "</pgc>",
                "<pgc>",
                b1 + "3;</button>",
                first,
                "<button name=\"pre\">jump menu 1;</button>",
                "<button name=\"next\">jump menu 2;</button>",
                vob(1),
                "</pgc>"};
    case 4:
        return {"<pgc>",
                b1 + "1;</button>",
                b2 + "2;</button>",
                first,
                "<button name=\"pre\">jump menu 1;</button>",
                "<button name=\"next\">jump menu 2;</button>",
                vob(0),
                "</pgc>",
                "<pgc>",
                b1 + "3;</button>",
                b2 + "4;</button>",
                first,
                "<button name=\"pre\">jump menu 1;</button>",
                "<button name=\"next\">jump menu 2;</button>",
                vob(1),
                "</pgc>"};
    default: return {};
    }
}

} // namespace

TEST(DvdXml, MenuVariantWholeFile)
{
    TempFolder dir;
    const std::string t = dir.Dir();
    // Each pass rewrites the same dvd.xml, so each comparison also shows that the previous,
    // different file is fully replaced.
    for (int n = 1; n <= 4; ++n) {
        WriteMenuDvdXml(t, kR, n);
        EXPECT_EQ(TempFolder::Read(t + "dvd.xml"), ExpectedMenu(t, n, MenuPages(t, n))) << "N = " << n;
    }
}

TEST(DvdXml, MenuVariantFivePagesChainsNextAndPrevious)
{
    // Middle pages point back one page and forward one page.
    const auto lines = MenuDvdXmlLines("/t/", kR, 9);
    // Nine titles at two per page make five pages. pre runs 1, 1, 2, 3, 4 and next runs 2, 3, 4,
    // 5, 5, so only the end pages point at themselves.
    std::vector<std::string> pre, next;
    for (const auto& line : lines) {
        if (line.rfind("<button name=\"pre\">", 0) == 0)
            pre.push_back(line);
        if (line.rfind("<button name=\"next\">", 0) == 0)
            next.push_back(line);
    }
    auto jump = [](const char* name, int m) {
        return std::string("<button name=\"") + name + "\">jump menu " + std::to_string(m) + ";</button>";
    };
    EXPECT_EQ(pre, (std::vector<std::string>{jump("pre", 1), jump("pre", 1), jump("pre", 2), jump("pre", 3),
                                             jump("pre", 4)}));
    EXPECT_EQ(next, (std::vector<std::string>{jump("next", 2), jump("next", 3), jump("next", 4), jump("next", 5),
                                              jump("next", 5)}));
}

TEST(DvdXml, NoMenuVariantWholeFile)
{
    TempFolder dir;
    const std::string t = dir.Dir();
    // Row N - 1 lists each title's successor, with the last title wrapping to 1.
    const std::vector<std::vector<int>> posts = {{1}, {2, 1}, {2, 3, 1}, {2, 3, 4, 1}};
    for (int n = 1; n <= 4; ++n) {
        WriteNoMenuDvdXml(t, kR, n);
        EXPECT_EQ(TempFolder::Read(t + "dvd.xml"), ExpectedNoMenu(t, posts[static_cast<std::size_t>(n - 1)]))
            << "N = " << n;
    }
}

// Up to the author tool's jump-pad reach the file keeps its classic root
// element; beyond it only that line changes, to a root without jump pads.
TEST(DvdXml, JumpPadsOnlyWhereTheAuthorToolCanBuildThem)
{
    const struct {
        bool menus;
        int titles;
        bool jumpPad;
    } cases[] = {{false, 1, true}, {false, 31, true}, {false, 32, false}, {false, 99, false},
                 {true, 1, true},  {true, 27, true},  {true, 28, false},  {true, 99, false}};
    const std::string t = "/w/";
    for (const auto& c : cases) {
        SCOPED_TRACE((c.menus ? "with menus, N = " : "without menus, N = ") + std::to_string(c.titles));
        std::vector<std::string> lines =
            c.menus ? MenuDvdXmlLines(t, kR, c.titles) : NoMenuDvdXmlLines(t, kR, c.titles);
        ASSERT_GT(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.jumpPad ? "<dvdauthor jumppad=\"1\">" : "<dvdauthor>");
        EXPECT_EQ(WritesJumpPad(c.titles, c.menus), c.jumpPad);
        // Every other line is the classic one.
        if (!c.menus) {
            // Each title goes to the next and the last goes back to 1, so 31 titles give 2..31 and
            // then 1.
            std::vector<int> posts;
            for (int k = 0; k < c.titles; ++k)
                posts.push_back(k + 1 < c.titles ? k + 2 : 1);
            // Putting back the jump-pad root lets the whole text be compared with the classic
            // file, which proves that no other line changed.
            lines[1] = "<dvdauthor jumppad=\"1\">";
            std::string text;
            for (const auto& line : lines)
                text += line + "\r\n";
            EXPECT_EQ(text, ExpectedNoMenu(t, posts));
        }
    }
    // The title limit stays at 99 in both variants, well beyond where jump pads stop.
    EXPECT_EQ(MaxTitleCount(false), 99);
    EXPECT_EQ(MaxTitleCount(true), 99);
}

TEST(DvdXml, BothVariantsFromTheRunsSettings)
{
    TempFolder dir;
    // Options and InstallDir are process-wide; they are saved here and restored at the end so
    // later tests see the original values. Only EXPECT checks run in between, so the restore
    // always happens.
    const TOptions saved = Options;
    const std::string savedInstall = InstallDir;
    Options.TempDir = dir.Path().string(); // no trailing separator: the writers add it
    Options.ResourcesDir = kR;
    InstallDir = "/opt/tl"; // the no-menu variant forms R from here
    // The run context normalises the folders once; the writers take them as given.
    RunContext run = SnapshotRun(TitleList(), tl::StoredRunSettings());
    WriteMenuDvdXml(run.workDir, run.resourcesDir, 2, run.settings.videoFormat);
    // dir.Dir() carries the trailing separator, so this match shows that the writers added the one
    // TempDir lacked.
    EXPECT_EQ(TempFolder::Read(dir.Path() / "dvd.xml"), ExpectedMenu(dir.Dir(), 2, MenuPages(dir.Dir(), 2)));
    Options.ResourcesDir.clear(); // the resources folder below the installation
    run = SnapshotRun(TitleList(), tl::StoredRunSettings());
    WriteNoMenuDvdXml(run.workDir, run.resourcesDir, 2, run.settings.videoFormat);
    // "/opt/tl" plus "/resources/" equals kR, so the folder derived from InstallDir yields the
    // same vob line as ExpectedNoMenu.
    EXPECT_EQ(TempFolder::Read(dir.Path() / "dvd.xml"), ExpectedNoMenu(dir.Dir(), {2, 1}));

    Options = saved;
    InstallDir = savedInstall;
}

TEST(DvdXml, TheVideoManagerMenuIsInTheTitlesTvSystem)
{
    TempFolder dir;
    const TOptions saved = Options;
    const std::string savedInstall = InstallDir;
    Options.TempDir = dir.Dir();
    Options.ResourcesDir = kR;
    InstallDir = "/opt/tl/";
    const struct {
        std::uint8_t videoFormat;
        const char* menu;
    } cases[] = {{0, "empty.mpg"}, {1, "ntsc_empty.mpg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        const std::string line = "<vob file=\"" + kR + c.menu + "\"/>";
        EXPECT_EQ(MenuDvdXmlLines(dir.Dir(), kR, 1, c.videoFormat).at(5), line);
        EXPECT_EQ(NoMenuDvdXmlLines(dir.Dir(), kR, 1, c.videoFormat).at(5), line);
        // This goes through Options and the run snapshot, so it checks that the stored setting
        // reaches the writers, not only the direct argument.
        Options.VideoFormat = c.videoFormat;
        const RunContext run = SnapshotRun(TitleList(), tl::StoredRunSettings());
        WriteMenuDvdXml(run.workDir, run.resourcesDir, 1, run.settings.videoFormat);
        // Searching with CR LF on both sides matches the whole line, not a longer path that merely
        // contains it.
        EXPECT_NE(TempFolder::Read(dir.Path() / "dvd.xml").find("\r\n" + line + "\r\n"), std::string::npos);
        WriteNoMenuDvdXml(run.workDir, run.resourcesDir, 1, run.settings.videoFormat);
        EXPECT_NE(TempFolder::Read(dir.Path() / "dvd.xml").find("\r\n" + line + "\r\n"), std::string::npos);
    }
    // Both files are installed.
    for (const char* menu : {"empty.mpg", "ntsc_empty.mpg"})
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(TESSALINE_DIST_DIR) + "/resources/" + menu)) << menu;
    Options = saved;
    InstallDir = savedInstall;
}

TEST(DvdXml, ReplacesALongerExistingFile)
{
    TempFolder dir;
    // The old content is far longer than the new file, so any leftover tail would break the exact
    // match below, which shows the file is truncated.
    dir.Write("dvd.xml", std::string(10000, 'x'));
    WriteNoMenuDvdXml(dir.Dir(), kR, 1);
    EXPECT_EQ(TempFolder::Read(dir.Path() / "dvd.xml"), ExpectedNoMenu(dir.Dir(), {1}));
}

TEST(DvdXml, ValuesAreEscaped)
{
    TempFolder dir;
    // Contains all five characters that XmlEscape replaces; the folder really exists, so the write
    // can succeed.
    const std::string raw = "a&b <c> \"d\" 'e'";
    const std::string folder = dir.Dir() + raw + "/";
    std::filesystem::create_directory(folder);
    const std::string escaped = dir.Dir() + "a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;/";
    const std::string rEscaped = "/r&amp;s/";

    WriteMenuDvdXml(folder, "/r&s/", 3);
    std::string text = TempFolder::Read(folder + "dvd.xml");
    EXPECT_EQ(text, [&] {
        std::string expected = ExpectedMenu(escaped, 3, MenuPages(escaped, 3));
        // Only the first occurrence is replaced, the single vob line that uses the resources
        // folder.
        const auto at = expected.find(kR);
        return expected.replace(at, kR.size(), rEscaped);
    }());
    // No unescaped copy of the raw name may remain anywhere in the file.
    EXPECT_EQ(text.find(raw), std::string::npos);

    WriteNoMenuDvdXml(folder, "/r&s/", 2);
    text = TempFolder::Read(folder + "dvd.xml");
    EXPECT_NE(text.find("file=\"/r&amp;s/empty.mpg\""), std::string::npos);
    EXPECT_NE(text.find("file=\"" + escaped + "1.mpg\""), std::string::npos);
    EXPECT_EQ(text.find(raw), std::string::npos);
}

TEST(DvdXml, LineBreakInAFolderWritesNothing)
{
    TempFolder dir;
    // CR, LF and CR LF at the start, middle and end of a name; each must make the writers throw
    // before any dvd.xml exists.
    for (const char* name : {"w\ntouch pwned\n", "w\rtouch pwned\r", "w\r\ntouch pwned", "\nw", "w\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(name));
        const std::string folder = dir.Dir() + name + "/";
        std::filesystem::create_directory(folder);
        EXPECT_THROW(WriteMenuDvdXml(folder, kR, 1), Error);
        EXPECT_THROW(WriteNoMenuDvdXml(folder, kR, 1), Error);
        // A line break in the resources folder must be rejected as well, not only one in the work
        // folder.
        EXPECT_THROW(WriteNoMenuDvdXml(dir.Dir(), std::string("/opt/") + name + "/", 1), Error);
        EXPECT_FALSE(std::filesystem::exists(folder + "dvd.xml"));
        EXPECT_FALSE(std::filesystem::exists(dir.Dir() + "dvd.xml"));
    }
    // The shared writer checks every line, whoever made it.
    EXPECT_THROW(SaveToolTextFile(dir.Dir() + "x.txt", {"fine", "split\nline"}), Error);
    EXPECT_FALSE(std::filesystem::exists(dir.Dir() + "x.txt"));
}

TEST(DvdXml, EscapeTable)
{
    // Empty input stays empty, non-ASCII passes through unchanged, and an existing entity is
    // escaped again because its & is escaped.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"/plain/path/ü/", "/plain/path/ü/"},
        {"&&", "&amp;&amp;"},
        {"&amp;", "&amp;amp;"},
        {"<>\"'", "&lt;&gt;&quot;&apos;"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(XmlEscape(in), out) << in;
}

TEST(DvdXml, WriteFailureRaisesErrorNamingTheFile)
{
    TempFolder dir;
    // This folder is never created, so opening dvd.xml inside it fails; the error message must
    // contain the full file path.
    const std::string missing = dir.Dir() + "gone/";
    for (bool menus : {true, false}) {
        try {
            if (menus)
                WriteMenuDvdXml(missing, kR, 1);
            else
                WriteNoMenuDvdXml(missing, kR, 1);
            // Reached only when neither writer threw.
            ADD_FAILURE() << "no error raised";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(missing + "dvd.xml"), std::string::npos) << e.what();
        }
    }
}
