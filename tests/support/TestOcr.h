#pragma once
// Reading text back from a drawn menu page with OCR (Debian's tesseract), for
// the checks that names and titles are drawn so that they can be read.
#include <cstdint>
#include <string>

#include "authoring/MenuText.h"
#include "authoring/Picture.h"

namespace tl::test {

// What OCR reads in an area of the picture: the pixels near the letters'
// colour (0xRRGGBB) taken as black on white, three times the size. Empty when
// tesseract fails (the failure is reported to the running test).
// scratchFolder ends with a separator; a working file is written there.
std::string ReadTextIn(const Picture& picture, const TextArea& area, std::uint32_t letterColour,
                       const std::string& scratchFolder);

// Letters and digits only, in lower case, with the accents OCR drops folded
// away (è, é, ë, à, â, ö, ü, ç): what a name and its OCR reading share.
std::string Folded(const std::string& text);

} // namespace tl::test
