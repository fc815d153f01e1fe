#pragma once
// What a folder holds, to see that something wrote nothing into it.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tl::test {

// Every file and folder below a folder, as paths relative to it, sorted.
inline std::vector<std::string> FilesBelow(const std::filesystem::path& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        files.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace tl::test
