#pragma once
// The command line's own words: a catalogue text with its placeholders
// filled, so that they follow the language chosen in the window.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "app/Format.h"
#include "lang/Catalogue.h"

namespace tl::cli {

inline std::string CliText(std::string_view key, std::initializer_list<FormatArg> args = {})
{
    return Format(Text(key), args);
}

// The columns a text takes on a terminal: its characters, each UTF-8
// sequence counted once.
inline std::size_t Columns(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

} // namespace tl::cli
