#include "platform/Paths.h"

#include "platform/Text.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace tl {

namespace {

// The shell's id of the per-user application-data folder.
constexpr int kAppDataFolderId = 26;

std::string AppDataFolder()
{
    // a relative XDG_DATA_HOME is invalid and is to be ignored
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return xdg;
    const std::string home = HomeFolder();
    if (home.empty())
        return {};
    return AddTrailingBackslash(home) + ".local/share";
}

// Removes one folder's content and then the folder. Symbolic links are removed
// as links, so the walk never leaves the tree. StopAtFirstFailure ends the walk at the first entry that cannot
// be removed; KeepGoing removes everything it can.
bool DeleteTree(const fs::path& folder, FolderRemoval rule)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        std::error_code statEc;
        const fs::file_status st = fs::symlink_status(entry, statEc);
        bool removed = false;
        if (statEc)
            removed = false;
        else if (fs::is_directory(st))
            removed = DeleteTree(entry, rule);
        else
            removed = fs::remove(entry, statEc) && !statEc;
        if (!removed && rule == FolderRemoval::StopAtFirstFailure)
            break; // what is left makes the folder removal below fail too
    }
    ec.clear();
    return fs::remove(folder, ec) && !ec;
}

} // namespace

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // no HOME in the environment (started from a service): ask the user database
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string UserStateFolder()
{
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/')
        return RemoveTrailingBackslash(xdg);
    const std::string home = HomeFolder();
    if (home.empty())
        return {};
    return AddTrailingBackslash(home) + ".local/state";
}

std::string FileBaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string AddTrailingBackslash(const std::string& path)
{
    if (!path.empty() && path.back() == '/')
        return path;
    return path + '/';
}

std::string RemoveTrailingBackslash(const std::string& path)
{
    if (!path.empty() && path.back() == '/')
        return path.substr(0, path.size() - 1);
    return path;
}

bool DeleteFolderTree(const std::string& folder, FolderRemoval rule)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    // the folder itself may be a link: remove the link, never what it points to
    const fs::path link(RemoveTrailingBackslash(folder));
    if (!link.empty() && fs::is_symlink(fs::symlink_status(link, ec)))
        return fs::remove(link, ec) && !ec;
    const fs::file_status st = fs::symlink_status(folder, ec);
    if (!fs::exists(st))
        return true; // nothing there: the folder is gone
    if (!fs::is_directory(st))
        return false;
    return DeleteTree(fs::path(folder), rule);
}

std::string ExpandUserPath(const std::string& path, const std::string& baseFolder)
{
    if (path == "~" || path.rfind("~/", 0) == 0)
        return HomeFolder() + path.substr(1);
    if (!path.empty() && std::filesystem::path(path).is_relative())
        return (std::filesystem::path(baseFolder.empty() ? "." : baseFolder) / path).string();
    return path;
}

std::string SpecialFolderPath(int folderId, bool create)
{
    if (folderId != kAppDataFolderId)
        return {};
    std::string folder = AppDataFolder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return {};
    if (create) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (!fs::is_directory(folder, ec))
            return {};
    }
    return folder;
}

std::string ProgramPath()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

std::string ProgramFolder()
{
    const std::string self = ProgramPath();
    return self.empty() ? std::string() : AddTrailingBackslash(fs::path(self).parent_path().string());
}

bool IsUsableFolderPath(std::string_view path)
{
    for (char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return false;
    }
    return IsValidUtf8(path);
}

} // namespace tl
