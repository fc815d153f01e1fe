// The media probe on real files made with ffmpeg: what an ordinary clip fills
// in, which files are refused with which message, which are skipped silently,
// the duplicate rule, the extension rule and the open dialog's filter.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "lang/LanguageFile.h"
#include "platform/Error.h"
#include "app/Format.h"
#include "app/Globals.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "lang/Catalogue.h"
#include "project/MediaProbe.h"
#include "support/RunToEnd.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "support/TestLoop.h"

namespace {

namespace fs = std::filesystem;
using namespace tl;

// Makes a clip with both audio and video, an audio-only clip, a video-only clip and a
// subtitle-only clip once per suite with ffmpeg. Each test feeds paths through the title-adding
// path into a TitleList and checks the fields the probe fills, the scripted message boxes it shows
// and the rows it keeps. SetUp resets the catalogue and installs a fixed open-filter list, and
// TearDown restores the saved list. RejectionKey, IsAcceptedExtension, FileExtension and
// BuildOpenFilter are also checked directly on hand-made inputs. If any clip cannot be made, every
// test is skipped rather than failed.
const char* const kError1 = "An error occurred while adding file:\r\n\r\nCan not get file \"%s\" complete name.";
const char* const kError3 = "An error occurred while adding file:\r\n\r\nCan not get file \"%s\" play time.";
const char* const kError4 = "An error occurred while adding file:\r\n\r\nFile\"%s\" has no audio and video.";

// Returns true only when the shell reports exit status zero. Output and errors go to /dev/null so
// ffmpeg's log stays out of the test output.
bool RunQuiet(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Clips shared by all tests, made once.
class MediaProbeTest : public ::testing::Test {
protected:
    // Runs once before the first test. Because && short-circuits, each clip is made only while the
    // earlier ones succeeded, so ready_ ends false at the first failure.
    static void SetUpTestSuite()
    {
        // Start as a plain program does: the "C" locale until someone changes it.
        std::setlocale(LC_ALL, "C");
        // Kept in a static so the clips outlive each test; TearDownTestSuite releases it.
        folder_ = std::make_unique<test::TempFolder>("tl-probe");
        // Dir() is joined to file names with no separator added, and Folder is later expected to
        // equal it.
        const std::string d = folder_->Dir();
        const std::string ff = "ffmpeg -hide_banner -nostdin -y ";
        // The 320x240 size at 25 frames per second is what later gives Width "320", Height "240",
        // FrameRate "25.000" and AspectRatio "1.333" (320 / 240 = 1.3333).
        const std::string video = "-f lavfi -i testsrc=size=320x240:rate=25 ";
        // The 48000 Hz sample rate becomes SamplingRate "48000", and this source gives one
        // channel, hence Channels "1".
        const std::string audio = "-f lavfi -i sine=frequency=440:sample_rate=48000 ";
        // "-t 2" makes each clip two seconds long, which the "00:00:02" play-time check relies on.
        // The codecs chosen here are the ones the tests later expect as "MPEG-4 Visual", "MPEG
        // Audio" and "MPEG Video".
        ready_ = RunQuiet(ff + video + audio + "-t 2 -c:v mpeg4 -c:a mp2 " + d + "av.avi") &&
                 RunQuiet(ff + audio + "-t 2 -c:a mp2 " + d + "audio.mp2") &&
                 RunQuiet(ff + video + "-t 2 -c:v mpeg2video " + d + "video.mpg");
        // Two subtitle cues, used only as input for subs.mkv.
        std::ofstream(d + "subs.srt") << "1\n00:00:00,000 --> 00:00:02,000\nHello\n\n"
                                         "2\n00:00:03,000 --> 00:00:05,000\nBye\n";
        // A file with a duration but no audio and no video stream.
        ready_ = ready_ && RunQuiet(ff + "-i " + d + "subs.srt -c:s srt " + d + "subs.mkv");
    }
    static void TearDownTestSuite() { folder_.reset(); }

    // Resetting the catalogue here keeps a language change made by an earlier test from leaking
    // into this one.
    void SetUp() override
    {
        if (!ready_)
            GTEST_SKIP() << "ffmpeg could not make the test clips";
        ResetCatalogue();
        savedFilters_ = OpenFilterList;
        // Only .avi, .mpg, .mpeg, .mkv and .mp2 are accepted, so .mov files and names without an
        // extension are skipped.
        OpenFilterList = {"Video Files=*.avi;*.mpg;*.mpeg;*.mkv", "Audio=*.mp2"};
    }
    void TearDown() override { OpenFilterList = savedFilters_; }

    static std::string Dir() { return folder_->Dir(); }
    // A copy of one of the clips under another name (below the shared folder).
    static std::string CopyAs(const std::string& clip, const std::string& name)
    {
        // The name may contain folders, so the parent folders are created first.
        fs::path to = fs::path(Dir()) / name;
        fs::create_directories(to.parent_path());
        // overwrite_existing lets the same target name be copied again without throwing.
        fs::copy_file(Dir() + clip, to, fs::copy_options::overwrite_existing);
        return to.string();
    }
    static std::string Write(const std::string& name, const std::string& bytes) { return folder_->Write(name, bytes); }
    // Writes the first bytes of a clip under a new name; a count past the end copies the whole
    // file.
    static std::string Truncated(const std::string& clip, const std::string& name, std::size_t bytes)
    {
        std::string data = test::TempFolder::Read(Dir() + clip);
        return Write(name, data.substr(0, bytes));
    }

    // The expected box text: the English format with the path in place of %s.
    static std::string Message(const std::string& format, const std::string& path)
    {
        std::string text = format;
        // Replaces only the first "%s". The format must contain one, or find returns npos and
        // replace throws std::out_of_range. The path is inserted as plain text, so a '%' in it is
        // never read as a format.
        return text.replace(text.find("%s"), 2, path);
    }

    // A one-path batch, using the test's own list, prompt recorder and event loop.
    void Add(const std::string& path) { test::AddTitles(list, {path}, prompts, loop); }

    TitleList list;
    test::ScriptedPrompts prompts;
    test::TestLoop loop;
    // Shared by all tests of the suite; the per-test members above are fresh in each test.
    static inline std::unique_ptr<test::TempFolder> folder_;
    static inline bool ready_ = false;
    std::vector<std::string> savedFilters_;
};

TEST_F(MediaProbeTest, OrdinaryClipFillsEveryField)
{
    const std::string path = Dir() + "av.avi";
    Add(path);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(list.Caption(0), path);
    const TFileItem& item = list.Item(0);

    // Each entry pairs a field with its name, so an empty field is reported by name.
    const std::vector<std::pair<const char*, const std::string*>> fields = {
        {"FileName", &item.FileName},
        {"Folder", &item.Folder},
        {"CompleteName", &item.CompleteName},
        {"FileSize", &item.FileSize},
        {"Format", &item.Format},
        {"PlayTime", &item.PlayTime},
        {"AudioCount", &item.AudioCount},
        {"VideoCount", &item.VideoCount},
        {"VideoCodec", &item.VideoCodec},
        {"Width", &item.Width},
        {"Height", &item.Height},
        {"VideoBitrate", &item.VideoBitrate},
        {"AspectRatio", &item.AspectRatio},
        {"FrameRate", &item.FrameRate},
        {"AudioCodec", &item.AudioCodec},
        {"AudioBitRate", &item.AudioBitRate},
        {"Channels", &item.Channels},
        {"SamplingRate", &item.SamplingRate},
    };
    // Keeps the table in step with the 18 fields checked below.
    ASSERT_EQ(fields.size(), 18u);
    for (const auto& [name, value] : fields)
        EXPECT_FALSE(value->empty()) << name << " is empty";

    EXPECT_EQ(item.FileName, "av.avi");
    EXPECT_EQ(item.Folder, Dir());
    EXPECT_EQ(item.CompleteName, path);
    // The size is the decimal byte count of the file on disk.
    EXPECT_EQ(item.FileSize, std::to_string(fs::file_size(path)));
    EXPECT_EQ(item.Format, "AVI");
    EXPECT_TRUE(std::regex_match(item.PlayTime, std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)"))) << item.PlayTime;
    // The first eight characters only, because the measured length can run a little past two
    // seconds, for example "00:00:02.0xx".
    EXPECT_EQ(item.PlayTime.substr(0, 8), "00:00:02");
    EXPECT_EQ(item.AudioCount, "1");
    EXPECT_EQ(item.VideoCount, "1");
    EXPECT_EQ(item.VideoCodec, "MPEG-4 Visual");
    EXPECT_EQ(item.Width, "320");
    EXPECT_EQ(item.Height, "240");
    EXPECT_TRUE(std::regex_match(item.VideoBitrate, std::regex(R"(\d+)"))) << item.VideoBitrate;
    EXPECT_EQ(item.AspectRatio, "1.333");
    EXPECT_EQ(item.FrameRate, "25.000");
    EXPECT_EQ(item.AudioCodec, "MPEG Audio");
    EXPECT_TRUE(std::regex_match(item.AudioBitRate, std::regex(R"(\d+)"))) << item.AudioBitRate;
    EXPECT_EQ(item.Channels, "1");
    EXPECT_EQ(item.SamplingRate, "48000");
}

TEST_F(MediaProbeTest, SingleKindClipsAreAdded)
{
    Add(Dir() + "audio.mp2");
    Add(Dir() + "video.mpg");
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_TRUE(prompts.shown.empty());
    const TFileItem& a = list.Item(0);
    // A missing stream is counted as "0", not left empty, while that stream's own fields stay
    // empty.
    EXPECT_EQ(a.VideoCount, "0");
    EXPECT_EQ(a.AudioCount, "1");
    EXPECT_TRUE(a.Width.empty());
    EXPECT_TRUE(a.VideoCodec.empty());
    EXPECT_EQ(a.AudioCodec, "MPEG Audio");
    const TFileItem& v = list.Item(1);
    EXPECT_EQ(v.VideoCount, "1");
    EXPECT_EQ(v.AudioCount, "0");
    EXPECT_EQ(v.VideoCodec, "MPEG Video");
    EXPECT_TRUE(v.SamplingRate.empty());
}

TEST_F(MediaProbeTest, RejectionChecksInOrder)
{
    // Builds a record with only the five fields that RejectionKey looks at.
    auto record = [](std::string name, std::string size, std::string time, std::string video, std::string audio) {
        TFileItem i;
        i.CompleteName = std::move(name);
        i.FileSize = std::move(size);
        i.PlayTime = std::move(time);
        i.VideoCount = std::move(video);
        i.AudioCount = std::move(audio);
        return i;
    };
    struct Case {
        const char* name;
        TFileItem item;
        const char* key;
    } cases[] = {
        {"nothing known", record("", "", "", "0", "0"), "STR_MAIN_AddingError1"},
        {"no name, the rest known", record("", "1", "00:00:01.000", "1", "1"), "STR_MAIN_AddingError1"},
        {"no size", record("a", "", "", "0", "0"), "STR_MAIN_AddingError2"},
        {"no play time", record("a", "1", "", "0", "0"), "STR_MAIN_AddingError3"},
        {"no streams", record("a", "1", "00:00:01.000", "0", "0"), "STR_MAIN_AddingError4"},
        {"audio only", record("a", "1", "00:00:01.000", "0", "1"), nullptr},
        {"video only", record("a", "1", "00:00:01.000", "1", "0"), nullptr},
        {"counts not known", record("a", "1", "00:00:01.000", "", ""), nullptr},
        {"one count not known", record("a", "1", "00:00:01.000", "0", ""), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns the catalogue key of the first failed check, or nullptr when the record is
        // usable.
        const char* key = RejectionKey(c.item);
        if (c.key)
            EXPECT_STREQ(key, c.key);
        else
            EXPECT_EQ(key, nullptr);
    }
}

TEST_F(MediaProbeTest, UnusableFilesGiveOneMessageEachAndTheBatchGoesOn)
{
    // A text file, an empty file and the file with '%' in its name all get a name and a size. They
    // fail at play time, so each gets error 3.
    const std::string text = Write("notes.avi", "hello, this is no video\n");
    const std::string empty = Write("empty.avi", "");
    // "%s %d" in the name checks that the path is never used as a format string.
    const std::string percent = Write("odd %s %d name.avi", "still no video\n");
    // A name that is no UTF-8 text: the library cannot open it, and the
    // message says why.
    const std::string latin1 = CopyAs("av.avi", "caf\xe9.avi");
    const std::string subtitles = Dir() + "subs.mkv";
    // av.avi sits in the middle of the batch, so it shows the batch goes on after a failure and
    // also continues after the good file.
    std::vector<std::string> batch = {text, Dir() + "av.avi", empty, percent, latin1, subtitles};

    test::AddTitles(list, batch, prompts, loop);

    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Caption(0), Dir() + "av.avi");
    // The messages come in batch order with av.avi left out. The non-UTF-8 name gets its own
    // message, with VisibleControls applied to the path.
    std::vector<std::string> expected = {Message(kError3, text), Message(kError3, empty), Message(kError3, percent),
                                         Format(Text("TLAPP_NameNotUtf8"), {VisibleControls(latin1)}),
                                         Message(kError4, subtitles)};
    ASSERT_EQ(prompts.shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(prompts.shown[i].text, expected[i]);
        // With the default catalogue the caption is the English "Error", and every box is an
        // information box with one OK button.
        EXPECT_EQ(prompts.shown[i].caption, "Error");
        EXPECT_EQ(prompts.shown[i].kind, MsgKind::Information);
        EXPECT_EQ(prompts.shown[i].buttons, MsgButtons::Ok);
    }
}

TEST_F(MediaProbeTest, MessagesFollowTheLanguage)
{
    // Only these two catalogue entries are overridden; the expected text shows that the format's
    // "%s" is filled with the path.
    SetCatalogueText(CatalogueIndex("STR_MAIN_AddingError3"), "Keine Spielzeit: %s");
    SetCatalogueText(CatalogueIndex("STR_Error"), "Fehler");
    const std::string text = Write("lang.avi", "text");
    Add(text);
    // Reset before the assertions, so a failing ASSERT cannot return early with the German text
    // still in place.
    ResetCatalogue();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Keine Spielzeit: " + text);
    EXPECT_EQ(prompts.shown[0].caption, "Fehler");
}

TEST_F(MediaProbeTest, SkippedSilently)
{
    const std::string noExt = CopyAs("av.avi", "clip");
    const std::string wrongExt = CopyAs("av.avi", "clip.mov");
    // A folder with an accepted extension.
    fs::create_directories(Dir() + "folder.avi");
    const std::string fifo = Dir() + "pipe.avi";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0); // opening it would block for ever
    // In order: a missing file, no extension, an extension not in the filter list, a folder, a
    // named pipe and an empty path.
    const std::string paths[] = {Dir() + "missing.avi", noExt, wrongExt, Dir() + "folder.avi", fifo, ""};
    for (const std::string& p : paths) {
        SCOPED_TRACE(p);
        Add(p);
        // Checked after each path, so the first path that wrongly adds a row or shows a box is the
        // one the trace names.
        EXPECT_TRUE(list.Empty());
        EXPECT_TRUE(prompts.shown.empty());
    }
    fs::remove(fifo);
}

TEST_F(MediaProbeTest, WindowQueueIsServedForEveryFile)
{
    int served = 0;
    // Queued before the add; served being 1 afterwards shows the add ran the loop's queue even
    // though the file was skipped.
    loop.Post([&] { ++served; });
    Add(Dir() + "missing.avi"); // even a file that is skipped
    EXPECT_EQ(served, 1);
}

TEST_F(MediaProbeTest, DuplicatesAreExactAndCaseSensitive)
{
    const std::string lower = CopyAs("av.avi", "dup/clip.avi");
    // The two names differ only in case, so they count as two titles, while adding the same exact
    // path again is ignored.
    const std::string upper = CopyAs("av.avi", "dup/CLIP.avi");
    Add(lower);
    Add(lower);
    EXPECT_EQ(list.Count(), 1u);
    Add(upper);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Caption(1), upper);
    EXPECT_TRUE(prompts.shown.empty());

    // Removed and added again: a fresh record read anew from the file.
    list.SelectTitleRow(0);
    list.RemoveSelected();
    Add(lower);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Caption(1), lower);
    EXPECT_EQ(list.Item(1).CompleteName, lower);
}

