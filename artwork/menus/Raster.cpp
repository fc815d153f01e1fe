/*
 * Implements the painter. Shape builders return closures that give a signed distance (negative
 * inside, in pixels) for any point, and the combinators wrap those closures in new ones, so a
 * shape is only evaluated when a pixel centre is asked for. Canvas methods walk the pixels of a
 * box, turn each distance into a coverage and blend through the straight-alpha Over; a hard Fill
 * instead replaces pixels outright. The writers convert the float pixels to 8-bit rows, adding a
 * repeatable dither where asked, and hand them to libpng or libjpeg. The file is held by a
 * self-closing handle, so it is closed whether a writer returns or throws.
 */
#include "Raster.h"

#include <cstdio>
#include <jpeglib.h>
#include <memory>
#include <png.h>
#include <stdexcept>
#include <utility>

namespace menuart {

Field RoundRect(float x0, float y0, float x1, float y1, float radius)
{
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // Centre and half extents shrunk by the radius: the field is a box's distance minus the
    // radius, which rounds the corners. Example RoundRect(0, 0, 10, 10, 2): cx 5, hx 3. At (5, 5),
    // qx = qy = -3, giving -3 - 2 = -5, five pixels in. At (12, 5), qx 4 and qy -3 give 4 + 0 - 2
    // = 2, two pixels right of the edge at x 10.
    const float hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
    return [=](float x, float y) {
        const float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
        const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        // Outside, the length of the positive parts; inside, the larger (nearer) of the two
        // negative distances.
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Field Circle(float cx, float cy, float radius)
{
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
}

Field Polygon(std::vector<std::pair<float, float>> points)
{
    // The points form a closed outline, the last joining the first. For each edge, the squared
    // distance to the nearest point on that segment is kept if smaller; clamping t to 0..1 picks
    // an end when the foot falls beyond it. A crossing test flips the sign each time an edge
    // straddles the point's row on the matching side, so an odd number of flips leaves the result
    // negative inside.
    return [pts = std::move(points)](float x, float y) {
        float best = 1e30f;
        float sign = 1.0f;
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const float ex = pts[j].first - pts[i].first, ey = pts[j].second - pts[i].second;
            const float wx = x - pts[i].first, wy = y - pts[i].second;
            const float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
            const float bx = wx - ex * t, by = wy - ey * t;
            best = std::min(best, bx * bx + by * by);
            // c1 and c2 say the edge spans y, c3 on which side of the edge the point lies; all
            // three true or all three false is a crossing in one direction or the other.
            const bool c1 = y >= pts[i].second, c2 = y<pts[j].second, c3 = ex * wy> ey * wx;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3))
                sign = -sign;
        }
        return sign * std::sqrt(best);
    };
}

