/*
 * Turns a title count into the refusal text when it exceeds MaxTitleCount for the menu choice,
 * filling the text with the count, the limit and the excess (15 titles with 12 allowed gives 15,
 * 12, 3); a count that fits gives an empty string.
 */
#include "authoring/TitleLimit.h"

#include <cstdint>

#include "app/Format.h"
#include "authoring/DvdXmlWriter.h"
#include "lang/Catalogue.h"

namespace tl {

std::string TitleLimitProblem(std::size_t titleCount, bool withMenus)
{
    const auto most = static_cast<std::size_t>(MaxTitleCount(withMenus));
    if (titleCount <= most)
        return {};
    return Format(Text("TLAPP_TooManyTitles"), {static_cast<std::int64_t>(titleCount), static_cast<std::int64_t>(most),
                                                static_cast<std::int64_t>(titleCount - most)});
}

} // namespace tl
