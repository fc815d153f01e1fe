/*
 * Provides ASCII-only trimming and letter-case handling, line-break detection and flattening,
 * UTF-8 validation, and a rendering of text in which control characters are shown as visible
 * signs. VisibleControls and IsValidUtf8 both walk the text one sequence at a time through
 * Utf8Sequence. RequireSingleLine joins HasLineBreak with VisibleControls, so the error it raises
 * can echo the value without breaking its own line. No state is shared between calls.
 */
#include "platform/Text.h"

#include "platform/Error.h"

#include <algorithm>

namespace tl {

namespace {

char LowerAscii(char c)
{
    // Only the bytes A..Z move; bytes above 0x7F, which are negative when char is signed, fail the
    // range test and pass through unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Blank(char c)
{
    // The cast keeps bytes 0x80 and up from counting as blanks when char is signed, so only 0x00
    // to 0x20 are trimmed.
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string Trim(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && Blank(text[first]))
        ++first;
    // The bound `last > first` keeps the back scan from crossing the front one, so an all-blank
    // text ends with first == last and gives an empty string.
    while (last > first && Blank(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

std::string AsciiLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), LowerAscii);
    return text;
}

std::string AsciiUpper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal reads b only as far as a's
    // length.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string OneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    // Marks that a break or tab was skipped since the last kept character; the blank is added only
    // before the next kept character, so "a\r\n\tb\n" gives "a b".
    bool blank = false;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\t') {
            blank = true;
            continue;
        }
        // No blank is added after a blank already there: "a \nb" stays "a b".
        if (blank && !line.empty() && line.back() != ' ')
            line += ' ';
        blank = false;
        line += c;
    }
    return line;
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (no overlong
// forms, no surrogates, nothing past U+10FFFF) and its code point; 0 when
// the bytes there are no such sequence.
std::size_t Utf8Sequence(std::string_view text, std::size_t i, unsigned long& code)
{
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        code = b;
        return 1;
    }
    std::size_t length = 0;
    // Lead bytes 0xC0 and 0xC1 can only start overlong two-byte forms, and 0xF5 and up would give
    // values past U+10FFFF, so these fall to the rejecting branch.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code = b & 0x07u;
    } else {
        return 0;
    }
    if (text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (c & 0x3Fu);
    }
    // Example: E0 80 80 decodes to 0, which is below 0x800, so it is rejected as overlong.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

void AppendUtf8(std::string& out, unsigned long code)
{
    // Writes two or three bytes only, so it handles code points below U+10000.
    if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (code & 0x3F));
}

} // namespace

std::string VisibleControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned long code = 0;
        const std::size_t length = Utf8Sequence(text, i, code);
        // A bad byte advances by one only, so decoding resumes at the next byte: "\xC3(" gives
        // U+FFFD followed by "(".
        if (length == 0) {
            AppendUtf8(out, 0xFFFD); // a byte that is no UTF-8 (on some terminals, a control)
            ++i;
            continue;
        }
        // CR and LF map to the same sign, so CR LF shows as two signs. The C1 test works on
        // decoded code points, so C2 80 to C2 9F become U+FFFD.
        if (code == '\r' || code == '\n')
            AppendUtf8(out, 0x23CE); // RETURN SYMBOL
        else if (code < 0x20)
            AppendUtf8(out, 0x2400 + code); // the control pictures: ESC is U+241B
        else if (code == 0x7F)
            AppendUtf8(out, 0x2421); // SYMBOL FOR DELETE
        else if (code >= 0x80 && code <= 0x9F)
            AppendUtf8(out, 0xFFFD); // C1 controls have no pictures of their own
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned long code = 0;
        const std::size_t length = Utf8Sequence(text, i, code);
        // The first malformed sequence ends the walk; an empty text counts as valid.
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

void RequireSingleLine(std::string_view value, std::string_view fileName)
{
    if (HasLineBreak(value))
        throw Error("Cannot write \"" + std::string(fileName) + "\": the value \"" + VisibleControls(value) +
                    "\" holds a line break");
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // Every break ends a line, even an empty one: "a\n\nb" gives "a", "", "b".
            lines.push_back(std::move(current));
            current.clear();
            // CR LF counts as one break, not two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current += c;
        }
    }
    // A last line without a break is kept; "a\n" gives one line and an empty text gives none.
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

} // namespace tl
