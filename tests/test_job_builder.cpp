// The per-title job files: ~convert.bat byte for byte, the AviSynth route and
// its script, and write failures that must never pass as success.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/RunSettings.h"
#include "lang/LanguageFile.h"
#include "platform/Error.h"
#include "app/Globals.h"
#include "support/TempFolder.h"
#include "project/RunContext.h"
#include "project/TitleList.h"
#include "transcode/JobBuilder.h"

using namespace tl;
namespace fs = std::filesystem;

namespace {

struct BatchCase {
    unsigned videoFormat;
    std::int32_t quality;
    unsigned videoAspect;
    const char* options; // what stands between the input and the output of line 1
};

// Checks the complete batch text for each row. The thumbnail line never depends on the settings,
// so only the middle of the first line varies. Each options text ends in a space, and the output
// adds " \"...\"", so a double space comes before the .mpg path.
TEST(ConvertBatch, ExactBytesForEverySetting)
{
    // Format 0 gives pal-dvd and 1 gives ntsc-dvd. Aspect 0 gives 4:3 and 1 gives 16:9. Any other
    // value drops its switch, while "-b <quality>k" is always written. Quality 64 shows that the
    // number is written as it stands, with no lower bound applied.
    const BatchCase cases[] = {
        {0, 6400, 0, "-target pal-dvd -b 6400k -aspect 4:3 "},
        {0, 6400, 1, "-target pal-dvd -b 6400k -aspect 16:9 "},
        {1, 6400, 0, "-target ntsc-dvd -b 6400k -aspect 4:3 "},
        {1, 6400, 1, "-target ntsc-dvd -b 6400k -aspect 16:9 "},
        {0, 64, 0, "-target pal-dvd -b 64k -aspect 4:3 "},
        {1, 9600, 1, "-target ntsc-dvd -b 9600k -aspect 16:9 "},
        {2, 6400, 0, "-b 6400k -aspect 4:3 "},     // unknown TV system: no target
        {0, 6400, 7, "-target pal-dvd -b 6400k "}, // unknown aspect: no aspect
        {9, 6400, 9, "-b 6400k "},
    };
    // A fresh ConvertJob for each row, so no field carries over from the previous case.
    for (const auto& c : cases) {
        ConvertJob job;
        job.transcoderPath = "/opt/tl/transcoder.dll";
        job.input = "/v/a b.avi";
        job.tempDir = "/tmp/work/";
        job.outputIndex = 0;
        job.videoFormat = c.videoFormat;
        job.quality = c.quality;
        job.videoAspect = c.videoAspect;
        // Both lines end in CR LF and start with the quoted transcoder and input. The first writes
        // tempDir + outputIndex + ".mpg". The second writes a 150x114 image taken at one second
        // into tempDir + outputIndex + ".jpg". With "/tmp/work/" and index 0 these are
        // "/tmp/work/0.mpg" and "/tmp/work/0.jpg". tempDir is joined as given, with no separator
        // added.
        const std::string expected =
            std::string("\"/opt/tl/transcoder.dll\" -p 4061775 -i \"/v/a b.avi\" ") + c.options +
            " \"/tmp/work/0.mpg\"\r\n"
            "\"/opt/tl/transcoder.dll\" -p 4061775 -i \"/v/a b.avi\"  -y -f image2 -ss 01.000 -t 0.001 -s 150x114  "
            "\"/tmp/work/0.jpg\"\r\n";
        // The options text goes into the failure message so the failing row can be told apart.
        EXPECT_EQ(ConvertBatchText(job), expected) << c.options;
    }
}

// Only the output names are searched for, so this holds whatever the default format, quality and
// aspect produce.
TEST(ConvertBatch, OutputsAreNumberedByTitle)
{
    ConvertJob job;
    job.transcoderPath = "/t.dll";
    job.input = "/v/x.mkv";
    job.tempDir = "/w/";
    // Index 12 appears as plain decimal digits, "12.mpg" and "12.jpg", with no padding.
    job.outputIndex = 12;
    const std::string text = ConvertBatchText(job);
    EXPECT_NE(text.find(" \"/w/12.mpg\"\r\n"), std::string::npos);
    EXPECT_NE(text.find(" \"/w/12.jpg\"\r\n"), std::string::npos);
}

// The script route is taken when the switch is on, or when the extension of the last path part
// equals a list entry with the same letter case.
TEST(AviSynthRoute, ExtensionListAndSwitch)
{
    const std::vector<std::string> exts = {".avi", ".wmv"};
    const struct {
        const char* source;
        bool useDirectShow;
        bool route;
    } cases[] = {
        {"/v/a.avi", false, true},         {"/v/a.AVI", false, false}, // letter case counts
        {"/v/a.wmv", false, true},         {"/v/a.mkv", false, false},    {"/v/a.mkv", true, true},
        {"/v/a.AVI", true, true},          {"/v.avi/clip", false, false}, // a dot in a folder is no extension
        {"/v/clip.avi.mkv", false, false},
    };
    // The source and the switch go into the failure message, since the same path appears with both
    // switch values.
    for (const auto& c : cases)
        EXPECT_EQ(UsesAviSynthRoute(c.source, c.useDirectShow, exts), c.route) << c.source << " " << c.useDirectShow;
    // With an empty list and the switch off, even ".avi" takes the direct route.
    EXPECT_FALSE(UsesAviSynthRoute("/v/a.avi", false, {}));
}

// Every <%InputFile%>, in any letter case, is replaced by the source path. Each line break of the
// template, whether CR, LF or CR LF, becomes CR LF, and a last line without a break gets one. An
// empty template stays empty, and an unclosed placeholder is copied unchanged.
TEST(AviSynthScript, PlaceholderInAnyCaseAndCrLfLines)
{
    // The space and the upper-case extension pass through unchanged. Any quotes around the path
    // come from the template, not from the function.
    const std::string source = "/v/My Clip.AVI";
    const struct {
        const char* templ;
        const char* script;
    } cases[] = {
        {"DirectShowSource(\"<%InputFile%>\")\n", "DirectShowSource(\"/v/My Clip.AVI\")\r\n"},
        {"a=\"<%inputfile%>\"\r\nb=\"<%INPUTFILE%>\"\r\n", "a=\"/v/My Clip.AVI\"\r\nb=\"/v/My Clip.AVI\"\r\n"},
        {"x <%InPuTfIlE%><%inputFile%>", "x /v/My Clip.AVI/v/My Clip.AVI\r\n"}, // last line without break
        {"one\rtwo\n\nthree", "one\r\ntwo\r\n\r\nthree\r\n"},                   // every break becomes CR LF
        {"<%InputFile", "<%InputFile\r\n"},
        {"", ""},
    };
    // The template goes into the failure message so the failing row is named.
    for (const auto& c : cases)
        EXPECT_EQ(AviSynthScriptText(c.templ, source), c.script) << c.templ;
}

// The job writer reads the process-wide Options, ProfileDir and AviSynthExtList. SetUp saves them
// and points them at a temporary folder, and TearDown puts them back.
class JobFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything is overwritten, so TearDown restores the values that were in force
        // before the test.
        saved_ = Options;
        savedProfile_ = ProfileDir;
        savedExts_ = AviSynthExtList;
        // TempDir ends in "/" because file names are appended to it directly.
        Options.TempDir = temp_.Dir() + "work/";
        // The work folder is made here so writes can succeed; tests that want a failure change it
        // afterwards.
        fs::create_directories(Options.TempDir);
        // The profile folder stays empty until a test writes the DirectShow.avs template into it.
        ProfileDir = temp_.Dir() + "English_Profile/";
        Options.TranscoderPath = "/opt/tl/transcoder.dll";
        Options.VideoFormat = 0;
        Options.VideoAspect = 0;
        Options.Quality = 6400;
        Options.UseDirectShow = false;
        // With this list a ".wmv" source takes the script route on its own, while ".mkv" and
        // ".avi" go direct unless UseDirectShow is set.
        AviSynthExtList = {".avs2", ".wmv"};
    }
    void TearDown() override
    {
        Options = saved_;
        ProfileDir = savedProfile_;
        AviSynthExtList = savedExts_;
    }
    // The job of source_ as title 1, from the options as they are now.
    void Write() { WriteTitleJob(SnapshotRun(TitleList(), tl::StoredRunSettings()), source_, 1); }

    // Dir() is joined straight to "work/" and "English_Profile/", so it ends in a separator.
    test::TempFolder temp_{"tl-jobs"};
    // Each test sets this before calling Write().
    std::string source_;
    TOptions saved_;
    std::string savedProfile_;
    std::vector<std::string> savedExts_;
};

