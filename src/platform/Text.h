#pragma once
// Text helpers shared by every layer: blank trimming as the tools' texts need
// it and letter-case handling for the ASCII letters (file names and tool
// options are compared that way; other bytes stay as they are).
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// Drops leading and trailing characters up to and including ' ' (control
// characters count as blanks).
std::string Trim(std::string_view text);
// A..Z become a..z; every other byte is kept.
std::string AsciiLower(std::string text);
// a..z become A..Z; every other byte is kept.
std::string AsciiUpper(std::string text);
// Equal when the texts differ at most in the letter case of A..Z.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// Line breaks in names. Linux allows CR and LF in file names; a name that
// holds one would split the line of a batch file or a tool text in two, and
// the second half would be read as a command of its own.
bool HasLineBreak(std::string_view text);
// The text on one line: every run of line breaks and tabs becomes one blank
// (none at the start, none added next to a blank).
std::string OneLine(std::string_view text);
// A name for a message: every control character shown as a sign of its own,
// so that no name echoed in a message can break its line or drive a
// terminal: CR and LF as U+23CE, the other C0 controls and DEL as their
// control pictures (U+2400 to U+2421; ESC is U+241B), the C1 controls and
// every byte that is not UTF-8 as U+FFFD. Everything else stays as it is.
std::string VisibleControls(std::string_view text);
// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);
// Raises tl::Error when value holds a line break: what the caller checked or
// not, a tool text is never written with a line split by a value.
void RequireSingleLine(std::string_view value, std::string_view fileName);
// Lines as a text-file reader sees them: CR LF, lone CR and lone LF all end a
// line, and a final line break does not start another line.
std::vector<std::string> SplitLines(std::string_view text);

} // namespace tl
