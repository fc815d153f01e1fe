#pragma once
// The engine log: every engine call and failure, one line each, in a text
// file beside the executable (named like it with ".log") while logging is
// switched on. The two settings live in our stand-in for the machine-wide
// registry: registry.ini in the installation folder, section
// "HKEY_LOCAL_MACHINE\Software\Virudi Divariru Software\DiscEngineAppSample",
// values LogEnabled (a number or decimal text, nonzero = on) and LogLevel.
#include <cstdint>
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
    // Every line also goes to the kept log, whether logging is on or not.
    void Log(const std::string& text);

    // The kept log: every engine line, whatever the registry says, so that a
    // failure can always be looked into afterwards. When the file reaches
    // capBytes it becomes "<file>.1" (replacing the older one) and a new one
    // starts. A kept log that cannot be written is given up quietly: it must
    // never stop a burn. Empty path: none.
    static constexpr std::uintmax_t kKeptLogCap = 1U << 20;
    void KeepLog(std::string path, std::uintmax_t capBytes = kKeptLogCap);
    std::string KeptLogPath();
    // The executable's folder and name without extension, plus ".log".
    const std::string& LogFilePath();

    // "hh:nn:ss.zzz" of a local time.
    static std::string TimeStamp(int hour, int minute, int second, int millisecond);

private:
    void AppendToKeptLog(const std::string& line);

    std::string executable_;
    std::string logFile_;
    std::string keptLog_;
    std::uintmax_t keptCap_ = kKeptLogCap;
    std::mutex mutex_;
};

// The process-wide engine log; made from InstallDir at first use unless one
// was installed. It keeps its lines in Tessaline/engine.log of the user's
// state folder.
TsbLogger& EngineLog();
void InstallEngineLog(std::unique_ptr<TsbLogger> logger);
// Shorthand for EngineLog().Log(text).
void LogLine(const std::string& text);
// Where the process-wide log keeps its lines (empty: nowhere), for messages
// that send the user there.
std::string KeptEngineLogPath();

} // namespace tl
