#pragma once
// Reading and writing the template pictures in tests: PNG pixels as 8-bit RGBA
// with the file's own colour type kept for checks, JPEG header facts.
#include <cstdint>
#include <string>
#include <vector>

namespace tl::test {

struct PngPicture {
    int width = 0;
    int height = 0;
    int colorType = -1; // PNG_COLOR_TYPE_... of the file
    int bitDepth = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4

    const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    std::uint8_t* At(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// Throws std::runtime_error when the file is missing or no PNG.
PngPicture ReadPng(const std::string& path);
// Writes 8-bit RGB (alpha dropped).
void WriteRgbPng(const PngPicture& picture, const std::string& path);
// Lays overlay over base at (x, y) honouring its alpha (0 or 255 only expected).
void DrawOpaqueParts(PngPicture& base, const PngPicture& overlay, int x, int y);

struct JpegFacts {
    int width = 0;
    int height = 0;
    int components = 0;
    bool progressive = false;
    int lumaH = 0, lumaV = 0;     // sampling factors of the first component
    int chromaH = 0, chromaV = 0; // of the others
};

JpegFacts ReadJpegFacts(const std::string& path);

} // namespace tl::test
