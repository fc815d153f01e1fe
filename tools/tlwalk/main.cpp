// tlwalk: the disc reader program. It walks one DVD-Video folder or image as
// a player does and writes what it found as a report on standard output
// (authoring/WalkReport.h). The program that starts it sets its limits and
// turns whatever ends it early into a finding. Its texts are those of the
// language file given with --language (the one the user reads), else English.
//   tlwalk [--max-blocks N] [--max-leg-blocks N] [--max-domain-steps N]
//          [--max-ms N] [--max-pages N] [--language FILE] [--] PATH
#include <sys/prctl.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>

#include "authoring/WalkReport.h"
#include "lang/LanguageFile.h"
#include "tlwalk/Walker.h"

namespace {

void Put(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool Number(const char* text, long long low, long long& value)
{
    const std::string_view digits(text);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && value >= low;
}

// The texts of a language file; a file that is not there or cannot be read
// leaves the built-in English ones (the reader never writes one).
void ReadLanguage(const std::string& file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return;
    try {
        tl::LoadLanguage(file);
    } catch (const std::exception&) {}
}

} // namespace

int main(int argc, char** argv)
{
    // A damaged disc may well crash us: that is a finding, not a core file.
    ::prctl(PR_SET_DUMPABLE, 0);
    tl::WalkLimits limits;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--" && i + 2 == argc) {
            path = argv[i + 1];
            break;
        }
        if (arg == "--language" && i + 2 < argc) {
            ReadLanguage(argv[++i]);
            continue;
        }
        long long value = 0;
        if (i + 1 < argc && arg.rfind("--max-", 0) == 0 && Number(argv[i + 1], 1, value)) {
            if (arg == "--max-blocks")
                limits.maxBlocks = value;
            else if (arg == "--max-leg-blocks")
                limits.maxBlocksPerLeg = value;
            else if (arg == "--max-domain-steps" && value <= 1'000'000)
                limits.maxStepsPerDomain = static_cast<int>(value);
            else if (arg == "--max-ms")
                limits.maxTime = std::chrono::milliseconds(value);
            else if (arg == "--max-pages" && value <= tl::kMaxReportPages)
                limits.maxPages = static_cast<int>(value);
            else
                break;
            ++i;
            continue;
        }
        if (i + 1 == argc && arg.rfind('-', 0) != 0) {
            path = argv[i];
            break;
        }
        break;
    }
    if (path.empty()) {
        std::fputs("usage: tlwalk [--max-blocks N] [--max-leg-blocks N] [--max-domain-steps N] [--max-ms N] "
                   "[--max-pages N] [--language FILE] [--] PATH\n",
                   stderr);
        return tl::kWalkerBadArguments;
    }
    try {
        Put(tl::WalkReportHeader());
        const tl::DiscWalk walk =
            tl::walker::Walk(path, limits, [](std::string_view step) { Put(tl::WalkReportStep(step)); });
        const std::vector<std::string> lines = tl::WalkReportLines(walk);
        for (std::size_t i = 1; i < lines.size(); ++i)
            Put(lines[i]);
    } catch (const std::bad_alloc&) {
        return tl::kWalkerOutOfMemory;
    }
    return tl::kWalkerDone;
}