// ".mkv" is not in the list and the switch is off, so only ~convert.bat is written, with its
// outputs numbered 1 after the title.
TEST_F(JobFiles, DirectRouteWritesOnlyTheBatch)
{
    source_ = "/v/a.mkv";
    Write();
    EXPECT_EQ(test::TempFolder::Read(Options.TempDir + "~convert.bat"),
              "\"/opt/tl/transcoder.dll\" -p 4061775 -i \"/v/a.mkv\" -target pal-dvd -b 6400k -aspect 4:3  \"" +
                  Options.TempDir +
                  "1.mpg\"\r\n\"/opt/tl/transcoder.dll\" -p 4061775 -i \"/v/a.mkv\"  -y -f image2 "
                  "-ss 01.000 -t 0.001 -s 150x114  \"" +
                  Options.TempDir + "1.jpg\"\r\n");
    EXPECT_FALSE(fs::exists(Options.TempDir + "DirectShow.avs"));
}

// The same template is used once through the extension list (".wmv") and once through the forced
// switch (".mkv").
TEST_F(JobFiles, ScriptRouteNamesTheScriptInBothLines)
{
    // The mixed-case placeholder, the lone LF and the unterminated last line show all the template
    // conversions in the written script.
    temp_.Write("English_Profile/DirectShow.avs", "DirectShowSource(\"<%inputFILE%>\")\nConvertToYV12()");
    for (bool forced : {false, true}) {
        Options.UseDirectShow = forced;
        source_ = forced ? "/v/a.mkv" : "/v/a.wmv";
        Write();
        const std::string script = Options.TempDir + "DirectShow.avs";
        EXPECT_EQ(test::TempFolder::Read(script), "DirectShowSource(\"" + source_ + "\")\r\nConvertToYV12()\r\n");
        const std::string batch = test::TempFolder::Read(Options.TempDir + "~convert.bat");
        // The script's path, quoted and surrounded by spaces, is what follows -i when the script
        // route is taken.
        const std::string input = " -i \"" + script + "\" ";
        const auto first = batch.find(input);
        ASSERT_NE(first, std::string::npos) << batch;
        // A second search from first + 1 finds another match, so both the encode line and the
        // thumbnail line read the script.
        EXPECT_NE(batch.find(input, first + 1), std::string::npos) << batch;
        // The source path reaches the transcoder only through the script; it never appears in the
        // batch.
        EXPECT_EQ(batch.find(source_), std::string::npos) << batch;
    }
}

