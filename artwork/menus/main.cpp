// Draws the menu templates that ship with the program: for every design a
// folder template<k>/ with its layout file dat.dat and its pictures, and
// preview/<k>.jpg. Run at build time: menuart <installation folder>.
//
// The layout rules every design keeps:
//  - one dat.dat for PAL and NTSC, so everything lies inside 720 x 480 and
//    inside the title-safe area; the PAL background only has more sky or sea;
//  - a title button is the 160 x 124 area from the thumbnail's top-left
//    corner, a navigation button the First width x height from its corner: the
//    mask shapes stay inside those areas, buttons never overlap;
//  - mask pictures hold one colour on transparent black with hard edges, so
//    that a page mask never has more than the four colours of a subpicture;
//  - captions.dat gives each title's name its place (below or beside its
//    frame) and the disc title its band at the top, all inside the title-safe
//    area of both TV systems (x 72 .. 648, y 58 .. 432), meeting no button.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Raster.h"
#include "authoring/MenuText.h"
#include "authoring/Picture.h"

namespace fs = std::filesystem;
using namespace menuart;

namespace {

// Thumbnail size in pixels. The frame picture adds kDiff on every side and kShadow on the right
// and below: 150 + 24 + 8 = 182 by 114 + 24 + 8 = 146, with the thumbnail's corner at (kDiff,
// kDiff) inside it.
constexpr int kThumbW = 150, kThumbH = 114;
constexpr int kDiff = 12;  // frame border around the thumbnail
constexpr int kShadow = 8; // room for the frame's shadow, right and below
// Size of each navigation picture and mask; DatFile writes it once, under First.
constexpr int kNavW = 64, kNavH = 44;

struct Layout {
    // Top-left corners of the two thumbnails; their frames are drawn kDiff up and to the left of
    // these points.
    int b1x, b1y, b2x, b2y;
    // Top-left corners of the First, Pre and Next buttons.
    int fx, fy, px, py, nx, ny;
};

// Where the names go: below each frame, or beside it on the right (left-aligned).
enum class CaptionPlace { Below, Beside };

struct Captions {
    CaptionPlace place;
    // The disc title's band: its top and its height, spanning the title-safe width.
    int titleY, titleHeight;
    int fill, outline; // 0xRRGGBB
};

// The frame colours are the ends of its vertical gradient plus its edge line; the pill colours do
// the same for the navigation buttons, and glyph colours their arrows.
struct Palette {
    Color frameTop, frameBottom, frameEdge;
    Color pillTop, pillBottom, pillEdge, glyph;
    Color highlight; // red mask: the button under the cursor
    Color select;    // blue mask: the button being pressed
};

struct Design {
    const char* name;
    Layout layout;
    Captions captions;
    Palette palette;
    // Paints a full background into a canvas of any height; called once at the PAL size and once
    // at the NTSC size.
    void (*paint)(Canvas&);
};

// A repeatable random sequence for scattered decorations.
class Random {
public:
    // The same 32-bit linear congruential step as the painter's dither, but seeded for each
    // decoration so each scatter repeats run after run.
    explicit Random(std::uint32_t seed) : state_(seed) {}
    float Next() // 0 .. 1
    {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 16777216.0f;
    }
    // Maps Next onto a..b; each call uses up one step of the sequence.
    float Between(float a, float b) { return a + (b - a) * Next(); }

private:
    std::uint32_t state_;
};

Box Around(float cx, float cy, float r)
{
    // Bounding box of a circle, with one pixel spare at the top and left and two at the right and
    // bottom to cover truncation and the exclusive ends. Around(100, 50, 10) gives {89, 39, 112,
    // 62}.
    return {static_cast<int>(cx - r) - 1, static_cast<int>(cy - r) - 1, static_cast<int>(cx + r) + 2,
            static_cast<int>(cy + r) + 2};
}

Box All(const Canvas& c)
{
    return {0, 0, c.Width(), c.Height()};
}

Color Vertical(const std::vector<std::pair<float, Color>>& stops, float t)
{
    // stops must be non-empty and sorted by position; a t before the first or after the last takes
    // that stop's colour. Between two stops the mix follows a smoothstep: with stops at 0 and 0.6,
    // t 0.3 lies halfway and Smooth(0, 1, 0.5) is 0.5.
    if (t <= stops.front().first)
        return stops.front().second;
    for (std::size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].first)
            return Mix(stops[i - 1].second, stops[i].second,
                       Smooth(0, 1, (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first)));
    return stops.back().second;
}

