// The transcoder adapter's command line: any arguments are either refused
// with one "Error..." line or give a request whose ffmpeg runs can be built;
// times parse without undefined behaviour.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "transcoder/CommandLine.h"
#include "transcoder/Jobs.h"

namespace tc = tl::transcoder;

namespace {

// Arguments as the batch file gives them, drawn mostly from the words the
// adapter knows so that the fuzzer gets past the access code.
std::string Word(FuzzedDataProvider& in)
{
    static const char* const kWords[] = {"-p",     tc::kAccessCode, "-i",        "-target", "pal-dvd", "ntsc-dvd",
                                         "-b",     "-aspect",       "4:3",       "16:9",    "-y",      "-f",
                                         "image2", "-ss",           "-t",        "-s",      "150x114", "6400k",
                                         "in.avi", "out.mpg",       "00:00:01.5"};
    if (in.ConsumeBool())
        return in.PickValueInArray(kWords);
    return in.ConsumeRandomLengthString(24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    (void)tc::ParseTime(in.ConsumeRandomLengthString(32));

    std::vector<std::string> args;
    while (in.remaining_bytes() > 0 && args.size() < 24)
        args.push_back(Word(in));

    const tc::ParsedCommandLine parsed = tc::ParseCommandLine(args);
    if (!parsed.request) {
        FUZZ_CHECK(parsed.error.rfind("Error", 0) == 0);
        FUZZ_CHECK(parsed.error.find_first_of("\r\n") == std::string::npos);
        return 0;
    }
    const tc::Request& request = *parsed.request;
    const tc::MediaInfo media;
    const tc::FfmpegJob job = request.kind == tc::JobKind::Convert
                                  ? tc::ConversionJob(request, media, "file:in", "file:out", request.output)
                                  : tc::ThumbnailJob(request, media, "file:in", "file:out", request.output, true);
    FUZZ_CHECK(!job.arguments.empty());
    return 0;
}