// The route is forced but ProfileDir holds no template, so the error must carry the template's
// full path.
TEST_F(JobFiles, MissingTemplateNamesTheFileAndWritesNoBatch)
{
    Options.UseDirectShow = true;
    source_ = "/v/a.mkv";
    try {
        Write();
        // Reached only if Write() returns normally.
        FAIL() << "no error raised";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(ProfileDir + "DirectShow.avs"), std::string::npos) << e.what();
    }
    // No batch remains after the template fails.
    EXPECT_FALSE(fs::exists(Options.TempDir + "~convert.bat"));
}

// Names that would run "touch pwned" if they reached a batch line whole.
const char* const kSplittingNames[] = {
    "a\ntouch pwned\n.avi",     // line feeds
    "a\rtouch pwned\r.avi",     // carriage returns
    "a\r\ntouch pwned\r\n.avi", // both
    "\ntouch pwned.avi",        // at the start
    "touch pwned.avi\r\n",      // at the end
};

// Each splitting name is tried in four places: the source on the direct route, the source on the
// script route, the working folder and the transcoder path. Every place must raise Error and leave
// neither job file.
TEST_F(JobFiles, LineBreakInAnyValueWritesNothing)
{
    // The template exists, so the ScriptSource case fails on the name and not on a missing
    // template.
    temp_.Write("English_Profile/DirectShow.avs", "DirectShowSource(\"<%InputFile%>\")");
    enum Where { Source, ScriptSource, WorkingFolder, Transcoder };
    for (const char* name : kSplittingNames) {
        for (Where where : {Source, ScriptSource, WorkingFolder, Transcoder}) {
            SCOPED_TRACE(::testing::PrintToString(name) + " in place " + std::to_string(where));
            // Puts the options back to the fixture's starting values before each combination.
            SetUp();
            source_ = "/v/a.avi";
            if (where == Source || where == ScriptSource)
                source_ = std::string("/v/") + name;
            // Only ScriptSource turns the switch on. "/v/a.avi" is not in the list, so the other
            // places use the direct route.
            Options.UseDirectShow = where == ScriptSource;
            if (where == WorkingFolder) {
                // Here the name is a folder component. The folder is created so that the line
                // break, not a missing folder, is what must stop the write.
                Options.TempDir = temp_.Dir() + name + "/";
                fs::create_directories(Options.TempDir);
            }
            if (where == Transcoder)
                Options.TranscoderPath = std::string("/opt/") + name;
            EXPECT_THROW(Write(), Error);
            EXPECT_FALSE(fs::exists(Options.TempDir + "~convert.bat"));
            EXPECT_FALSE(fs::exists(Options.TempDir + "DirectShow.avs"));
            // Removes the work folder and any folders made for the WorkingFolder case; the next
            // SetUp call makes the work folder again.
            fs::remove_all(temp_.Dir() + "work");
        }
    }
}

