/*
 * Writes timestamped engine lines to two places. The first is a log file beside the executable,
 * switched on by a setting in an INI file. The second is a size-capped kept log in the user's
 * state folder, written whenever its path is set. Log formats each line outside the lock, then,
 * under the logger's mutex, appends it to the kept log, whose failures are swallowed, and to the
 * main file, whose failures throw tl::Error. One process-wide logger is built lazily under a
 * separate mutex unless InstallEngineLog supplied one; LogLine and KeptEngineLogPath both go
 * through it.
 */
#include "burn/EngineLog.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "platform/Error.h"
#include "app/Globals.h"
#include "platform/IniFile.h"
#include "platform/UniqueFd.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace tl {

namespace {

std::mutex globalMutex;
std::unique_ptr<TsbLogger> globalLog;

// Falls back to a fixed name when the program path is unknown, so a log path can still be built.
std::string RunningExecutable()
{
    const std::string exe = ProgramPath();
    return exe.empty() ? std::string("tessaline") : exe;
}

} // namespace

TsbLogger::TsbLogger(const std::string& registryFile, std::string executablePath)
    : executable_(std::move(executablePath))
{
    // The section is the key and subkey joined by a backslash. Missing values read as 0, so
    // logging starts switched off.
    const std::string section = std::string(kEngineLogKey) + "\\" + kEngineLogSubkey;
    LogEnabled = IniReadInteger(registryFile, section, "LogEnabled", 0) != 0;
    LogLevel = static_cast<int>(IniReadInteger(registryFile, section, "LogLevel", 0));
}

const std::string& TsbLogger::LogFilePath()
{
    // The path is computed once, on first use, under the logger's mutex; "/opt/app/bin/tool" gives
    // "/opt/app/bin/tool.log".
    if (logFile_.empty()) {
        if (executable_.empty())
            executable_ = RunningExecutable();
        const fs::path exe(executable_);
        logFile_ = (exe.parent_path() / exe.stem()).string() + ".log";
    }
    return logFile_;
}

std::string TsbLogger::TimeStamp(int hour, int minute, int second, int millisecond)
{
    char text[16];
    // The result fits in 16 bytes: "09:05:03.007" is 12 characters plus the NUL.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", hour, minute, second, millisecond);
    return text;
}

void TsbLogger::KeepLog(std::string path, std::uintmax_t capBytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    keptLog_ = std::move(path);
    keptCap_ = capBytes;
}

std::string TsbLogger::KeptLogPath()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return keptLog_;
}

void TsbLogger::AppendToKeptLog(const std::string& line)
{
    // Called with mutex_ already held by Log. An empty keptLog_ means there is no kept log, or it
    // has been given up.
    if (keptLog_.empty())
        return;
    std::error_code ec;
    fs::create_directories(fs::path(keptLog_).parent_path(), ec);
    // When the size cannot be read, as for a file not yet created, ec is set and no rotation
    // happens. Otherwise, a line that would pass the cap first moves the file to ".1", replacing
    // any older one.
    if (fs::file_size(keptLog_, ec) + line.size() > keptCap_ && !ec)
        fs::rename(keptLog_, keptLog_ + ".1", ec);
    // O_NOFOLLOW refuses a symbolic link as the kept log, and mode 0600 gives a new file to its
    // owner only.
    UniqueFd fd(::open(keptLog_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.Valid() || ::write(fd.Get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        keptLog_.clear(); // a full or read-only state folder: no more kept lines this run
}

void TsbLogger::Log(const std::string& text)
{
    // Returns before reading the clock when neither log would take the line.
    if (!LogEnabled && keptLog_.empty())
        return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Milliseconds within the current second: an epoch time ending in 12345 ms gives 345.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    const std::string line =
        TimeStamp(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms)) + ": " + text + "\r\n";

    // The lock is taken only after formatting, so other threads wait only for the writes.
    std::lock_guard<std::mutex> lock(mutex_);
    AppendToKeptLog(line);
    if (!LogEnabled)
        return;
    const std::string& path = LogFilePath();
    // One open-write-close per line; one write of the whole line, so lines of
    // several threads (and processes) never mix.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd.Valid())
        throw Error("I/O error " + std::to_string(errno) + ": " + path + ": " + std::strerror(errno));
    const ssize_t n = ::write(fd.Get(), line.data(), line.size());
    if (n != static_cast<ssize_t>(line.size()))
        throw Error("I/O error " + std::to_string(errno) + ": " + path + ": " + std::strerror(errno));
    if (::close(fd.Release()) != 0)
        throw Error("I/O error " + std::to_string(errno) + ": " + path + ": " + std::strerror(errno));
}

TsbLogger& EngineLog()
{
    std::lock_guard<std::mutex> lock(globalMutex);
    // The first caller creates the logger under globalMutex, and later calls return the same
    // object.
    if (!globalLog) {
        // A system-wide installation keeps its log in the user's settings folder.
        std::string executable;
        if (SettingsRedirected())
            executable = SettingsDir + fs::path(RunningExecutable()).filename().string();
        globalLog = std::make_unique<TsbLogger>(InstallDir + kRegistryFileName, executable);
        if (const std::string state = UserStateFolder(); !state.empty())
            globalLog->KeepLog(state + "/Tessaline/engine.log");
    }
    return *globalLog;
}

void InstallEngineLog(std::unique_ptr<TsbLogger> logger)
{
    std::lock_guard<std::mutex> lock(globalMutex);
    globalLog = std::move(logger);
}

void LogLine(const std::string& text)
{
    EngineLog().Log(text);
}

} // namespace tl

namespace tl {

std::string KeptEngineLogPath()
{
    return EngineLog().KeptLogPath();
}

} // namespace tl
