// Template layouts (dat.dat), the subpicture files of the menu pages and the
// XML worker of step 3.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Error.h"
#include "authoring/DvdXmlWriter.h"
#include "authoring/MenuTemplate.h"
#include "authoring/MenuXml.h"
#include "lang/Catalogue.h"
#include "support/TempFolder.h"
#include "support/TestLoop.h"

using namespace tl;
using tl::test::TempFolder;
using tl::test::TestLoop;
namespace fs = std::filesystem;

namespace {

// Every line ends in \r\n, the last one included, as in the subpicture files and dvd.xml.
std::string Crlf(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines)
        out += line + "\r\n";
    return out;
}

// Each search resumes after the inserted replacement, so a replacement containing the searched
// text is not replaced again. Example: ReplaceAll("{T}x{T}", "{T}", "/a/") gives "/a/x/a/". Fills
// the {T} and {R} placeholders below.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// ---- dat.dat --------------------------------------------------------------------------

TEST(TemplateLayout, ValueTable)
{
    // Accepted forms are decimal or 0x/0X hexadecimal, with at most one sign directly in front.
    // Partial text, other characters or a value outside 32-bit int all yield 0, so -2147483648 is
    // accepted but 2147483648 is not. That last expected value is written as -2147483647 - 1
    // because 2147483648 alone is not an int literal.
    const std::pair<const char*, int> cases[] = {
        {"30", 30},
        {"0x1E", 30},
        {"0X1e", 30},
        {"-12", -12},
        {"+7", 7},
        {"-0x10", -16},
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {"12abc", 0},
        {"0x", 0},
        {"0xZZ", 0},
        {"1.5", 0},
        {"--3", 0},
        {"+-3", 0},
        {"- 3", 0},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483648", -2147483647 - 1},
        {"99999999999999999999", 0},
        {"$1E", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseTemplateValue(text), value) << '"' << text << '"';
}

TEST(TemplateLayout, ReadsEveryKeyAndTakesZeroForWhatIsMissingOrGarbage)
{
    TempFolder dir;
    // The file mixes section and key case (button1, X), spaces around '=', and garbage values.
    // [Diff] has only x, and there is no [Next] section, so several fields must fall back to 0.
    dir.Write("dat.dat", "; layout\r\n[button1]\r\nX = 0x1E\r\ny=-4\r\n[Button2]\r\nx=garbage\r\ny=12abc\r\n"
                         "[Diff]\r\nx=5\r\n[First]\r\nx=1\r\ny=2\r\nwidth=60\r\nheight=0x28\r\n"
                         "[Pre]\r\nx=3\r\ny=4\r\n");
    const TemplateLayout l = ReadTemplateLayout(dir.Dir());
    // 0x1E under a lower-case section and an upper-case key still reads as 30.
    EXPECT_EQ(l.button1.x, 30);
    EXPECT_EQ(l.button1.y, -4);
    // Non-numeric text and a number followed by letters both read as 0.
    EXPECT_EQ(l.button2.x, 0);
    EXPECT_EQ(l.button2.y, 0);
    EXPECT_EQ(l.diff.x, 5);
    EXPECT_EQ(l.diff.y, 0);
    EXPECT_EQ(l.first.x, 1);
    EXPECT_EQ(l.first.y, 2);
    EXPECT_EQ(l.buttonWidth, 60);
    // height=0x28 is hexadecimal, so it reads as 40.
    EXPECT_EQ(l.buttonHeight, 40);
    EXPECT_EQ(l.pre.x, 3);
    EXPECT_EQ(l.pre.y, 4);
    EXPECT_EQ(l.next.x, 0); // no [Next] section
    EXPECT_EQ(l.next.y, 0);

    // A folder without dat.dat gives an all-zero layout instead of an error. Dir() ends in a
    // slash, so appending "missing/" names a subfolder.
    const TemplateLayout none = ReadTemplateLayout(dir.Dir() + "missing/");
    EXPECT_EQ(none.button1.x, 0);
    EXPECT_EQ(none.buttonWidth, 0);
}

TEST(TemplateLayout, FileNamesByTvSystemAndTemplateNumber)
{
    // Index 0 is PAL and 1 is NTSC, for both the page picture and its mask background.
    EXPECT_STREQ(PageBackgroundName(0), "bg_pal.jpg");
    EXPECT_STREQ(MaskBackgroundName(0), "bg_pal_mask.png");
    EXPECT_STREQ(PageBackgroundName(1), "bg_ntsc.jpg");
    EXPECT_STREQ(MaskBackgroundName(1), "bg_ntsc_mask.png");
    // The base is expected to end in a slash. The number is appended in decimal, followed by a
    // slash.
    EXPECT_EQ(TemplateFolder("/opt/tl/", 1), "/opt/tl/template1/");
    EXPECT_EQ(TemplateFolder("/opt/tl/", 12), "/opt/tl/template12/");
    EXPECT_EQ(TemplatePreviewPath("/opt/tl/", 3), "/opt/tl/preview/3.jpg");
}

// ---- subpicture files -------------------------------------------------------------------

namespace {

// Each button gets distinct coordinates, and next.x of -5 checks that a negative coordinate is
// written unchanged.
TemplateLayout SampleLayout()
{
    TemplateLayout l;
    l.button1 = {100, 80};
    l.button2 = {400, 80};
    l.diff = {7, 7}; // not used by the subpicture files
    l.first = {50, 400};
    l.pre = {300, 400};
    l.next = {-5, 410};
    l.buttonWidth = 60;
    l.buttonHeight = 40;
    return l;
}

// Builds the expected file from fixed numbers that match SampleLayout. Title buttons span 160 by
// 124 from their corner (100..260, 80..204). Navigation buttons use buttonWidth and buttonHeight
// (50..110, 400..440). t goes in as given, so callers pass an already escaped folder.
std::string ExpectedSubpicture(const std::string& t, int page, bool secondTitle)
{
    const std::string p = std::to_string(page);
    std::vector<std::string> lines = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
        "<subpictures>",
        "<stream>",
        "<spu transparent=\"000000\" highlight=\"" + t + "menu_" + p +
            "_mask_red.png\" force=\"yes\" "
            "start=\"00:00:00.00\" select=\"" +
            t + "menu_" + p + "_mask_blue.png\">",
        "<button x0=\"100\" y0=\"80\" x1=\"260\" y1=\"204\"  name=\"Button1\" />",
    };
    // Button2 appears only when the page has a second title.
    if (secondTitle)
        lines.push_back("<button x0=\"400\" y0=\"80\" x1=\"560\" y1=\"204\"  name=\"Button2\" />");
    lines.insert(lines.end(), {
                                  "<button x0=\"50\" y0=\"400\" x1=\"110\" y1=\"440\"  name=\"first\" />",
                                  "<button x0=\"300\" y0=\"400\" x1=\"360\" y1=\"440\"  name=\"pre\" />",
                                  "<button x0=\"-5\" y0=\"410\" x1=\"55\" y1=\"450\"  name=\"next\" />",
                                  "</spu>",
                                  "</stream>",
                                  "</subpictures>",
                              });
    return Crlf(lines);
}

} // namespace