void Bokeh(Canvas& c, std::uint32_t seed, int count, float yFrom, float yTo, float rMin, float rMax,
           const std::vector<Color>& colors, float aMin, float aMax)
{
    // Fixed seed. Each disc draws x, y, radius, colour and alpha in this order, so changing that
    // order or the count moves every later disc.
    Random rnd(seed);
    for (int i = 0; i < count; ++i) {
        const float cx = rnd.Between(0, static_cast<float>(c.Width()));
        const float cy = rnd.Between(yFrom, yTo) * static_cast<float>(c.Height());
        const float r = rnd.Between(rMin, rMax);
        // Next is below 1, so the product stays below the list size; the modulo keeps the index
        // inside the list. colors must not be empty.
        Color col = colors[static_cast<std::size_t>(rnd.Next() * static_cast<float>(colors.size())) % colors.size()];
        // The disc's alpha replaces whatever alpha the chosen colour had.
        col.a = rnd.Between(aMin, aMax);
        // A core of 0.7 r softened over 0.5 r reaches out to 1.2 r, inside the 1.4 r box.
        c.Glow(Circle(cx, cy, r * 0.7f), Around(cx, cy, r * 1.4f), col, r * 0.5f);
    }
}

// The height of a rolling line of hills or waves at x, as a sum of sines.
float Ridge(float x, float base, const std::vector<std::array<float, 3>>& waves)
{
    // Each wave is an amplitude, a frequency in radians per pixel and a phase. y grows downwards,
    // so a larger value puts the line lower on the screen.
    float y = base;
    for (const auto& w : waves)
        y += w[0] * std::sin(x * w[1] + w[2]);
    return y;
}

void Band(Canvas& c, float base, const std::vector<std::array<float, 3>>& waves, Color top, Color bottom)
{
    const float h = static_cast<float>(c.Height());
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float edge = Ridge(x + 0.5f, base, waves);
            // Row y gets a coverage of (y + 1) - edge, clamped. With the edge at 100.3, row 99
            // gets 0, row 100 gets 0.7, and row 101 and below get 1: a one-pixel soft edge.
            const float coverage = std::clamp(y + 0.5f - edge + 0.5f, 0.0f, 1.0f);
            // The colour runs from top at the ridge to bottom at the canvas foot. max keeps the
            // divisor at least one when the ridge is near the bottom, and Mix clamps t.
            if (coverage > 0)
                c.Over(x, y, Mix(top, bottom, (y - edge) / std::max(1.0f, h - edge)), coverage);
        }
}

// ---- backgrounds ----------------------------------------------------------------

void PaintMidnight(Canvas& c)
{
    const float h = static_cast<float>(c.Height());
    c.Shade([&](float x, float y) {
        // A sky gradient plus an elliptical glow centred at x 360, the middle of the 720-pixel
        // width, 42% of the way down.
        Color base = Vertical({{0.0f, Rgb(6, 9, 30)}, {0.6f, Rgb(26, 22, 70)}, {1.0f, Rgb(52, 28, 96)}}, y / h);
        const float d = std::hypot((x - 360) / 420.0f, (y - h * 0.42f) / (h * 0.55f));
        // The glow's strength is 0.45 at its centre and falls to none where d reaches 1, the
        // ellipse's edge.
        return Mix(base, Rgb(70, 72, 170), 0.45f * (1.0f - Smooth(0, 1, d)));
    });
    Random stars(7);
    // 140 stars from fixed seed 7, confined to the upper 55% of the height.
    for (int i = 0; i < 140; ++i) {
        const float x = stars.Between(0, 720), y = stars.Between(0, 0.55f) * h, r = stars.Between(0.5f, 1.3f);
        c.Glow(Circle(x, y, r * 0.5f), Around(x, y, r * 3), Rgb(230, 235, 255, stars.Between(0.35f, 0.9f)), r * 1.5f);
    }
    Bokeh(c, 11, 26, 0.1f, 1.0f, 10, 46, {Rgb(110, 140, 255), Rgb(190, 120, 255), Rgb(90, 200, 255)}, 0.05f, 0.16f);
    // A glowing arc low on the screen.
    c.Glow(Subtract(Circle(360, h + 520, 600), Circle(360, h + 524, 596)), All(c), Rgb(150, 120, 255, 0.55f), 10);
    // The ring above peaks at y h - 80 (centre h + 520, radius 600), with its inner circle at h -
    // 72: eight pixels thick at the middle. This wider dark glow of the whole disc is laid on
    // afterwards, over the ring.
    c.Glow(Circle(360, h + 520, 600), All(c), Rgb(60, 30, 120, 0.5f), 30);
}

