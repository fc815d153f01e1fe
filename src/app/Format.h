#pragma once
// Fills a catalogue format the way the texts expect it: %s, %d, %.2d, %0.2f,
// %% and the like, each taking the next argument. A placeholder with no
// argument left, or of the wrong kind, is written out as it stands, so a
// translated text with a mistake never crashes the program. Language files
// are data that people edit: a width above kMaxFormatWidth or a precision
// above kMaxFormatPrecision counts as that bound, so no text can ask for
// gigabytes of digits.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

namespace tl {

inline constexpr int kMaxFormatWidth = 64;
inline constexpr int kMaxFormatPrecision = 20;

using FormatArg = std::variant<std::int64_t, double, std::string>;

std::string Format(const std::string& format, std::initializer_list<FormatArg> args);

} // namespace tl
