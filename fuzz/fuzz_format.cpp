// Format with catalogue texts as people may write them: any format and any
// arguments give a text without memory errors, and no placeholder writes more
// than its own bounded piece.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "app/Format.h"

namespace {

tl::FormatArg Argument(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: return in.ConsumeIntegral<std::int64_t>();
    case 1: return in.ConsumeFloatingPoint<double>();
    default: return in.ConsumeRandomLengthString(16);
    }
}

std::size_t TextSize(const tl::FormatArg& arg)
{
    const auto* text = std::get_if<std::string>(&arg);
    return text ? text->size() : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const tl::FormatArg a = Argument(in);
    const tl::FormatArg b = Argument(in);
    const tl::FormatArg c = Argument(in);
    const std::string format = in.ConsumeRemainingBytesAsString();
    // Widths and precisions are bounded, so a placeholder fills at most one
    // formatting buffer (512 characters) or its string with its padding.
    const std::size_t bound = format.size() + 3 * 512 + TextSize(a) + TextSize(b) + TextSize(c);
    FUZZ_CHECK(tl::Format(format, {}).size() <= format.size());
    FUZZ_CHECK(tl::Format(format, {a}).size() <= bound);
    FUZZ_CHECK(tl::Format(format, {a, b, c}).size() <= bound);
    return 0;
}
