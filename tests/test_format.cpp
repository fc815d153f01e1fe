// Filling catalogue formats: what the texts use, mistakes that must not
// crash, and widths and precisions that a language file cannot blow up.
#include <gtest/gtest.h>

#include <string>

#include "app/Format.h"

using tl::Format;

namespace {

TEST(Format, FillsThePlaceholdersTheTextsUse)
{
    const struct {
        const char* format;
        std::initializer_list<tl::FormatArg> args;
        const char* expected;
    } cases[] = {
        {"Working %d of %d: %s", {std::int64_t{2}, std::int64_t{5}, std::string("a.avi")}, "Working 2 of 5: a.avi"},
        {"%.2d:%.2d", {std::int64_t{3}, std::int64_t{7}}, "03:07"},
        {"%0.2f MB", {1.5}, "1.50 MB"},
        {"%5d|%-5d|", {std::int64_t{42}, std::int64_t{42}}, "   42|42   |"},
        {"100%%", {}, "100%"},
        {"%d and %s", {std::int64_t{1}}, "1 and %s"}, // no argument left
        {"%d", {std::string("x")}, "%d"},             // wrong kind
        {"tail %", {}, "tail %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

// A language file is edited by people: widths and precisions are bounded, so
// a text cannot ask for gigabytes of digits on every report line.
TEST(Format, WidthsAndPrecisionsAreBounded)
{
    const std::string maxPrecision(tl::kMaxFormatPrecision, '0');
    EXPECT_EQ(Format("%.99f", {1.0}), "1." + maxPrecision);
    EXPECT_EQ(Format("%.999999999f", {1.0}), "1." + maxPrecision);
    EXPECT_EQ(Format("%.99999999999999999999999f", {std::int64_t{1}}), "1." + maxPrecision);
    EXPECT_EQ(Format("%99d", {std::int64_t{7}}), std::string(tl::kMaxFormatWidth - 1, ' ') + "7");
    EXPECT_EQ(Format("%2147483648d", {std::int64_t{7}}), std::string(tl::kMaxFormatWidth - 1, ' ') + "7");
    EXPECT_EQ(Format("%-99999999999d|", {std::int64_t{7}}), "7" + std::string(tl::kMaxFormatWidth - 1, ' ') + "|");
    EXPECT_EQ(Format("%.99d", {std::int64_t{7}}), std::string(tl::kMaxFormatPrecision - 1, '0') + "7");
    // Repeated flags say no more than one of each.
    EXPECT_EQ(Format("%-----------------------------5d|", {std::int64_t{7}}), "7    |");
    // The widest bounded number is written whole.
    const std::string huge = Format("%99.99f", {1.0e308});
    EXPECT_EQ(huge.size(), 309u + 1 + tl::kMaxFormatPrecision);
}

} // namespace
