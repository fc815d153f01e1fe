// The transcoder adapter's pure pieces, linked without its main: ffprobe's
// report, the adapter's own command line, and what it reads back from the
// title it wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "authoring/ProgramStreamScan.h"
#include "support/TempFolder.h"
#include "transcoder/CommandLine.h"
#include "transcoder/Console.h"
#include "transcoder/Probe.h"
#include "transcoder/Tracks.h"

namespace tc = tl::transcoder;

TEST(ProbeOutput, LineEndsOfEveryKindEndTheValue)
{
    // LF, CR LF and a lone CR each end a line; none stays inside a value,
    // where it would split the report line built from it.
    const std::string text = "[STREAM]\nindex=0\r\ncodec_type=video\rcodec_name=h264\r\rwidth=720\nheight=576\n"
                             "[/STREAM]\r[FORMAT]\nformat_name=avi\rduration=12.5\r\n[/FORMAT]";
    const tc::MediaInfo media = tc::ParseProbeOutput(text);
    ASSERT_EQ(media.streams.size(), 1u);
    const tc::StreamInfo& video = media.streams.front();
    EXPECT_EQ(video.index, 0);
    EXPECT_EQ(video.type, "video");
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(video.width, 720);
    EXPECT_EQ(video.height, 576);
    EXPECT_EQ(media.formatName, "avi");
    ASSERT_TRUE(media.durationSeconds);
    EXPECT_DOUBLE_EQ(*media.durationSeconds, 12.5);
    for (const std::string& line : tc::StreamLines(media))
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
}

TEST(AdapterCommandLine, ErrorQuotingAnArgumentStaysOneLine)
{
    const std::vector<std::vector<std::string>> cases = {
        {"-p", tc::kAccessCode, "-i", "in.avi", "-target", "pal\r\nError: forged", "out.mpg"},
        {"-p", tc::kAccessCode, "-i", "in.avi", "x\ry", "out.mpg"},
        {"-p", tc::kAccessCode, "-i", "in.avi", "-f", "image2", "-ss", "1\n2", "out.jpg"},
        {"-p", tc::kAccessCode, "-i", "in.avi", "-b", "\n", "out.mpg"},
    };
    for (const auto& args : cases) {
        const tc::ParsedCommandLine parsed = tc::ParseCommandLine(args);
        ASSERT_FALSE(parsed.request);
        EXPECT_EQ(parsed.error.rfind("Error: ", 0), 0u) << parsed.error;
        EXPECT_EQ(parsed.error.find_first_of("\r\n"), std::string::npos) << parsed.error;
    }
}

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (const int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// One 2048-byte pack holding one packet of stream `id` (with a time stamp in
// its header), filled up with a padding packet.
std::string Pack(int id, const std::string& payload)
{
    std::string pack = Bytes({0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8});
    const std::string pes = Bytes({0x81, 0x80, 5, 0x21, 0, 1, 0, 1}) + payload;
    pack += Bytes({0, 0, 1, id, static_cast<int>(pes.size() >> 8), static_cast<int>(pes.size() & 0xFF)}) + pes;
    const std::size_t rest = 2048 - pack.size() - 6;
    pack +=
        Bytes({0, 0, 1, 0xBE, static_cast<int>(rest >> 8), static_cast<int>(rest & 0xFF)}) + std::string(rest, '\xFF');
    return pack;
}

// A sequence header of the given picture size (25 pictures a second, 4:3).
std::string VideoPack(int width, int height)
{
    return Pack(0xE0, Bytes({0, 0, 1, 0xB3, width >> 4, (width & 0xF) << 4 | height >> 8, height & 0xFF, 0x23, 0xFF,
                             0xFF, 0xE0, 0x18}));
}

// An AC-3 frame in sub-stream 0x80 + number: coding mode 2 (2/0) without the
// LFE channel, or 7 (3/2) with it.
std::string Ac3Pack(int number, bool surround)
{
    const std::string frame = Bytes({0x0B, 0x77, 0, 0, 0x1C, 0x40, surround ? 0xE1 : 0x40, 0, 0, 0});
    return Pack(0xBD, Bytes({0x80 + number, 1, 0, 1}) + frame);
}

std::string SubpicturePack(int number)
{
    return Pack(0xBD, Bytes({0x20 + number, 0, 8, 0, 4, 0, 0, 0, 0}));
}

void Scan(tl::ProgramStreamScan& scan, const std::string& packs)
{
    for (std::size_t at = 0; at < packs.size(); at += 2048)
        scan.Pack(reinterpret_cast<const std::uint8_t*>(packs.data() + at), 2048);
}

} // namespace

