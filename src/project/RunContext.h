#pragma once
// The one value a production run works from. It is made when Burn has passed
// its checks and given to every step: a snapshot of the stored options, the
// folders normalised once, the tool paths and the titles. Steps read it; only
// step 5 fills in the disc output folder. Nothing here is saved with the
// options.
#include <cstdint>
#include <string>
#include <vector>

#include "app/Globals.h"

namespace tl {

class TitleList;

struct RunSettings {
    unsigned videoFormat = 0;     // 0 PAL, 1 NTSC
    std::int32_t quality = 6400;  // video bit rate, kbit/s
    unsigned videoAspect = 0;     // 0 = 4:3, 1 = 16:9
    unsigned processPriority = 1; // 0 idle, 1 normal, 2 high, 3 real-time
    bool useDirectShow = false;
    std::int32_t templateIndex = 1;
    std::string dvdLabel;
    bool noMenus = false; // steps 2 and 4 are skipped
};

struct RunTitle {
    std::string path;            // the row caption: the source as it was added
    std::int64_t sizeBytes = 0;  // 0 when the probe could not size it
    std::int64_t durationMs = 0; // the source's play time; 0 when the probe could not tell
};

struct RunContext {
    RunSettings settings;
    std::string installDir; // every folder below ends with a separator
    std::string workDir;    // T: the working folder of the run
    std::string resourcesDir;
    std::string templateDir;
    std::string profileDir; // the language's profile folder (script template)
    ToolPaths tools;
    std::vector<std::string> aviSynthExts;
    std::vector<RunTitle> titles;

    // Set by step 5: DVD_DISC<n> without a trailing separator, and whether
    // this run made it (a folder the user picked is never removed).
    std::string discFolder;
    bool createdDiscFolder = false;

    int TitleCount() const { return static_cast<int>(titles.size()); }
};

// The run context from the stored options, the process-wide paths and lists
// and the title list, as they are now. workDir is the trimmed working folder
// with a separator added.
RunContext SnapshotRun(const TitleList& titles);

} // namespace tl