Field Union(Field a, Field b)
{
    // Nearest of the two shapes: inside either one is inside.
    return [a = std::move(a), b = std::move(b)](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

Field Subtract(Field a, Field b)
{
    // Inside a and outside b: negating b makes its inside positive, so the max is negative only
    // where both hold.
    return [a = std::move(a), b = std::move(b)](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

Field InnerRing(Field shape, float width)
{
    return [shape = std::move(shape), width](float x, float y) {
        const float d = shape(x, y);
        // Negative only where -width < d < 0. With width 6, d -3 gives -3 (in the band) and d -8
        // gives 2 (too deep, so outside).
        return std::max(d, -d - width);
    };
}

// Row-major pixels, all starting as the fill colour.
Canvas::Canvas(int width, int height, Color fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill)
{}

void Canvas::Shade(const std::function<Color(float, float)>& shader)
{
    // Samples at pixel centres (x + 0.5), the convention every drawing call uses, so an edge at a
    // whole coordinate falls between pixels.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            At(x, y) = shader(x + 0.5f, y + 0.5f);
}

void Canvas::Over(int x, int y, const Color& color, float coverage)
{
    // Pixels off the canvas are dropped, which lets Draw and the box loops pass positions partly
    // outside.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    const float sa = std::clamp(color.a * coverage, 0.0f, 1.0f);
    if (sa <= 0.0f)
        return;
    Color& d = At(x, y);
    // The destination keeps the share of its alpha that the source leaves uncovered. Example: an
    // opaque red pixel under white at alpha 0.5 gives sa 0.5, da 0.5, oa 1 and a colour of (1,
    // 0.5, 0.5). oa is at least sa, which is above zero here, so the divisions are defined.
    const float da = d.a * (1.0f - sa);
    const float oa = sa + da;
    d.r = (color.r * sa + d.r * da) / oa;
    d.g = (color.g * sa + d.g * da) / oa;
    d.b = (color.b * sa + d.b * da) / oa;
    d.a = oa;
}

void Canvas::Fill(const Field& shape, const Box& box, const Color& color, bool hard)
{
    // A soft fill is a shaded fill with a constant colour. A hard fill replaces the pixel and
    // forces alpha 1 whatever the colour's alpha, so only pixel centres strictly inside change,
    // and they change to exactly one colour.
    if (!hard) {
        FillShaded(shape, box, [&](float, float) { return color; });
        return;
    }
    // Whole pixels only: inside or outside, the colour exactly as given.
    for (int y = std::max(box.y0, 0); y < std::min(box.y1, height_); ++y)
        for (int x = std::max(box.x0, 0); x < std::min(box.x1, width_); ++x)
            if (shape(x + 0.5f, y + 0.5f) < 0.0f)
                At(x, y) = {color.r, color.g, color.b, 1.0f};
}

void Canvas::FillShaded(const Field& shape, const Box& box, const std::function<Color(float, float)>& shader)
{
    for (int y = std::max(box.y0, 0); y < std::min(box.y1, height_); ++y)
        for (int x = std::max(box.x0, 0); x < std::min(box.x1, width_); ++x) {
            const float d = shape(x + 0.5f, y + 0.5f);
            // Coverage ramps over one pixel across the edge: d -0.5 gives 1, d 0 gives 0.5, d 0.5
            // gives 0.
            const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
            if (coverage > 0.0f)
                Over(x, y, shader(x + 0.5f, y + 0.5f), coverage);
        }
}

void Canvas::Glow(const Field& shape, const Box& box, const Color& color, float softness)
{
    for (int y = std::max(box.y0, 0); y < std::min(box.y1, height_); ++y)
        for (int x = std::max(box.x0, 0); x < std::min(box.x1, width_); ++x) {
            const float d = shape(x + 0.5f, y + 0.5f);
            // Full coverage from softness/2 inside the edge, falling smoothly to none at softness
            // outside. With softness 10: d -5 gives 1, d 0 about 0.74, d 10 gives 0.
            const float coverage = 1.0f - Smooth(-softness * 0.5f, softness, d);
            if (coverage > 0.0f)
                Over(x, y, color, coverage);
        }
}

void Canvas::Draw(const Canvas& other, int x, int y)
{
    // Every pixel of the other canvas, transparent ones included, goes through Over at full
    // coverage, so its own alpha decides the blend; pixels landing off this canvas are skipped by
    // Over.
    for (int j = 0; j < other.height_; ++j)
        for (int i = 0; i < other.width_; ++i) {
            const Color& c = other.At(i, j);
            Over(x + i, y + j, c, 1.0f);
        }
}

Canvas Canvas::Scaled(int width, int height) const
{
    Canvas out(width, height, {});
    const float sx = static_cast<float>(width_) / width, sy = static_cast<float>(height_) / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each output pixel reads the source span from x*sx up to (x+1)*sx, at least one pixel
            // wide. Scaling 720 to 384 gives sx 1.875: output 0 reads source 0 only, output 1
            // reads 1 and 2. When enlarging, the span is always a single pixel.
            const int x0 = static_cast<int>(x * sx), x1 = std::max(x0 + 1, static_cast<int>((x + 1) * sx));
            const int y0 = static_cast<int>(y * sy), y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sy));
            Color sum{0, 0, 0, 0};
            int n = 0;
            for (int j = y0; j < std::min(y1, height_); ++j)
                for (int i = x0; i < std::min(x1, width_); ++i) {
                    const Color& c = At(i, j);
                    // Colours are weighted by alpha so transparent pixels add nothing to the hue;
                    // the sums are then divided by the total alpha, while alpha itself is the
                    // plain average over n pixels.
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                    ++n;
                }
            Color& o = out.At(x, y);
            // A span with no alpha at all becomes transparent black.
            if (sum.a > 0)
                o = {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / static_cast<float>(n)};
            else
                o = {0, 0, 0, 0};
        }
    return out;
}

namespace {

// A fixed pseudo-random sequence: the same artwork on every build.
class Dither {
public:
    // A linear congruential step modulo 2^32. The top 24 bits over 2^24 give 0..1, shifted to
    // -0.5..0.5: at most half a byte step either way.
    float Next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return (static_cast<float>(state_ >> 8) / 16777216.0f - 0.5f);
    }

private:
    // Every Dither starts from this state, so each file's noise repeats exactly on every run.
    std::uint32_t state_ = 20240611u;
};

std::uint8_t ToByte(float v, float noise)
{
    // v 0.5 gives 127.5; noise 0.2 rounds it to 128 and noise -0.3 to 127. The clamp holds values
    // outside 0..1 at 0 and 255.
    return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0f + noise), 0L, 255L));
}

