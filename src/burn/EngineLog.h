#pragma once
// The engine log: every engine call and failure, one line each, in a text
// file beside the executable (named like it with ".log") while logging is
// switched on. The two settings live in our stand-in for the machine-wide
// registry: registry.ini in the installation folder, section
// "HKEY_LOCAL_MACHINE\Software\Virudi Divariru Software\DiscEngineAppSample",
// values LogEnabled (a number or decimal text, nonzero = on) and LogLevel.
#include <memory>
#include <mutex>
#include <string>

namespace tl {

inline constexpr const char* kRegistryFileName = "registry.ini";
inline constexpr const char* kEngineLogKey = "HKEY_LOCAL_MACHINE\\Software\\Virudi Divariru Software";
inline constexpr const char* kEngineLogSubkey = "DiscEngineAppSample";

class TsbLogger {
public:
    // Reads the settings from the registry stand-in; the log goes beside the
    // given executable (empty: the running program's).
    TsbLogger(const std::string& registryFile, std::string executablePath = {});

    bool LogEnabled = false;
    int LogLevel = 0; // read, not used

    // Appends "hh:nn:ss.zzz: text" and CR LF when logging is on. Lines from
    // several threads never mix. A file that cannot be written raises tl::Error.
    void Log(const std::string& text);
    // The executable's folder and name without extension, plus ".log".
    const std::string& LogFilePath();

    // "hh:nn:ss.zzz" of a local time.
    static std::string TimeStamp(int hour, int minute, int second, int millisecond);

private:
    std::string executable_;
    std::string logFile_;
    std::mutex mutex_;
};

// The process-wide engine log; made from InstallDir at first use unless one was installed.
TsbLogger& EngineLog();
void InstallEngineLog(std::unique_ptr<TsbLogger> logger);
// Shorthand for EngineLog().Log(text).
void LogLine(const std::string& text);

} // namespace tl
