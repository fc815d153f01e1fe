// The transcoder adapter's pure pieces, linked without its main: ffprobe's
// report and the adapter's own command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transcoder/CommandLine.h"
#include "transcoder/Console.h"
#include "transcoder/Probe.h"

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
