#pragma once
// The navigation commands of a disc, read without playing it: what each
// command does with the player (go on, jump to a line, end the command list,
// send the player elsewhere), whether that place exists, and which program
// chains send the player round in a circle before anything plays. The disc's
// layout (DiscShape) is plain data, filled from the IFO files by the walker.
#include <cstdint>
#include <string>
#include <vector>

namespace tl::walker {

// The parts of the disc a program chain can belong to.
enum class Domain { FirstPlay, ManagerMenus, SetMenus, Titles };

struct PgcRef {
    Domain domain = Domain::FirstPlay;
    int set = 0; // title set (SetMenus, Titles)
    int pgc = 0; // 1-based in its domain (0 for first play)
    friend bool operator==(const PgcRef&, const PgcRef&) = default;
};

struct PgcShape {
    int programs = 0;
    int cells = 0;
    int next = 0, prev = 0, goUp = 0; // program chain numbers; 0: none
    int entryId = 0;                  // menus: 0x80 | menu kind for an entry program chain
    std::vector<std::uint64_t> pre, post, cell;
};

struct SetShape {
    bool present = false; // its IFO could be read
    std::vector<PgcShape> menus;
    std::vector<PgcShape> titles;
    // Per title of the set (from 1, index 0 unused): the program chain of each part.
    std::vector<std::vector<int>> partPgcs;
};

struct DiscShape {
    bool firstPlayPresent = false;
    PgcShape firstPlay;
    std::vector<PgcShape> managerMenus;
    std::vector<SetShape> sets; // index 0 unused
    // Per title of the disc (from 1, index 0 unused): its title set and its
    // number there.
    std::vector<std::pair<int, int>> titles;

    const PgcShape* Find(const PgcRef& ref) const;
};

// A command as the player reads it: 64 bits, the first byte highest.
std::uint64_t CommandBits(const std::uint8_t bytes[8]);

// What a command asks for. Conditions are not evaluated: `conditional` says
// whether the command depends on the player's registers.
struct NavAction {
    enum class Kind {
        Next,    // nothing that changes the flow (a register set, a no-op)
        Goto,    // go on at line `number`
        Break,   // end of the command list
        Link,    // send the player elsewhere (`link`)
        Unknown, // a command the player has no meaning for
    };
    enum class LinkKind {
        Cells,        // play cells or programs of this chain (top, next, previous)
        ThisTop,      // this chain again, from its pre commands
        ThisTail,     // this chain's post commands
        NextPgc,      // the chain's next, previous or parent chain
        PrevPgc,      //
        GoUpPgc,      //
        Resume,       // back where a call came from
        Pgc,          // program chain `number` of this domain
        Part,         // part `number` of this title
        Program,      // program `number` of this chain
        Cell,         // cell `number` of this chain
        Exit,         // stop playing
        Title,        // title `number` of the disc
        SetTitle,     // title `number` of this title set
        SetTitlePart, // title `number` of this title set, part `part`
        FirstPlay,    //
        ManagerMenu,  // the video manager's menu of kind `menu`
        ManagerPgc,   // the video manager's program chain `number`
        SetMenu,      // the menu of kind `menu` of title set `set`
    };
    Kind kind = Kind::Next;
    bool conditional = false;
    LinkKind link = LinkKind::Cells;
    bool call = false; // a call (comes back with Resume)
    int number = 0;
    int part = 0;
    int set = 0;
    int menu = 0;
};

NavAction DecodeCommand(std::uint64_t command);

// Why a command sends the player to a place that does not exist, or empty.
// `at` is the program chain the command runs in.
std::string BadLink(const NavAction& action, const DiscShape& disc, const PgcRef& at);

// "first play", "menu 2 of the video manager", "menu 1 of title set 1",
// "program chain 3 of title set 1".
std::string DescribePgc(const PgcRef& ref);

// Every command of every program chain that sends the player to a place that
// does not exist, one text each.
std::vector<std::string> BadLinkProblems(const DiscShape& disc);

// Program chains whose commands send the player round in a circle before
// anything plays (the player would never come back), one text per circle.
// Only what the commands do without condition is followed.
std::vector<std::string> CircleProblems(const DiscShape& disc);

} // namespace tl::walker
