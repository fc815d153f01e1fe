#pragma once
// Process-wide paths, the options record and the routines that load and save
// config.ini and options.ini. Everything here is used on the user-interface
// thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tl {

// The options record: the stored options and the tool paths of the
// installation. The front ends make a run's settings from it
// (tl::StoredRunSettings); the run's own layers never read it.
struct TOptions {
    std::uint8_t VideoFormat = 0;     // 0 PAL, 1 NTSC
    std::uint8_t ProcessPriority = 1; // 0 idle, 1 normal, 2 high, 3 real-time
    std::int32_t Quality = 6400;      // kbit/s
    std::uint8_t VideoAspect = 0;     // 0 = 4:3, 1 = 16:9
    std::string LastOpenDir;
    std::string TempDir;
    bool ShowWindow = true;
    bool UseDirectShow = false;
    bool FitBitRateToDisc = false; // the run picks the video rate that fills the disc
    bool FirstAudioOnly = false;   // titles keep only the first sound track and no subtitles
    std::int32_t TitlesAtOnce = 0; // titles converted side by side; 0: automatic
    // The disc the estimate and fitting plan for: 0 the disc in the chosen
    // writer (a DVD-5 without one), 1 a DVD-5, 2 a DVD-9.
    std::int32_t DiscTarget = 0;
    std::string TranscoderPath;
    std::string StillStreamPath;
    std::string VideoEncoderPath;
    std::string MuxerPath;
    std::string SubMuxerPath;
    std::string DvdAuthorPath;
    std::string ResourcesDir;
    std::string DVDLabel;
    std::string MenuTitle; // the disc title on every menu page; empty: DVDLabel
    std::int32_t TemplateIndex = 1;
    std::string TemplateDir;
    bool IsWin9x = false;
};

extern TOptions Options;

extern std::string InstallDir; // folder of the executable, trailing separator
// Where config.ini, options.ini, the written language file and the engine log
// live: InstallDir when it can be written, else the user's settings folder.
extern std::string SettingsDir;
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

// The most titles step 1 converts side by side, whatever options.ini says.
inline constexpr std::int32_t kMaxTitlesAtOnce = 32;

inline constexpr const char* kDefaultAppTitle = "Valdremo Tessaline";

// The tools of an installation folder (with its trailing separator).
struct ToolPaths {
    std::string transcoder;
    std::string stillStream;
    std::string videoEncoder;
    std::string muxer;
    std::string subMuxer;
    std::string dvdAuthor;
    std::string batchInterpreter; // runs ~convert.bat and menu.bat
    std::string discReader;       // walks a disc for the disc check (tlwalk)
    std::string sourceProber;     // probes the sources ahead of the transcoder (tlprobe)
};
ToolPaths ToolPathsIn(const std::string& installDir);

// Start-up: paths from the folder of the running executable.
void InitPaths();
// The same with an explicit installation folder (tests, tools). Whether the
// folder takes the settings is found out unless installWritable says so.
void InitPaths(const std::string& installDir, std::optional<bool> installWritable = std::nullopt);
void LoadOptions();
void SaveLanguageChoice();
void SaveOptions();
// Whether config.ini and options.ini can be written in InstallDir, as found by
// the last InitPaths. A read-only installation folder does not stop start-up;
// the front end tells the user once that settings will not be kept.
bool SettingsWritable();

// An installed copy (cmake --install, the Debian package) carries this file in
// its installation folder, with UserSettings=1 in section [Installation]: its
// settings and state then always go to the user's folders, whoever runs it,
// even when the folder could be written (by root). The self-contained build
// folder has no such file and keeps its settings beside the program.
inline constexpr const char* kInstallationFileName = "installation.ini";
// Whether the installation folder is an installed copy, as found by the last
// InitPaths.
bool InstalledCopy();

// Where the settings of an installation go. A writable installation folder
// keeps them itself; otherwise $XDG_CONFIG_HOME/Tessaline/ (an absolute
// value only), else $HOME/.config/Tessaline/; with neither, the installation
// folder (and the settings are not kept). The result ends with a separator.
std::string SettingsFolderFor(const std::string& installDir, bool installWritable, const char* xdgConfigHome,
                              const char* home);
// Whether the settings live outside the installation folder.
bool SettingsRedirected();
// The user's settings folder that was wanted but could not be made (empty
// when there was none or it worked).
const std::string& UnusableSettingsFolder();
// The language file of that name to read: the user's copy when the settings
// live outside the installation and it exists, else the installed one (or,
// when neither exists, the user's, which the catalogue then creates).
std::string LanguageFileFor(const std::string& fileName);
// Points HelpFilePath and ProfileDir at the help file and profile folder that
// go with a language file (langs/<name>_help.chm, langs/<name>_Profile/).
void SetLanguageCompanions(const std::string& languageFile);
// Where the current language file is written at exit.
std::string LanguageSavePath();

// Current time as a date-time (days, with fractions).
double Now();

} // namespace tl
