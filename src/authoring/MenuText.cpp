/*
 * Renders one line of menu text into two layers that a menu page and its masks are built from, and
 * supplies the rectangle helpers the layouts use. The constructor decodes the bytes and tidies
 * them to one line. It then fits the text into the part of area that lies inside bounds less a
 * margin, shrinking the font when the area is too low and dropping characters that no font shows.
 * Over the same glyph paths it draws an outlined, vertically softened colour layer and a
 * hard-edged shape layer, and records the inked rectangle. Draw blends the colour layer onto a
 * page and DrawShape stamps the shape in one mask colour; both clip to ink_ and the picture.
 */
#include "authoring/MenuText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

#include <cairo.h>
#include <pango/pangocairo.h>

namespace tl {

namespace {

// ---- owning handles for the C libraries' objects ------------------------------------

struct GObjectUnref {
    // These deleters let unique_ptr free every Pango and cairo object the constructor makes,
    // including on its early returns.
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct FontDescriptionFree {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct FontOptionsFree {
    void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct IterFree {
    void operator()(PangoLayoutIter* i) const { pango_layout_iter_free(i); }
};

// ---- the text itself ----------------------------------------------------------------

void AppendUtf8(std::string& out, char32_t c)
{
    // Example: U+00E9 becomes the two bytes 0xC3 0xA9. Decode never yields a value past U+10FFFF,
    // so four bytes suffice.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The text's characters. Well-formed UTF-8 is taken as it is; any other byte
// is read as Latin-1, the likeliest meaning of a stray byte in an old file name.
std::u32string Decode(const std::string& text)
{
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        int length = 0;
        char32_t c = 0;
        if (b < 0x80) {
            length = 1;
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
        }
        // A sequence cut off by the end of the text, or with a following byte that is not
        // 10xxxxxx, also fails.
        bool ok = length > 0 && i + static_cast<std::size_t>(length) <= n;
        for (int k = 1; ok && k < length; ++k) {
            const unsigned char cont = p[i + static_cast<std::size_t>(k)];
            ok = (cont & 0xC0) == 0x80;
            c = (c << 6) | (cont & 0x3F);
        }
        // no overlong forms, no surrogates, nothing past U+10FFFF
        if (ok && length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)))
            ok = false;
        if (ok && length == 4 && (c < 0x10000 || c > 0x10FFFF))
            ok = false;
        // Only the first byte is taken, as the Latin-1 character of the same value, and decoding
        // resumes at the next byte. Example: "caf" followed by the lone byte 0xE9 gives "café",
        // just as the two bytes 0xC3 0xA9 do.
        if (!ok) {
            out += static_cast<char32_t>(b);
            ++i;
            continue;
        }
        out += c;
        i += static_cast<std::size_t>(length);
    }
    return out;
}

bool IsControl(char32_t c)
{
    // C0 controls, DEL together with the C1 range, and the Unicode line and paragraph separators.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// One line of text: control characters and line separators become blanks,
// runs of blanks one blank, none at either end.
std::u32string Tidy(const std::u32string& text)
{
    std::u32string out;
    for (char32_t c : text) {
        // A blank is added only after a non-blank, so leading blanks vanish and runs collapse to
        // one. Example: a tab, then " a ", a newline and " b " gives "a b".
        if (IsControl(c) || c == U' ') {
            if (!out.empty() && out.back() != U' ')
                out += U' ';
            continue;
        }
        out += c;
    }
    while (!out.empty() && out.back() == U' ')
        out.pop_back();
    return out;
}

std::string Encode(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text)
        AppendUtf8(out, c);
    return out;
}

// The index in `text` of the character that starts at UTF-8 byte `offset`.
std::size_t CharacterAt(const std::u32string& text, std::size_t offset)
{
    // Sums each character's UTF-8 length until the total reaches offset. Example: in "éa" the é
    // takes two bytes, so offset 2 gives index 1. This lines up with Pango's byte offsets because
    // the layout text is Encode of the same characters.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (bytes >= offset)
            return i;
        std::string one;
        AppendUtf8(one, text[i]);
        bytes += one.size();
    }
    return text.size();
}

// The characters the layout shows as the unknown-glyph box.
std::set<std::size_t> UnknownCharacters(PangoLayout* layout, const std::u32string& text)
{
    std::set<std::size_t> found;
    const std::unique_ptr<PangoLayoutIter, IterFree> iter(pango_layout_get_iter(layout));
    do {
        const PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter.get());
        // A null run marks the end of a line; continue moves on to the next run.
        if (!run)
            continue;
        const PangoGlyphString* glyphs = run->glyphs;
        for (int g = 0; g < glyphs->num_glyphs; ++g) {
            if ((glyphs->glyphs[g].glyph & PANGO_GLYPH_UNKNOWN_FLAG) == 0)
                continue;
            // A glyph's byte offset in the text is its item's offset plus its cluster offset
            // within the item.
            const std::size_t offset =
                static_cast<std::size_t>(run->item->offset) + static_cast<std::size_t>(glyphs->log_clusters[g]);
            found.insert(CharacterAt(text, offset));
        }
    } while (pango_layout_iter_next_run(iter.get()));
    return found;
}

// ---- the layers ---------------------------------------------------------------------

int OutlineWidth(const TextStyle& style)
{
    // Example: 20 pixels give 2 and 32 pixels give 3.
    return std::max(2, style.pixelSize / 10);
}

void SetSourceRgb(cairo_t* cr, std::uint32_t rgb)
{
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// Each row mixed with its neighbours above and below (1:2:1): a horizontal
// edge then changes over two lines instead of one, which an interlaced
// screen shows without flicker.
void SoftenVertically(std::vector<std::uint8_t>& rgba, int width, int height)
{
    // Reads from a copy, so each row mixes the original neighbours, not ones already softened.
    const std::vector<std::uint8_t> source = rgba;
    const auto at = [&source, width](int x, int y, int c) {
        return static_cast<unsigned>(source[(static_cast<std::size_t>(y) * width + x) * 4 + c]);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                // Rows beyond the edges count as 0, so the top and bottom rows fade. Example: one
                // row at 255 between rows at 0 becomes 128, with 64 above and below. All four
                // premultiplied channels are mixed alike, so colour and alpha stay consistent.
                const unsigned above = y > 0 ? at(x, y - 1, c) : 0;
                const unsigned below = y + 1 < height ? at(x, y + 1, c) : 0;
                rgba[(static_cast<std::size_t>(y) * width + x) * 4 + c] =
                    static_cast<std::uint8_t>((above + 2 * at(x, y, c) + below + 2) / 4);
            }
}

} // namespace

TextArea AreaFrom(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height)
{
    // Each value is clamped into int's range, so no 64-bit sum wraps around.
    const auto held = [](std::int64_t v) {
        return static_cast<int>(
            std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    return {held(x), held(y), held(width), held(height)};
}

TextArea Intersect(const TextArea& a, const TextArea& b)
{
    const int x0 = std::max(a.x, b.x);
    const int y0 = std::max(a.y, b.y);
    // Right and bottom edges are compared in 64 bits, and an empty overlap gives the empty area.
    // Example: (0, 0, 100, 50) and (80, 40, 50, 50) give (80, 40, 20, 10).
    const std::int64_t x1 = std::min(a.Right(), b.Right());
    const std::int64_t y1 = std::min(a.Bottom(), b.Bottom());
    if (x1 <= x0 || y1 <= y0)
        return {};
    return AreaFrom(x0, y0, x1 - x0, y1 - y0);
}

TextArea Union(const TextArea& a, const TextArea& b)
{
    // An empty side adds nothing, so the result is the bounding box of the non-empty ones.
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    const int x0 = std::min(a.x, b.x);
    const int y0 = std::min(a.y, b.y);
    return AreaFrom(x0, y0, std::max(a.Right(), b.Right()) - x0, std::max(a.Bottom(), b.Bottom()) - y0);
}

TextArea TitleSafeArea(int pageWidth, int pageHeight)
{
    // rounded inwards
    const int left = (pageWidth + 9) / 10;
    const int top = (pageHeight + 9) / 10;
    // Example: 720 x 576 gives (72, 58, 576, 460) and 720 x 480 gives (72, 48, 576, 384).
    return {left, top, pageWidth - 2 * left, pageHeight - 2 * top};
}

// NOLINTNEXTLINE(readability-function-size): lays out, fits and draws in one pass, read top to bottom; to be split
MenuText::MenuText(const std::string& text, const TextArea& area, const TextArea& bounds, const TextStyle& style)
{
    // laidOut_ holds the tidied text even when nothing is drawn below.
    std::u32string chars = Tidy(Decode(text));
    laidOut_ = Encode(chars);
    const int outline = OutlineWidth(style);
    // Room around the letters for the outline and the softening.
    const int pad = outline + 2;
    // Keeping the letters pad inside bounds leaves the outline and the softening inside bounds
    // too.
    const TextArea inner{bounds.x + pad, bounds.y + pad, bounds.width - 2 * pad, bounds.height - 2 * pad};
    const TextArea box = Intersect(area, inner);
    // With nothing to show or no room, the layers stay empty.
    if (chars.empty() || box.Empty())
        return;

    PangoFontMap* fontMap = pango_cairo_font_map_get_default(); // this thread's; not ours to free
    const GObjectPtr<PangoContext> context(pango_font_map_create_context(fontMap));
    const std::unique_ptr<cairo_font_options_t, FontOptionsFree> options(cairo_font_options_create());
    // The same letter positions whether drawn smooth (page) or hard (mask).
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context.get(), options.get());

    const std::unique_ptr<PangoFontDescription, FontDescriptionFree> font(
        pango_font_description_from_string("DejaVu Sans"));
    pango_font_description_set_weight(font.get(), PANGO_WEIGHT_BOLD);
    const GObjectPtr<PangoLayout> layout(pango_layout_new(context.get()));
    // An area lower than a line of the asked size takes a smaller size, down
    // to the smallest readable one; lower than that, it shows nothing.
    int lineHeight = 0;
    // The size steps down by 2 from the asked one. A step below kMinTextPixelSize is measured at
    // the minimum itself, and only when even that line is too high does the constructor leave
    // without layers.
    for (int size = std::max(style.pixelSize, kMinTextPixelSize);; size -= 2) {
        pango_font_description_set_absolute_size(font.get(), std::max(size, kMinTextPixelSize) * double{PANGO_SCALE});
        pango_layout_set_font_description(layout.get(), font.get());
        pango_layout_set_text(layout.get(), "Ag", -1);
        pango_layout_get_pixel_size(layout.get(), nullptr, &lineHeight);
        if (lineHeight <= box.height)
            break;
        if (size <= kMinTextPixelSize)
            return;
    }
    // This is the number of whole lines that fit the box, at least one. Pango reads a negative
    // height as that many lines and ellipsizes the last one.
    const int maxLines = std::max(1, box.height / std::max(1, lineHeight));

    pango_layout_set_width(layout.get(), box.width * PANGO_SCALE);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    pango_layout_set_height(layout.get(), -maxLines);
    pango_layout_set_alignment(layout.get(), style.align == TextAlign::Centre ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);

    // Characters no font has would show as boxes: leave them out and lay out again.
    for (;;) {
        const std::string utf8 = Encode(chars);
        pango_layout_set_text(layout.get(), utf8.c_str(), static_cast<int>(utf8.size()));
        if (pango_layout_get_unknown_glyphs_count(layout.get()) == 0)
            break;
        const std::set<std::size_t> unknown = UnknownCharacters(layout.get(), chars);
        // Unknown glyphs that map to no character end the loop instead of repeating it forever.
        if (unknown.empty())
            break;
        // Erasing from the highest index down keeps the lower indices valid; Tidy then closes the
        // double blanks left behind.
        for (auto it = unknown.rbegin(); it != unknown.rend(); ++it)
            if (*it < chars.size())
                chars.erase(*it, 1);
        dropped_ += static_cast<int>(unknown.size());
        chars = Tidy(chars);
        // When every character has been dropped, nothing is shown or reported as laid out.
        if (chars.empty()) {
            laidOut_.clear();
            return;
        }
    }
    laidOut_ = Encode(chars);
    elided_ = pango_layout_is_ellipsized(layout.get()) != 0;
    lines_ = pango_layout_get_line_count(layout.get());

    // The layers cover the box and the room around it.
    layer_ = {box.x - pad, box.y - pad, box.width + 2 * pad, box.height + 2 * pad};
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    const double dx = pad;
    // Example: box height 54 and logical height 50 give 2, and subtracting logical.y then puts the
    // layout's top 2 pixels below the box top.
    const int centred = (box.height - logical.height) / 2; // whole pixels
    const double dy = pad + centred - logical.y;

    // The visible text: outline, then the letters (colour glyphs keep their colours).
    {
        const std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, layer_.width, layer_.height));
        const std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
        // The context is updated for this surface and the layout is told, so its glyphs are
        // measured for the new target.
        pango_cairo_update_context(cr.get(), context.get());
        pango_layout_context_changed(layout.get());
        cairo_translate(cr.get(), dx, dy);
        pango_cairo_layout_path(cr.get(), layout.get());
        // The stroke is centred on the letter edges, so the doubled width leaves outline pixels
        // outside each letter; the fill drawn afterwards covers the inner half.
        cairo_set_line_width(cr.get(), 2.0 * outline);
        cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
        SetSourceRgb(cr.get(), style.outline);
        cairo_stroke(cr.get());
        // Stroking cleared the path and the current point, and show_layout draws at the current
        // point, which is the same translated origin.
        cairo_move_to(cr.get(), 0, 0);
        SetSourceRgb(cr.get(), style.fill);
        pango_cairo_show_layout(cr.get(), layout.get());
        cairo_surface_flush(surface.get());

        colour_.assign(static_cast<std::size_t>(layer_.width) * layer_.height * 4, 0);
        const unsigned char* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        for (int y = 0; y < layer_.height; ++y)
            for (int x = 0; x < layer_.width; ++x) {
                std::uint32_t pixel = 0;
                // cairo's ARGB32 word holds alpha in the top byte and red, green and blue below,
                // in native byte order; it is rewritten as R, G, B, A bytes, still premultiplied.
                std::memcpy(&pixel, data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, 4);
                std::uint8_t* out = &colour_[(static_cast<std::size_t>(y) * layer_.width + x) * 4];
                out[0] = static_cast<std::uint8_t>(pixel >> 16);
                out[1] = static_cast<std::uint8_t>(pixel >> 8);
                out[2] = static_cast<std::uint8_t>(pixel);
                out[3] = static_cast<std::uint8_t>(pixel >> 24);
            }
        SoftenVertically(colour_, layer_.width, layer_.height);
    }

