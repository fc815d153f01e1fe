// The transcoder report as the conversion run reads it: chunks of any bytes
// are assembled into lines (none holding a line break) and every line goes
// through the line rules without memory errors or undefined behaviour.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "platform/OutputCarry.h"
#include "transcode/TranscodeParser.h"

namespace {

void ReadLine(const std::string& line, const std::string& previous)
{
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    (void)tl::IsErrorLine(line, previous);
    if (const auto name = tl::InputNameFromLine(line))
        (void)tl::FileNamePart(*name);
    (void)tl::DurationMsFromLine(line);
    (void)tl::PositionMsFromLine(line);
    (void)tl::TextBetween(line, "frame=", "fps=");
    (void)tl::ClockToMs(line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const double part = in.ConsumeFloatingPoint<double>();
    const double whole = in.ConsumeFloatingPoint<double>();
    FUZZ_CHECK(tl::PercentOf(part, whole) <= 100);
    const std::string duration =
        tl::FormatDuration(std::chrono::duration<double, std::milli>(in.ConsumeFloatingPoint<double>()));
    FUZZ_CHECK(!duration.empty() && duration.size() < 32);

    std::string carry;
    std::string previous;
    while (in.remaining_bytes() > 0) {
        const std::string chunk = in.ConsumeRandomLengthString(256);
        const bool ended = in.remaining_bytes() == 0;
        tl::AssembleOutputLines(carry, chunk.data(), chunk.size(), ended, [&](const std::string& line) {
            ReadLine(line, previous);
            previous = line;
        });
    }
    return 0;
}