TEST(SubpictureFiles, WholeFilesForOneToFourTitles)
{
    struct Case {
        int titles;
        std::vector<bool> secondTitleOnPage; // one entry per page
    };
    // The page count is the title count divided by two, rounded up. Only a page whose second title
    // exists gets Button2, so three titles give a full page 0 and a one-button page 1.
    const Case cases[] = {{1, {false}}, {2, {true}}, {3, {true, false}}, {4, {true, true}}};
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string t = dir.Dir();
        WriteSubpictureFiles(t, SampleLayout(), c.titles);
        const int pages = static_cast<int>(c.secondTitleOnPage.size());
        for (int p = 0; p < pages; ++p)
            EXPECT_EQ(TempFolder::Read(t + std::to_string(p) + ".xml"),
                      ExpectedSubpicture(t, p, c.secondTitleOnPage[static_cast<std::size_t>(p)]))
                << "N = " << c.titles << ", page " << p;
        // No file is written past the last page, for example 2.xml with four titles.
        EXPECT_FALSE(fs::exists(t + std::to_string(pages) + ".xml")) << "N = " << c.titles;
    }
}

TEST(SubpictureFiles, PathsAreEscapedAndLineBreaksRefused)
{
    TempFolder dir;
    // The folder name holds every character that XML escaping has to handle inside an attribute
    // value.
    const std::string t = dir.Dir() + "a b & \"c\" <d>/";
    fs::create_directories(t);
    WriteSubpictureFiles(t, SampleLayout(), 1);
    const std::string escaped = dir.Dir() + "a b &amp; &quot;c&quot; &lt;d&gt;/";
    EXPECT_EQ(TempFolder::Read(t + "0.xml"), ExpectedSubpicture(escaped, 0, false));

    // A newline in the folder is refused with Error, and the check after it shows that the refusal
    // comes before 0.xml is created.
    const std::string broken = dir.Dir() + "line\nbreak/";
    fs::create_directories(broken);
    EXPECT_THROW(WriteSubpictureFiles(broken, SampleLayout(), 1), Error);
    EXPECT_FALSE(fs::exists(broken + "0.xml"));
}