    // The letters' shapes for the masks: the same outlines, filled without
    // any in-between pixels.
    {
        const std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
            cairo_image_surface_create(CAIRO_FORMAT_A8, layer_.width, layer_.height));
        const std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
        // Only the letter paths are filled, with no outline stroke and no antialiasing.
        cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
        pango_cairo_update_context(cr.get(), context.get());
        pango_layout_context_changed(layout.get());
        cairo_translate(cr.get(), dx, dy);
        pango_cairo_layout_path(cr.get(), layout.get());
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_fill(cr.get());
        cairo_surface_flush(surface.get());

        shape_.assign(static_cast<std::size_t>(layer_.width) * layer_.height, 0);
        const unsigned char* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        for (int y = 0; y < layer_.height; ++y)
            for (int x = 0; x < layer_.width; ++x)
                shape_[static_cast<std::size_t>(y) * layer_.width + x] =
                    data[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] >= 128 ? 255 : 0;
    }

    // What the layers cover, kept inside the bounds.
    int x0 = layer_.width, y0 = layer_.height, x1 = -1, y1 = -1;
    for (int y = 0; y < layer_.height; ++y)
        for (int x = 0; x < layer_.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * layer_.width + x;
            if (colour_[i * 4 + 3] == 0 && shape_[i] == 0)
                continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    // When nothing is marked, ink_ keeps what it had.
    if (x1 >= 0)
        ink_ = Intersect({layer_.x + x0, layer_.y + y0, x1 - x0 + 1, y1 - y0 + 1}, bounds);
}