void PaintSunset(Canvas& c)
{
    const float h = static_cast<float>(c.Height());
    c.Shade([&](float, float y) {
        return Vertical({{0.0f, Rgb(46, 20, 78)},
                         {0.35f, Rgb(128, 42, 104)},
                         {0.6f, Rgb(224, 96, 92)},
                         {0.78f, Rgb(253, 178, 88)},
                         {1.0f, Rgb(255, 214, 140)}},
                        y / h);
    });
    // The sun sits 74% of the way down at both heights, so it keeps its place relative to the
    // hills that follow.
    const float sunY = h * 0.74f;
    c.Glow(Circle(560, sunY, 90), All(c), Rgb(255, 190, 120, 0.35f), 160);
    c.Glow(Circle(560, sunY, 44), Around(560, sunY, 80), Rgb(255, 236, 180, 0.95f), 6);
    Bokeh(c, 23, 14, 0.05f, 0.5f, 20, 60, {Rgb(255, 150, 170), Rgb(255, 200, 150)}, 0.04f, 0.1f);
    // Two hill bands; the nearer, darker one at 86% is painted second and covers the lower part of
    // the first.
    Band(c, h * 0.78f, {{10, 0.012f, 0.5f}, {6, 0.031f, 2.0f}}, Rgb(120, 46, 92), Rgb(90, 30, 74));
    Band(c, h * 0.86f, {{12, 0.009f, 2.4f}, {5, 0.027f, 0.3f}}, Rgb(68, 22, 62), Rgb(40, 12, 40));
}

void PaintOcean(Canvas& c)
{
    const float h = static_cast<float>(c.Height());
    c.Shade([&](float x, float y) {
        Color base = Vertical({{0.0f, Rgb(18, 98, 130)}, {0.5f, Rgb(10, 62, 100)}, {1.0f, Rgb(4, 26, 56)}}, y / h);
        // Light falling in from the surface.
        const float ray = 0.5f + 0.5f * std::sin((x + y * 0.45f) * 0.018f) * std::sin((x - y * 0.2f) * 0.007f + 1);
        return Mix(base, Rgb(120, 210, 230), 0.16f * ray * (1.0f - y / h));
    });
    c.Glow(Circle(560, 110, 70), All(c), Rgb(140, 230, 240, 0.18f), 150);
    Random bubbles(5);
    for (int i = 0; i < 34; ++i) {
        // Bubbles only on the right (x 380..700) and in the upper half of the height.
        const float x = bubbles.Between(380, 700), y = bubbles.Between(0.04f, 0.52f) * h;
        const float r = bubbles.Between(3, 14);
        // A soft outline 1.6 pixels wide inside the circle, then a small highlight up and to the
        // left of its centre.
        c.Fill(InnerRing(Circle(x, y, r), 1.6f), Around(x, y, r), Rgb(200, 245, 255, bubbles.Between(0.25f, 0.5f)));
        c.Glow(Circle(x - r * 0.35f, y - r * 0.35f, r * 0.18f), Around(x, y, r), Rgb(255, 255, 255, 0.5f), 2);
    }
    // Three sea-floor bands, each nearer and darker than the last; the partial alphas let the
    // earlier ones show the water through.
    Band(c, h * 0.82f, {{8, 0.014f, 0.2f}, {4, 0.05f, 1.0f}}, Rgb(20, 120, 140, 0.7f), Rgb(6, 50, 80, 0.8f));
    Band(c, h * 0.89f, {{7, 0.018f, 2.0f}, {3, 0.06f, 0.4f}}, Rgb(16, 90, 112, 0.85f), Rgb(4, 30, 56));
    Band(c, h * 0.95f, {{5, 0.022f, 4.0f}, {2, 0.07f, 1.4f}}, Rgb(8, 60, 84), Rgb(2, 20, 40));
}

void PaintMeadow(Canvas& c)
{
    const float h = static_cast<float>(c.Height());
    c.Shade([&](float x, float y) {
        Color base =
            Vertical({{0.0f, Rgb(120, 186, 232)}, {0.55f, Rgb(196, 228, 238)}, {1.0f, Rgb(236, 244, 222)}}, y / h);
        // Sun rays from the top-left corner.
        const float angle = std::atan2(y + 60, x + 60);
        // Angles are measured from (-60, -60), beyond the top-left corner. sin(angle * 22)
        // alternates light and dark streaks, and the cube narrows the light ones.
        const float ray = std::pow(0.5f + 0.5f * std::sin(angle * 22), 3.0f);
        // The rays fade to nothing 700 pixels from the corner.
        const float fade = 1.0f - Smooth(0, 1, std::hypot(x, y) / 700.0f);
        return Mix(base, Rgb(255, 250, 220), 0.22f * ray * fade);
    });
    c.Glow(Circle(20, 10, 40), All(c), Rgb(255, 252, 220, 0.7f), 180);
    Band(c, h * 0.80f, {{14, 0.008f, 1.0f}, {6, 0.02f, 0.0f}}, Rgb(150, 200, 110), Rgb(110, 170, 80));
    Band(c, h * 0.88f, {{10, 0.011f, 3.0f}, {5, 0.03f, 1.2f}}, Rgb(98, 160, 70), Rgb(60, 118, 48));
    // Light motes are drawn last, over the hills.
    Bokeh(c, 31, 22, 0.0f, 1.0f, 8, 30, {Rgb(255, 255, 230), Rgb(220, 250, 160), Rgb(255, 240, 180)}, 0.08f, 0.22f);
}

