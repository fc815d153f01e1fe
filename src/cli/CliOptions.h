#pragma once
// The command line of tessaline-cli as a value, and the parser that makes it.
// The parser reads only its arguments and the catalogue's texts (its errors
// are in the language chosen in the window): it touches no file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tl::cli {

struct CliOptions {
    // Settings given on the command line; unset ones keep the stored options.
    std::optional<unsigned> videoFormat; // 0 PAL, 1 NTSC
    std::optional<unsigned> videoAspect; // 0 = 4:3, 1 = 16:9
    std::optional<std::int32_t> bitrate; // kbit/s
    std::optional<std::string> workDir;
    // Titles converted at once (--jobs); 0: automatic.
    std::optional<std::int32_t> jobs;
    // The menu template; unset: the stored TemplateIndex, as in the window.
    std::optional<std::int32_t> templateIndex;
    bool noMenus = false; // a disc without menus (--no-menus)
    bool keepGoing = false;
    bool fit = false;                 // choose the video rate that fills the disc
    bool firstAudioOnly = false;      // titles keep only the first sound track, no subtitles
    bool estimate = false;            // only print the size estimate
    bool burnAnyway = false;          // burn although the disc check found a problem
    std::optional<std::string> check; // --check DIR|IMAGE: walk that disc and print it
    bool help = false;
    bool version = false;
    bool checkTools = false; // --check-tools: the programs a run needs, found or not
    // --erase [--full]: blank the rewritable disc in the writer instead of a run.
    bool erase = false;
    bool fullErase = false;
    // --writer NAME|NUMBER: the writer to use; unset: the window's choice.
    std::optional<std::string> writer;
    // Burning: without a writer the run stops after the VIDEO_TS folder.
    bool listWriters = false;
    std::optional<std::string> speed; // "4" or "4x"
    bool testMode = false;
    bool eraseIfNeeded = false;
    std::optional<std::string> burnFolder; // a VIDEO_TS folder to burn instead of a run
    std::optional<std::string> burnImage;  // --burn-image: a disc image file to burn instead of a run
    // --verify / --no-verify: read the disc back after the write; unset: for
    // the machine's drives, not for virtual writers.
    std::optional<bool> verify;
    // --target dvd5|dvd9: the disc the estimate and fitting plan for; unset:
    // the disc in the chosen writer, else a DVD-5.
    std::optional<std::int64_t> targetBytes;
    int copies = 1; // --copies N: discs written one after another
    std::vector<std::string> files;
    // For each file, the title's name given with --name before it; unset:
    // the file's name.
    std::vector<std::optional<std::string>> titleNames;
    // --menu-title TEXT: the disc title on the menu pages for this run.
    std::optional<std::string> menuTitle;
    // --preview-menu FILE.png: menu page 1 as the disc would show it, instead of a run.
    std::optional<std::string> previewMenu;
};

struct ParseResult {
    CliOptions options;
    // Empty when the command line is good; otherwise one line saying what is
    // wrong (without the program name).
    std::string error;
    // The usage text helps with this error.
    bool showUsage = false;

    bool Ok() const { return error.empty(); }
};

// The bit rates the settings allow, kbit/s.
inline constexpr std::int32_t kMinBitrate = 64;
inline constexpr std::int32_t kMaxBitrate = 9600;
// Discs one --copies may ask for.
inline constexpr int kMaxCopies = 99;

// args: the arguments after the program name. --help, --version and --erase
// need no files (--erase takes none); otherwise at least one file is required.
ParseResult ParseCommandLine(const std::vector<std::string>& args);

// The usage text, ending with a line break.
std::string UsageText(const std::string& programName);

} // namespace tl::cli