struct FileCloser {
    // Deleter for File; unique_ptr calls it only for a non-null handle.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenForWriting(const std::string& path)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw std::runtime_error("cannot write " + path);
    return file;
}

} // namespace

void WritePng(const Canvas& canvas, const std::string& path, PngKind kind, bool dither)
{
    File file = OpenForWriting(path);
    const int channels = kind == PngKind::Rgba ? 4 : 3;
    // Everything with a destructor is made before the jump point: libpng's
    // error jump back to it must not pass over one.
    Dither noise;
    std::vector<png_byte> row(static_cast<std::size_t>(canvas.Width()) * channels);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng's error handler jumps back here with setjmp returning non-zero. The write struct is
    // freed, and the throw then unwinds normally, so File closes the file.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot encode " + path);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.Width()), static_cast<png_uint_32>(canvas.Height()), 8,
                 kind == PngKind::Rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            const Color& c = canvas.At(x, y);
            png_byte* p = &row[static_cast<std::size_t>(x) * channels];
            // The same noise goes to all three channels of a pixel, so the dither shifts
            // brightness rather than hue; alpha is never dithered.
            const float n = dither ? noise.Next() : 0.0f;
            // A pixel whose alpha rounds to 0 is written as transparent black, so masks carry no
            // stray colour under their clear parts.
            const bool clear = kind == PngKind::Rgba && ToByte(c.a, 0) == 0;
            p[0] = clear ? 0 : ToByte(c.r, n);
            p[1] = clear ? 0 : ToByte(c.g, n);
            p[2] = clear ? 0 : ToByte(c.b, n);
            if (channels == 4)
                p[3] = ToByte(c.a, 0);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Flushing reports buffered write errors before File's deleter closes the file.
    if (std::fflush(file.get()) != 0)
        throw std::runtime_error("cannot write " + path);
}

void WriteJpeg(const Canvas& canvas, const std::string& path, int quality)
{
    File file = OpenForWriting(path);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file.get());
    cinfo.image_width = static_cast<JDIMENSION>(canvas.Width());
    cinfo.image_height = static_cast<JDIMENSION>(canvas.Height());
    // Three channels: the canvas's alpha is not written.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo); // baseline, 4:2:0 as the still-picture tool wants it
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // JPEG output is always dithered, with the sequence starting afresh for each file.
    Dither noise;
    std::vector<JSAMPLE> row(static_cast<std::size_t>(canvas.Width()) * 3);
    // next_scanline advances with each jpeg_write_scanlines call, so it doubles as the row index.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < canvas.Width(); ++x) {
            const Color& c = canvas.At(x, y);
            const float n = noise.Next();
            row[static_cast<std::size_t>(x) * 3 + 0] = ToByte(c.r, n);
            row[static_cast<std::size_t>(x) * 3 + 1] = ToByte(c.g, n);
            row[static_cast<std::size_t>(x) * 3 + 2] = ToByte(c.b, n);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::fflush(file.get()) != 0)
        throw std::runtime_error("cannot write " + path);
}

} // namespace menuart
