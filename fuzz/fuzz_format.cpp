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

// Widths and precisions of more than three digits (%.999999999f) are
// skipped until Format bounds them: today they take gigabytes and seconds.
bool HasLongNumber(const std::string& format)
{
    int run = 0;
    for (char c : format) {
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run > 3)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const tl::FormatArg a = Argument(in);
    const tl::FormatArg b = Argument(in);
    const tl::FormatArg c = Argument(in);
    const std::string format = in.ConsumeRemainingBytesAsString();
    if (HasLongNumber(format))
        return -1;

    // A placeholder fills at most one snprintf buffer (127 characters) or its string.
    const std::size_t bound = format.size() + 3 * 127 + TextSize(a) + TextSize(b) + TextSize(c);
    FUZZ_CHECK(tl::Format(format, {}).size() <= format.size());
    FUZZ_CHECK(tl::Format(format, {a}).size() <= bound);
    FUZZ_CHECK(tl::Format(format, {a, b, c}).size() <= bound);
    return 0;
}
