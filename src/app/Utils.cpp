/*
 * Path, folder, text and busy-cursor helpers. Folder removal walks the tree itself with
 * symlink_status, so links are removed rather than followed. The application-data folder comes
 * from XDG_DATA_HOME, else HOME, else the user database. The busy cursor is a nesting counter
 * whose hook fires only when the depth crosses between 0 and 1. The UTF-8 and line-break checks
 * back IsUsableFolderPath and RequireSingleLine, which are used for text written into tool files.
 */
#include "app/Utils.h"

#include "app/Error.h"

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

// A plain int with no locking, read and written only by the BusyCursor functions; the hook lives
// as a function-local static in BusyHook.
int busyDepth = 0;
std::function<void(bool)>& BusyHook()
{
    static std::function<void(bool)> hook;
    return hook;
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // no HOME in the environment (started from a service): ask the user database
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the limit is indeterminate; 16384 bytes is used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with found left null when the user has no entry, so both are tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string AppDataFolder()
{
    // a relative XDG_DATA_HOME is invalid and is to be ignored
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return xdg;
    const std::string home = HomeFolder();
    if (home.empty())
        return {};
    // HOME=/home/u gives /home/u/.local/share; a HOME that already ends in '/' gets no second one.
    return AddTrailingBackslash(home) + ".local/share";
}

// Removes one folder's content and then the folder. Symbolic links are removed
// as links, so the walk never leaves the tree. Stops at the first failure.
bool DeleteTree(const fs::path& folder)
{
    std::error_code ec;
    // it.increment(ec) instead of ++ reports errors through ec rather than as exceptions, and the
    // loop stops at the first one.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        // symlink_status, not status: a link to a folder is seen as a link, removed by fs::remove
        // and never descended into.
        const fs::file_status st = fs::symlink_status(entry, ec);
        if (ec)
            break;
        const bool removed = fs::is_directory(st) ? DeleteTree(entry) : fs::remove(entry, ec) && !ec;
        if (!removed)
            break;  // what is left makes the folder removal below fail too
    }
    // The loop's error is cleared, so the folder removal alone decides the result; any entry left
    // behind makes that removal fail.
    ec.clear();
    return fs::remove(folder, ec) && !ec;
}

} // namespace

std::string FileBaseName(const std::string& path)
{
    // Only '/' separates folders, and the last dot of the name starts the extension: "a/b.tar.gz"
    // gives "b.tar", ".hidden" gives empty text.
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string AddTrailingBackslash(const std::string& path)
{
    // Adds '/': "a" gives "a/", "a/" is returned unchanged, and "" gives "/".
    if (!path.empty() && path.back() == '/')
        return path;
    return path + '/';
}

std::string RemoveTrailingBackslash(const std::string& path)
{
    // Drops one '/' only: "a//" gives "a/", and "/" gives empty text.
    if (!path.empty() && path.back() == '/')
        return path.substr(0, path.size() - 1);
    return path;
}

bool DeleteFolderTree(const std::string& folder)
{
    // Empty text is refused rather than taken as the current folder.
    if (folder.empty())
        return false;
    std::error_code ec;
    // the folder itself may be a link: remove the link, never what it points to
    const fs::path link(RemoveTrailingBackslash(folder));
    if (!link.empty() && fs::is_symlink(fs::symlink_status(link, ec)))
        return fs::remove(link, ec) && !ec;
    const fs::file_status st = fs::symlink_status(folder, ec);
    if (!fs::exists(st))
        return true;  // nothing there: the folder is gone
    // A regular file or other non-folder at the path is left alone and reported as a failure.
    if (!fs::is_directory(st))
        return false;
    return DeleteTree(fs::path(folder));
}

void BusyCursorOn()
{
    // Only the step from 0 to 1 calls the hook, so nested On calls show the cursor once.
    ++busyDepth;
    if (busyDepth == 1 && BusyHook())
        BusyHook()(true);
}

void BusyCursorOff()
{
    // An unmatched Off is ignored, so the depth never goes below 0.
    if (busyDepth == 0)
        return;
    --busyDepth;
    if (busyDepth == 0 && BusyHook())
        BusyHook()(false);
}

int BusyCursorDepth()
{
    return busyDepth;
}

void SetBusyCursorHook(std::function<void(bool busy)> hook)
{
    // Replacing the hook does not call it, even when the depth is above 0; an empty function
    // silences later changes.
    BusyHook() = std::move(hook);
}

int WindowsVersion()
{
    return 0;
}

std::string SpecialFolderPath(int folderId, bool create)
{
    // Only the application-data id is served; any other id gives empty text.
    if (folderId != kAppDataFolderId)
        return {};
    std::string folder = AppDataFolder();
    // Trailing '/' signs are trimmed, but a lone "/" is kept by the size > 1 test.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return {};
    if (create) {
        std::error_code ec;
        // The error of create_directories is not checked: the is_directory test decides, so a
        // folder that existed already also passes.
        fs::create_directories(folder, ec);
        if (!fs::is_directory(folder, ec))
            return {};
    }
    return folder;
}

std::string Trim(const std::string& text)
{
    // Every byte up to 0x20 counts as blank, including tab, CR and LF; the unsigned cast keeps
    // bytes 0x80 and above, UTF-8 included, from counting.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    // All-blank text leaves first equal to last, giving empty text.
    return text.substr(first, last - first);
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string VisibleLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r' || c == '\n')
            out += "\xE2\x8F\x8E";  // U+23CE RETURN SYMBOL
        else
            out += c;
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned long code = 0;
        // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong two-byte
        // forms; 0xF5 and above could only encode values beyond 0x10FFFF.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            code = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            code = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            code = b & 0x07u;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid.
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0u) != 0x80u)
                return false;
            code = (code << 6) | (c & 0x3Fu);
        }
        // Three- and four-byte overlong forms are caught after decoding: E0 80 80 decodes to 0,
        // which is below 0x800.
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        // Surrogates 0xD800 to 0xDFFF are refused, as are values above 0x10FFFF: F4 90 80 80
        // decodes to 0x110000.
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool IsUsableFolderPath(std::string_view path)
{
    for (char c : path) {
        const auto b = static_cast<unsigned char>(c);
        // Below 0x20 covers tab, CR and LF; 0x7F is DEL.
        if (b < 0x20 || b == 0x7F)
            return false;
    }
    return IsValidUtf8(path);
}

void RequireSingleLine(std::string_view value, std::string_view fileName)
{
    // The value is shown with its breaks made visible, so the message itself stays on one line.
    if (HasLineBreak(value))
        throw Error("Cannot write \"" + std::string(fileName) + "\": the value \"" + VisibleLineBreaks(value) +
                    "\" holds a line break");
}

} // namespace tl