// The same names checked at the text level: both builders throw rather than return text.
TEST(ConvertBatch, LineBreakInAValueIsAnError)
{
    for (const char* name : kSplittingNames) {
        ConvertJob job;
        job.transcoderPath = "/opt/tl/transcoder.dll";
        job.tempDir = "/t/";
        job.input = std::string("/v/") + name;
        EXPECT_THROW(ConvertBatchText(job), Error) << ::testing::PrintToString(name);
        EXPECT_THROW(AviSynthScriptText("x(\"<%InputFile%>\")", job.input), Error);
    }
}

// RemoveJobFiles deletes partial outputs named ".tl-<pid>-<n>.<ext>" whose process id belongs to
// no running process. The test makes one child that has ended and been collected, and one that has
// ended but has not been waited for.
TEST_F(JobFiles, PartialOutputsOfEndedTranscodersAreRemoved)
{
    // A process that has ended (its id is free once it has been collected).
    const pid_t ended = ::fork();
    // fork returns -1 on failure; that ends the test here.
    ASSERT_GE(ended, 0);
    // The child leaves at once through _exit, so it does not run the exit handlers it shares with
    // the parent.
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    // One that has ended but is not collected yet.
    const pid_t zombie = ::fork();
    ASSERT_GE(zombie, 0);
    if (zombie == 0)
        ::_exit(0);
    ::usleep(100 * 1000);

    // The second child has had 100 ms to end. It is not waited for until after the removal, so it
    // still holds its id while RemoveJobFiles runs.
    const std::string w = Options.TempDir;
    const std::string self = std::to_string(::getpid());
    // Two names of ended processes, one of this running process, a non-numeric id, a final output
    // without the prefix, and the bare prefix.
    for (const std::string& name :
         {".tl-" + std::to_string(ended) + "-0.mpg", ".tl-" + std::to_string(zombie) + "-0.jpg",
          ".tl-" + self + "-1.mpg", std::string(".tl-x-0.mpg"), std::string("0.mpg"), std::string(".tl-")})
        temp_.Write("work/" + name, "partial");
    RemoveJobFiles(w);
    ::waitpid(zombie, nullptr, 0);

    EXPECT_FALSE(fs::exists(w + ".tl-" + std::to_string(ended) + "-0.mpg"));
    EXPECT_FALSE(fs::exists(w + ".tl-" + std::to_string(zombie) + "-0.jpg"));
    EXPECT_TRUE(fs::exists(w + ".tl-" + self + "-1.mpg")); // its writer still runs
    EXPECT_TRUE(fs::exists(w + ".tl-x-0.mpg"));            // not ours
    // A finished output such as "0.mpg" lacks the prefix and is kept.
    EXPECT_TRUE(fs::exists(w + "0.mpg"));
    // The bare prefix carries no process id, so it is kept.
    EXPECT_TRUE(fs::exists(w + ".tl-"));
}

TEST_F(JobFiles, FullDiskRaisesAnError)
{
    // The batch file's name leads to a device that is always full: the bytes
    // only fail when the buffer goes out, which must not pass as success.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // The symlink lets opening ~convert.bat succeed, so the failure can only show when the written
    // bytes are flushed.
    fs::create_symlink("/dev/full", Options.TempDir + "~convert.bat");
    source_ = "/v/a.mkv";
    try {
        Write();
        FAIL() << "no error raised";
    } catch (const Error& e) {
        // The error must name the batch file it could not complete.
        EXPECT_NE(std::string(e.what()).find("~convert.bat"), std::string::npos) << e.what();
    }
}