TEST_F(MediaProbeTest, UnusualNames)
{
    // Non-ASCII text, doubled and trailing blanks, quotes, a subfolder and an upper-case
    // extension.
    const std::string names[] = {"\xc3\xa9t\xc3\xa9 \xe2\x80\x94 \xd0\xba\xd0\xb8\xd0\xbd\xd0\xbe.avi",
                                 "with  blanks .avi", "quote\"and'apostrophe.avi", "sub dir/\xc3\xbc.AVI"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = CopyAs("av.avi", name);
        // Cleared for each name, so the row checked is always the one just added.
        list.Clear();
        Add(path);
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_TRUE(prompts.shown.empty());
        const TFileItem& item = list.Item(0);
        EXPECT_EQ(item.CompleteName, path);
        // Folder and FileName together rebuild the full path.
        EXPECT_EQ(item.Folder + item.FileName, path);
        EXPECT_EQ(item.FileName, fs::path(path).filename().string());
        EXPECT_EQ(item.VideoCount, "1");
    }
}

TEST_F(MediaProbeTest, FilesAreReadWhileTheLoopGoesOnAndNoneIsAddedTwice)
{
    // Two batches given at once (an add while a drop is still being read):
    // both read the same file, it becomes one row.
    const std::string clip = CopyAs("av.avi", "twice/clip.avi");
    // The first job reads the shared clip and video.mpg; the second reads only the shared clip.
    AddFilesJob first(list, {clip, Dir() + "video.mpg"}, prompts, loop);
    AddFilesJob second(list, {clip}, prompts, loop);
    std::vector<int> itemNumbers;
    struct Items : JobObserver {
        std::vector<int>* numbers;
        void JobProgressed(const JobProgress& p) override { numbers->push_back(p.itemNumber); }
        void JobInfo(const std::string&) override {}
    } items;
    items.numbers = &itemNumbers;
    // Only the first job is observed, so itemNumbers holds its progress alone.
    first.SetObserver(&items);
    // Started before the first job is run, so both jobs are in flight at the same time.
    second.Start();
    EXPECT_EQ(test::RunJob(first, loop).outcome, JobOutcome::Succeeded);
    // The second job is driven by the same loop, with a 60-second limit.
    ASSERT_TRUE(loop.RunUntil([&] { return second.HasFinished(); }, std::chrono::seconds(60)));
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Caption(0), clip);
    EXPECT_EQ(list.Caption(1), Dir() + "video.mpg");
    // One progress report per file of the first job, numbered from 1.
    EXPECT_EQ(itemNumbers, (std::vector<int>{1, 2}));
    EXPECT_TRUE(prompts.shown.empty());

    // Cancelled while the first file is read: its record is dropped, and the
    // second file is never taken up.
    list.Clear();
    AddFilesJob cancelled(list, {clip, Dir() + "video.mpg"}, prompts, loop);
    struct CancelWhileReading : JobObserver {
        AddFilesJob* job;
        EventLoop* loop;
        void JobProgressed(const JobProgress&) override
        {
            // Post defers the cancel to the loop instead of calling it inside the progress
            // callback.
            loop->Post([job = job] { job->Cancel(); }); // lands before the file's reading ends
        }
        void JobInfo(const std::string&) override {}
    } canceller;
    canceller.job = &cancelled;
    canceller.loop = &loop;
    cancelled.SetObserver(&canceller);
    EXPECT_EQ(test::RunJob(cancelled, loop).outcome, JobOutcome::Cancelled);
    // Gives any late completion time to land, so an empty list shows the record was dropped and
    // not merely not yet added.
    loop.RunFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(list.Empty());
}