TEST(ProgramStreamScan, FindsPictureSizeSoundAndSubpictureStreams)
{
    tl::ProgramStreamScan scan;
    Scan(scan, SubpicturePack(2) + Ac3Pack(1, true) + VideoPack(720, 576) + Ac3Pack(0, false) + SubpicturePack(2) +
                   VideoPack(352, 288) + SubpicturePack(0));
    EXPECT_EQ(scan.Width(), 720); // the first sequence header's
    EXPECT_EQ(scan.Height(), 576);
    EXPECT_EQ(scan.Audio(), (std::vector<tl::WalkAudio>{{tl::AudioCoding::Ac3, 1, 6}, {tl::AudioCoding::Ac3, 0, 2}}));
    EXPECT_EQ(scan.Subpictures(), (std::vector<int>{2, 0}));
    EXPECT_TRUE(scan.AudioComplete());
}

// The conversion reads back what it wrote (for the title's track list) from
// the packs of the file: streams by their ids as a probe lists them, a
// subpicture stream that starts late in the title included.
TEST(WrittenTitle, ListsWhatThePacksCarryInStreamIdOrder)
{
    tl::test::TempFolder folder;
    tc::MediaInfo source;
    for (const auto& [type, codec, channels] : {std::tuple<const char*, const char*, int>{"video", "h264", 0},
                                                {"audio", "aac", 2},
                                                {"audio", "dts", 6},
                                                {"subtitle", "dvd_subtitle", 0},
                                                {"subtitle", "dvd_subtitle", 0}}) {
        tc::StreamInfo s;
        s.index = static_cast<int>(source.streams.size());
        s.type = type;
        s.codec = codec;
        s.channels = channels;
        s.language = "s" + std::to_string(s.index);
        source.streams.push_back(s);
    }
    const tc::TrackPlan plan = tc::PlanTracks(source, false);

    std::string late;
    for (int i = 0; i < 600; ++i)
        late += VideoPack(720, 576);
    const std::string path = folder.Write("0.mpg", VideoPack(720, 576) + Ac3Pack(1, true) + Ac3Pack(0, false) + late +
                                                       SubpicturePack(1) + late + SubpicturePack(0));
    const tc::MediaInfo written = tc::ScanWrittenTitle(path, plan);
    ASSERT_TRUE(written.Video());
    EXPECT_EQ(written.Video()->width, 720);
    EXPECT_EQ(written.Video()->height, 576);
    const tl::TitleStreams title = tc::DescribeTitle(written, plan, "progressive", "16:9");
    EXPECT_EQ(title.videoSize, "720x576");
    EXPECT_EQ(title.audio, (std::vector<tl::AudioTrack>{{"ac3", 2, "s1"}, {"ac3", 6, "s2"}}));
    EXPECT_EQ(title.subpictures, (std::vector<tl::SubpictureTrack>{{"s3"}, {"s4"}}));

    // A file without a picture is no title: no list rather than a wrong one.
    EXPECT_FALSE(tc::ScanWrittenTitle(folder.Write("1.mpg", Ac3Pack(0, false)), plan).Video());
    EXPECT_FALSE(tc::ScanWrittenTitle(folder.Dir() + "missing.mpg", plan).Video());
}
