#pragma once
// The disc reader's texts: catalogue texts with their values, in the
// language the reader was given (English when none).
#include <cstdint>
#include <initializer_list>
#include <string>

#include "app/Format.h"
#include "lang/Catalogue.h"

namespace tl::walker {

inline std::string Say(const char* key, std::initializer_list<FormatArg> args = {})
{
    return Format(Text(key), args);
}

// A count as a text's value.
inline std::int64_t N(std::int64_t n)
{
    return n;
}

} // namespace tl::walker