TEST_F(MediaProbeTest, NamesWithLineBreaksAreRefusedWithAMessage)
{
    // Each would run "touch pwned" from a batch line if it were added.
    const std::string names[] = {"lf/a\ntouch pwned\n.avi", "cr/a\rtouch pwned\r.avi", "crlf/a\r\ntouch pwned\r\n.avi",
                                 "start/\ntouch pwned.avi", "end/touch pwned.avi\n",   "folder\ntouch pwned/a.avi",
                                 "folder end\n/a.avi"};
    for (const std::string& name : names) {
        SCOPED_TRACE(::testing::PrintToString(name));
        // "end/...avi\n" has no accepted extension: the filter skips it before anything else.
        const bool filtered = name.back() == '\n';
        // CopyAs creates folders whose names contain the line breaks.
        const std::string path = CopyAs("av.avi", name);
        list.Clear();
        // Cleared for each name, so the single expected box belongs to this name alone.
        prompts.shown.clear();
        Add(path);
        EXPECT_EQ(list.Count(), 0u);
        if (filtered)
            continue;
        ASSERT_EQ(prompts.shown.size(), 1u);
        // The box quotes the path with VisibleControls applied, and the caption comes from the
        // catalogue.
        EXPECT_EQ(prompts.shown[0].text, Format(Text("TLAPP_NameHasLineBreak"), {VisibleControls(path)}));
        EXPECT_EQ(prompts.shown[0].caption, Text("STR_Error"));
    }
}

