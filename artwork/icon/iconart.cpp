// Draws the program's icon (a disc with a play mark on a blue tile) as PNG
// files of the usual sizes: iconart <folder> <size>...  writes
// <folder>/tessaline-<size>.png.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

// Colour of the design at a point of the unit square (0..1, y down).
Rgba Sample(double x, double y)
{
    // rounded tile
    const double radius = 0.18, margin = 0.04;
    const double lo = margin + radius, hi = 1.0 - margin - radius;
    const double cx = std::clamp(x, lo, hi), cy = std::clamp(y, lo, hi);
    if (std::hypot(x - cx, y - cy) > radius)
        return {};
    Rgba c{0.09 + 0.10 * (1 - y), 0.29 + 0.20 * (1 - y), 0.62 + 0.20 * (1 - y), 1};
    // the disc
    const double dx = x - 0.5, dy = y - 0.5, d = std::hypot(dx, dy);
    if (d < 0.36 && d > 0.075) {
        const double angle = std::atan2(dy, dx);
        const double shine = 0.5 + 0.5 * std::cos(2 * angle + 0.8);
        const double v = 0.78 + 0.2 * shine;
        c = {v, v, std::min(1.0, v + 0.06), 1};
        if (d < 0.12)
            c = {0.62, 0.66, 0.72, 1};
    }
    // play mark on the disc
    const double px = x - 0.47, py = y - 0.5;
    if (px > -0.07 && px < 0.13 && std::abs(py) < 0.11 * (0.13 - px) / 0.2)
        c = {0.93, 0.36, 0.12, 1};
    return c;
}

// The icon at size x size pixels, RGBA, rows top down.
std::vector<unsigned char> Render(int size)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 4);
    constexpr int kSub = 4; // samples per axis per pixel
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Rgba sum;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const Rgba s = Sample((x + (sx + 0.5) / kSub) / size, (y + (sy + 0.5) / kSub) / size);
                    sum.r += s.r * s.a;
                    sum.g += s.g * s.a;
                    sum.b += s.b * s.a;
                    sum.a += s.a;
                }
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
            const double a = sum.a / (kSub * kSub);
            const auto channel = [&](double v) {
                return static_cast<unsigned char>(std::lround(std::clamp(sum.a > 0 ? v / sum.a : 0.0, 0.0, 1.0) * 255));
            };
            p[0] = channel(sum.r);
            p[1] = channel(sum.g);
            p[2] = channel(sum.b);
            p[3] = static_cast<unsigned char>(std::lround(a * 255));
        }
    }
    return pixels;
}

// Writes the pixels to an open file. libpng reports an error by jumping back
// to the setjmp below: nothing here that needs destroying is made after it,
// and the file stays with the caller, so the jump skips no clean-up.
bool EncodePng(FILE* file, const std::vector<unsigned char>& pixels, int size)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y)
        png_write_row(png, &pixels[static_cast<std::size_t>(y) * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePng(const std::string& path, int size)
{
    const std::vector<unsigned char> pixels = Render(size);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool encoded = EncodePng(file, pixels, size);
    return std::fclose(file) == 0 && encoded;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: iconart <folder> <size>...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const std::string path = std::string(argv[1]) + "/tessaline-" + argv[i] + ".png";
        if (size < 8 || size > 1024 || !WritePng(path, size)) {
            std::fprintf(stderr, "iconart: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
