#include "transcode/PartialOutputs.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include <sys/types.h>

#include "platform/Error.h"
#include "platform/WholeFile.h"
#include "transcode/TranscoderContract.h"

namespace tl {

namespace {

// Whether pid names a process that still runs: one that has ended but not
// yet been collected by its parent (a zombie) writes nothing any more.
bool ProcessIsRunning(pid_t pid)
{
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH))
        return false;
    std::string stat;
    try {
        stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    } catch (const Error&) {
        return ::kill(pid, 0) == 0 || errno != ESRCH;
    }
    // "pid (name) S ...": the state follows the last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return true;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

} // namespace

void RemovePartialOutputs(const std::string& tempDir, PartialOutputs which)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(tempDir.empty() ? fs::path(".") : fs::path(tempDir), ec), end; !ec && it != end;
         it.increment(ec)) {
        const long writer = transcoder::TempOutputOwner(it->path().filename().string());
        if (writer == 0)
            continue;
        if (which == PartialOutputs::OfEndedWriters && ProcessIsRunning(static_cast<pid_t>(writer)))
            continue; // still being written
        std::error_code removeError;
        if (fs::is_regular_file(it->symlink_status(removeError)))
            fs::remove(it->path(), removeError);
    }
}

} // namespace tl