void PaintGraphite(Canvas& c)
{
    const float h = static_cast<float>(c.Height());
    c.Shade([&](float x, float y) {
        // Vignette: bright near x 360, 40% down, darkening towards the edges of a wide ellipse.
        const float d = std::hypot((x - 360) / 520.0f, (y - h * 0.4f) / (h * 0.75f));
        Color base = Mix(Rgb(66, 68, 76), Rgb(12, 13, 16), Smooth(0.1f, 1.1f, d));
        // Darkens one diagonal in every six: where x + y modulo 6 is below 1.
        const float stripe = std::fmod(x + y + 10000.0f, 6.0f) < 1.0f ? 1.0f : 0.0f;
        return Mix(base, Rgb(0, 0, 0), 0.08f * stripe);
    });
    // A warm accent sweeping across the lower left.
    const float y0 = h * 0.86f;
    // Both streaks start at x -10, beyond the left edge, so no end shows there; the fainter one is
    // drawn over the first.
    c.Fill(Polygon({{-10, y0 + 30}, {420, y0 - 40}, {430, y0 - 32}, {-10, y0 + 42}}), All(c), Rgb(255, 120, 40, 0.9f));
    c.Fill(Polygon({{-10, y0 + 50}, {520, y0 - 36}, {524, y0 - 32}, {-10, y0 + 56}}), All(c), Rgb(255, 170, 70, 0.6f));
    c.Glow(Circle(360, h * 0.2f, 120), All(c), Rgb(200, 205, 220, 0.08f), 200);
}

// ---- frame and buttons ------------------------------------------------------------

constexpr int kFrameW = kThumbW + 2 * kDiff + kShadow, kFrameH = kThumbH + 2 * kDiff + kShadow;

Field FrameOuter()
{
    // In frame coordinates 1..173 by 1..137, leaving the last pixels and the kShadow margin to the
    // shadow.
    return RoundRect(1, 1, kThumbW + 2 * kDiff - 1, kThumbH + 2 * kDiff - 1, 11);
}

Field FrameHole()
{
    // The hole spans 13..161 by 13..125 while the thumbnail covers 12..162 by 12..126, so the
    // frame overlaps the thumbnail's outermost pixel on every side.
    return RoundRect(kDiff + 1, kDiff + 1, kDiff + kThumbW - 1, kDiff + kThumbH - 1, 4);
}

Canvas MakeFrame(const Palette& p)
{
    Canvas c(kFrameW, kFrameH, {0, 0, 0, 0});
    const Box all = All(c);
    // The shadow is the frame shape moved 4 right and 6 down, blurred over 7 pixels.
    c.Glow(RoundRect(5, 7, kThumbW + 2 * kDiff + 3, kThumbH + 2 * kDiff + 5, 12), all, Rgb(0, 0, 0, 0.5f), 7);
    const Field ring = Subtract(FrameOuter(), FrameHole());
    // The thumbnail lies under the hole: nothing of the shadow may darken it.
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            if (FrameOuter()(x + 0.5f, y + 0.5f) < 0)
                c.At(x, y).a = 0;
    // A gradient from frameTop at the top to frameBottom over the full picture height.
    c.FillShaded(ring, all, [&](float, float y) { return Mix(p.frameTop, p.frameBottom, y / kFrameH); });
    c.Fill(InnerRing(FrameOuter(), 1.2f), all, p.frameEdge);
    // The ring's inner band 1.5 wide, minus the outer 2-pixel band, leaves a dark line only along
    // the hole's edge.
    c.Fill(Subtract(InnerRing(Subtract(FrameOuter(), FrameHole()), 1.5f), InnerRing(FrameOuter(), 2.0f)), all,
           Rgb(0, 0, 0, 0.35f));
    return c;
}

// The title button's mask shape: a ring over the thumbnail's own edge, which
// lies inside the button area wherever the frame is placed.
Canvas MakeFrameMask(const Color& color)
{
    Canvas c(kFrameW, kFrameH, {0, 0, 0, 0});
    // A 6-pixel band inside the thumbnail's own rectangle. Hard edges make every pixel either the
    // given colour at alpha 1 or transparent, and the band reaches no further than the thumbnail.
    c.Fill(InnerRing(RoundRect(kDiff, kDiff, kDiff + kThumbW, kDiff + kThumbH, 3), 6), All(c), color, true);
    return c;
}

enum class Nav { First, Pre, Next };

