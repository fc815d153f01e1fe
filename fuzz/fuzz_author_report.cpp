// The author tool's report: any report moves the bar only to 0..100 and
// never fails; the author tool's command line splits back into the tool,
// the disc folder and dvd.xml whatever the paths hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "authoring/AuthoringSteps.h"
#include "authoring/DvdBuild.h"
#include "platform/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string tool = in.ConsumeRandomLengthString(32);
    const std::string tempDir = in.ConsumeRandomLengthString(32);
    const std::string disc = in.ConsumeRandomLengthString(32);
    // A disc holds at most 99 titles.
    const int titles = in.ConsumeIntegralInRange(-2, 99);
    // A run of up to a few thousand years: the timer counts whole seconds.
    const long long seconds = in.ConsumeIntegralInRange<long long>(0, 1LL << 40);
    const int percent = in.ConsumeIntegral<int>();

    const std::vector<std::string> expected = {tool, "-o", tl::RemoveTrailingBackslash(disc), "-x",
                                               tempDir + "dvd.xml"};
    FUZZ_CHECK(tl::SplitCommandLine(tl::AuthorCommandLine(tool, disc, tempDir)) == expected);
    (void)tl::ElapsedTimeText(std::chrono::seconds(seconds));
    (void)tl::PercentText(percent);
    const int crept = tl::CreepingTick(percent);
    FUZZ_CHECK(crept >= percent || crept == 100);

    const tl::AuthoringOutputParser parser(tool, tempDir, titles);
    std::string carry;
    while (in.remaining_bytes() > 0) {
        const std::string chunk = in.ConsumeRandomLengthString(256);
        const bool ended = in.remaining_bytes() == 0;
        parser.Feed(carry, chunk.data(), chunk.size(), ended,
                    [](int value) { FUZZ_CHECK(value >= 0 && value <= 100); });
    }
    return 0;
}
