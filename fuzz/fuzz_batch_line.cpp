// The batch interpreter's reading of a file (never its running): any text
// splits into lines and parses without memory errors; no line holds a line
// break; a line of arguments written with QuoteArgument parses back into
// exactly one command with those arguments, so no name can add a pipe, a
// redirection or a second command.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "platform/BatchInterpreter.h"
#include "platform/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    std::vector<std::string> args(in.ConsumeIntegralInRange<std::size_t>(1, 4));
    for (std::string& arg : args)
        arg = in.ConsumeRandomLengthString(48);
    const std::string text = in.ConsumeRemainingBytesAsString();

    for (const std::string& line : tl::SplitBatchLines(text)) {
        FUZZ_CHECK(line.find('\n') == std::string::npos);
        const tl::BatchLine parsed = tl::ParseBatchLine(line);
        // Only a lone redirection ("> file") is a command without a program.
        if (!parsed.skip && parsed.error.empty() && parsed.commands.size() > 1) {
            for (const tl::BatchCommand& command : parsed.commands)
                FUZZ_CHECK(!command.args.empty());
        }
    }

    // Values that can reach a batch line never hold a line break (they are
    // refused before); everything else must stay inside its argument.
    for (const std::string& arg : args)
        if (arg.find_first_of("\r\n") != std::string::npos)
            return 0;
    std::string line;
    for (const std::string& arg : args)
        line += (line.empty() ? "" : " ") + tl::QuoteArgument(arg);
    const std::vector<std::string> lines = tl::SplitBatchLines(line);
    FUZZ_CHECK(lines.size() == 1);
    const tl::BatchLine parsed = tl::ParseBatchLine(lines.front());
    FUZZ_CHECK(!parsed.skip);
    FUZZ_CHECK(parsed.error.empty());
    FUZZ_CHECK(parsed.commands.size() == 1);
    const tl::BatchCommand& command = parsed.commands.front();
    FUZZ_CHECK(command.args == args);
    FUZZ_CHECK(command.input.empty() && command.output.empty() && command.errorOutput.empty());
    return 0;
}