Field Glyph(Nav nav)
{
    const float cx = kNavW / 2.0f, cy = kNavH / 2.0f;
    // Shapes centred on (32, 22). Next points right and Pre is its mirror; First adds a bar to the
    // left of a left-pointing triangle.
    switch (nav) {
    case Nav::Next: return Polygon({{cx - 6, cy - 10}, {cx + 10, cy}, {cx - 6, cy + 10}});
    case Nav::Pre: return Polygon({{cx + 6, cy - 10}, {cx - 10, cy}, {cx + 6, cy + 10}});
    case Nav::First:
        return Union(RoundRect(cx - 12, cy - 10, cx - 7, cy + 10, 1),
                     Polygon({{cx + 10, cy - 10}, {cx - 5, cy}, {cx + 10, cy + 10}}));
    }
    // Reached only for a value outside the three cases. A zero-radius circle has a positive
    // distance at every pixel centre, so it draws nothing.
    return Circle(0, 0, 0);
}

Field Pill()
{
    // Spans 3..60 by 3..39: 36 high with radius 18, half its height, so the ends are full
    // semicircles.
    return RoundRect(3, 3, kNavW - 4, kNavH - 5, (kNavH - 8) / 2.0f);
}

Canvas MakeNav(const Palette& p, Nav nav)
{
    Canvas c(kNavW, kNavH, {0, 0, 0, 0});
    const Box all = All(c);
    // The shadow lies about 1 right and 3 down from the pill, blurred over 4.
    c.Glow(RoundRect(4, 6, kNavW - 2, kNavH - 2, (kNavH - 8) / 2.0f), all, Rgb(0, 0, 0, 0.45f), 4);
    // t runs from 0 at the pill's top (y 3) to 1 at y 39.
    c.FillShaded(Pill(), all, [&](float, float y) { return Mix(p.pillTop, p.pillBottom, (y - 3) / (kNavH - 8)); });
    c.Fill(InnerRing(Pill(), 1.2f), all, p.pillEdge);
    // A soft sheen on the upper half.
    c.Fill(RoundRect(10, 5, kNavW - 11, kNavH / 2.0f - 1, 8), all, Rgb(255, 255, 255, 0.14f));
    // The glyph goes last so it lies over the sheen.
    c.Fill(Glyph(nav), all, p.glyph);
    return c;
}

Canvas MakeNavMask(Nav nav, const Color& color)
{
    Canvas c(kNavW, kNavH, {0, 0, 0, 0});
    // The outline band 3 wide plus the glyph, hard-edged: one colour on transparent.
    c.Fill(Union(InnerRing(Pill(), 3), Glyph(nav)), All(c), color, true);
    return c;
}

// ---- sample thumbnails for the previews ----------------------------------------

Canvas SampleMountains()
{
    Canvas c(kThumbW, kThumbH, {});
    // Mix clamps, so the sky reaches its lower colour at y 80 and stays there.
    c.Shade([](float, float y) { return Mix(Rgb(90, 150, 220), Rgb(250, 200, 160), y / 80.0f); });
    c.Glow(Circle(110, 34, 10), All(c), Rgb(255, 245, 210), 4);
    // The mountain outline runs past both sides and the bottom so no gap shows at the thumbnail's
    // edges; the next polygon caps the peak at (45, 38).
    c.Fill(Polygon({{-10, 114}, {45, 38}, {80, 80}, {105, 52}, {170, 114}}), All(c), Rgb(70, 80, 110));
    c.Fill(Polygon({{45, 38}, {56, 53}, {48, 50}, {40, 56}, {34, 53}}), All(c), Rgb(240, 244, 250));
    Band(c, 94, {{4, 0.05f, 0.5f}}, Rgb(60, 120, 60), Rgb(30, 80, 40));
    return c;
}

Canvas SampleBeach()
{
    Canvas c(kThumbW, kThumbH, {});
    c.Shade([](float, float y) {
        // Sky above y 60; below it the sea, which reaches its end colour at y 90.
        if (y < 60)
            return Mix(Rgb(70, 160, 230), Rgb(190, 225, 245), y / 60.0f);
        return Mix(Rgb(30, 130, 170), Rgb(60, 180, 190), (y - 60) / 30.0f);
    });
    c.Glow(Circle(40, 24, 9), All(c), Rgb(255, 250, 220), 5);
    Band(c, 88, {{3, 0.06f, 1.0f}}, Rgb(240, 220, 170), Rgb(220, 190, 140));
    c.Fill(Polygon({{96, 96}, {100, 50}, {103, 50}, {101, 96}}), All(c), Rgb(90, 60, 40));
    // Four fronds fanning out from the trunk top at (101, 50), with angles in radians; the added
    // 10 and 4 make them droop.
    for (float a : {-2.6f, -2.0f, -1.2f, -0.5f})
        c.Fill(Polygon({{101, 50},
                        {101 + 26 * std::cos(a), 50 + 14 * std::sin(a) + 10},
                        {101 + 22 * std::cos(a), 50 + 14 * std::sin(a) + 4}}),
               All(c), Rgb(40, 110, 50));
    return c;
}

// ---- writing a template ---------------------------------------------------------