// ---- the XML worker ----------------------------------------------------------------------

namespace {

// Records every callback. The thread id is captured when the test constructs the recorder, on the
// thread that later runs the loop.
struct Recorder : WorkerObserver {
    std::vector<int> progress;
    std::vector<std::string> info;
    bool finished = false;
    bool ok = false;
    std::string reason;
    bool allOnLoop = true;
    std::thread::id loopThread = std::this_thread::get_id();

    void OnProgress(int percent) override
    {
        // Becomes false for good once any progress or finish callback arrives off the loop thread.
        // OnInfo is not checked.
        allOnLoop = allOnLoop && std::this_thread::get_id() == loopThread;
        progress.push_back(percent);
    }
    void OnInfo(const std::string& text) override { info.push_back(text); }
    void OnFinished(bool success, const std::string& why) override
    {
        allOnLoop = allOnLoop && std::this_thread::get_id() == loopThread;
        finished = true;
        ok = success;
        reason = why;
    }
};

// The same numbers as SampleLayout, in dat.dat form. There is no [Diff] section, which the
// subpicture files do not use.
const char* const kDat = "[Button1]\r\nx=100\r\ny=80\r\n[Button2]\r\nx=400\r\ny=80\r\n[First]\r\nx=50\r\ny=400\r\n"
                         "width=60\r\nheight=40\r\n[Pre]\r\nx=300\r\ny=400\r\n[Next]\r\nx=-5\r\ny=410\r\n";

// dvd.xml with menus for three titles, {T} and {R} standing for the folders.
const char* const kDvdXmlThreeTitles =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<dvdauthor jumppad=\"1\">\r\n"
    "<vmgm>\r\n"
    "<menus>\r\n"
    "<pgc>\r\n"
    "<vob file=\"{R}empty.mpg\"/>\r\n"
    "<pre>jump titleset 1 menu;</pre>\r\n"
    "</pgc>\r\n"
    "</menus>\r\n"
    "</vmgm>\r\n"
    "<titleset>\r\n"
    "<menus>\r\n"
    "<pgc>\r\n"
    "<button name=\"Button1\">jump title 1;</button>\r\n"
    "<button name=\"Button2\">jump title 2;</button>\r\n"
    "<button name=\"first\">jump menu 1;</button>\r\n"
    "<button name=\"pre\">jump menu 1;</button>\r\n"
    "<button name=\"next\">jump menu 2;</button>\r\n"
    "<vob pause=\"inf\" file=\"{T}menu_final_0.mpg\"/>\r\n"
    "</pgc>\r\n"
    "<pgc>\r\n"
    "<button name=\"Button1\">jump title 3;</button>\r\n"
    "<button name=\"first\">jump menu 1;</button>\r\n"
    "<button name=\"pre\">jump menu 1;</button>\r\n"
    "<button name=\"next\">jump menu 2;</button>\r\n"
    "<vob pause=\"inf\" file=\"{T}menu_final_1.mpg\"/>\r\n"
    "</pgc>\r\n"
    "</menus>\r\n"
    "<titles>\r\n"
    "<pgc>\r\n"
    "<vob chapters=\"15:00,30:00,45:00,1:00:00,1:15:00,1:30:00,1:45:00,2:00:00\" file=\"{T}0.mpg\"/>\r\n"
    "<post>call vmgm menu 1;</post>\r\n"
    "</pgc>\r\n"
    "<pgc>\r\n"
    "<vob chapters=\"15:00,30:00,45:00,1:00:00,1:15:00,1:30:00,1:45:00,2:00:00\" file=\"{T}1.mpg\"/>\r\n"
    "<post>call vmgm menu 1;</post>\r\n"
    "</pgc>\r\n"
    "<pgc>\r\n"
    "<vob chapters=\"15:00,30:00,45:00,1:00:00,1:15:00,1:30:00,1:45:00,2:00:00\" file=\"{T}2.mpg\"/>\r\n"
    "<post>call vmgm menu 1;</post>\r\n"
    "</pgc>\r\n"
    "</titles>\r\n"
    "</titleset>\r\n"
    "</dvdauthor>\r\n";

// Sets up a temp root holding a working folder and template1/dat.dat. The resources folder is only
// a path written into dvd.xml and is never created.
struct XmlFixture {
    TempFolder root{"tl-xml"};
    MenuRunInputs run;
    explicit XmlFixture(int titles, const std::string& tempName = "work")
    {
        run.titleCount = titles;
        // tempName becomes a subfolder of the root, so a test can put characters that need
        // escaping into every path written.
        run.tempDir = root.Dir() + tempName + "/";
        run.templateDir = root.Dir() + "template1/";
        run.resourcesDir = "/opt/tl/resources/";
        fs::create_directories(run.tempDir);
        fs::create_directories(run.templateDir);
        root.Write("template1/dat.dat", kDat);
    }
};

} // namespace

