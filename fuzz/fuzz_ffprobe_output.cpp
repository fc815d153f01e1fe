// ffprobe's report as the transcoder adapter reads it: any text parses
// without memory errors or undefined behaviour, and what the adapter builds
// from it (the report's stream lines, the ffmpeg runs) keeps every report
// line on one line.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "transcoder/CommandLine.h"
#include "transcoder/Console.h"
#include "transcoder/Jobs.h"
#include "transcoder/Probe.h"

namespace tc = tl::transcoder;

namespace {

void CheckOneLine(const std::string& line)
{
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const tc::MediaInfo media = tc::ParseProbeOutput(text);
    for (const tc::StreamInfo& stream : media.streams)
        (void)stream.ShownAspect();

    CheckOneLine(tc::DurationLine(media));
    for (const std::string& line : tc::StreamLines(media))
        CheckOneLine(line);
    (void)tc::DefaultAspect(media);

    const tc::Request convert;
    tc::Request thumbnail;
    thumbnail.kind = tc::JobKind::Thumbnail;
    for (const tc::FfmpegJob& job : {tc::ConversionJob(convert, media, "file:in", "file:out", "out.mpg"),
                                     tc::ThumbnailJob(thumbnail, media, "file:in", "file:out", "out.jpg", true)}) {
        FUZZ_CHECK(!job.arguments.empty());
        for (const std::string& line : job.reportLines)
            CheckOneLine(line);
    }
    return 0;
}
