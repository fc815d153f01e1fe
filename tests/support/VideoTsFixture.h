#pragma once
// A small authored DVD-Video (two titles of 2 and 3 seconds, PAL) made once
// per test program with ffmpeg and dvdauthor, and a look at a written image
// through libdvdread.
#include <cstdint>
#include <filesystem>
#include <functional>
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

// Reading and changing the IFO files of an authored disc (offsets in bytes).
// A big-endian number of count bytes at at.
std::uint32_t IfoNumber(const std::string& ifo, std::size_t at, int count);
// The first pre command of the program chain at pgc.
std::size_t FirstPreCommand(const std::string& ifo, std::size_t pgc);
// First play's program chain (of VIDEO_TS.IFO).
std::size_t FirstPlayPgc(const std::string& ifo);
// The first program chain of the first language of the menu table the IFO
// points to at pointer (0xC8 in VIDEO_TS.IFO, 0xD0 in a title set's IFO).
std::size_t FirstMenuPgc(const std::string& ifo, std::size_t pointer);
// The same change to an IFO file (videoTs/stem.IFO) and its backup (.BUP).
void ChangeIfo(const std::filesystem::path& videoTs, const std::string& stem,
               const std::function<void(std::string&)>& change);

// The program's settings as the installed program starts with them, for a
// run with the real tools: the build's installation folder, the catalogue's
// own texts, an application-data folder below work and the working folder
// tempDir.
void StartAsInstalled(const TempFolder& work, const std::string& tempDir);

} // namespace tl::test
