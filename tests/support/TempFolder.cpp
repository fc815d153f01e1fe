/*
 * Manages a uniquely named folder under the system temp folder that lives as long as its
 * TempFolder: the constructor creates it, Write and Read move whole files in and out as bytes, and
 * the destructor removes everything below it.
 */
#include "support/TempFolder.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace tl::test {

TempFolder::TempFolder(const std::string& prefix)
{
    std::random_device rd;
    // create_directory returns false for a folder that exists already, so a taken name moves on to
    // the next attempt; after 100 failures it throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate =
            std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(rd()) + std::to_string(attempt));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder()
{
    // Errors are collected in ec rather than thrown, so nothing throws out of the destructor.
    std::error_code ec;
    // make read-only folders of a test removable again
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::Dir() const
{
    std::string s = path_.string();
    // The result ends in one '/', e.g. /tmp/tl-engine-7 gives /tmp/tl-engine-7/.
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

std::string TempFolder::Write(const std::string& relative, const std::string& bytes) const
{
    auto file = path_ / relative;
    // Creates missing folders of the relative path, so Write("a/b.txt", ...) works in a fresh
    // folder.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

std::string TempFolder::Read(const std::filesystem::path& file)
{
    // A missing file gives an empty string, since the unopened stream yields no bytes.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace tl::test
