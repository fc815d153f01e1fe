#pragma once
// A small authored DVD-Video (two titles of 2 and 3 seconds, PAL) made once
// per test program with ffmpeg and dvdauthor, and a look at a written image
// through libdvdread.
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace tl::test {

// The folder holding DVD/VIDEO_TS (and DVD/notes.txt beside it, which must
// never reach a disc).
const TempFolder& TwoTitleDisc();

// The playing time of each title of an image, in whole seconds (rounded up).
std::vector<int> TitleSeconds(const std::string& image);

} // namespace tl::test
