/*
 * Looks up each external program on PATH and, when asked, runs each found one under a time and
 * output limit to read its version. CheckTools produces the statuses that MissingTools,
 * MissingToolsText and ToolTable then read. The tool list is a function-local static built once,
 * on first use. The missing-tools text groups the programs by the package that brings them and
 * ends with a single install command.
 */
#include "app/ToolCheck.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "app/Format.h"
#include "lang/Catalogue.h"
#include "platform/CommandLine.h"
#include "platform/LimitedChild.h"
#include "platform/Text.h"

namespace tl {

namespace {

// Both tests are needed: a folder can carry the execute bit, and a regular file without it cannot
// be started. An error from the status query counts as not executable.
bool IsExecutableFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// ProgramCandidates gives the paths to try, in order, and the first executable one is returned.
// Empty text when none qualifies.
std::string FindOnPath(const std::string& program)
{
    for (const std::string& candidate : ProgramCandidates(program))
        if (IsExecutableFile(candidate))
            return candidate;
    return {};
}

// A version-like word starts with a digit and holds a dot anywhere, so "4.4.2-1" qualifies and
// "2024" does not.
bool StartsVersion(const std::string& word)
{
    return !word.empty() && std::isdigit(static_cast<unsigned char>(word.front())) != 0 &&
           word.find('.') != std::string::npos;
}

// Strips trailing punctuation only, so "1.2.3," becomes "1.2.3"; a word made only of such signs
// becomes empty.
std::string Tidy(std::string word)
{
    while (!word.empty() && (word.back() == '.' || word.back() == ',' || word.back() == ';' || word.back() == ':'))
        word.pop_back();
    return word;
}

std::string AskVersion(const std::string& path, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildLimits limits;
    // Five seconds and 64 << 10 = 65536 bytes bound a tool that hangs or floods its output. Any
    // end other than a normal exit gives an empty version, never a partial one.
    limits.wallClock = std::chrono::seconds(5);
    limits.maxOutputBytes = 64U << 10;
    const ChildRun run = RunLimitedChild(argv, limits);
    if (run.end != ChildRun::End::Exited)
        return {};
    // Some tools print their version on standard error, next to a complaint
    // about the option they did not know.
    const std::string version = VersionIn(run.out);
    return version.empty() ? VersionIn(run.errorTail) : version;
}

} // namespace

const std::vector<ExternalTool>& ExternalTools()
{
    // The entries with empty versionArgs are never started by CheckTools.
    static const std::vector<ExternalTool> tools{
        {"ffprobe", "ffmpeg", {"-version"}, false},
        {"ffmpeg", "ffmpeg", {"-version"}, false},
        {"jpeg2yuv", "mjpegtools", {}, true},
        {"mpeg2enc", "mjpegtools", {}, true},
        {"mplex", "mjpegtools", {"--version"}, true},
        {"spumux", "dvdauthor", {"--version"}, true},
        {"dvdauthor", "dvdauthor", {"--version"}, false},
        {"genisoimage", "genisoimage", {"--version"}, false},
    };
    return tools;
}

std::vector<ToolStatus> CheckTools(bool withVersions)
{
    std::vector<ToolStatus> checked;
    for (const ExternalTool& tool : ExternalTools()) {
        ToolStatus status{tool, FindOnPath(tool.program), {}};
        // A tool is run only when versions were asked for, it was found and it has version
        // arguments; otherwise version stays empty.
        if (withVersions && status.Found() && !tool.versionArgs.empty())
            status.version = AskVersion(status.path, tool.versionArgs);
        checked.push_back(std::move(status));
    }
    return checked;
}

std::string VersionIn(const std::string& output)
{
    std::istringstream words(output);
    std::string word;
    std::string firstNumber;
    bool afterVersion = false;
    while (words >> word) {
        // The word right after "version" wins at once, even over a number seen earlier, and needs
        // only a leading digit: "tool 0.9.1 build, version 7." gives "7". afterVersion is
        // recomputed for every word, so only the very next word counts.
        if (afterVersion && std::isdigit(static_cast<unsigned char>(word.front())) != 0)
            return Tidy(word);
        // The case-insensitive compare also accepts "Version" and "VERSION".
        afterVersion = SameTextIgnoringCase(word, "version");
        if (firstNumber.empty() && StartsVersion(word))
            firstNumber = Tidy(word);
    }
    // No "version" followed by a digit: the first dotted number, or empty text.
    return firstNumber;
}

std::vector<ToolStatus> MissingTools(const std::vector<ToolStatus>& checked, bool withMenus)
{
    std::vector<ToolStatus> missing;
    for (const ToolStatus& status : checked)
        if (!status.Found() && (withMenus || !status.tool.menusOnly))
            missing.push_back(status);
    return missing;
}

std::string MissingToolsText(const std::vector<ToolStatus>& missing)
{
    if (missing.empty())
        return {};
    std::string programs;
    std::vector<std::string> packages;
    for (const ToolStatus& status : missing) {
        programs += "\r\n    " + Format(Text("TLAPP_ToolMissingLine"), {status.tool.program, status.tool.package});
        // Each package is listed once, in first-seen order, even when several missing programs
        // share it.
        if (std::find(packages.begin(), packages.end(), status.tool.package) == packages.end())
            packages.push_back(status.tool.package);
    }
    std::string install = "sudo apt-get install";
    for (const std::string& package : packages)
        install += " " + package;
    return Format(Text("TLAPP_ToolsMissing"), {programs, install});
}

std::string ToolTable(const std::vector<ToolStatus>& checked)
{
    std::size_t width = 0;
    for (const ToolStatus& status : checked)
        width = std::max(width, status.tool.program.size());
    std::string table;
    for (const ToolStatus& status : checked) {
        // Pads each name to the longest name plus two spaces. width is at least every name's size,
        // so width + 2 - size never underflows: names of 6 and 11 characters get 7 and 2 spaces.
        std::string line = status.tool.program + std::string(width + 2 - status.tool.program.size(), ' ');
        if (status.Found())
            line += status.path + (status.version.empty() ? std::string() : "  " + status.version);
        else
            line += Format(Text("TLAPP_ToolMissingPackage"), {status.tool.package});
        table += line + "\n";
    }
    return table;
}

} // namespace tl
