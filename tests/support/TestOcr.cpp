/*
 * Turns an area of a drawn picture into text by running the tesseract program, and normalises
 * strings so that a drawn name and its OCR reading can be compared. ReadTextIn clips the area to
 * the picture, makes each pixel black or white by its colour distance from the letters' colour,
 * enlarges the result, saves it and reads tesseract's standard output. Folded is applied to both
 * sides of a comparison.
 */
#include "support/TestOcr.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>

#include "support/ChildProgram.h"

namespace tl::test {

std::string ReadTextIn(const Picture& picture, const TextArea& area, std::uint32_t letterColour,
                       const std::string& scratchFolder)
{
    // Clipping first keeps every Pixel call on the picture, so an area hanging off an edge reads
    // only its visible part.
    const TextArea inside = Intersect(area, {0, 0, picture.width, picture.height});
    const int want[3] = {static_cast<int>(letterColour >> 16 & 0xFF), static_cast<int>(letterColour >> 8 & 0xFF),
                         static_cast<int>(letterColour & 0xFF)};
    Picture crop = MakePicture(inside.width, inside.height, false);
    for (int y = 0; y < inside.height; ++y)
        for (int x = 0; x < inside.width; ++x) {
            const std::uint8_t* in = picture.Pixel(inside.x + x, inside.y + y);
            // Sum of the three channel differences, 0 to 765; under 200 counts as letter. Example:
            // letters 0xFFFFFF and a pixel (230,230,230) give 75, so that pixel becomes black.
            const int distance = std::abs(in[0] - want[0]) + std::abs(in[1] - want[1]) + std::abs(in[2] - want[2]);
            std::uint8_t* out = crop.Pixel(x, y);
            out[0] = out[1] = out[2] = distance < 200 ? 0 : 255;
            out[3] = 255;
        }
    const std::string file = scratchFolder + "ocr.png";
    SavePng(file, Resampled(crop, inside.width * 3, inside.height * 3));
    // Page segmentation mode 6 makes tesseract treat the picture as one uniform block of text.
    const Finished read = RunChild({"tesseract", file, "stdout", "--psm", "6", "-l", "eng"});
    EXPECT_EQ(read.exitCode, 0) << "tesseract: " << read.err;
    return read.exitCode == 0 ? read.out : std::string();
}

std::string Folded(const std::string& text)
{
    static const std::map<std::string, char> accents = {{"\xc3\xa8", 'e'}, {"\xc3\xa9", 'e'}, {"\xc3\xab", 'e'},
                                                        {"\xc3\xa0", 'a'}, {"\xc3\xa2", 'a'}, {"\xc3\xb6", 'o'},
                                                        {"\xc3\xbc", 'u'}, {"\xc3\xa7", 'c'}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c)) {
            out += static_cast<char>(std::tolower(c));
            continue;
        }
        // A byte that is neither a letter, a digit nor the start of a listed two-byte sequence is
        // dropped, so spaces and punctuation vanish.
        if (i + 1 < text.size()) {
            const auto it = accents.find(text.substr(i, 2));
            if (it != accents.end()) {
                out += it->second;
                ++i;
            }
        }
    }
    return out;
}

} // namespace tl::test
