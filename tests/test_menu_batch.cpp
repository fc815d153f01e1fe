// menu.bat of step 4, byte for byte, as our batch interpreter reads it back,
// and the menu clean-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/RunSettings.h"
#include "platform/Error.h"
#include "app/Globals.h"
#include "authoring/MenuBatch.h"
#include "project/RunContext.h"
#include "project/TitleList.h"
#include "platform/BatchInterpreter.h"
#include "platform/CommandLine.h"
#include "support/TempFolder.h"

using namespace tl;
using tl::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Checks that WriteMenuBatch writes three CRLF-ended lines per menu page: a still-stream tool
// piped into the video encoder, a mux with silence.mp2, and a subtitle mux using redirection. It
// checks this byte for byte for PAL, NTSC and an unknown TV system. The batch interpreter must
// read every path back whole, and a line break in any path must throw before the file is written.
// MenuBatchJobFor must take its values from the stored run settings, and MenuCleanup must keep
// only the final menu videos. Job and PageLines fix the tool paths and build one page's expected
// text.
MenuBatchJob Job(const std::string& t, int titles, int videoFormat)
{
    MenuBatchJob job;
    job.titleCount = titles;
    job.videoFormat = videoFormat;
    job.tempDir = t;
    job.resourcesDir = "/opt/tl/resources/";
    job.stillStreamPath = "/opt/tl/stillstream.dll";
    job.videoEncoderPath = "/opt/tl/videoencoder.dll";
    job.muxerPath = "/opt/tl/muxer.dll";
    job.subMuxerPath = "/opt/tl/submuxer.dll";
    return job;
}

std::string PageLines(const std::string& t, int p, const char* fps, const char* norm)
{
    // For page 0 the files are menu_0.jpg, menu_back_0.m2v, menu_0.mpg, 0.xml and
    // menu_final_0.mpg.
    const std::string n = std::to_string(p);
    return "\"/opt/tl/stillstream.dll\" -n 50 -I p -f " + std::string(fps) + " -j \"" + t + "menu_" + n +
           ".jpg\" | \"/opt/tl/videoencoder.dll\" -n " + norm + " -f 8 -o \"" + t + "menu_back_" + n + ".m2v\"\r\n" +
           "\"/opt/tl/muxer.dll\" -f 8 -o \"" + t + "menu_" + n + ".mpg\" \"" + t + "menu_back_" + n +
           ".m2v\" \"/opt/tl/resources/silence.mp2\"\r\n" + "\"/opt/tl/submuxer.dll\" \"" + t + n + ".xml\" < \"" + t +
           "menu_" + n + ".mpg\" > \"" + t + "menu_final_" + n + ".mpg\"\r\n";
}

} // namespace

TEST(MenuBatch, WholeFileForOneAndFourTitlesPalAndNtsc)
{
    struct Case {
        int titles;
        int videoFormat;
        const char* fps;
        const char* norm;
        int pages;
    };
    // The page counts fit (titles + 1) / 2: 1 or 2 titles give one page, 3 or 4 give two.
    const Case cases[] = {
        {1, 0, "25", "p", 1}, {1, 1, "29.97", "n", 1}, {4, 0, "25", "p", 2}, {4, 1, "29.97", "n", 2},
        {3, 0, "25", "p", 2}, {2, 7, "", "", 1}, // an unknown TV system leaves rate and norm empty
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string t = dir.Dir();
        // A 5000-byte file is already there, so the exact match shows menu.bat is replaced, not
        // appended to.
        dir.Write("menu.bat", std::string(5000, 'x')); // replaced, not appended to
        WriteMenuBatch(Job(t, c.titles, c.videoFormat));
        std::string expected;
        for (int p = 0; p < c.pages; ++p)
            expected += PageLines(t, p, c.fps, c.norm);
        EXPECT_EQ(TempFolder::Read(t + "menu.bat"), expected) << "N = " << c.titles << ", TV " << c.videoFormat;
    }
}

TEST(MenuBatch, TheInterpreterReadsBackEveryPathWhole)
{
    // Blanks, ampersands, quotes, pipes and redirection marks in the folders
    // stay inside their arguments; nothing splits a command or a line.
    TempFolder dir;
    // The folder holds a double quote, '&', '<', '>', '|', '%' and an apostrophe.
    const std::string t = dir.Dir() + "my \"dvd\" & <menus> | 50% 'x'/";
    fs::create_directories(t);
    MenuBatchJob job = Job(t, 2, 0);
    job.stillStreamPath = dir.Dir() + "in st&ll/stillstream.dll";
    job.resourcesDir = dir.Dir() + "res \"q\"/";
    WriteMenuBatch(job);

    const std::vector<std::string> lines = SplitBatchLines(TempFolder::Read(t + "menu.bat"));
    // Two titles make one page, hence three lines.
    ASSERT_EQ(lines.size(), 3u);
    // The pipe splits the first line into two commands.
    const BatchLine encode = ParseBatchLine(lines[0]);
    ASSERT_EQ(encode.error, "");
    ASSERT_EQ(encode.commands.size(), 2u);
    EXPECT_EQ(encode.commands[0].args, (std::vector<std::string>{job.stillStreamPath, "-n", "50", "-I", "p", "-f", "25",
                                                                 "-j", t + "menu_0.jpg"}));
    EXPECT_EQ(encode.commands[1].args,
              (std::vector<std::string>{job.videoEncoderPath, "-n", "p", "-f", "8", "-o", t + "menu_back_0.m2v"}));
    const BatchLine mux = ParseBatchLine(lines[1]);
    ASSERT_EQ(mux.commands.size(), 1u);
    EXPECT_EQ(mux.commands[0].args,
              (std::vector<std::string>{job.muxerPath, "-f", "8", "-o", t + "menu_0.mpg", t + "menu_back_0.m2v",
                                        job.resourcesDir + "silence.mp2"}));
    const BatchLine sub = ParseBatchLine(lines[2]);
    ASSERT_EQ(sub.commands.size(), 1u);
    EXPECT_EQ(sub.commands[0].args, (std::vector<std::string>{job.subMuxerPath, t + "0.xml"}));
    // The '<' and '>' redirections land in input and output, not in args; a single '>' does not
    // append.
    EXPECT_EQ(sub.commands[0].input, t + "menu_0.mpg");
    EXPECT_EQ(sub.commands[0].output, t + "menu_final_0.mpg");
    EXPECT_FALSE(sub.commands[0].appendOutput);

    // The command line for running the batch splits into the batch path as its only argument.
    EXPECT_EQ(SplitCommandLine(MenuBatchCommandLine(t)), (std::vector<std::string>{t + "menu.bat"}));
}

