#pragma once
// A tiny floating-point painter for the menu artwork: straight-alpha RGBA
// pixels, shapes given by signed distance functions (negative inside), soft
// edges for the pictures the viewer sees and hard edges for the button masks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace menuart {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};

inline Color Rgb(int r, int g, int b, float a = 1.0f)
{
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, a};
}

inline Color Mix(const Color& x, const Color& y, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

inline float Smooth(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

struct Box {
    int x0, y0, x1, y1; // x1, y1 exclusive
};

// A distance field: negative inside the shape, in pixels.
using Field = std::function<float(float x, float y)>;

Field RoundRect(float x0, float y0, float x1, float y1, float radius);
Field Circle(float cx, float cy, float radius);
Field Polygon(std::vector<std::pair<float, float>> points);
Field Union(Field a, Field b);
Field Subtract(Field a, Field b);
// The band of the given width along the shape's edge, inside it.
Field InnerRing(Field shape, float width);

class Canvas {
public:
    Canvas(int width, int height, Color fill);

    int Width() const { return width_; }
    int Height() const { return height_; }
    Color& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    const Color& At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

    // Paints every pixel with the colour the function gives for its centre.
    void Shade(const std::function<Color(float x, float y)>& shader);
    // Lays colour over the canvas with the given coverage (0..1) per pixel.
    void Over(int x, int y, const Color& color, float coverage);
    // Fills a shape: a soft edge one pixel wide, or a hard edge (no in-between
    // pixels at all), inside the given box only.
    void Fill(const Field& shape, const Box& box, const Color& color, bool hard = false);
    // Fills with a colour that depends on the position.
    void FillShaded(const Field& shape, const Box& box, const std::function<Color(float x, float y)>& shader);
    // A blurred shape: coverage falls off over `softness` pixels outside it.
    void Glow(const Field& shape, const Box& box, const Color& color, float softness);
    // Draws another canvas with its alpha at (x, y).
    void Draw(const Canvas& other, int x, int y);
    // Area-averaged scaling to a new size.
    Canvas Scaled(int width, int height) const;

private:
    int width_;
    int height_;
    std::vector<Color> pixels_;
};

// 8-bit output. Soft pictures get a faint, repeatable dither against banding;
// masks are written exactly.
enum class PngKind { Rgb, Rgba };
void WritePng(const Canvas& canvas, const std::string& path, PngKind kind, bool dither);
void WriteJpeg(const Canvas& canvas, const std::string& path, int quality);

} // namespace menuart
