#pragma once
// A player's walk over a DVD-Video disc (a folder holding VIDEO_TS, the
// VIDEO_TS folder itself, or an image file). The walk starts at first play and
// follows what the disc does: the titles it plays one after another, the menu
// pages it stops on, and, on every page, where each button leads. A title is
// not played through: the walk notes it, jumps to its last navigation unit and
// lets the disc's own commands decide what comes next. So it reads the IFO
// files, the menus and a few navigation packets, never the whole video.
//
// The walk is bounded by a block budget and a time limit; whatever stops it
// early (a refused IFO, a short VOB, a menu that loops for ever, a jump that
// leads nowhere) becomes a problem text in the result, never a hang or a crash.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tl {

struct WalkLimits {
    // Blocks (2048 bytes) the whole walk may read; a normal disc needs a few
    // thousand.
    std::int64_t maxBlocks = 400000;
    // Blocks between two stopping points (a title start, a menu offering its
    // buttons): more means the disc plays on without ever getting anywhere.
    std::int64_t maxBlocksPerLeg = 60000;
    std::chrono::milliseconds maxTime{20000};
    int maxPages = 100;
};

// A menu page: a menu program chain of the video manager (titleSet 0) or of
// a title set. pgc counts from 1, as the author tool's "menu N" does.
struct MenuPageRef {
    int titleSet = 0;
    int pgc = 0;
    friend bool operator==(const MenuPageRef&, const MenuPageRef&) = default;
};

// Where playing led to.
struct WalkTarget {
    enum class Kind {
        None,   // not walked
        Title,  // title `number` started
        Page,   // menu `page` offers its buttons
        Stop,   // the disc stopped playing
        Loop,   // the titles played on in a circle back to title `number`
        Failed, // the walk could not go on; `text` says why
    };
    Kind kind = Kind::None;
    int number = 0;
    MenuPageRef page;
    std::string text;
};

// The video of a domain; tvSystem and aspect in the run's coding (tvSystem
// 0 PAL, 1 NTSC; aspect 0 = 4:3, 1 = 16:9); present false when the domain has
// no video at all.
struct WalkVideo {
    bool present = false;
    unsigned tvSystem = 0;
    unsigned aspect = 0;
};

struct WalkedTitle {
    int number = 0; // 1-based, as the disc counts
    int titleSet = 0;
    std::int64_t lengthMs = 0; // from the title's program chain
    bool played = false;       // the walk reached it
    WalkTarget returnsTo;      // what the disc did when it ended
};

struct WalkedButton {
    int number = 0; // 1-based
    WalkTarget leadsTo;
};

struct WalkedPage {
    MenuPageRef page;
    std::vector<WalkedButton> buttons;
};

struct WalkedTitleSet {
    int number = 0;
    WalkVideo menus;
    WalkVideo titles;
};

struct DiscWalk {
    bool opened = false; // the disc could be read as DVD-Video
    WalkVideo managerMenu;
    std::vector<WalkedTitleSet> titleSets;
    std::vector<WalkedTitle> titles;   // in the disc's title order
    WalkTarget firstPlay;              // what first play led to
    std::vector<int> playOrder;        // titles played from first play without a choice
    std::vector<WalkedPage> pages;     // in the order they were found
    std::vector<std::string> problems; // what kept the walk from seeing everything
    std::int64_t blocksRead = 0;
    double elapsedMs = 0;

    const WalkedPage* FindPage(const MenuPageRef& page) const;
};

// Walks the disc at path. Never throws for a bad disc: what is wrong is in
// problems (and opened is false when nothing could be read).
DiscWalk WalkDisc(const std::string& path, const WalkLimits& limits = {});

// "title 2", "menu 1 of title set 1", "the video manager's menu 1", "stop", ...
std::string DescribeTarget(const WalkTarget& target);
std::string DescribePage(const MenuPageRef& page);
std::string FormatLength(std::int64_t ms);

// The walk as text lines for a person: the titles with their lengths, the play
// order, every page with its buttons, and the problems.
std::vector<std::string> DescribeWalk(const DiscWalk& walk);

} // namespace tl