TEST(XmlWorker, WritesSubpicturesThenDvdXmlWithItsProgressSequence)
{
    // Starts from the default catalogue, so the info text matches the literal compared below.
    ResetCatalogue();
    // The folder name needs escaping in both kinds of file.
    XmlFixture f(3, "disc & \"menus\"");
    TestLoop loop;
    Recorder rec;
    std::vector<std::chrono::milliseconds> pauses;
    bool dvdXmlSeenAtFirstPause = true;
    // The last argument replaces the worker's sleep. It records each requested pause instead of
    // waiting, and at the first pause checks whether dvd.xml exists yet.
    TBulidXMLThread worker(loop, rec, f.run, [&](std::chrono::milliseconds d) {
        if (pauses.empty())
            dvdXmlSeenAtFirstPause = fs::exists(f.run.tempDir + "dvd.xml");
        pauses.push_back(d);
    });
    worker.Start();
    // RunUntil drives the loop on this thread, so posted callbacks are delivered here, which
    // allOnLoop then confirms.
    ASSERT_TRUE(loop.RunUntil([&] { return rec.finished; }));

    EXPECT_TRUE(rec.ok) << rec.reason;
    EXPECT_TRUE(rec.allOnLoop);
    EXPECT_EQ(rec.info, (std::vector<std::string>{"Burn DVD Step 3 - Buliding menu style XML files..."}));
    // Eleven progress values in steps of ten, with eight 500 ms pauses among them.
    EXPECT_EQ(rec.progress, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(8, std::chrono::milliseconds(500)));
    // dvd.xml does not exist yet at the first pause, so the subpicture files are written before
    // it.
    EXPECT_FALSE(dvdXmlSeenAtFirstPause);

    // Both kinds of file carry the folder XML-escaped, with its trailing slash.
    const std::string escapedT = f.root.Dir() + "disc &amp; &quot;menus&quot;/";
    EXPECT_EQ(TempFolder::Read(f.run.tempDir + "0.xml"), ExpectedSubpicture(escapedT, 0, true));
    EXPECT_EQ(TempFolder::Read(f.run.tempDir + "1.xml"), ExpectedSubpicture(escapedT, 1, false));
    EXPECT_EQ(TempFolder::Read(f.run.tempDir + "dvd.xml"),
              ReplaceAll(ReplaceAll(kDvdXmlThreeTitles, "{T}", escapedT), "{R}", "/opt/tl/resources/"));
}

