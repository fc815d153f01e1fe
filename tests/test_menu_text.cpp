// Text on menu pages: names in many scripts laid out in their area, shortened
// when too long, characters without a font left out, right-to-left text
// starting on the right, and a mask shape of one colour with hard edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "authoring/MenuText.h"
#include "authoring/Picture.h"

using namespace tl;

namespace {

constexpr int kPageW = 720;
constexpr int kPageH = 576;
const TextArea kSafe = TitleSafeArea(kPageW, kPageH);
// A caption's area as the templates give it: two lines of the caption size.
const TextArea kCaption{100, 300, 200, 54};

Picture Page(std::uint8_t r = 40, std::uint8_t g = 70, std::uint8_t b = 120)
{
    Picture page = MakePicture(kPageW, kPageH, false);
    for (std::size_t i = 0; i < page.rgba.size(); i += 4) {
        page.rgba[i] = r;
        page.rgba[i + 1] = g;
        page.rgba[i + 2] = b;
        page.rgba[i + 3] = 255;
    }
    return page;
}

// The smallest area holding every pixel in which the two pictures differ.
TextArea Changed(const Picture& before, const Picture& after)
{
    TextArea changed;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
            if (std::memcmp(before.Pixel(x, y), after.Pixel(x, y), 4) != 0)
                changed = Union(changed, {x, y, 1, 1});
    return changed;
}

bool Inside(const TextArea& inner, const TextArea& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.Right() <= outer.Right() &&
           inner.Bottom() <= outer.Bottom();
}

// Pixels in the text's fill colour (white), allowing for the softening.
int WhitePixels(const Picture& page)
{
    int n = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const std::uint8_t* p = page.Pixel(x, y);
            n += (p[0] > 200 && p[1] > 200 && p[2] > 200) ? 1 : 0;
        }
    return n;
}

