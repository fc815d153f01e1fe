#pragma once
// The disc reader program's report: a walk (DiscWalker.h) as lines of text,
// written by the reader on its standard output and read back by the caller.
//
//   tlwalk-report 1
//   at <what the reader starts doing now>       (any number, as it goes)
//   opened 0|1
//   manager-menu <tv> <aspect>
//   title-set <n> <tv> <aspect> [<menu tv> <menu aspect>]
//   set-audio <set> <coding> <channels>         (in stream order)
//   title <n> <set> <length ms> <played 0|1> <returns to: target>
//   title-audio-map <n> <stream number or -1>...
//   title-audio <n> <coding> <stream number> <channels>
//   title-audio-whole <n>
//   title-menu-key <n> <target>                 (the menu key pressed while it plays)
//   first-play <target>
//   play-order <title>...
//   page <set> <pgc>
//   button <n> <target>                         (of the last page)
//   problem <text>
//   blocks <n>
//   elapsed-ms <n>
//   end
//
// A target is "none", "title N", "page SET PGC", "stop", "loop N" or
// "failed TEXT"; texts run to the end of the line. Whatever the lines hold,
// reading them never fails or grows without bound: a report that breaks the
// format or its limits is not complete.
#include <string>
#include <string_view>
#include <vector>

#include "authoring/DiscWalker.h"

namespace tl {

// How the disc reader program ends, besides a crash.
enum WalkerExit : int {
    kWalkerDone = 0,
    kWalkerBadArguments = 2,
    kWalkerOutOfMemory = 3,
    kWalkerStuck = 4, // the player library did not come back from one call
};

// The lines of a finished walk, from the first to "end". Line breaks and other
// control characters in texts become blanks.
std::vector<std::string> WalkReportLines(const DiscWalk& walk);
// The first line of a report.
std::string WalkReportHeader();
// The progress line for a step ("at reading title set 2").
std::string WalkReportStep(std::string_view step);

struct ParsedWalkReport {
    DiscWalk walk;
    bool complete = false; // well-formed from the first line to "end"
    std::string lastStep;  // the text of the last "at" line
    std::string fault;     // why it is not complete: the first line that broke the format, or "no end"
};

ParsedWalkReport ParseWalkReport(std::string_view text);

// The limits a report must keep.
inline constexpr std::size_t kMaxReportLine = 4096;
inline constexpr int kMaxReportTitleSets = 99;
inline constexpr int kMaxReportTitles = 99;
inline constexpr int kMaxReportPages = 1000;
inline constexpr int kMaxReportButtons = 36;
inline constexpr int kMaxReportProblems = 1000;
inline constexpr int kMaxReportAudio = 8;

} // namespace tl
