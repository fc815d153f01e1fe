#pragma once
// The command line of tessaline-cli as a value, and the parser that makes it.
// The parser only reads its arguments: it touches no file and no global.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tl::cli {

struct CliOptions {
    // Settings given on the command line; unset ones keep the stored options.
    std::optional<unsigned> videoFormat;   // 0 PAL, 1 NTSC
    std::optional<unsigned> videoAspect;   // 0 = 4:3, 1 = 16:9
    std::optional<std::int32_t> bitrate;   // kbit/s
    std::optional<std::string> workDir;
    bool noMenus = true;                   // the only kind of disc for now
    bool keepGoing = false;
    bool help = false;
    bool version = false;
    // Burning: without a writer the run stops after the VIDEO_TS folder.
    bool listWriters = false;
    std::optional<std::string> writer;      // number in --list-writers, entry text or product
    std::optional<std::string> speed;       // "4" or "4x"
    bool testMode = false;
    bool eraseIfNeeded = false;
    std::optional<std::string> burnFolder;  // a VIDEO_TS folder to burn instead of a run
    std::vector<std::string> files;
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

// args: the arguments after the program name. --help and --version need no
// files; otherwise at least one file is required.
ParseResult ParseCommandLine(const std::vector<std::string>& args);

// The usage text, ending with a line break.
std::string UsageText(const std::string& programName);

} // namespace tl::cli