void WriteText(const fs::path& path, const std::string& text)
{
    // Binary mode keeps the CRLF line ends exactly as written.
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

std::string DatFile(const Layout& l)
{
    std::string s;
    auto section = [&](const char* name, int x, int y) {
        // Each section is [Name] followed by x= and y= lines, all ending in CRLF. Midnight's first
        // is [Button1], x=165, y=150.
        s += std::string("[") + name + "]\r\nx=" + std::to_string(x) + "\r\ny=" + std::to_string(y) + "\r\n";
    };
    section("Button1", l.b1x, l.b1y);
    section("Button2", l.b2x, l.b2y);
    // The Diff section carries the frame border as both x and y.
    section("Diff", kDiff, kDiff);
    section("First", l.fx, l.fy);
    // width and height follow the First section and serve all three navigation buttons.
    s += "width=" + std::to_string(kNavW) + "\r\nheight=" + std::to_string(kNavH) + "\r\n";
    section("Pre", l.px, l.py);
    section("Next", l.nx, l.ny);
    return s;
}

constexpr int kSafeLeft = 72, kSafeRight = 648;
constexpr int kCaptionSize = 20, kTitleSize = 32;
constexpr int kCaptionLines = 2;
// Two lines at 5/4 of the caption size, plus 4: 2 * 25 + 4 = 54.
constexpr int kCaptionHeight = kCaptionLines * (kCaptionSize * 5 / 4) + 4;

// The caption area of the title whose thumbnail's corner is (x, y).
tl::TextArea CaptionArea(const Captions& c, int x, int y)
{
    if (c.place == CaptionPlace::Beside) {
        // Beside: starts 20 pixels right of the frame's right edge (x + 150 + 12), runs to the
        // safe right edge, and is centred on the thumbnail vertically at y + (114 - 54) / 2 = y +
        // 30. Ocean's first button at (110, 116) gives x 292, y 146, width 356.
        const int left = x + kThumbW + kDiff + 20;
        return {left, y + (kThumbH - kCaptionHeight) / 2, kSafeRight - left, kCaptionHeight};
    }
    // Below: as wide as the frame, starting 2 pixels under its shadow at y + 136. Midnight's first
    // button at (165, 150) gives x 153, y 286, 174 wide, ending at 340, above the navigation row
    // at 360.
    return {x - kDiff, y + kThumbH + kDiff + kShadow + 2, kThumbW + 2 * kDiff, kCaptionHeight};
}

tl::TextArea TitleArea(const Captions& c)
{
    // The title band is 576 wide, the whole title-safe width.
    return {kSafeLeft, c.titleY, kSafeRight - kSafeLeft, c.titleHeight};
}

std::string Hex(int rgb)
{
    char text[16];
    // Six upper-case hex digits with leading zeros, so 0x0A0A2A keeps its leading 0.
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(rgb));
    return text;
}

std::string CaptionsFile(const Design& d)
{
    std::string s;
    // Each area becomes a section with x, y, width and height; start adds align=start.
    auto area = [&s](const char* name, const tl::TextArea& a, bool start) {
        s += std::string("[") + name + "]\r\nx=" + std::to_string(a.x) + "\r\ny=" + std::to_string(a.y) +
             "\r\nwidth=" + std::to_string(a.width) + "\r\nheight=" + std::to_string(a.height) + "\r\n";
        if (start)
            s += "align=start\r\n";
    };
    // Only side-placed captions are left-aligned; the title never is.
    const bool beside = d.captions.place == CaptionPlace::Beside;
    area("Title", TitleArea(d.captions), false);
    area("Caption1", CaptionArea(d.captions, d.layout.b1x, d.layout.b1y), beside);
    area("Caption2", CaptionArea(d.captions, d.layout.b2x, d.layout.b2y), beside);
    s += "[Text]\r\ntitlesize=" + std::to_string(kTitleSize) + "\r\ncaptionsize=" + std::to_string(kCaptionSize) +
         "\r\ncolor=" + Hex(d.captions.fill) + "\r\noutline=" + Hex(d.captions.outline) + "\r\n";
    return s;
}

tl::Picture ToPicture(const Canvas& c)
{
    tl::Picture p = tl::MakePicture(c.Width(), c.Height(), false);
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const Color& in = c.At(x, y);
            std::uint8_t* out = p.Pixel(x, y);
            out[0] = static_cast<std::uint8_t>(std::lround(std::clamp(in.r, 0.0f, 1.0f) * 255));
            out[1] = static_cast<std::uint8_t>(std::lround(std::clamp(in.g, 0.0f, 1.0f) * 255));
            out[2] = static_cast<std::uint8_t>(std::lround(std::clamp(in.b, 0.0f, 1.0f) * 255));
            // Alpha is written as 255: the picture is opaque whatever the canvas held.
            out[3] = 255;
        }
    return p;
}

Canvas ToCanvas(const tl::Picture& p)
{
    Canvas c(p.width, p.height, {0, 0, 0, 1});
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* in = p.Pixel(x, y);
            // Back to opaque floats through Rgb, byte over 255.
            c.At(x, y) = Rgb(in[0], in[1], in[2]);
        }
    return c;
}

