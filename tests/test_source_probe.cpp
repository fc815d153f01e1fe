// The source prober: its report of a source is what the adapter's own probe
// (ffprobe) prints, byte for byte, for every kind of source a user brings,
// and the program writes a record only for a source it probed cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProgram.h"
#include "support/TempFolder.h"
#include "tlprobe/SourceProbe.h"
#include "transcode/SourceRecord.h"
#include "transcoder/Probe.h"

namespace fs = std::filesystem;
using namespace tl;

namespace {

// Builds every test source once for the whole suite with ffmpeg, in one temporary folder shared by
// all tests; each test finds a source by name through Source, and the folder lives until the suite
// ends.
class SourceProbe : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A static member, so the folder is created once in SetUpTestSuite and released in
        // TearDownTestSuite rather than per test.
        sources_ = std::make_unique<test::TempFolder>("tl-probe-sources");
        // File names are appended to Dir() directly, here and in Source.
        const std::string d = sources_->Dir();
        // Each call runs ffmpeg with no standard input, errors-only logging and -y to overwrite;
        // an ASSERT inside the lambda returns only from the lambda, so the failure is recorded and
        // later sources are still attempted.
        const auto make = [](std::vector<std::string> args) {
            args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
            const test::Finished f = test::RunChild(args);
            ASSERT_EQ(f.exitCode, 0) << f.err;
        };
        // A one-second 320x240 test picture at 25 frames a second and a one-second sine tone, both
        // as lavfi inputs reused by several sources.
        const std::vector<std::string> picture{"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=1"};
        const std::vector<std::string> tone{"-f", "lavfi", "-i", "sine=d=1"};
        // Appends b to a copy of a, so nested calls build an argument list left to right: inputs
        // first, then output options and the output path.
        const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        // a phone's clip
        make(with(with(picture, tone), {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", d + "phone.mp4"}));
        // two languages and a text subtitle
        sources_->Write("lines.srt", "1\n00:00:00,000 --> 00:00:00,800\nHallo\n");
        // Inputs are 0 the picture, 1 the tone, 2 a 600 Hz tone and 3 the .srt file; the four -map
        // options keep one stream each, and the language tags go by output stream type and index:
        // first audio eng, second deu, first subtitle fre.
        make(with(with(with(picture, tone), {"-f", "lavfi", "-i", "sine=f=600:d=1", "-i", d + "lines.srt"}),
                  {"-map",
                   "0",
                   "-map",
                   "1",
                   "-map",
                   "2",
                   "-map",
                   "3",
                   "-c:v",
                   "libx264",
                   "-preset",
                   "ultrafast",
                   "-c:a",
                   "aac",
                   "-c:s",
                   "srt",
                   "-metadata:s:a:0",
                   "language=eng",
                   "-metadata:s:a:1",
                   "language=deu",
                   "-metadata:s:s:0",
                   "language=fre",
                   d + "languages.mkv"}));
        // held upright: a display matrix
        make({"-i", d + "phone.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90", d + "upright.mp4"});
        // a DVD's program stream with two sound tracks (stream ids)
        make({"-f", "lavfi", "-i", "testsrc2=s=720x576:r=25:d=1", "-f", "lavfi", "-i", "sine=d=1", "-map", "0", "-map",
              "1", "-map", "1", "-target", "pal-dvd", d + "disc.vob"});
        // a broadcast recording: interlaced, two programs
        make(with(with(picture, tone), {"-map",      "0",
                                        "-map",      "1",
                                        "-map",      "0",
                                        "-map",      "1",
                                        "-c:v",      "mpeg2video",
                                        "-flags",    "+ilme+ildct",
                                        "-top",      "1",
                                        "-c:a",      "mp2",
                                        "-program",  "title=One:st=0:st=1",
                                        "-program",  "title=Two:st=2:st=3",
                                        d + "two.ts"}));
        // music with its cover picture
        make(with(tone, {"-c:a", "libmp3lame", d + "song.mp3"}));
        // A one-frame red PNG that becomes the attached picture of cover.mp3; it is also probed on
        // its own below.
        make({"-f", "lavfi", "-i", "color=red:s=64x64:d=1", "-frames:v", "1", d + "cover.png"});
        // Both streams are copied, and the picture stream's disposition is set to attached_pic.
        make({"-i", d + "song.mp3", "-i", d + "cover.png", "-map", "0", "-map", "1", "-c", "copy", "-disposition:v",
              "attached_pic", d + "cover.mp3"});
        make(with(tone, {"-c:a", "pcm_s16le", d + "sound.wav"}));
        // no container: no length, no bit rate
        make(with(picture, {"-c:v", "libx264", "-preset", "ultrafast", "-f", "h264", d + "bare.h264"}));
        // pixels that are not square, a rate of 30000/1001
        make({"-f", "lavfi", "-i", "testsrc2=s=640x480:r=30000/1001:d=1", "-vf", "setsar=4/3", "-c:v", "mpeg4",
              d + "anamorphic.avi"});
        make(with(with(picture, tone),
                  {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus", d + "web.webm"}));
        // A text file with a video extension, for a probe that must fail.
        sources_->Write("text.avi", "this is not a video\n");
    }
    static void TearDownTestSuite() { sources_.reset(); }
    // Full path of a source in the shared folder, by file name.
    static std::string Source(const std::string& name) { return sources_->Dir() + name; }

    static std::unique_ptr<test::TempFolder> sources_;
};

// Out-of-class definition of the static member declared in the fixture.
std::unique_ptr<test::TempFolder> SourceProbe::sources_;

// What the adapter's own probe prints for the source; nullopt when it fails.
std::optional<std::string> FfprobeReport(const std::string& path)
{
    // The path is passed as a "file:" URL, the same form the prober is given below; a non-zero
    // exit means no report.
    const test::Finished f = test::RunChild(transcoder::ProbeArguments("file:" + path));
    if (f.exitCode != 0)
        return std::nullopt;
    return f.out;
}

TEST_F(SourceProbe, ReportIsTheAdaptersOwnProbeByteForByte)
{
    // The PNG is included, so a single still picture is compared too.
    for (const char* name : {"phone.mp4", "languages.mkv", "upright.mp4", "disc.vob", "two.ts", "cover.mp3",
                             "sound.wav", "bare.h264", "anamorphic.avi", "web.webm", "cover.png"}) {
        SCOPED_TRACE(name);
        const auto expected = FfprobeReport(Source(name));
        ASSERT_TRUE(expected.has_value());
        const auto report = prober::ProbeReport("file:" + Source(name));
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(*report, *expected);
    }
    // The fixtures show what they are meant to: otherwise a report could
    // agree only because both sides leave a field out.
    const auto parsed = [](const char* name) {
        // value_or("") hands the parser an empty report when probing fails instead of
        // dereferencing an empty optional.
        return transcoder::ParseProbeOutput(prober::ProbeReport("file:" + Source(name)).value_or(""));
    };
    // Taking the rotation modulo 180 accepts both 90 and 270.
    EXPECT_EQ(parsed("upright.mp4").Video()->rotation % 180, 90);
    EXPECT_EQ(parsed("languages.mkv").OfType("audio").at(1)->language, "deu");
    EXPECT_EQ(parsed("languages.mkv").OfType("subtitle").at(0)->language, "fre");
    // The pal-dvd program stream carries the tone twice, so the second audio track has a stream id
    // of its own.
    EXPECT_EQ(parsed("disc.vob").OfType("audio").at(1)->id, "0x81");
    // -top 1 with +ilme+ildct gives an interlaced clip with the top field first, reported as "tt".
    EXPECT_EQ(parsed("two.ts").Video()->fieldOrder, "tt");
    EXPECT_TRUE(parsed("cover.mp3").streams.at(1).attachedPicture);
    EXPECT_EQ(parsed("anamorphic.avi").Video()->sampleAspect, "4:3");
    // A bare stream without a container reports no duration.
    EXPECT_FALSE(parsed("bare.h264").durationSeconds.has_value());
}

// Three inputs that must fail: a text file, a path that does not exist and the source folder
// itself; ffprobe and the prober must both give nothing.
TEST_F(SourceProbe, NoReportWhereTheAdaptersProbeFails)
{
    for (const std::string& path : {Source("text.avi"), Source("no-such-file.mp4"), sources_->Dir()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(FfprobeReport(path).has_value());
        EXPECT_FALSE(prober::ProbeReport("file:" + path).has_value());
    }
}

// Pairs of source and record path are written to a list file, tlprobe is run on it, and only the
// records of the sources it probed cleanly must exist, each holding the same report as ffprobe.
TEST_F(SourceProbe, ProgramWritesARecordForEverySourceItProbedCleanly)
{
    test::TempFolder work("tl-probe-work");
    // a name no record can hold on its one line, and one with quotes and a dollar
    const std::string awkward = work.Dir() + "it's \"$HOME\"; a|b.mp4";
    const std::string twoLines = work.Dir() + "two\nlines.mp4";
    const std::string plain = work.Dir() + "phone.mp4";
    for (const std::string& copy : {plain, awkward, twoLines})
        fs::copy_file(Source("phone.mp4"), copy);
    // Entries 1 and 4 cannot be probed and entry 2's name holds a newline, so only entries 0 and 3
    // get records.
    const std::vector<std::string> sources{plain, Source("text.avi"), twoLines, awkward, Source("no-such-file.mp4")};
    std::string list;
    std::vector<std::string> records;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Each record path comes from SourceRecordFor on a .mpg path in the work folder, numbered
        // by entry.
        records.push_back(transcoder::SourceRecordFor(work.Dir() + std::to_string(i) + ".mpg"));
        // Source and record are each ended by a NUL byte, so a newline inside a name cannot split
        // an entry.
        list += sources[i] + '\0' + records.back() + '\0';
    }
    const std::string listFile = work.Write("~probe.lst", list);
    // tlprobe exits with 0 even though three entries give no record.
    const test::Finished f = test::RunChild({TESSALINE_DIST_DIR "/tlprobe", listFile});
    EXPECT_EQ(f.exitCode, 0) << f.err;
    // One line per entry, its index, in list order, whether or not a record was written.
    EXPECT_EQ(f.out, "0\n1\n2\n3\n4\n");
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i]);
        // Only the plain copy and the awkward name are probed cleanly.
        const bool clean = i == 0 || i == 3;
        ASSERT_EQ(fs::exists(records[i]), clean);
        if (!clean)
            continue;
        // MatchSourceRecord yields the stored report only when the record belongs to the given
        // source.
        const auto report = transcoder::MatchSourceRecord(test::TempFolder::Read(records[i]), sources[i]);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(*report, FfprobeReport(sources[i]).value_or("(none)"));
    }
    for (const auto& entry : fs::directory_iterator(work.Path())) {
        const std::string name = entry.path().filename().string();
        // Any name starting ".tl-" must start ".tl-probe-"; other names are not checked.
        EXPECT_TRUE(name.rfind(".tl-", 0) != 0 || name.rfind(".tl-probe-", 0) == 0) << "temporary left: " << name;
    }
    // A record names the source as it was: a source changed since is not taken.
    fs::last_write_time(sources[0], fs::last_write_time(sources[0]) + std::chrono::seconds(5));
    // Five seconds later on the modification time is enough for the record to stop matching.
    EXPECT_FALSE(transcoder::MatchSourceRecord(test::TempFolder::Read(records[0]), sources[0]).has_value());
    // Record 3 was made for another source, so it does not match source 0 either.
    EXPECT_FALSE(transcoder::MatchSourceRecord(test::TempFolder::Read(records[3]), sources[0]).has_value());

    // A list file that does not exist gives exit code 2.
    EXPECT_EQ(test::RunChild({TESSALINE_DIST_DIR "/tlprobe", work.Dir() + "missing.lst"}).exitCode, 2);
}

} // namespace
