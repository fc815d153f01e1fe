#pragma once
// Pictures of the menu pages in memory: loading JPEG and PNG files, drawing
// one picture onto another, and saving the result. Every failure (a missing
// or unreadable file, a file that is not a picture of the expected kind, a
// colour model we cannot draw with) raises tl::Error naming the file.
#include <cstdint>
#include <string>
#include <vector>

namespace tl {

// 8-bit RGBA pixels, row by row, top row first. Pictures loaded from a JPEG
// file, or from a PNG file without transparency, have alpha 255 everywhere.
struct Picture {
    int width = 0;
    int height = 0;
    // Whether the file it came from carried transparency (an alpha channel or
    // a transparent colour); a PNG saved from it keeps an alpha channel then.
    bool hasAlpha = false;
    // Width over height of one pixel as the file gives it (a JPEG's JFIF
    // aspect ratio); 1 for square pixels and for files that do not say.
    double pixelAspect = 1.0;
    std::vector<std::uint8_t> rgba;

    std::uint8_t* Pixel(int x, int y) { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const std::uint8_t* Pixel(int x, int y) const
    {
        return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

// The size a JPEG or PNG file gives in its header; nothing is decoded, so a
// picture too large to be of use is refused before it costs memory. Raises
// tl::Error for a file that is neither, or whose header cannot be read.
struct PictureSize {
    long long width = 0;
    long long height = 0;
};
PictureSize ReadPictureSize(const std::string& path);

// A blank picture (every pixel transparent black).
Picture MakePicture(int width, int height, bool hasAlpha);

// JPEG: greyscale and colour pictures are read as RGB; a CMYK picture is
// refused.
Picture LoadJpeg(const std::string& path);
// Baseline JPEG, 24-bit colour, at the given quality (0..100).
void SaveJpeg(const std::string& path, const Picture& picture, int quality);
inline constexpr int kMenuJpegQuality = 90;

// PNG of any colour type and bit depth: palettes, greyscale and 16-bit
// samples are widened or narrowed to 8-bit RGBA; no gamma correction is
// applied, so the colours are the file's own.
Picture LoadPng(const std::string& path);
// 8-bit RGB, or RGBA when the picture has alpha.
void SavePng(const std::string& path, const Picture& picture);

// The picture scaled to width x height (at least 1 x 1): every new pixel is
// the area-weighted mean of the old pixels it covers.
Picture Resampled(const Picture& picture, int width, int height);

// Draws overlay onto base with its top-left corner at (x, y), blending by the
// overlay's alpha. Parts outside the base are cut off.
void DrawBlended(Picture& base, const Picture& overlay, int x, int y);

// Draws a button shape onto a button mask at (x, y): a pixel of the overlay
// that is at least half opaque replaces the mask pixel (made fully opaque),
// any other leaves it as it is. No colour that is in neither picture ever
// appears, which the subpicture multiplexer needs: a mask may hold at most
// four colours. Parts outside the base are cut off.
void DrawMaskShape(Picture& base, const Picture& overlay, int x, int y);

} // namespace tl
