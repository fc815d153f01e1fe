#pragma once
// The programs our adapters hand the work to (ffmpeg, the mjpegtools, spumux,
// dvdauthor, the image builder), looked up on PATH before any work starts, so
// that a missing one is named with the package that brings it instead of
// failing a step half-way through a run.
#include <string>
#include <vector>

namespace tl {

struct ExternalTool {
    std::string program;                  // looked up on PATH
    std::string package;                  // the Debian package that brings it
    std::vector<std::string> versionArgs; // empty: the program cannot tell its version
    bool menusOnly = false;               // needed only for a disc with menus
};

// Every program a run may start, in the order of the run's steps.
const std::vector<ExternalTool>& ExternalTools();

struct ToolStatus {
    ExternalTool tool;
    std::string path;    // empty: not found
    std::string version; // empty: not asked, or not told
    bool Found() const { return !path.empty(); }
};

// Each tool looked up on PATH (an executable file); withVersions also runs
// each found one, under a time limit, and keeps the version it prints.
std::vector<ToolStatus> CheckTools(bool withVersions);

// The version a program printed: the word after "version", else the first
// word that starts with a digit and holds a dot. Empty when there is none.
std::string VersionIn(const std::string& output);

// The tools a run needs (all, or those without menus) that were not found.
std::vector<ToolStatus> MissingTools(const std::vector<ToolStatus>& checked, bool withMenus);

// The text that names the missing tools, their packages and the command that
// installs them; empty when nothing is missing.
std::string MissingToolsText(const std::vector<ToolStatus>& missing);

// One line per tool: program, where it is (or "missing"), version, package.
std::string ToolTable(const std::vector<ToolStatus>& checked);

} // namespace tl