std::string Repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(MenuText, NamesInEveryScriptWithAFontAreDrawnWholeInTheirArea)
{
    struct Case {
        const char* script;
        std::string name;
    };
    const Case cases[] = {
        {"Latin with accents", "Grand-m\xc3\xa8re \xc3\xa0 No\xc3\xabl"},
        {"Cyrillic", "\xd0\x91\xd0\xb0\xd0\xb1\xd1\x83\xd1\x88\xd0\xba\xd0\xb0"},
        {"Arabic", "\xd8\xb9\xd9\x8a\xd8\xaf \xd9\x85\xd9\x8a\xd9\x84\xd8\xa7\xd8\xaf"},
        {"emoji", "Party \xf0\x9f\x8e\x89"},
        {"Chinese", "\xe5\xa4\x8f\xe5\xa4\xa9"},
        {"Latin and Arabic", "Summer \xd8\xb5\xd9\x8a\xd9\x81 2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Picture page = Page();
        const Picture before = page;
        const MenuText text(c.name, kCaption, kSafe, TextStyle{});
        ASSERT_FALSE(text.Empty());
        EXPECT_EQ(text.DroppedCharacters(), 0);
        EXPECT_FALSE(text.Elided());
        EXPECT_EQ(text.LaidOutText(), c.name);
        text.Draw(page);
        const TextArea changed = Changed(before, page);
        EXPECT_TRUE(Inside(changed, text.Ink()));
        // The letters lie in the area; only the outline may reach a little beyond it.
        EXPECT_TRUE(Inside(changed, {kCaption.x - 4, kCaption.y - 4, kCaption.width + 8, kCaption.height + 8}));
        EXPECT_GT(WhitePixels(page), 40);
    }
}

TEST(MenuText, LongNamesWrapOntoTheLinesThereAreAndEndWithAnEllipsis)
{
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"200 characters in words", Repeat("Holiday ", 25)},
        {"200 characters in one word", std::string(200, 'W')},
        {"200 Cyrillic characters", Repeat("\xd0\x96", 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture page = Page();
        const Picture before = page;
        const MenuText text(c.text, kCaption, kSafe, TextStyle{});
        EXPECT_TRUE(text.Elided());
        EXPECT_EQ(text.Lines(), 2);
        text.Draw(page);
        EXPECT_TRUE(
            Inside(Changed(before, page), {kCaption.x - 4, kCaption.y - 4, kCaption.width + 8, kCaption.height + 8}));
    }
    // A name that fits is left whole.
    EXPECT_FALSE(MenuText("Summer holiday 2026", kCaption, kSafe, TextStyle{}).Elided());
}

TEST(MenuText, NothingIsDrawnOutsideTheSafeArea)
{
    // Areas reaching over every edge of the title-safe area.
    for (const TextArea area : {TextArea{0, 0, 720, 80}, TextArea{600, 300, 200, 60}, TextArea{-50, 540, 900, 60},
                                TextArea{0, 200, 120, 60}}) {
        SCOPED_TRACE(std::to_string(area.x) + "," + std::to_string(area.y));
        Picture page = Page();
        const Picture before = page;
        TextStyle big;
        big.pixelSize = 32;
        MenuText(Repeat("Wide title ", 10), area, kSafe, big).Draw(page);
        const TextArea changed = Changed(before, page);
        EXPECT_TRUE(changed.Empty() || Inside(changed, kSafe));
    }
}

TEST(MenuText, CharactersNoFontHasAreLeftOutInsteadOfShownAsBoxes)
{
    // U+0378 is no character at all; U+10FFFD is private to whoever uses it.
    const std::string unknown = "\xcd\xb8";
    const std::string privateUse = "\xf4\x8f\xbf\xbd";
    Picture withBoxes = Page();
    Picture plain = Page();
    const MenuText odd("A" + unknown + "B" + privateUse, kCaption, kSafe, TextStyle{});
    EXPECT_EQ(odd.DroppedCharacters(), 2);
    EXPECT_EQ(odd.LaidOutText(), "AB");
    odd.Draw(withBoxes);
    MenuText("AB", kCaption, kSafe, TextStyle{}).Draw(plain);
    EXPECT_TRUE(Changed(plain, withBoxes).Empty()) << "something was drawn for the missing characters";

    const MenuText nothing(unknown + " " + privateUse, kCaption, kSafe, TextStyle{});
    EXPECT_TRUE(nothing.Empty());
    EXPECT_TRUE(nothing.LaidOutText().empty());
}

TEST(MenuText, TextIsOneLineOfCharactersWhateverItsBytes)
{
    struct Case {
        const char* name;
        std::string text;
        std::string laidOut;
    };
    const Case cases[] = {
        {"line breaks and tabs", "Summer\r\nholiday\t2026 ", "Summer holiday 2026"},
        {"a stray Latin-1 byte", "Caf\xe9 du port", "Caf\xc3\xa9 du port"},
        {"control characters",
         "A\x01\x7f"
         "B",
         "A B"},
        {"only blanks", " \t\n ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MenuText text(c.text, kCaption, kSafe, TextStyle{});
        EXPECT_EQ(text.LaidOutText(), c.laidOut);
        EXPECT_EQ(text.Empty(), c.laidOut.empty());
    }
}

TEST(MenuText, StartAlignedTextStartsOnTheSideItsScriptReadsFrom)
{
    TextStyle start;
    start.align = TextAlign::Start;
    const TextArea wide{100, 300, 400, 54};
    const MenuText latin("Beach", wide, kSafe, start);
    const MenuText arabic("\xd8\xa8\xd8\xad\xd8\xb1", wide, kSafe, start);
    EXPECT_LE(latin.Ink().x, wide.x + 4);
    EXPECT_LT(latin.Ink().Right(), wide.x + wide.width / 2);
    EXPECT_GE(arabic.Ink().Right(), wide.Right() - 4);
    EXPECT_GT(arabic.Ink().x, wide.x + wide.width / 2);
}

// An interlaced television shows every other line in turn: a stroke one line
// high, or an edge from dark to bright within one line, flickers. Every run
// of changed pixels down a column is at least two high, and no edge jumps by
// more than two thirds of the way from outline to fill between two lines.
TEST(MenuText, NoStrokeOrEdgeFlickersBetweenTheLines)
{
    Picture page = Page(0, 0, 0);
    const Picture before = page;
    const MenuText text("- _ = \xe2\x80\x94 T H e", kCaption, kSafe, TextStyle{});
    text.Draw(page);
    const auto luma = [&page](int x, int y) {
        const std::uint8_t* p = page.Pixel(x, y);
        return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
    };
    int steepest = 0;
    for (int x = text.Ink().x; x < text.Ink().Right(); ++x) {
        int run = 0;
        for (int y = text.Ink().y; y <= text.Ink().Bottom(); ++y) {
            if (y + 1 < kPageH)
                steepest = std::max(steepest, std::abs(luma(x, y + 1) - luma(x, y)));
            const bool changed = y < kPageH && std::memcmp(before.Pixel(x, y), page.Pixel(x, y), 4) != 0;
            if (changed) {
                ++run;
                continue;
            }
            EXPECT_NE(run, 1) << "column " << x << " above row " << y;
            run = 0;
        }
    }
    EXPECT_LE(steepest, (255 - 16) * 2 / 3);
}

TEST(MenuText, MaskShapeIsTheLettersInOneColourWithHardEdges)
{
    Picture mask = MakePicture(kPageW, kPageH, false);
    for (std::size_t i = 3; i < mask.rgba.size(); i += 4)
        mask.rgba[i] = 255;
    const std::uint8_t red[3] = {236, 44, 44};
    const MenuText text("Grandma's birthday", kCaption, kSafe, TextStyle{});
    text.DrawShape(mask, red);
    std::set<std::array<int, 3>> colours;
    int letters = 0;
    for (int y = 0; y < kPageH; ++y)
        for (int x = 0; x < kPageW; ++x) {
            const std::uint8_t* p = mask.Pixel(x, y);
            colours.insert({p[0], p[1], p[2]});
            if (p[0] == 236) {
                ++letters;
                EXPECT_TRUE(Inside({x, y, 1, 1}, text.Ink()));
            }
        }
    EXPECT_EQ(colours, (std::set<std::array<int, 3>>{{0, 0, 0}, {236, 44, 44}}));
    EXPECT_GT(letters, 500);
}

TEST(MenuText, AnAreaTooLowForALineTakesASmallerSizeOrNothing)
{
    TextStyle big;
    big.pixelSize = 32;
    const MenuText smaller("Title", {100, 100, 400, 30}, kSafe, big);
    EXPECT_FALSE(smaller.Empty());
    EXPECT_LE(smaller.Ink().height, 30 + 8);
    EXPECT_TRUE(MenuText("Title", {100, 100, 400, 12}, kSafe, big).Empty());
}

// A template may put an area anywhere in int's range: its edges never wrap
// around onto the page, and what two such areas share or span is held to
// int's range. None of these areas meets the title-safe area, so no text
// shows in any of them.
TEST(TextAreas, FarOutAreasNeverWrapOntoThePage)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const TextArea page{0, 0, kPageW, kPageH};
    const struct {
        const char* name;
        TextArea a, b;
        TextArea shared, spanned;
    } cases[] = {
        {"far right and wide", {kMax - 10, 5, kMax, 10}, page, {}, {0, 0, kMax, kPageH}},
        {"far below and high", {5, kMax - 10, 10, kMax}, page, {}, {0, 0, kPageW, kMax}},
        {"far left, ending just short of the page", {kMin, 0, kMax, 100}, page, {}, {kMin, 0, kMax, kPageH}},
        {"one reaching past int's end",
         {-100, 10, kMax, 20},
         {100, 10, kMax, 20},
         {100, 10, kMax - 200, 20},
         {-100, 10, kMax, 20}},
        {"both far out, apart", {kMax - 5, kMax - 5, 10, 10}, {kMin, kMin, 10, 10}, {}, {kMin, kMin, kMax, kMax}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Intersect(c.a, c.b), c.shared);
        EXPECT_EQ(Intersect(c.b, c.a), c.shared);
        EXPECT_EQ(Union(c.a, c.b), c.spanned);
        EXPECT_EQ(Union(c.b, c.a), c.spanned);
        EXPECT_TRUE(MenuText("Title", c.a, kSafe, TextStyle{}).Empty());
    }
}