TEST(MenuBatch, LineBreaksAreRefusedAndNothingIsWritten)
{
    TempFolder dir;
    const std::string t = dir.Dir();
    struct Case {
        const char* name;
        void (*spoil)(MenuBatchJob&);
    };
    const Case cases[] = {
        {"working folder", [](MenuBatchJob& j) { j.tempDir += "a\nb/"; }},
        {"tool path", [](MenuBatchJob& j) { j.muxerPath += "\r"; }},
        {"resources folder", [](MenuBatchJob& j) { j.resourcesDir = "/r\r\n\"x\" & y/"; }},
    };
    for (const Case& c : cases) {
        MenuBatchJob job = Job(t, 3, 0);
        c.spoil(job);
        // The folder exists, so the throw can only come from the line break.
        fs::create_directories(job.tempDir);
        EXPECT_THROW(WriteMenuBatch(job), Error) << c.name;
        // No menu.bat is left behind.
        EXPECT_FALSE(fs::exists(job.tempDir + "menu.bat")) << c.name;
    }
}

TEST(MenuBatch, UnwritableFolderRaisesNamingTheFile)
{
    TempFolder dir;
    // This folder does not exist, so writing fails, and the error names the full batch path.
    const std::string t = dir.Dir() + "gone/";
    try {
        WriteMenuBatch(Job(t, 1, 0));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(t + "menu.bat"), std::string::npos) << e.what();
    }
}

TEST(MenuBatch, FromTheRunsSettings)
{
    const TOptions saved = Options;
    // Format 1 gives the NTSC rate 29.97 and norm "n".
    Options.VideoFormat = 1;
    Options.TempDir = "/work/t"; // the separator is added
    Options.ResourcesDir = "/opt/tl/resources/";
    Options.StillStreamPath = "/opt/tl/stillstream.dll";
    Options.VideoEncoderPath = "/opt/tl/videoencoder.dll";
    Options.MuxerPath = "/opt/tl/muxer.dll";
    Options.SubMuxerPath = "/opt/tl/submuxer.dll";
    TitleList titles;
    auto item = std::make_unique<TFileItem>();
    item->Folder = "/v/";
    item->FileName = "a.avi";
    titles.Append(std::move(item));
    const MenuBatchJob job = MenuBatchJobFor(SnapshotRun(titles, tl::StoredRunSettings()));
    // Restored before the checks, so a failure cannot leave the global Options changed.
    Options = saved;
    std::string text;
    // MenuBatchLines returns the lines without CRLF, so they are joined here to compare with
    // PageLines.
    for (const std::string& line : MenuBatchLines(job))
        text += line + "\r\n";
    EXPECT_EQ(text, PageLines("/work/t/", 0, "29.97", "n"));
}

TEST(MenuBatch, CleanupKeepsOnlyTheFinalMenuVideos)
{
    TempFolder dir;
    const std::string t = dir.Dir();
    // Final menu videos and unrelated files must survive the clean-up.
    std::vector<std::string> gone, kept = {"menu_final_0.mpg", "menu_final_1.mpg", "0.mpg", "dvd.xml"};
    for (int p = 0; p < 2; ++p) {
        const std::string n = std::to_string(p);
        // Each page's still image, both masks, menu mpg, background m2v and xml are removed.
        for (const std::string& name :
             {"menu_" + n + ".jpg", "menu_" + n + "_mask_blue.png", "menu_" + n + "_mask_red.png", "menu_" + n + ".mpg",
              "menu_back_" + n + ".m2v", n + ".xml"})
            gone.push_back(name);
    }
    gone.push_back("menu.bat");
    for (const auto& name : gone)
        dir.Write(name, "x");
    for (const auto& name : kept)
        dir.Write(name, "x");
    // Three titles mean pages 0 and 1, and the folder is given without its trailing separator.
    MenuCleanup(dir.Path().string(), 3); // without its separator
    for (const auto& name : gone)
        EXPECT_FALSE(fs::exists(t + name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(t + name)) << name;
    // A second run over files already deleted must not throw.
    MenuCleanup(t, 3); // nothing left to delete: no error
}