// Sample names and a disc title in the design's caption places, drawn as
// the menu pages draw them.
Canvas WithSampleText(const Design& d, const Canvas& page)
{
    tl::Picture picture = ToPicture(page);
    // The safe area is taken for the size of this page.
    const tl::TextArea safe = tl::TitleSafeArea(picture.width, picture.height);
    tl::TextStyle caption;
    caption.pixelSize = kCaptionSize;
    caption.fill = static_cast<std::uint32_t>(d.captions.fill);
    caption.outline = static_cast<std::uint32_t>(d.captions.outline);
    if (d.captions.place == CaptionPlace::Beside)
        caption.align = tl::TextAlign::Start;
    // The title copies the caption's colours but is larger and centred.
    tl::TextStyle title = caption;
    title.pixelSize = kTitleSize;
    title.align = tl::TextAlign::Centre;
    const Layout& l = d.layout;
    // The first button is under the cursor: its name shows in the highlight colour.
    const tl::MenuText first("Mountains", CaptionArea(d.captions, l.b1x, l.b1y), safe, caption);
    first.Draw(picture);
    const Color& h = d.palette.highlight;
    // The highlight colour as bytes: 0..1 scaled to 0..255 and rounded.
    const std::uint8_t highlight[3] = {static_cast<std::uint8_t>(std::lround(h.r * 255)),
                                       static_cast<std::uint8_t>(std::lround(h.g * 255)),
                                       static_cast<std::uint8_t>(std::lround(h.b * 255))};
    first.DrawShape(picture, highlight);
    tl::MenuText("Beach", CaptionArea(d.captions, l.b2x, l.b2y), safe, caption).Draw(picture);
    tl::MenuText("My DVD", TitleArea(d.captions), safe, title).Draw(picture);
    return ToCanvas(picture);
}

// The page as the viewer will see it, with the first title button under the
// cursor: the preview of the chooser.
Canvas PreviewPage(const Design& d, const Canvas& bg, const Canvas& frame, const Canvas& highlight,
                   const std::array<Canvas, 3>& navs)
{
    // A copy of the background. Order matters: thumbnails first so they show through the frames'
    // holes, then frames and navigation buttons, and last the red mask over the first frame.
    Canvas page = bg;
    const Layout& l = d.layout;
    page.Draw(SampleMountains(), l.b1x, l.b1y);
    page.Draw(frame, l.b1x - kDiff, l.b1y - kDiff);
    page.Draw(SampleBeach(), l.b2x, l.b2y);
    page.Draw(frame, l.b2x - kDiff, l.b2y - kDiff);
    page.Draw(navs[0], l.fx, l.fy);
    page.Draw(navs[1], l.px, l.py);
    page.Draw(navs[2], l.nx, l.ny);
    page.Draw(highlight, l.b1x - kDiff, l.b1y - kDiff);
    // Scaled from 720 x 576 to 384 x 288: each preview pixel averages a span one or two source
    // pixels across and two down.
    return WithSampleText(d, page).Scaled(384, 288);
}

void WriteTemplate(const Design& d, int number, const fs::path& dist)
{
    // Folders are named template1, template2 and so on; create_directories does nothing when they
    // exist and throws on failure.
    const fs::path dir = dist / ("template" + std::to_string(number));
    fs::create_directories(dir);
    fs::create_directories(dist / "preview");
    WriteText(dir / "dat.dat", DatFile(d.layout));
    WriteText(dir / "captions.dat", CaptionsFile(d));

    // Each size is painted on its own; the painters place their features by fractions of the
    // height.
    Canvas pal(720, 576, {0, 0, 0, 1});
    Canvas ntsc(720, 480, {0, 0, 0, 1});
    d.paint(pal);
    d.paint(ntsc);
    WriteJpeg(pal, (dir / "bg_pal.jpg").string(), 92);
    WriteJpeg(ntsc, (dir / "bg_ntsc.jpg").string(), 92);
    // The background masks are plain opaque black, written without dither.
    WritePng(Canvas(720, 576, {0, 0, 0, 1}), (dir / "bg_pal_mask.png").string(), PngKind::Rgb, false);
    WritePng(Canvas(720, 480, {0, 0, 0, 1}), (dir / "bg_ntsc_mask.png").string(), PngKind::Rgb, false);

    const Canvas frame = MakeFrame(d.palette);
    // Frame and button pictures are dithered; their masks are written exactly, so each holds one
    // colour.
    WritePng(frame, (dir / "frame.png").string(), PngKind::Rgba, true);
    WritePng(MakeFrameMask(d.palette.select), (dir / "frame_mask_blue.png").string(), PngKind::Rgba, false);
    // The red frame mask is kept because the preview lays it over the first frame.
    const Canvas highlight = MakeFrameMask(d.palette.highlight);
    WritePng(highlight, (dir / "frame_mask_red.png").string(), PngKind::Rgba, false);

    const std::array<std::pair<Nav, const char*>, 3> navs{
        {{Nav::First, "first"}, {Nav::Pre, "pre"}, {Nav::Next, "next"}}};
    // Built once and reused for both the files and the preview, in the same order as navs.
    std::array<Canvas, 3> pictures{MakeNav(d.palette, Nav::First), MakeNav(d.palette, Nav::Pre),
                                   MakeNav(d.palette, Nav::Next)};
    for (std::size_t i = 0; i < navs.size(); ++i) {
        const std::string base = navs[i].second;
        WritePng(pictures[i], (dir / (base + ".png")).string(), PngKind::Rgba, true);
        WritePng(MakeNavMask(navs[i].first, d.palette.select), (dir / (base + "_mask_blue.png")).string(),
                 PngKind::Rgba, false);
        WritePng(MakeNavMask(navs[i].first, d.palette.highlight), (dir / (base + "_mask_red.png")).string(),
                 PngKind::Rgba, false);
    }
    // The preview uses the PAL background.
    WriteJpeg(PreviewPage(d, pal, frame, highlight, pictures),
              (dist / "preview" / (std::to_string(number) + ".jpg")).string(), 90);
}

