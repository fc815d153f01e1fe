#pragma once
// Process-wide paths, the options record and the routines that load and save
// config.ini and options.ini. Everything here is used on the user-interface
// thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace tl {

// The options record: the stored options and the tool paths of the
// installation. A run works from a snapshot of it (tl::RunContext) and keeps
// its own state.
struct TOptions {
    std::uint8_t VideoFormat = 0;      // 0 PAL, 1 NTSC
    std::uint8_t ProcessPriority = 1;  // 0 idle, 1 normal, 2 high, 3 real-time
    std::int32_t Quality = 6400;       // kbit/s
    std::uint8_t VideoAspect = 0;      // 0 = 4:3, 1 = 16:9
    std::string LastOpenDir;
    std::string TempDir;
    bool ShowWindow = true;
    bool UseDirectShow = false;
    bool FitBitRateToDisc = false;     // the run picks the video rate that fills the disc
    std::string TranscoderPath;
    std::string StillStreamPath;
    std::string VideoEncoderPath;
    std::string MuxerPath;
    std::string SubMuxerPath;
    std::string DvdAuthorPath;
    std::string ResourcesDir;
    std::string DVDLabel;
    std::int32_t TemplateIndex = 1;
    std::string TemplateDir;
    bool IsWin9x = false;
};

extern TOptions Options;

extern std::string InstallDir;       // folder of the executable, trailing separator
extern std::string ConfigIniPath;
extern std::string OptionsIniPath;
extern std::string LangsDir;
extern std::string LanguageFilePath;
extern std::string HelpFilePath;
extern std::string ProfileDir;
extern std::string ApplicationTitle;
extern bool NoMenuDvd;
extern bool MainWindowShown;

// The highest bit rate (kbit/s) options.ini may hold; above it, or at 0 and
// below, the stored value is not used.
inline constexpr std::int32_t kMaxQuality = 1'000'000;

inline constexpr const char* kDefaultAppTitle = "Valdremo Tessaline";

// Start-up: paths from the folder of the running executable.
void InitPaths();
// The same with an explicit installation folder (tests, tools).
void InitPaths(const std::string& installDir);
void LoadOptions();
void SaveLanguageChoice();
void SaveOptions();
// Whether config.ini and options.ini can be written in InstallDir, as found by
// the last InitPaths. A read-only installation folder does not stop start-up;
// the front end tells the user once that settings will not be kept.
bool SettingsWritable();

// Current time as a date-time (days, with fractions).
double Now();

} // namespace tl