TEST_F(MediaProbeTest, TitleListRefusesALineBreakFromAnyCaller)
{
    auto item = std::make_unique<TFileItem>();
    item->Folder = "/v/";
    item->FileName = "a\ntouch pwned.avi";
    // The check sits in TitleList::Append itself, so a record that never went through the probe is
    // refused too.
    EXPECT_THROW(list.Append(std::move(item)), Error);
    // Nothing is left behind after the throw.
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(MediaProbeTest, TruncatedClipsDoNotBreakTheProbe)
{
    // The header alone still tells the duration: such a file is added and
    // fails later, at conversion.
    const std::string cut = Truncated("av.avi", "cut.avi", 30000);
    const std::string stub = Truncated("av.avi", "stub.avi", 300);
    const std::string mpgCut = Truncated("video.mpg", "cut.mpg", 5000);
    for (const std::string& p : {cut, stub, mpgCut}) {
        SCOPED_TRACE(p);
        std::size_t before = list.Count() + prompts.shown.size();
        Add(p);
        // Each add gives exactly one of a row or a box, never both and never neither.
        EXPECT_EQ(list.Count() + prompts.shown.size(), before + 1); // a row or a message
    }
    ASSERT_GE(list.Count(), 1u);
    // The 30000-byte cut is expected to be the first row, with FileSize equal to the truncated
    // length.
    EXPECT_EQ(list.Caption(0), cut);
    EXPECT_EQ(list.Item(0).FileSize, "30000");
}

TEST_F(MediaProbeTest, VanishedFileLeavesEverythingEmpty)
{
    TFileItem item;
    item.FileName = "keep";
    // The path does not exist, so the probe finds nothing.
    ProbeMedia(Dir() + "gone.avi", item);
    // FileName is not a probed field, so ProbeMedia leaves it unchanged.
    EXPECT_EQ(item.FileName, "keep");
    for (const ProbeField& f : ProbeFields())
        EXPECT_TRUE((item.*f.field).empty()) << f.requestedName;
    // An empty CompleteName makes the first check fail.
    EXPECT_STREQ(RejectionKey(item), "STR_MAIN_AddingError1");
}

TEST_F(MediaProbeTest, UnreadableFileIsRefusedWithTheFirstMessage)
{
    const std::string path = CopyAs("av.avi", "locked.avi");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // A user such as root can still read a file with mode 0, and then there would be nothing to
    // refuse.
    if (::access(path.c_str(), R_OK) == 0)
        GTEST_SKIP() << "this user can read a file without read permission";
    Add(path);
    EXPECT_TRUE(list.Empty());
    ASSERT_EQ(prompts.shown.size(), 1u);
    // The name cannot be obtained, so this is error 1, not the play-time error the unreadable text
    // files get.
    EXPECT_EQ(prompts.shown[0].text, Message(kError1, path));
}

TEST_F(MediaProbeTest, ExtensionRules)
{
    struct Case {
        std::vector<std::string> filters;
        const char* ext;
        bool accepted;
    } cases[] = {
        {{"Video=*.avi;*.mpg;*.mpeg"}, ".avi", true},
        {{"Video=*.avi;*.mpg;*.mpeg"}, ".AVI", true}, // lowered before the test
        {{"Video=*.AVI"}, ".avi", true},              // the pattern too
        {{"Video=*.mpg;*.mpeg"}, ".mp", true},        // a substring is enough
        {{"Video=*.mpg;*.mpeg"}, ".mpe", true},
        {{"Video=*.mpg;*.mpeg"}, ".mkv", false},
        {{"Video=*.mpg;*.mpeg"}, "", false},                  // no extension
        {{}, ".avi", false},                                  // empty list
        {{"Films .avi=*.mpg"}, ".avi", false},                // the name part does not count
        {{"Video=*.mpg", "Audio=*.mp2;*.wav"}, ".wav", true}, // any line
        {{"*.avi"}, ".avi", false},                           // a line without '=' has no pattern
        {{"A=B=*.avi"}, ".avi", true},                        // the pattern starts after the first '='
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + (c.filters.empty() ? " (no filters)" : " in " + c.filters[0]));
        // The rule reads the global filter list, which TearDown restores.
        OpenFilterList = c.filters;
        EXPECT_EQ(IsAcceptedExtension(c.ext), c.accepted);
    }
}

