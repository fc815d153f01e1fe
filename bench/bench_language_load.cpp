// Loading and writing a language file that lists 20,000 extensions in its
// [TLAPP_AVSExt] section (the shipped English texts plus the long list),
// against reading the same file's lines once with the INI reader. Prints
// language_load_ratio=<load time / one read of the file's lines> and
// language_write_ratio=<write time / the same read>.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"
#include "platform/IniFile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kExtensions = 20000;
constexpr int kRounds = 5;

template <typename Fn>
double BestSeconds(Fn fn)
{
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

int main()
{
    const char* dist = std::getenv("TESSALINE_DIST_DIR");
    const fs::path shipped = fs::path(dist ? dist : TESSALINE_DIST_DIR) / "langs" / "English.ini";
    const fs::path folder = fs::temp_directory_path() / "tl-bench-language";
    fs::create_directories(folder);
    const fs::path file = folder / "Long.ini";

    std::ostringstream text;
    text << std::ifstream(shipped, std::ios::binary).rdbuf();
    std::string bytes = text.str();
    const std::string section = "[TLAPP_AVSExt]\r\n";
    std::string list = section;
    for (int n = 1; n <= kExtensions; ++n)
        list += std::to_string(n) + "=.x" + std::to_string(n) + "\r\n";
    const std::size_t at = bytes.find("[TLAPP_AVSExt]");
    bytes = at == std::string::npos ? bytes + list : bytes.substr(0, at) + list;
    std::ofstream(file, std::ios::binary) << bytes;

    const double read = BestSeconds([&] {
        const tl::IniDocument doc(file.string());
        (void)doc.ReadSectionLines(tl::kAviSynthExtSection);
    });
    const double load = BestSeconds([&] { tl::LoadLanguage(file.string()); });
    const bool whole = tl::AviSynthExtList.size() == static_cast<std::size_t>(kExtensions);
    const double write = BestSeconds([&] { tl::WriteLanguageFile(file.string()); });
    fs::remove_all(folder);

    std::printf("language file with %d extensions: load %.3f s, write %.3f s, one read of its lines %.4f s\n",
                kExtensions, load, write, read);
    std::printf("language_load_ratio=%.2f\n", load / read);
    std::printf("language_write_ratio=%.2f\n", write / read);
    return whole ? 0 : 1;
}
