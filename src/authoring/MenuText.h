#pragma once
// Text on the menu pages: a title's name under its picture, the disc title at
// the top. Laid out with the system's text stack (fontconfig finds a font for
// every script it has one for; right-to-left and combined scripts are shaped
// properly), drawn for a television: bold, with a dark outline, slightly
// softened from line to line so that no thin horizontal stroke flickers on an
// interlaced screen.
//
// A text that does not fit its area wraps onto as many lines as the area is
// high and ends with "…". A character that no installed font can draw is left
// out rather than drawn as an empty box.
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/Picture.h"

namespace tl {

// A rectangle on a page, in pixels. A template may place one anywhere in
// int's range, so its edges are worked out wide.
struct TextArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    std::int64_t Right() const { return std::int64_t{x} + width; }
    std::int64_t Bottom() const { return std::int64_t{y} + height; }
    bool operator==(const TextArea&) const = default;
};

// The area with these wide edges, each value held to int's range (an area far
// off the page stays far off it).
TextArea AreaFrom(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

// The part both areas share (an empty area when they do not meet).
TextArea Intersect(const TextArea& a, const TextArea& b);
// The smallest area holding both (an empty one counts as nothing).
TextArea Union(const TextArea& a, const TextArea& b);

// The title-safe area of a page: what every television shows whole, the
// middle 80 % of the width and of the height.
TextArea TitleSafeArea(int pageWidth, int pageHeight);

enum class TextAlign {
    Centre,
    Start, // the side the text's own direction starts from (left for Latin, right for Arabic)
};

struct TextStyle {
    int pixelSize = 20;            // the font's size in page pixels
    std::uint32_t fill = 0xFFFFFF; // 0xRRGGBB
    std::uint32_t outline = 0x101018;
    TextAlign align = TextAlign::Centre;
};

// The smallest font size a caption is drawn at: smaller text cannot be read
// on a television from a sofa.
inline constexpr int kMinTextPixelSize = 16;

// One text laid out in its area. Making it does the layout and draws it once
// into a layer of the area's size; Draw and DrawShape put that layer on a page
// or a button mask, as often as needed.
class MenuText {
public:
    // text: UTF-8 (a byte that is not UTF-8 is read as Latin-1); control
    // characters count as blanks. The area is kept inside `bounds` (the page's
    // title-safe area) with room for the outline, so nothing is drawn outside it.
    MenuText(const std::string& text, const TextArea& area, const TextArea& bounds, const TextStyle& style);

    // Nothing to draw (an empty text, or an area with no room).
    bool Empty() const { return ink_.Empty(); }
    // The text as laid out, after unusable characters were left out and
    // before shortening.
    const std::string& LaidOutText() const { return laidOut_; }
    // Whether the text was shortened to fit (it ends with "…").
    bool Elided() const { return elided_; }
    // Characters left out because no installed font has them.
    int DroppedCharacters() const { return dropped_; }
    int Lines() const { return lines_; }
    // The pixels the text covers, outline included.
    const TextArea& Ink() const { return ink_; }

    // Blends the text onto the page.
    void Draw(Picture& page) const;
    // Paints the letters' shapes onto a button mask in one colour with hard
    // edges: no colour but the given one and what the mask held appears.
    void DrawShape(Picture& mask, const std::uint8_t (&rgb)[3]) const;

private:
    TextArea layer_;                   // where the layers lie on the page
    std::vector<std::uint8_t> colour_; // premultiplied RGBA of the visible text
    std::vector<std::uint8_t> shape_;  // 0 or 255 per pixel: the letters for masks
    TextArea ink_;
    std::string laidOut_;
    bool elided_ = false;
    int dropped_ = 0;
    int lines_ = 0;
};

} // namespace tl