TEST(XmlWorker, OneTitleWritesOnePage)
{
    XmlFixture f(1);
    TestLoop loop;
    Recorder rec;
    TBulidXMLThread worker(loop, rec, f.run, [](std::chrono::milliseconds) {});
    worker.Start();
    ASSERT_TRUE(loop.RunUntil([&] { return rec.finished; }));
    EXPECT_TRUE(rec.ok);
    EXPECT_EQ(TempFolder::Read(f.run.tempDir + "0.xml"), ExpectedSubpicture(f.run.tempDir, 0, false));
    EXPECT_FALSE(fs::exists(f.run.tempDir + "1.xml"));
    // For one title, dvd.xml equals MenuDvdXmlLines joined with CRLF, which ties the worker's
    // output to that function.
    EXPECT_EQ(TempFolder::Read(f.run.tempDir + "dvd.xml"), Crlf(MenuDvdXmlLines(f.run.tempDir, f.run.resourcesDir, 1)));
}

TEST(XmlWorker, FailuresEndTheWorkAndAreReported)
{
    struct Case {
        const char* name;
        std::string tempName; // "" : a folder that does not exist
        std::vector<int> progress;
        const char* inReason;
    };
    // Each failure ends the work after the first progress value 0. The reason contains the given
    // text: for the missing folder it names 0.xml, the file that could not be written.
    const Case cases[] = {
        {"working folder missing", "", {0}, "0.xml"},
        {"line break in the working folder", "line\nbreak", {0}, "line break"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlFixture f(2, c.tempName.empty() ? "work" : c.tempName);
        // The fixture creates "work", but tempDir is then pointed at gone/, which never exists.
        if (c.tempName.empty())
            f.run.tempDir = f.root.Dir() + "gone/";
        TestLoop loop;
        Recorder rec;
        TBulidXMLThread worker(loop, rec, f.run, [](std::chrono::milliseconds) {});
        worker.Start();
        ASSERT_TRUE(loop.RunUntil([&] { return rec.finished; }));
        EXPECT_FALSE(rec.ok);
        EXPECT_NE(rec.reason.find(c.inReason), std::string::npos) << rec.reason;
        EXPECT_EQ(rec.progress, c.progress);
        // A failure leaves neither a subpicture file nor dvd.xml behind.
        EXPECT_FALSE(fs::exists(f.run.tempDir + "0.xml"));
        EXPECT_FALSE(fs::exists(f.run.tempDir + "dvd.xml"));
    }
}

TEST(XmlWorker, CancelStopsBeforeDvdXml)
{
    XmlFixture f(1);
    TestLoop loop;
    Recorder rec;
    // Without a pause function the worker waits the real 500 ms, which leaves time to cancel
    // between steps.
    TBulidXMLThread worker(loop, rec, f.run); // real pauses
    worker.Start();
    // Waits for the first progress value, so Cancel lands after the work has started.
    ASSERT_TRUE(loop.RunUntil([&] { return !rec.progress.empty(); }));
    worker.Cancel();
    // Runs the loop briefly so that any callback already posted would arrive. After Cancel, none
    // reports finished and dvd.xml stays unwritten.
    loop.RunFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(rec.finished);
    EXPECT_FALSE(fs::exists(f.run.tempDir + "dvd.xml"));
}
