#pragma once
// Step 4: menu.bat, the batch file that turns every menu page into its menu
// video menu_final_p.mpg. Per page three lines: the still-to-stream tool
// piped into the MPEG-2 encoder, the multiplexer joining the video with the
// silent audio, and the subpicture multiplexer adding the buttons. Run by our
// batch interpreter, so nothing in a path is ever taken as a command.
#include <string>
#include <vector>

namespace tl {

struct RunContext;

inline constexpr const char* kMenuBatchName = "menu.bat";

struct MenuBatchJob {
    int titleCount = 0;          // N, at least 1
    int videoFormat = 0;         // 0 PAL, 1 NTSC; other values leave rate and norm empty
    std::string tempDir;         // T, with its trailing separator
    std::string resourcesDir;    // with its trailing separator; holds silence.mp2
    std::string stillStreamPath; // the installed stillstream.dll
    std::string videoEncoderPath;
    std::string muxerPath;
    std::string subMuxerPath;
};

// The job of a production run.
MenuBatchJob MenuBatchJobFor(const RunContext& run);

// The lines of menu.bat, without their line ends. Every path is one quoted
// argument (a double quote inside is written so that it stays part of it).
std::vector<std::string> MenuBatchLines(const MenuBatchJob& job);

// Writes T + "menu.bat" in one go, CR LF line ends, replacing an earlier one.
// Raises tl::Error when it cannot be written, or, writing nothing, when a
// path holds a line break.
void WriteMenuBatch(const MenuBatchJob& job);

// The runner's command line: "T" "menu.bat" as one quoted argument.
std::string MenuBatchCommandLine(const std::string& tempDir);

// The menu clean-up after the batch: for every page menu_p.jpg, both masks,
// menu_p.mpg, menu_back_p.m2v and p.xml, then menu.bat; failures ignored.
// The final menu videos stay for the DVD author tool.
void MenuCleanup(const std::string& tempDir, int titleCount);

} // namespace tl
