/*
 * Format walks the format once and copies plain text as it goes. Each placeholder is parsed into
 * deduplicated flags, a bounded width and a bounded precision. From these it rebuilds a printf
 * specification and passes it to snprintf with the next argument. A placeholder whose argument is
 * missing or of another kind is copied back unchanged and uses up no argument.
 */
#include "app/Format.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tl {

namespace {

// The digits at text[pos...] as a number no greater than limit (digits past
// the limit's size are read but cannot raise it); pos moves past them.
// Empty text when there are no digits.
std::string BoundedNumber(const std::string& text, std::size_t& pos, int limit)
{
    const std::size_t start = pos;
    long long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Clamping at each digit keeps value at or below limit, so long digit runs cannot
        // overflow; with limit 64, "999" goes 9, 99 capped to 64, then 649 capped to 64.
        value = std::min<long long>(value * 10 + (text[pos] - '0'), limit);
        ++pos;
    }
    return pos == start ? std::string() : std::to_string(value);
}

} // namespace

std::string Format(const std::string& format, std::initializer_list<FormatArg> args)
{
    std::vector<FormatArg> values(args);
    std::size_t next = 0;
    std::string out;
    out.reserve(format.size() + 32);
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[-][0][width][.precision]conv
        std::size_t j = i + 1;
        std::string flags = "%";
        while (j < format.size() && (format[j] == '-' || format[j] == '0' || format[j] == ' ' || format[j] == '+')) {
            // One of each is all a flag can say.
            if (flags.find(format[j]) == std::string::npos)
                flags += format[j];
            ++j;
        }
        flags += BoundedNumber(format, j, kMaxFormatWidth);
        if (j < format.size() && format[j] == '.') {
            ++j;
            flags += "." + BoundedNumber(format, j, kMaxFormatPrecision);
        }
        // A placeholder cut off by the end of the format is copied as it stands; "50%-" comes out
        // as "50%-".
        if (j >= format.size()) {
            out.append(format, i, std::string::npos);
            break;
        }
        char conv = format[j];
        // The raw placeholder text, written back when no argument fits it.
        std::string piece = format.substr(i, j - i + 1);
        bool done = false;
        if (next < values.size()) {
            const FormatArg& v = values[next];
            // Room for the widest bounded number: 309 integer digits of a
            // double, its precision and its width.
            char buf[512];
            if ((conv == 'd' || conv == 'u' || conv == 'x' || conv == 'X') && std::holds_alternative<std::int64_t>(v)) {
                // The argument is passed as long long, which needs the ll length; "%05d" with 42
                // becomes "%05lld" and gives "00042".
                std::string f = flags + "ll" + conv;
                std::snprintf(buf, sizeof buf, f.c_str(), static_cast<long long>(std::get<std::int64_t>(v)));
                out += buf;
                done = true;
            } else if ((conv == 'f' || conv == 'g' || conv == 'e') && std::holds_alternative<double>(v)) {
                std::string f = flags + conv;
                std::snprintf(buf, sizeof buf, f.c_str(), std::get<double>(v));
                out += buf;
                done = true;
            } else if ((conv == 'f' || conv == 'g' || conv == 'e') && std::holds_alternative<std::int64_t>(v)) {
                std::string f = flags + conv;
                std::snprintf(buf, sizeof buf, f.c_str(), static_cast<double>(std::get<std::int64_t>(v)));
                out += buf;
                done = true;
            } else if (conv == 's' && std::holds_alternative<std::string>(v)) {
                out += std::get<std::string>(v);
                done = true;
            }
        }
        // Only a filled placeholder moves on to the next argument, so after a mismatch the same
        // argument goes to the following placeholder.
        if (done)
            ++next;
        else
            out += piece;
        i = j;
    }
    return out;
}

} // namespace tl
