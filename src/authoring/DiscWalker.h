#pragma once
// A player's walk over a DVD-Video disc (a folder holding VIDEO_TS, the
// VIDEO_TS folder itself, or an image file). The walk starts at first play and
// follows what the disc does: the titles it plays one after another, the menu
// pages it stops on, and, on every page, where each button leads. A title is
// not played through: the walk notes it, goes on to its last navigation unit
// and lets the disc's own commands decide what comes next. So it reads the
// IFO files, the menus and a few navigation packets, never the whole video.
//
// The walk reads data that may be damaged in any way, through a player
// library that does not always survive that. So it never runs in our
// process: the disc reader program (tlwalk, in the installation folder) walks
// the disc and reports in lines of text (WalkReport.h), under limits of
// processor time, memory and wall-clock time. A reader that crashes, hangs,
// runs out of memory or says something that makes no sense leaves a problem
// text in the walk that says so; the caller never crashes or hangs with it.
// The reader reads the language file the user chose (LanguageFilePath), so
// the texts it reports are in the user's language.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/LimitedChild.h"

namespace tl {

struct WalkLimits {
    // Blocks (2048 bytes) the whole walk may read; a normal disc needs a few
    // thousand.
    std::int64_t maxBlocks = 400000;
    // Blocks between two stopping points (a title start, a menu offering its
    // buttons): more means the disc plays on without ever getting anywhere.
    std::int64_t maxBlocksPerLeg = 60000;
    // Program chain and cell changes within one domain (first play, the video
    // manager's menus, a title set's menus, its titles) between two stopping
    // points: more means the disc goes round in a circle.
    int maxStepsPerDomain = 500;
    std::chrono::milliseconds maxTime{20000};
    int maxPages = 100;
};

// How the disc reader program runs.
struct WalkerProcess {
    // The program; empty: tlwalk in InstallDir, or beside the running program
    // when InstallDir is not set.
    std::string program;
    // Killed when it has not finished this long after the walk's own time
    // limit.
    std::chrono::milliseconds grace{10000};
    // Processor time beyond the walk's own time limit (whole seconds).
    int cpuSeconds = 10;
    // Address space; 0: none. None by default in a build with the address
    // checker, whose reader reserves terabytes and cannot start under a limit.
    std::uint64_t memoryBytes = kAddressCheckedBuild ? 0 : std::uint64_t{1} << 30;
    // Called every few dozen milliseconds while the reader runs; false stops
    // the walk (a cancelled run).
    std::function<bool()> keepWaiting;
    // When set, receives the end of what the reader wrote on its standard
    // error (the player library's complaints, a crash report).
    std::string* readerErrors = nullptr;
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
    friend bool operator==(const WalkTarget&, const WalkTarget&) = default;
};

// The video of a domain; tvSystem and aspect in the run's coding (tvSystem
// 0 PAL, 1 NTSC; aspect 0 = 4:3, 1 = 16:9); present false when the domain has
// no video at all.
struct WalkVideo {
    bool present = false;
    unsigned tvSystem = 0;
    unsigned aspect = 0;
    friend bool operator==(const WalkVideo&, const WalkVideo&) = default;
};

// How an audio stream is coded.
enum class AudioCoding { Ac3, Mpeg, Lpcm, Dts, Other };

// An audio stream: as a title set declares it (number is its place in the
// list, from 0), or as found in a title's video (number is the stream number
// the packets carry, 0 to 7). channels 0: not known.
struct WalkAudio {
    AudioCoding coding = AudioCoding::Other;
    int number = 0;
    int channels = 0;
    friend bool operator==(const WalkAudio&, const WalkAudio&) = default;
};

struct WalkedTitle {
    int number = 0; // 1-based, as the disc counts
    int titleSet = 0;
    std::int64_t lengthMs = 0; // from the title's program chain
    bool played = false;       // the walk reached it
    WalkTarget returnsTo;      // what the disc did when it ended
    // What the remote control's menu key did while it played; None when its
    // title set has no root menu for the key to call (or it was not played).
    WalkTarget menuKeyLeadsTo;
    // Per declared audio stream of its title set: the stream number the
    // title plays for it, -1 when the title has no such stream.
    std::vector<int> audioMap;
    // The audio streams found in the title's video, by stream number.
    std::vector<WalkAudio> audioFound;
    // The title's video was read whole for audioFound (else its start only).
    bool audioReadWhole = false;
    friend bool operator==(const WalkedTitle&, const WalkedTitle&) = default;
};

struct WalkedButton {
    int number = 0; // 1-based
    WalkTarget leadsTo;
    friend bool operator==(const WalkedButton&, const WalkedButton&) = default;
};

struct WalkedPage {
    MenuPageRef page;
    std::vector<WalkedButton> buttons;
    friend bool operator==(const WalkedPage&, const WalkedPage&) = default;
};

struct WalkedTitleSet {
    int number = 0;
    WalkVideo menus;
    WalkVideo titles;
    std::vector<WalkAudio> audio; // the audio streams it declares for its titles
    friend bool operator==(const WalkedTitleSet&, const WalkedTitleSet&) = default;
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
    std::int64_t elapsedMs = 0;

    const WalkedPage* FindPage(const MenuPageRef& page) const;
    friend bool operator==(const DiscWalk&, const DiscWalk&) = default;
};

// Walks the disc at path with the disc reader program. Never throws and never
// fails for a bad disc or a reader that fails: what is wrong is in problems
// (and opened is false when nothing could be read).
DiscWalk WalkDisc(const std::string& path, const WalkLimits& limits = {}, const WalkerProcess& process = {});

// The disc reader program's file for a WalkerProcess left empty.
std::string WalkerProgram(const WalkerProcess& process);

// "title 2", "menu 1 of title set 1", "menu 1 of the video manager", "stop", ...
// in the user's language, as every text of the walk.
std::string DescribeTarget(const WalkTarget& target);
std::string DescribePage(const MenuPageRef& page);
std::string FormatLength(std::int64_t ms);
// "AC-3", "MPEG", "LPCM", "DTS", "another coding"
std::string DescribeCoding(AudioCoding coding);

// The walk as text lines for a person: the titles with their lengths, the play
// order, every page with its buttons, and the problems.
std::vector<std::string> DescribeWalk(const DiscWalk& walk);

} // namespace tl