TEST_F(MediaProbeTest, FileExtension)
{
    struct Case {
        const char* path;
        const char* ext;
    } cases[] = {
        {"/a/b/clip.avi", ".avi"}, {"/a/b/clip.tar.GZ", ".GZ"}, {"/a/b.d/clip", ""}, {"clip", ""},
        {"/a/.hidden", ".hidden"}, {"/a/clip.", "."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileExtension(c.path), c.ext) << c.path;
}

TEST_F(MediaProbeTest, ExtensionRuleAppliesWhenAdding)
{
    const std::string upper = CopyAs("av.avi", "UPPER.AVI");
    // The ".mp" extension passes through the substring rule.
    const std::string mp = CopyAs("video.mpg", "short.mp");
    OpenFilterList = {"Video Files=*.avi;*.mpg;*.mpeg"};
    Add(upper);
    Add(mp);
    EXPECT_EQ(list.Count(), 2u);
    // With no filters every file is skipped silently, so the row count stays at 2 and no box
    // appears.
    OpenFilterList.clear();
    Add(CopyAs("av.avi", "other.avi"));
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(MediaProbeTest, OpenFilter)
{
    OpenFilterList = {"A=*.avi", "B=*.mpg"};
    // Each "name=pattern" entry becomes "name|pattern", joined with '|', followed by the all-files
    // entry.
    EXPECT_EQ(BuildOpenFilter(), "A|*.avi|B|*.mpg|All Files|*.*");
    OpenFilterList.clear();
    EXPECT_EQ(BuildOpenFilter(), "All Files|*.*");
    // The all-files label comes from the catalogue and follows the language.
    SetCatalogueText(CatalogueIndex("STR_AllFiles"), "Alle Dateien");
    OpenFilterList = {"Video Files=*.avi;*.mpg"};
    EXPECT_EQ(BuildOpenFilter(), "Video Files|*.avi;*.mpg|Alle Dateien|*.*");
    ResetCatalogue();
}

} // namespace