TEST_F(JobFiles, ReadOnlyFolderRaisesAnError)
{
    // The folder is left readable and searchable by its owner but not writable.
    fs::permissions(Options.TempDir, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string probe = Options.TempDir + "probe";
    // A process whose rights override permissions can still create the probe; then the test cannot
    // fail the write and is skipped.
    const bool writable = std::ofstream(probe).good();
    std::error_code ignored;
    fs::remove(probe, ignored);
    if (writable) {
        // Permissions are restored before skipping so the temporary folder can still be removed.
        fs::permissions(Options.TempDir, fs::perms::owner_all);
        GTEST_SKIP() << "running with rights that ignore a read-only folder";
    }
    source_ = "/v/a.mkv";
    EXPECT_THROW(Write(), Error);
    // EXPECT_THROW does not return early, so permissions are always restored for cleanup.
    fs::permissions(Options.TempDir, fs::perms::owner_all);
}

// Lane 0 uses the plain names. Lane n appends n + 1, so lane 1 gives "~convert2.bat" and lane 11
// gives "~convert12.bat".
TEST_F(JobFiles, EachLaneWritesAndRemovesOnlyItsOwnJobFiles)
{
    struct Case {
        int lane;
        const char* batch;
        const char* script;
    };
    const Case cases[] = {{0, "~convert.bat", "DirectShow.avs"},
                          {1, "~convert2.bat", "DirectShow2.avs"},
                          {2, "~convert3.bat", "DirectShow3.avs"},
                          {11, "~convert12.bat", "DirectShow12.avs"}};
    temp_.Write("English_Profile/DirectShow.avs", "DirectShowSource(\"<%InputFile%>\")");
    // One snapshot, taken after SetUp, serves every lane, so all lanes see the fixture's options.
    const RunContext run = SnapshotRun(TitleList(), tl::StoredRunSettings());
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertBatchName(c.lane), c.batch);
        EXPECT_EQ(AviSynthScriptName(c.lane), c.script);
        // The script route, so that both files are written; the title's
        // number is the lane's, so every lane's batch differs.
        const std::string source = "/v/title" + std::to_string(c.lane) + ".wmv";
        // WriteTitleJob returns the path of the batch it wrote. The title index equals the lane,
        // so lane 11 writes "11.mpg" and "11.jpg".
        EXPECT_EQ(WriteTitleJob(run, source, c.lane, c.lane), Options.TempDir + c.batch);
        const std::string batch = test::TempFolder::Read(Options.TempDir + c.batch);
        EXPECT_NE(batch.find(" -i \"" + Options.TempDir + c.script + "\" "), std::string::npos) << batch;
        // The .mpg name is the title index, not the lane's file suffix: lane 1 writes "1.mpg" into
        // "~convert2.bat".
        EXPECT_NE(batch.find(std::to_string(c.lane) + ".mpg\"\r\n"), std::string::npos) << batch;
    }
    // Every lane's files are there side by side, each with its own source.
    for (const Case& c : cases)
        EXPECT_NE(test::TempFolder::Read(Options.TempDir + c.script).find("title" + std::to_string(c.lane) + ".wmv"),
                  std::string::npos);
    // Removing lane 1 deletes only "~convert2.bat" and "DirectShow2.avs".
    RemoveJobFiles(Options.TempDir, 1);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(Options.TempDir + c.batch), c.lane != 1) << c.batch;
        EXPECT_EQ(fs::exists(Options.TempDir + c.script), c.lane != 1) << c.script;
    }
}

// RemoveJobFiles without a lane removes lane 0's batch and script and leaves outputs such as
// "0.mpg". A second call, with both files already gone, must not throw.
TEST_F(JobFiles, RemoveJobFilesIgnoresMissingFiles)
{
    temp_.Write("work/~convert.bat", "x");
    temp_.Write("work/DirectShow.avs", "y");
    temp_.Write("work/0.mpg", "z");
    RemoveJobFiles(Options.TempDir);
    EXPECT_FALSE(fs::exists(Options.TempDir + "~convert.bat"));
    EXPECT_FALSE(fs::exists(Options.TempDir + "DirectShow.avs"));
    EXPECT_TRUE(fs::exists(Options.TempDir + "0.mpg"));
    EXPECT_NO_THROW(RemoveJobFiles(Options.TempDir));
}

} // namespace
