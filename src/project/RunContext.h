#pragma once
// The one value a production run works from. It is made when Burn has passed
// its checks and given to every step: the settings the front end gave, with
// what follows from them worked out once (the video rate that fills the disc,
// the folders normalised, the tool paths), and the titles. Steps read it; only
// step 5 fills in the disc output folder. Nothing here is saved with the
// options.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/RunSettings.h"
#include "project/SizeBudget.h"

namespace tl {

class TitleList;

struct RunTitle {
    std::string path;            // the row caption: the source as it was added
    std::int64_t sizeBytes = 0;  // 0 when the probe could not size it
    std::int64_t durationMs = 0; // the source's play time; 0 when the probe could not tell
    std::string name{};          // shown with its picture on the menu pages; may be empty
};

struct RunContext {
    // As given, but quality is the rate the run uses: the fitted one with
    // fitting on.
    RunSettings settings;
    // With fitting on: how the titles fit the disc at that rate.
    std::optional<FitResult> fit;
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
    // The last lines the menu tools (step 4) and the author tool (step 5)
    // wrote: what a question about a broken VIDEO_TS folder shows as its cause.
    std::vector<std::string> toolReport;

    int TitleCount() const { return static_cast<int>(titles.size()); }
};

// The title the menu pages carry: menuTitle, else the disc label.
std::string MenuTitleOf(const RunSettings& settings);

// The run context of these settings and the title list as it is now, with
// the process-wide paths and lists. workDir is the trimmed working folder
// with a separator added.
RunContext SnapshotRun(const TitleList& titles, const RunSettings& settings);

} // namespace tl
