/*
 * Builds the list of language files in one folder: every regular file whose name ends in ".ini",
 * letter case aside, is collected, sorted by file name and paired with a display name read from
 * the given section and key, falling back to the file's base name. The paths and names sit in two
 * parallel vectors, so one index picks both. Path and Name give an empty string for an index that
 * InRange rejects, and SetCurrentIndex leaves the current index unchanged for such an index.
 */
#include "lang/LanguageList.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/Paths.h"
#include "platform/IniFile.h"

namespace fs = std::filesystem;

namespace tl {

namespace {

bool HasIniSuffix(const std::string& name)
{
    constexpr std::string_view suffix = ".ini";
    if (name.size() < suffix.size())
        return false;
    const std::string_view tail(name.data() + name.size() - suffix.size(), suffix.size());
    // Only the name's ASCII capitals are lowered before comparing, so "de.INI" and "de.Ini" match.
    // A name shorter than four characters never matches.
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

} // namespace

TKelMultiLanguages::TKelMultiLanguages(const std::string& folder, const std::string& nameKey,
                                       const std::string& section)
{
    std::error_code ec;
    // An empty, missing or non-directory folder leaves both lists empty. Errors go into ec, so
    // nothing throws here.
    if (folder.empty() || !fs::is_directory(folder, ec))
        return;

    std::vector<std::string> fileNames;
    fs::directory_iterator it(folder, ec);
    // An iteration error ends the scan quietly and keeps the names found so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        std::string name = it->path().filename().string();
        if (HasIniSuffix(name))
            fileNames.push_back(std::move(name));
    }
    // Sorting by byte order makes the list independent of the directory's own order. Capitals sort
    // before lower case, so "Zulu.ini" comes before "alpha.ini".
    std::sort(fileNames.begin(), fileNames.end());

    const std::string dir = AddTrailingBackslash(folder);
    for (const auto& fileName : fileNames) {
        std::string path = dir + fileName;
        const std::string baseName = FileBaseName(path);
        std::string name = IniReadString(path, section, nameKey, baseName);
        // A key that is present but empty also falls back to the base name.
        if (name.empty())
            name = baseName;
        // Both vectors grow together, so index i names the same file in each.
        paths_.push_back(std::move(path));
        names_.push_back(std::move(name));
    }
}

std::string TKelMultiLanguages::Path(int i) const
{
    return InRange(i) ? paths_[static_cast<std::size_t>(i)] : std::string();
}

std::string TKelMultiLanguages::Name(int i) const
{
    return InRange(i) ? names_[static_cast<std::size_t>(i)] : std::string();
}

void TKelMultiLanguages::SetCurrentIndex(int i)
{
    if (InRange(i))
        currentIndex_ = i;
}

} // namespace tl