void MenuText::Draw(Picture& page) const
{
    const TextArea visible = Intersect(ink_, {0, 0, page.width, page.height});
    for (int y = visible.y; y < visible.Bottom(); ++y)
        for (int x = visible.x; x < visible.Right(); ++x) {
            const std::uint8_t* src =
                &colour_[(static_cast<std::size_t>(y - layer_.y) * layer_.width + (x - layer_.x)) * 4];
            const unsigned a = src[3];
            if (a == 0)
                continue;
            std::uint8_t* dst = page.Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                dst[c] = static_cast<std::uint8_t>(std::min(255u, src[c] + (dst[c] * (255 - a) + 127) / 255));
            dst[3] = static_cast<std::uint8_t>(a + (dst[3] * (255 - a) + 127) / 255);
        }
}

void MenuText::DrawShape(Picture& mask, const std::uint8_t (&rgb)[3]) const
{
    const TextArea visible = Intersect(ink_, {0, 0, mask.width, mask.height});
    for (int y = visible.y; y < visible.Bottom(); ++y)
        for (int x = visible.x; x < visible.Right(); ++x) {
            // Mask pixels are set outright and never blended, so a mask keeps only exact colours.
            if (shape_[static_cast<std::size_t>(y - layer_.y) * layer_.width + (x - layer_.x)] == 0)
                continue;
            std::uint8_t* dst = mask.Pixel(x, y);
            dst[0] = rgb[0];
            dst[1] = rgb[1];
            dst[2] = rgb[2];
            dst[3] = 255;
        }
}

} // namespace tl
