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

// How many titles a disc folder or image has; -1 when it cannot be read.
int TitleCount(const std::string& disc);

// The program's settings as the installed program starts with them, for a
// run with the real tools: the build's installation folder, the catalogue's
// own texts, an application-data folder below work and the working folder
// tempDir.
void StartAsInstalled(const TempFolder& work, const std::string& tempDir);

} // namespace tl::test
