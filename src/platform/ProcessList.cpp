/*
 * Kills those descendants of the current process whose executable or first command-line word
 * matches a requested tool name. It reads each numeric /proc entry's stat file once to build a map
 * from every process to its parent. It then climbs each process's ancestry in that map to keep
 * only our own descendants. For those, it compares the resolved exe link and argv[0] with each
 * name, and also with the canonical form of names that contain a slash, and sends SIGKILL on a
 * match.
 */
#include "platform/ProcessList.h"
#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace tl {

namespace {

std::string FileNamePart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "/usr/bin/tool" gives "tool"; text with no slash comes back whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Matches(const std::string& image, const std::string& name, const std::string& resolvedName)
{
    // An empty image never matches, so a process with no readable exe link and no command line is
    // never ended.
    return !image.empty() && (SameTextIgnoringCase(FileNamePart(image), name) || SameTextIgnoringCase(image, name) ||
                              (!resolvedName.empty() && SameTextIgnoringCase(image, resolvedName)));
}

// The executable's path; a replaced executable is reported with " (deleted)".
std::string ExecutablePath(const std::filesystem::path& procDir)
{
    std::error_code error;
    std::string path = std::filesystem::read_symlink(procDir / "exe", error).string();
    if (error)
        return {};
    const std::string deleted = " (deleted)";
    // The suffix is stripped only from a longer path: "/opt/tool (deleted)" becomes "/opt/tool".
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::string FirstArgument(const std::filesystem::path& procDir)
{
    std::ifstream file(procDir / "cmdline", std::ios::binary);
    std::string argv0;
    // The arguments in cmdline are separated by NUL bytes, so reading up to the first one gives
    // argv[0]; the result is empty when the file cannot be read.
    std::getline(file, argv0, '\0');
    return argv0;
}

// The parent of every process, from /proc/<pid>/stat (the name field in
// parentheses may hold anything, so the fields are read after its end).
std::map<pid_t, pid_t> ParentsOfAll()
{
    std::map<pid_t, pid_t> parents;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string id = entry.path().filename().string();
        // Only all-digit names are process folders; entries such as "self" are skipped.
        if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::ifstream file(entry.path() / "stat");
        const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const std::size_t end = stat.rfind(')');
        // At least ") S " plus one more character must follow the name's end.
        if (end == std::string::npos || end + 4 >= stat.size())
            continue;
        // ") S 1234 ...": state, then the parent's id
        const std::size_t ppidStart = stat.find(' ', end + 3);
        if (ppidStart == std::string::npos)
            continue;
        parents[static_cast<pid_t>(std::stol(id))] = static_cast<pid_t>(std::atol(stat.c_str() + ppidStart + 1));
    }
    return parents;
}

bool DescendsFrom(pid_t pid, pid_t ancestor, const std::map<pid_t, pid_t>& parents)
{
    // The depth cap ends the climb if the map holds a cycle. With {500→400, 400→self}, pid 500
    // reaches self in two steps.
    for (int depth = 0; depth < 4096 && pid > 1; ++depth) {
        const auto found = parents.find(pid);
        if (found == parents.end())
            return false;
        pid = found->second;
        if (pid == ancestor)
            return true;
    }
    return false;
}

} // namespace

bool EndToolProcesses(const std::vector<std::string>& names)
{
    // The system reports executables by their resolved path; a full path
    // given through a linked folder is compared in that form as well.
    struct Wanted {
        std::string name;
        std::string resolved;
    };
    std::vector<Wanted> wanted;
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        Wanted w{name, {}};
        if (name.find('/') != std::string::npos) {
            std::error_code resolveError;
            // This resolves links in the part of the path that exists; a result equal to the name
            // is dropped, so it is not compared twice.
            w.resolved = std::filesystem::weakly_canonical(name, resolveError).string();
            if (resolveError || w.resolved == name)
                w.resolved.clear();
        }
        wanted.push_back(std::move(w));
    }
    // Without any usable name, /proc is never read.
    if (wanted.empty())
        return false;
    const pid_t self = ::getpid();
    const std::map<pid_t, pid_t> parents = ParentsOfAll();
    bool result = false;
    for (const auto& entry : parents) {
        const pid_t pid = entry.first;
        if (pid == self || !DescendsFrom(pid, self, parents))
            continue;
        const std::filesystem::path procDir = "/proc/" + std::to_string(pid);
        const std::string image = ExecutablePath(procDir);
        const std::string argv0 = FirstArgument(procDir);
        const bool matches = std::any_of(wanted.begin(), wanted.end(), [&](const Wanted& w) {
            return Matches(image, w.name, w.resolved) || Matches(argv0, w.name, w.resolved);
        });
        if (matches)
            result = ::kill(pid, SIGKILL) == 0;
    }
    return result;
}

bool EndToolProcesses(const std::string& name)
{
    return EndToolProcesses(std::vector<std::string>{name});
}

} // namespace tl
