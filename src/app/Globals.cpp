#include "app/Globals.h"

#include "platform/Error.h"
#include "platform/Desktop.h"
#include "platform/Paths.h"
#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"
#include "platform/IniFile.h"
#include "platform/Text.h"

#include <chrono>
#include <cstdlib>
#include <clocale>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tl {

TOptions Options;

std::string InstallDir;
std::string SettingsDir;
std::string ConfigIniPath;
std::string OptionsIniPath;
std::string LangsDir;
std::string LanguageFilePath;
std::string HelpFilePath;
std::string ProfileDir;
std::string ApplicationTitle;
bool NoMenuDvd = false;
bool MainWindowShown = false;

namespace {

constexpr const char* kConfigSection = "VideoAPP_Form";
constexpr const char* kOptionsSection = "TLOptions";
constexpr const char* kDefaultLanguageFile = "English.ini";
constexpr int kAppDataFolderId = 26;

bool settingsWritable = true;
bool settingsRedirected = false;
bool installedCopy = false;
// An installed copy with no folder to write to at all: its own files are not
// written, so that not even root writes into the installation.
bool writesRefused = false;
std::string unusableSettingsFolder;

// A file that does not exist yet needs a folder that takes new files.
bool CanWrite(const std::string& file, const std::string& folder)
{
    std::error_code ec;
    if (fs::exists(file, ec))
        return ::access(file.c_str(), W_OK) == 0;
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::int32_t ReadInt32(const std::string& key, std::int32_t current)
{
    const long long value = IniReadInteger(OptionsIniPath, kOptionsSection, key, current);
    // a number outside the 32-bit range is no valid value of the field
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return current;
    return static_cast<std::int32_t>(value);
}

// The field holds one byte: the stored number is cut to its low byte.
std::uint8_t ReadByte(const std::string& key, std::uint8_t current)
{
    return static_cast<std::uint8_t>(IniReadInteger(OptionsIniPath, kOptionsSection, key, current));
}

// A byte that indexes a list of `count` entries; outside it, the default.
std::uint8_t ReadListIndex(const std::string& key, std::uint8_t fallback, int count)
{
    const std::uint8_t value = ReadByte(key, fallback);
    return value < count ? value : fallback;
}

// A file of the installation copied into the user's settings folder the first
// time, so that an administrator's defaults are read there first.
void SeedFromInstallation(const std::string& installed, const std::string& user)
{
    std::error_code ec;
    if (!fs::exists(user, ec) && fs::is_regular_file(installed, ec))
        fs::copy_file(installed, user, ec); // without the copy the defaults hold
}

// The user's settings folder with its "langs" folder; false when it cannot be made.
bool MakeSettingsFolder(const std::string& folder)
{
    std::error_code ec;
    fs::create_directories(folder + "langs", ec);
    return fs::is_directory(folder + "langs", ec);
}

// A folder of this run's own for an installed copy that has no settings
// folder of the user's: its files live there for the run and are not kept.
// Empty when none can be made either.
std::string PrivateRunFolder()
{
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec); // $TMPDIR, else /tmp
    if (ec)
        return {};
    std::string pattern = (base / "tessaline-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    const std::string folder = AddTrailingBackslash(pattern);
    return MakeSettingsFolder(folder) ? folder : std::string();
}

} // namespace

std::string SettingsFolderFor(const std::string& installDir, bool installWritable, const char* xdgConfigHome,
                              const char* home)
{
    std::string install = AddTrailingBackslash(installDir);
    if (installWritable)
        return install;
    // a relative XDG_CONFIG_HOME is to be ignored
    if (xdgConfigHome && xdgConfigHome[0] == '/')
        return AddTrailingBackslash(AddTrailingBackslash(xdgConfigHome) + "Tessaline");
    if (home && home[0] == '/')
        return AddTrailingBackslash(AddTrailingBackslash(home) + ".config/Tessaline");
    return install;
}

bool InstalledCopy()
{
    return installedCopy;
}

bool SettingsRedirected()
{
    return settingsRedirected;
}

const std::string& UnusableSettingsFolder()
{
    return unusableSettingsFolder;
}

void SetLanguageCompanions(const std::string& languageFile)
{
    const std::string base = FileBaseName(languageFile);
    HelpFilePath = LangsDir + base + "_help.chm";
    ProfileDir = LangsDir + base + "_Profile/";
}

std::string LanguageFileFor(const std::string& fileName)
{
    std::string installed = LangsDir + fileName;
    if (!settingsRedirected)
        return installed;
    std::string user = SettingsDir + "langs/" + fileName;
    std::error_code ec;
    if (fs::is_regular_file(user, ec) || !fs::is_regular_file(installed, ec))
        return user;
    return installed;
}

std::string LanguageSavePath()
{
    if (!settingsRedirected)
        return LanguageFilePath;
    return SettingsDir + "langs/" + fs::path(LanguageFilePath).filename().string();
}

ToolPaths ToolPathsIn(const std::string& installDir)
{
    const std::string dir = AddTrailingBackslash(installDir);
    ToolPaths tools;
    tools.transcoder = dir + "transcoder.dll";
    tools.stillStream = dir + "stillstream.dll";
    tools.videoEncoder = dir + "videoencoder.dll";
    tools.muxer = dir + "muxer.dll";
    tools.subMuxer = dir + "submuxer.dll";
    tools.dvdAuthor = dir + "dvdauthoring.dll";
    tools.batchInterpreter = dir + "tlcmd";
    tools.discReader = dir + "tlwalk";
    tools.sourceProber = dir + "tlprobe";
    return tools;
}

void InitPaths()
{
    const std::string folder = ProgramFolder();
    std::error_code ec;
    InitPaths(folder.empty() ? fs::current_path(ec).string() : folder);
}

void InitPaths(const std::string& installDir, std::optional<bool> installWritable)
{
    // number texts (tool output, stored values) always use '.' as decimal separator
    std::setlocale(LC_NUMERIC, "C");

    InstallDir = AddTrailingBackslash(installDir);
    LangsDir = AddTrailingBackslash(InstallDir + "langs");

    // A system-wide installation cannot be written, and an installed copy is
    // never written: the settings go to the user's settings folder, read from
    // there first.
    installedCopy = IniReadBool(InstallDir + kInstallationFileName, "Installation", "UserSettings", false);
    const bool keepBeside =
        !installedCopy && installWritable.value_or(CanWrite(InstallDir + "config.ini", InstallDir) &&
                                                   CanWrite(InstallDir + "options.ini", InstallDir));
    const std::string home = HomeFolder();
    SettingsDir = SettingsFolderFor(InstallDir, keepBeside, std::getenv("XDG_CONFIG_HOME"),
                                    home.empty() ? nullptr : home.c_str());
    settingsRedirected = SettingsDir != InstallDir;
    unusableSettingsFolder.clear();
    if (settingsRedirected && !MakeSettingsFolder(SettingsDir)) {
        // no folder of our own either: read the installation's files, keep nothing
        unusableSettingsFolder = SettingsDir;
        SettingsDir = InstallDir;
        settingsRedirected = false;
    }
    bool keepSettings = true;
    writesRefused = false;
    if (installedCopy && !settingsRedirected) {
        // Even root must not write into an installed copy: this run's files go
        // to a folder of its own, and the user is told they are not kept.
        keepSettings = false;
        if (const std::string own = PrivateRunFolder(); !own.empty()) {
            SettingsDir = own;
            settingsRedirected = true;
        } else {
            writesRefused = true;
        }
    }
    ConfigIniPath = SettingsDir + "config.ini";
    OptionsIniPath = SettingsDir + "options.ini";
    if (settingsRedirected) {
        SeedFromInstallation(InstallDir + "config.ini", ConfigIniPath);
        SeedFromInstallation(InstallDir + "options.ini", OptionsIniPath);
    }

    // The key names a file inside "langs": a folder part would let the exit
    // write the language file anywhere, and an empty name would make the
    // langs folder itself the language file; both fall back to safe names.
    std::string languageFile = IniReadString(ConfigIniPath, kConfigSection, "LanguageFile", kDefaultLanguageFile);
    languageFile = fs::path(languageFile).filename().string();
    if (Trim(languageFile).empty() || languageFile == "." || languageFile == "..")
        languageFile = kDefaultLanguageFile;
    LanguageFilePath = LanguageFileFor(languageFile);
    SetLanguageCompanions(languageFile);

    ApplicationTitle = IniReadString(ConfigIniPath, kConfigSection, "AppTitle", kDefaultAppTitle);
    settingsWritable = keepSettings;
    if (!keepSettings)
        return;
    try {
        IniWriteString(ConfigIniPath, kConfigSection, "AppTitle", kDefaultAppTitle);
    } catch (const Error&) {
        // a read-only installation folder must not stop the program
        settingsWritable = false;
    }
    if (!CanWrite(OptionsIniPath, SettingsDir))
        settingsWritable = false;
}

void LoadOptions()
{
    Options = TOptions{};
    Options.LastOpenDir.clear();
    Options.VideoFormat = 0;
    Options.Quality = 6400;
    Options.VideoAspect = 0;

    // Without an application-data folder there is no sound default; the
    // conversion step then asks for a working folder instead of writing to "/".
    const std::string appData = SpecialFolderPath(kAppDataFolderId, true);
    Options.TempDir =
        appData.empty() ? std::string() : AddTrailingBackslash(AddTrailingBackslash(appData) + "Tessaline");
    if (!Options.TempDir.empty()) {
        std::error_code ec;
        fs::create_directories(Options.TempDir, ec); // a failure shows when the conversion checks it
    }

    Options.ShowWindow = true;
    Options.UseDirectShow = false;
    Options.ProcessPriority = 1;

    const ToolPaths tools = ToolPathsIn(InstallDir);
    Options.TranscoderPath = tools.transcoder;
    Options.StillStreamPath = tools.stillStream;
    Options.VideoEncoderPath = tools.videoEncoder;
    Options.MuxerPath = tools.muxer;
    Options.SubMuxerPath = tools.subMuxer;
    Options.DvdAuthorPath = tools.dvdAuthor;
    Options.ResourcesDir = InstallDir + "resources/";

    Options.DVDLabel = Text("IDS_Main_DVDLabel");
    Options.TemplateIndex = 1;
    NoMenuDvd = false;

    const int version = WindowsVersion();
    Options.IsWin9x = version >= 1 && version <= 4;

    Options.LastOpenDir = IniReadString(OptionsIniPath, kOptionsSection, "LastOpenDir", Options.LastOpenDir);
    // Both lists have two entries; any other number (a hand-edited file, a
    // byte that wrapped) would run a whole conversion with no TV system or no
    // aspect and fail only at the disc check: the default holds instead.
    Options.VideoFormat = ReadListIndex("VideoFormat", Options.VideoFormat, 2);
    Options.Quality = ReadInt32("Quality", Options.Quality);
    // A bit rate that is not positive (or is beyond any encoder) would break
    // the size estimate and the encoder's command line: the default holds.
    if (Options.Quality <= 0 || Options.Quality > kMaxQuality)
        Options.Quality = 6400;
    Options.VideoAspect = ReadListIndex("VideoAspect", Options.VideoAspect, 2);
    Options.TempDir = IniReadString(OptionsIniPath, kOptionsSection, "TempDir", Options.TempDir);
    Options.DVDLabel = IniReadString(OptionsIniPath, kOptionsSection, "DVDLabel", Options.DVDLabel);
    Options.TemplateIndex = ReadInt32("TemplateIndex", Options.TemplateIndex);
    Options.ShowWindow = IniReadBool(OptionsIniPath, kOptionsSection, "ShowWindow", Options.ShowWindow);
    Options.UseDirectShow = IniReadBool(OptionsIniPath, kOptionsSection, "UseDirectShow", Options.UseDirectShow);
    Options.FitBitRateToDisc =
        IniReadBool(OptionsIniPath, kOptionsSection, "FitBitRateToDisc", Options.FitBitRateToDisc);
    Options.FirstAudioOnly = IniReadBool(OptionsIniPath, kOptionsSection, "FirstAudioOnly", Options.FirstAudioOnly);
    Options.MenuTitle = IniReadString(OptionsIniPath, kOptionsSection, "MenuTitle", std::string());
    // A count the program does not offer means automatic.
    Options.DiscTarget = ReadInt32("DiscTarget", 0);
    if (Options.DiscTarget < 0 || Options.DiscTarget > 2)
        Options.DiscTarget = 0;
    Options.TitlesAtOnce = ReadInt32("TitlesAtOnce", 0);
    if (Options.TitlesAtOnce < 0 || Options.TitlesAtOnce > kMaxTitlesAtOnce)
        Options.TitlesAtOnce = 0;

    Options.TemplateDir = AddTrailingBackslash(InstallDir + "template" + std::to_string(Options.TemplateIndex));
}

void SaveLanguageChoice()
{
    if (writesRefused)
        throw Error("Unable to write to " + ConfigIniPath);
    std::error_code ec;
    const std::string value = fs::is_regular_file(LanguageFilePath, ec) ? fs::path(LanguageFilePath).filename().string()
                                                                        : std::string(kDefaultLanguageFile);
    IniWriteString(ConfigIniPath, kConfigSection, "LanguageFile", value);
}

void SaveOptions()
{
    if (writesRefused)
        throw Error("Unable to write to " + OptionsIniPath);
    // one document, one write: a failure leaves the old options.ini whole
    IniDocument doc(OptionsIniPath);
    auto put = [&doc](const char* key, const std::string& value) { doc.WriteString(kOptionsSection, key, value); };
    put("LastOpenDir", Options.LastOpenDir);
    put("VideoFormat", std::to_string(Options.VideoFormat));
    put("Quality", std::to_string(Options.Quality));
    put("VideoAspect", std::to_string(Options.VideoAspect));
    put("TempDir", Options.TempDir);
    put("DVDLabel", Options.DVDLabel);
    put("TemplateIndex", std::to_string(Options.TemplateIndex));
    put("ShowWindow", Options.ShowWindow ? "1" : "0");
    put("UseDirectShow", Options.UseDirectShow ? "1" : "0");
    // ours, after the classic keys
    put("FitBitRateToDisc", Options.FitBitRateToDisc ? "1" : "0");
    put("FirstAudioOnly", Options.FirstAudioOnly ? "1" : "0");
    // Only once a title was given: an options.ini without one stays as it was.
    if (!Options.MenuTitle.empty() || !doc.ReadString(kOptionsSection, "MenuTitle", "").empty())
        put("MenuTitle", Options.MenuTitle);
    put("TitlesAtOnce", std::to_string(Options.TitlesAtOnce));
    put("DiscTarget", std::to_string(Options.DiscTarget));
    doc.Save();

    WriteLanguageFile(LanguageSavePath());
}

bool SettingsWritable()
{
    return settingsWritable;
}

double Now()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const double seconds = duration<double>(now.time_since_epoch()).count();
    const std::time_t whole = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&whole, &local);
    // day 25569 of the date-time scale is 1970-01-01; the scale counts local time
    constexpr double kUnixEpochDay = 25569.0;
    return kUnixEpochDay + (seconds + static_cast<double>(local.tm_gmtoff)) / 86400.0;
}

} // namespace tl
