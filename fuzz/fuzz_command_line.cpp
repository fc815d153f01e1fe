// The command-line splitter: any text splits without memory errors, and
// arguments written with QuoteArgument split back into exactly themselves,
// whatever quotes, backslashes and shell characters they hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "platform/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    std::vector<std::string> args(in.ConsumeIntegralInRange<std::size_t>(1, 4));
    for (std::string& arg : args)
        arg = in.ConsumeRandomLengthString(48);
    const std::string raw = in.ConsumeRemainingBytesAsString();

    for (const std::string& arg : tl::SplitCommandLine(raw))
        FUZZ_CHECK(arg.size() <= raw.size());

    std::string line;
    for (const std::string& arg : args)
        line += (line.empty() ? "" : " ") + tl::QuoteArgument(arg);
    FUZZ_CHECK(tl::SplitCommandLine(line) == args);

    const std::string& name = args.front();
    const bool batch = name.size() >= 4 &&
                       (name.compare(name.size() - 4, 4, ".bat") == 0 || name.compare(name.size() - 4, 4, ".BAT") == 0);
    if (batch)
        FUZZ_CHECK(tl::IsBatchFileName(name));
    return 0;
}
