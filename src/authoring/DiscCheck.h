#pragma once
// The disc check: what a player's walk over the authored disc found, held
// against what the run meant to make. It runs after the VIDEO_TS check has
// passed and before anything is burned.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "authoring/DiscWalker.h"

namespace tl {

struct RunContext;
class UserPrompts;

struct ExpectedButton {
    std::string name;     // the button's name in dvd.xml
    bool toTitle = false; // jumps to a title (else to a menu page)
    int number = 0;       // the title or menu page, 1-based
};

// What a run means to make.
struct DiscExpectation {
    int titleCount = 0;
    std::vector<std::string> titleNames; // the sources, in title order
    std::vector<std::int64_t> titleMs;   // their play times; 0 = unknown
    bool menus = false;
    // Menu page p's buttons in the order the disc numbers them (the order of
    // dvd.xml and of the subpicture files).
    std::vector<std::vector<ExpectedButton>> pages;
    int returnPage = 1;         // the page every title returns to (with menus)
    int titleSet = 1;           // the title set holding the pages (and the titles, unless titleSets says)
    std::vector<int> titleSets; // per title, its title set; empty: titleSet for all
    unsigned tvSystem = 0;      // 0 PAL, 1 NTSC
    unsigned aspect = 0;        // 0 = 4:3, 1 = 16:9 (of the titles)
};

// How far a title's length on the disc may lie from its source's play time.
std::int64_t DurationToleranceMs(std::int64_t sourceMs);

// The menu pages and their buttons as the lines of a dvd.xml name them. A
// button that jumps to a menu of the video manager which jumps on to a title
// leads to that title.
std::vector<std::vector<ExpectedButton>> ButtonsOfDvdXml(const std::vector<std::string>& lines);

// What the run means to make: its titles, the dvd.xml our writer makes for
// it, its TV system and aspect.
DiscExpectation ExpectationFor(const RunContext& run);

// Every way the walked disc differs from the expectation, one text each,
// without a final period (they are put into a question).
std::vector<std::string> CompareWalk(const DiscWalk& walk, const DiscExpectation& expected);

// Walks run.discFolder and compares. A clean walk reports one line through
// report; a finding asks whether to burn anyway. False: the user said no (a
// disc folder this run made is then removed). A folder that failed the
// VIDEO_TS check is not walked: the user has already been asked about it.
bool CheckAuthoredDisc(const RunContext& run, UserPrompts& prompts,
                       const std::function<void(const std::string&)>& report = {});

} // namespace tl
