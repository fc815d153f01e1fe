#pragma once
// Text helpers shared by every layer: blank trimming as the tools' texts need
// it and letter-case handling for the ASCII letters (file names and tool
// options are compared that way; other bytes stay as they are).
#include <string>
#include <string_view>

namespace tl {

// Drops leading and trailing characters up to and including ' ' (control
// characters count as blanks).
std::string Trim(std::string_view text);
// A..Z become a..z; every other byte is kept.
std::string AsciiLower(std::string text);
// Equal when the texts differ at most in the letter case of A..Z.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

} // namespace tl
