#pragma once
// What a production run is made with. A front end fills it (the window from
// the options record and its controls, tessaline-cli from options.ini and its
// flags) and hands it to the run; nothing below the front ends looks at the
// options record for a run.
#include <cstdint>
#include <string>

#include "app/Globals.h"

namespace tl {

struct RunSettings {
    unsigned videoFormat = 0;     // 0 PAL, 1 NTSC
    std::int32_t quality = 6400;  // video bit rate, kbit/s (in a run: the rate it uses)
    unsigned videoAspect = 0;     // 0 = 4:3, 1 = 16:9
    unsigned processPriority = 1; // 0 idle, 1 normal, 2 high, 3 real-time
    bool useDirectShow = false;
    bool fitToDisc = false; // the run picks the video rate that fills the disc
    // Bytes the disc holds that the estimate and fitting plan for; 0: a DVD-5.
    std::int64_t discBytes = 0;
    std::int32_t templateIndex = 1;
    std::string dvdLabel;
    // The disc title on every menu page; empty: dvdLabel (MenuTitleOf).
    std::string menuTitle;
    bool noMenus = false; // steps 2 and 4 are skipped
    // Titles carry only the source's first sound track and no subtitles.
    bool firstAudioOnly = false;
    // How many titles step 1 converts at once; 0: automatic (half the
    // processors, at least one).
    int conversionLanes = 0;
    // The working folder as chosen (the run trims it and adds a separator).
    std::string workDir;
    // The resources folder; empty: "resources" in the installation folder.
    std::string resourcesDir;
    // The tools; an empty path: the tool of the installation folder.
    ToolPaths tools;
};

// The settings the stored options give now (with the no-menu flag): what the
// window starts from and what tessaline-cli overrides with its flags.
RunSettings StoredRunSettings();

} // namespace tl
