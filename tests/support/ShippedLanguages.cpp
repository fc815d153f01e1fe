/*
 * Lists the language files shipped in the source tree: ShippedLangsDir joins the
 * TESSALINE_SOURCE_DIR macro with data/langs/, and ShippedLanguages returns the sorted stems of
 * its .ini files.
 */
#include "support/ShippedLanguages.h"

#include <algorithm>
#include <filesystem>

namespace tl::test {

std::string ShippedLangsDir()
{
    return std::string(TESSALINE_SOURCE_DIR) + "/data/langs/";
}

std::vector<std::string> ShippedLanguages()
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ShippedLangsDir())) {
        if (entry.is_regular_file() && entry.path().extension() == ".ini")
            names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tl::test