// The same highlight and select mask colours serve every design.
const Color kRed = Rgb(236, 44, 44);
const Color kBlue = Rgb(44, 96, 236);

// Layout values are in field order b1x, b1y, b2x, b2y, fx, fy, px, py, nx, ny. Midnight's
// navigation buttons at 256, 328 and 400 are 72 apart and 64 wide, leaving 8-pixel gaps, and the
// row 256..464 is centred on 360.
const Design kDesigns[] = {
    {"Midnight",
     {165, 150, 405, 150, 256, 360, 328, 360, 400, 360},
     {CaptionPlace::Below, 70, 44, 0xFFFFFF, 0x0A0A2A},
     {Rgb(246, 248, 255), Rgb(170, 178, 210), Rgb(255, 255, 255, 0.9f), Rgb(110, 126, 230), Rgb(44, 48, 130),
      Rgb(190, 200, 255, 0.8f), Rgb(255, 255, 255), kRed, kBlue},
     PaintMidnight},
    {"Sunset",
     {120, 124, 450, 164, 120, 360, 192, 360, 264, 360},
     {CaptionPlace::Below, 60, 46, 0xFFF6E8, 0x3A0E32},
     {Rgb(255, 242, 214), Rgb(226, 170, 104), Rgb(255, 250, 235, 0.9f), Rgb(255, 214, 140), Rgb(226, 118, 78),
      Rgb(255, 240, 200, 0.9f), Rgb(70, 20, 60), kRed, kBlue},
     PaintSunset},
    {"Ocean",
     {110, 116, 110, 272, 416, 402, 488, 402, 560, 402},
     {CaptionPlace::Beside, 58, 45, 0xFFFFFF, 0x06243A},
     {Rgb(255, 255, 255), Rgb(186, 228, 240), Rgb(255, 255, 255, 0.9f), Rgb(80, 206, 214), Rgb(18, 108, 140),
      Rgb(200, 250, 255, 0.8f), Rgb(255, 255, 255), kRed, kBlue},
     PaintOcean},
    {"Meadow",
     {150, 150, 420, 150, 256, 360, 328, 360, 400, 360},
     {CaptionPlace::Below, 70, 44, 0x173010, 0xFFFFF4},
     {Rgb(255, 255, 246), Rgb(214, 226, 196), Rgb(255, 255, 255, 0.9f), Rgb(132, 192, 84), Rgb(58, 122, 42),
      Rgb(230, 255, 200, 0.8f), Rgb(255, 255, 255), kRed, kBlue},
     PaintMeadow},
    {"Graphite",
     {165, 130, 405, 130, 256, 340, 328, 340, 400, 340},
     {CaptionPlace::Below, 64, 44, 0xFFFFFF, 0x101014},
     {Rgb(120, 124, 134), Rgb(46, 48, 56), Rgb(200, 205, 215, 0.8f), Rgb(86, 88, 98), Rgb(30, 31, 36),
      Rgb(150, 154, 166, 0.8f), Rgb(255, 150, 60), kRed, kBlue},
     PaintGraphite},
};

} // namespace

int main(int argc, char** argv)
{
    // Exit 2 for wrong usage, 1 for a failed write.
    if (argc != 2) {
        std::fputs("usage: menuart <installation folder>\n", stderr);
        return 2;
    }
    try {
        int number = 1;
        // Templates are numbered from 1 in array order. The first exception stops the run, and
        // folders already written stay as they are.
        for (const Design& design : kDesigns)
            WriteTemplate(design, number++, argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "menuart: %s\n", e.what());
        return 1;
    }
    return 0;
}
