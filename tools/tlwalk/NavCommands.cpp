/*
 * Decodes the eight-byte navigation commands of a disc's program chains into NavAction values and
 * checks them against the disc's layout in DiscShape. DecodeCommand splits a command into its
 * group, condition and link fields with Bits. Follow turns a link into the chain it leads to.
 * BadLink and BadLinkProblems report links to places that do not exist. NextNode runs one command
 * list as far as it goes without a condition, and CircleProblems follows those steps from every
 * chain to find command lists that send the player round forever. All problem texts come from Say
 * keys.
 */
#include "tlwalk/NavCommands.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "tlwalk/Said.h"

namespace tl::walker {

namespace {

using Kind = NavAction::Kind;
using LinkKind = NavAction::LinkKind;

// Takes count bits whose highest is bit start. For example, Bits(c, 51, 4) shifts by 48 and masks
// with 0xf, giving bits 51-48.
std::uint32_t Bits(std::uint64_t command, int start, int count)
{
    return static_cast<std::uint32_t>((command >> (start - count + 1)) & ((std::uint64_t{1} << count) - 1));
}

// Builds a Link action; number stays 0 for links that name no number.
NavAction LinkTo(LinkKind link, int number = 0)
{
    NavAction action;
    action.kind = Kind::Link;
    action.link = link;
    action.number = number;
    return action;
}

// A link by sub-instruction (bits 4-0).
NavAction SubInstruction(std::uint64_t command)
{
    // Codes 1-3 and 5-7 all become one Cells link, because the walk does not tell them apart.
    switch (Bits(command, 4, 5)) {
    case 0: {
        NavAction action; // no link: the command list ends and the chain plays
        action.kind = Kind::Break;
        return action;
    }
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7: return LinkTo(LinkKind::Cells);
    case 9: return LinkTo(LinkKind::ThisTop);
    case 10: return LinkTo(LinkKind::NextPgc);
    case 11: return LinkTo(LinkKind::PrevPgc);
    case 12: return LinkTo(LinkKind::GoUpPgc);
    case 13: return LinkTo(LinkKind::ThisTail);
    case 16: return LinkTo(LinkKind::Resume);
    default: return {}; // the player takes it for no link at all
    }
}

// The link part of a link or set command (operation in bits 51-48).
NavAction LinkInstruction(std::uint64_t command)
{
    // Each operation reads its number from its own low field: a chain from bits 14-0, a part from
    // 9-0, a program from 6-0 and a cell from 7-0.
    switch (Bits(command, 51, 4)) {
    case 1: return SubInstruction(command);
    case 4: return LinkTo(LinkKind::Pgc, static_cast<int>(Bits(command, 14, 15)));
    case 5: return LinkTo(LinkKind::Part, static_cast<int>(Bits(command, 9, 10)));
    case 6: return LinkTo(LinkKind::Program, static_cast<int>(Bits(command, 6, 7)));
    case 7: return LinkTo(LinkKind::Cell, static_cast<int>(Bits(command, 7, 8)));
    default: return {};
    }
}

// Jumps and calls are chosen by the same bits 51-48. Every title number here comes from bits
// 22-16.
NavAction JumpInstruction(std::uint64_t command)
{
    NavAction action;
    switch (Bits(command, 51, 4)) {
    case 1: return LinkTo(LinkKind::Exit);
    case 2: return LinkTo(LinkKind::Title, static_cast<int>(Bits(command, 22, 7)));
    case 3: return LinkTo(LinkKind::SetTitle, static_cast<int>(Bits(command, 22, 7)));
    case 5:
        action = LinkTo(LinkKind::SetTitlePart, static_cast<int>(Bits(command, 22, 7)));
        // The part number comes from bits 41-32.
        action.part = static_cast<int>(Bits(command, 41, 10));
        return action;
    case 6:
    case 8: {
        const bool call = Bits(command, 51, 4) == 8;
        // Bits 23-22 pick the target. The value 3 falls to default: a manager chain numbered by
        // bits 46-32.
        switch (Bits(command, 23, 2)) {
        case 0: action = LinkTo(LinkKind::FirstPlay); break;
        case 1:
            action = LinkTo(LinkKind::ManagerMenu);
            // The menu kind comes from bits 19-16, and MenuOfKind matches it later.
            action.menu = static_cast<int>(Bits(command, 19, 4));
            break;
        case 2:
            action = LinkTo(LinkKind::SetMenu);
            action.menu = static_cast<int>(Bits(command, 19, 4));
            // A call goes to the menus of the title set playing.
            action.set = call ? 0 : static_cast<int>(Bits(command, 31, 8));
            break;
        default: action = LinkTo(LinkKind::ManagerPgc, static_cast<int>(Bits(command, 46, 15))); break;
        }
        action.call = call;
        return action;
    }
    // Any other operation gives the default action.
    default: return action;
    }
}

// "1 cell", "3 cells": the keys of the text for one and for more.
std::string CountOf(std::size_t count, const char* one, const char* many)
{
    // A count of 1 takes the singular key; 0 and counts above 1 take the plural. The count is
    // passed as the text's argument.
    return Say(count == 1 ? one : many, {static_cast<std::int64_t>(count)});
}

const std::vector<PgcShape>* DomainOf(const DiscShape& disc, Domain domain, int set)
{
    // Sets are numbered from 1 and disc.sets[0] is never a set. Set 0, a set past the end and
    // first play (which has no list) all give nullptr.
    switch (domain) {
    case Domain::FirstPlay: return nullptr;
    case Domain::ManagerMenus: return &disc.managerMenus;
    case Domain::SetMenus:
    case Domain::Titles:
        if (set < 1 || set >= static_cast<int>(disc.sets.size()))
            return nullptr;
        return domain == Domain::SetMenus ? &disc.sets[static_cast<std::size_t>(set)].menus
                                          : &disc.sets[static_cast<std::size_t>(set)].titles;
    }
    return nullptr;
}

// The menu program chain of a kind (2 title, 3 root, ... 7 parts), 0 if none.
int MenuOfKind(const std::vector<PgcShape>& menus, int kind)
{
    // Entry chains have bit 0x80 of entryId set and their kind in the low four bits, so entryId
    // 0x83 matches kind 3. The first match wins, and its number counts from 1.
    for (std::size_t i = 0; i < menus.size(); ++i)
        if ((menus[i].entryId & 0x80) != 0 && (menus[i].entryId & 0x0f) == kind)
            return static_cast<int>(i) + 1;
    return 0;
}

int SetCount(const DiscShape& disc)
{
    // disc.sets carries an unused slot 0, so three entries mean two sets. An empty list gives 0,
    // not -1.
    return std::max(0, static_cast<int>(disc.sets.size()) - 1);
}

int TitlesInSet(const DiscShape& disc, int set)
{
    if (set < 1 || set > SetCount(disc))
        return 0;
    // partPgcs also has an unused slot 0, so titles are counted from 1.
    return std::max(0, static_cast<int>(disc.sets[static_cast<std::size_t>(set)].partPgcs.size()) - 1);
}

// Where a link leads in the terms of the disc's layout, when it leads to a
// program chain; nothing for links that play, stop or resume.
struct Destination {
    // Chain enters at the pre commands and ChainTail at the post commands. Plays means cells play,
    // and Ends (the default) means the player stops.
    enum class What { Chain, ChainTail, Plays, Ends };
    What what = What::Ends;
    PgcRef ref;
};

std::optional<Destination> Follow(const NavAction& action, const DiscShape& disc, const PgcRef& at)
{
    // here is null when the current chain is not on the disc; links that depend on it then lead
    // nowhere known.
    const PgcShape* here = disc.Find(at);
    const auto chain = [](PgcRef ref) { return Destination{Destination::What::Chain, ref}; };
    const auto plays = Destination{Destination::What::Plays, {}};
    switch (action.link) {
    case LinkKind::Cells:
    case LinkKind::Part:
    case LinkKind::Program:
    case LinkKind::Cell:
        // Cell, program and part links play only when the chain has cells. Their numbers are
        // checked by BadLink, not here.
        if (here && here->cells > 0)
            return plays;
        return std::nullopt;
    case LinkKind::ThisTop: return chain(at);
    case LinkKind::ThisTail: return Destination{Destination::What::ChainTail, at};
    case LinkKind::NextPgc:
    case LinkKind::PrevPgc:
    case LinkKind::GoUpPgc: {
        if (!here)
            return std::nullopt;
        // These are the chain's own links, numbered within the same domain and set; 0 means the
        // chain has no such link.
        const int number = action.link == LinkKind::NextPgc   ? here->next
                           : action.link == LinkKind::PrevPgc ? here->prev
                                                              : here->goUp;
        if (number == 0)
            return std::nullopt;
        return chain(PgcRef{at.domain, at.set, number});
    }
    case LinkKind::Resume: return std::nullopt;
    // Exit stops the player, so it gives a Destination with its default Ends.
    case LinkKind::Exit: return Destination{};
    // The number is not checked here. A chain that does not exist makes NextNode stop when Find
    // fails.
    case LinkKind::Pgc: return chain(PgcRef{at.domain, at.set, action.number});
    case LinkKind::Title:
    case LinkKind::SetTitle:
    case LinkKind::SetTitlePart: {
        int set = at.set;
        int title = action.number;
        if (action.link == LinkKind::Title) {
            // disc.titles maps a disc-wide title number to its set and its title within that set,
            // with slot 0 unused. If titles[2] holds {1,2}, title 2 is set 1's second title.
            if (title < 1 || title >= static_cast<int>(disc.titles.size()))
                return std::nullopt;
            std::tie(set, title) = disc.titles[static_cast<std::size_t>(title)];
        }
        if (title < 1 || title > TitlesInSet(disc, set))
            return std::nullopt;
        const auto& parts = disc.sets[static_cast<std::size_t>(set)].partPgcs[static_cast<std::size_t>(title)];
        // Title jumps enter at part 1, and SetTitlePart at its own part. parts holds the title
        // chain that starts each part, with part 1 at index 0.
        const int part = action.link == LinkKind::SetTitlePart ? action.part : 1;
        if (part < 1 || part > static_cast<int>(parts.size()))
            return std::nullopt;
        return chain(PgcRef{Domain::Titles, set, parts[static_cast<std::size_t>(part - 1)]});
    }
    case LinkKind::FirstPlay: return chain(PgcRef{Domain::FirstPlay, 0, 0});
    case LinkKind::ManagerMenu: {
        const int pgc = MenuOfKind(disc.managerMenus, action.menu);
        if (pgc == 0)
            return std::nullopt;
        return chain(PgcRef{Domain::ManagerMenus, 0, pgc});
    }
    case LinkKind::ManagerPgc: return chain(PgcRef{Domain::ManagerMenus, 0, action.number});
    case LinkKind::SetMenu: {
        // Set 0 stands for the set the link is made from, as a call sets it.
        const int set = action.set == 0 ? at.set : action.set;
        const auto* menus = DomainOf(disc, Domain::SetMenus, set);
        const int pgc = menus ? MenuOfKind(*menus, action.menu) : 0;
        if (pgc == 0)
            return std::nullopt;
        return chain(PgcRef{Domain::SetMenus, set, pgc});
    }
    }
    return std::nullopt;
}

// A program chain entered at its pre commands or at its post commands.
struct Node {
    PgcRef ref;
    bool tail = false;
    bool operator<(const Node& other) const
    {
        // Orders by domain, set, chain and then tail, so nodes can key std::set and std::map.
        return std::tie(ref.domain, ref.set, ref.pgc, tail) <
               std::tie(other.ref.domain, other.ref.set, other.ref.pgc, other.tail);
    }
    bool operator==(const Node& other) const { return ref == other.ref && tail == other.tail; }
};

// What running a command list does without any condition: the node it sends
// the player to, or nothing (it plays, ends, depends on a condition, or the
// place does not exist).
std::optional<Node> NextNode(const DiscShape& disc, const Node& node)
{
    const PgcShape* pgc = disc.Find(node.ref);
    if (!pgc)
        return std::nullopt;
    // A tail node runs the post commands; a head node runs the pre commands.
    const std::vector<std::uint64_t>& commands = node.tail ? pgc->post : pgc->pre;
    std::size_t line = 0;
    // The player gives up after this many commands in one list.
    for (int steps = 0; line < commands.size() && steps < 1000; ++steps) {
        const NavAction action = DecodeCommand(commands[line]);
        // A conditional or unreadable command might go either way, so the run is not followed past
        // it.
        if (action.conditional || action.kind == Kind::Unknown)
            return std::nullopt;
        if (action.kind == Kind::Next) {
            ++line;
        } else if (action.kind == Kind::Goto) {
            // Goto numbers lines from 1, so Goto 1 from any line goes back to index 0, and number
            // 0 moves on one line. A target past the end leaves the loop just as the end of the
            // list does.
            line = action.number == 0 ? line + 1 : static_cast<std::size_t>(action.number - 1);
        } else if (action.kind == Kind::Break) {
            break;
        } else {
            // Any link ends the run. Only links to a chain's pre or post commands give a node;
            // playing, ending, resuming or an unknown place give nothing.
            const auto to = Follow(action, disc, node.ref);
            if (!to || (to->what != Destination::What::Chain && to->what != Destination::What::ChainTail))
                return std::nullopt;
            return Node{to->ref, to->what == Destination::What::ChainTail};
        }
    }
    // The end of the list: the pre commands go on to the cells, or straight
    // to the post commands when there are none.
    if (!node.tail && pgc->cells == 0)
        return Node{node.ref, true};
    // Post commands that run off their end, and pre commands of a chain with cells, give no node.
    // Running out of the 1000 steps reaches the check above just as the end of the list does.
    return std::nullopt;
}

} // namespace

const PgcShape* DiscShape::Find(const PgcRef& ref) const
{
    // First play is found only when the disc has one; its pgc number is not looked at.
    if (ref.domain == Domain::FirstPlay)
        return firstPlayPresent ? &firstPlay : nullptr;
    const std::vector<PgcShape>* pgcs = DomainOf(*this, ref.domain, ref.set);
    // Chains are numbered from 1 within their domain and set, so pgc 1 is element 0.
    if (!pgcs || ref.pgc < 1 || ref.pgc > static_cast<int>(pgcs->size()))
        return nullptr;
    return &(*pgcs)[static_cast<std::size_t>(ref.pgc - 1)];
}

std::uint64_t CommandBits(const std::uint8_t bytes[8])
{
    // Reads big-endian: bytes[0] becomes bits 63-56 and bytes[7] becomes bits 7-0.
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

NavAction DecodeCommand(std::uint64_t command)
{
    NavAction action;
    // A nonzero comparison field in bits 54-52 makes the command conditional.
    const bool condition = Bits(command, 54, 3) != 0;
    switch (Bits(command, 63, 3)) {
    case 0:
        switch (Bits(command, 51, 4)) {
        case 1:
        case 3:
            action.kind = Kind::Goto;
            action.number = static_cast<int>(Bits(command, 7, 8));
            break;
        case 2: action.kind = Kind::Break; break;
        default: break; // no-op
        }
        break;
    // In group 1, bit 60 set means a jump or call, and clear means a link.
    case 1: action = Bits(command, 60, 1) != 0 ? JumpInstruction(command) : LinkInstruction(command); break;
    case 2:
    case 3:
        // Groups 2 and 3 link only when bits 51-48 hold an operation; otherwise they keep the
        // default action.
        if (Bits(command, 51, 4) != 0)
            action = LinkInstruction(command);
        break;
    case 4:
    case 5: action = SubInstruction(command); break;
    case 6: // links whatever the comparison says
        action = SubInstruction(command);
        // Returned before the condition is applied, so the link counts as unconditional.
        action.conditional = false;
        return action;
    // Group 7 is marked Unknown and is returned before the condition is applied.
    default: action.kind = Kind::Unknown; return action;
    }
    action.conditional = condition;
    return action;
}

std::string DescribePgc(const PgcRef& ref)
{
    // Names a chain for the problem texts; set menus and title chains also carry their set number.
    switch (ref.domain) {
    case Domain::FirstPlay: return Say("TLAPP_WalkFirstPlay");
    case Domain::ManagerMenus: return Say("TLAPP_WalkManagerMenu", {N(ref.pgc)});
    case Domain::SetMenus: return Say("TLAPP_WalkSetMenu", {N(ref.pgc), N(ref.set)});
    case Domain::Titles: return Say("TLAPP_WalkTitlePgc", {N(ref.pgc), N(ref.set)});
    }
    return {};
}

std::string BadLink(const NavAction& action, const DiscShape& disc, const PgcRef& at)
{
    // An empty result means nothing is wrong. An unreadable command is reported, and every other
    // non-link is passed over.
    if (action.kind == Kind::Unknown)
        return Say("TLAPP_WalkUnknownCommand");
    if (action.kind != Kind::Link)
        return {};
    const PgcShape* here = disc.Find(at);
    const std::vector<PgcShape>* domain = DomainOf(disc, at.domain, at.set);
    const int sets = SetCount(disc);
    // disc.titles has an unused slot 0, so titles count from 1.
    const int titles = std::max(0, static_cast<int>(disc.titles.size()) - 1);
    switch (action.link) {
    case LinkKind::Pgc:
        // A chain number out of range, or a place with no chain list, is reported with the number
        // of chains there (0 when there is no list).
        if (!domain || action.number < 1 || action.number > static_cast<int>(domain->size()))
            return Say("TLAPP_WalkLinkPgc",
                       {N(action.number), DescribePgc(at),
                        CountOf(domain ? domain->size() : 0, "TLAPP_WalkPgcsOne", "TLAPP_WalkPgcs")});
        break;
    case LinkKind::Program:
        // Program and cell numbers are checked against the counts of the chain the command sits
        // in.
        if (!here || action.number < 1 || action.number > here->programs)
            return Say("TLAPP_WalkLinkProgram",
                       {N(action.number), CountOf(static_cast<std::size_t>(here ? here->programs : 0),
                                                  "TLAPP_WalkProgramsOne", "TLAPP_WalkPrograms")});
        break;
    case LinkKind::Cell:
        if (!here || action.number < 1 || action.number > here->cells)
            return Say("TLAPP_WalkLinkCell",
                       {N(action.number), CountOf(static_cast<std::size_t>(here ? here->cells : 0),
                                                  "TLAPP_WalkCellsOne", "TLAPP_WalkCells")});
        break;
    case LinkKind::Part:
        // For part links, only the domain and a lower bound of 1 are checked.
        if (at.domain != Domain::Titles)
            return Say("TLAPP_WalkLinkChapterOutside", {N(action.number)});
        if (action.number < 1)
            return Say("TLAPP_WalkLinkChapter", {N(action.number)});
        break;
    case LinkKind::Title:
        if (action.number < 1 || action.number > titles)
            return Say("TLAPP_WalkJumpTitle", {N(action.number), N(titles)});
        break;
    case LinkKind::SetTitle:
    case LinkKind::SetTitlePart: {
        // Outside set menus and title chains, set is 0, where TitlesInSet gives 0, so every such
        // title number is reported.
        const int set = at.domain == Domain::SetMenus || at.domain == Domain::Titles ? at.set : 0;
        const int held = TitlesInSet(disc, set);
        if (action.number < 1 || action.number > held)
            return Say("TLAPP_WalkJumpSetTitle", {N(action.number), N(set), N(held)});
        if (action.link == LinkKind::SetTitlePart) {
            // Here number is at most held, so partPgcs[number] is in range.
            const int parts = static_cast<int>(
                disc.sets[static_cast<std::size_t>(set)].partPgcs[static_cast<std::size_t>(action.number)].size());
            if (action.part < 1 || action.part > parts)
                return Say("TLAPP_WalkJumpChapter", {N(action.part), N(parts)});
        }
        break;
    }
    case LinkKind::ManagerPgc:
        if (action.number < 1 || action.number > static_cast<int>(disc.managerMenus.size()))
            return Say(
                "TLAPP_WalkJumpManagerPgc",
                {N(action.number), CountOf(disc.managerMenus.size(), "TLAPP_WalkMenuPgcsOne", "TLAPP_WalkMenuPgcs")});
        break;
    case LinkKind::SetMenu:
        // Set 0 means the current set and is never reported; any other number must lie in 1..sets.
        if (action.set != 0 && (action.set < 1 || action.set > sets))
            return Say("TLAPP_WalkJumpSetMenus", {N(action.set), N(sets)});
        break;
    default: break;
    }
    return {};
}

std::vector<std::string> BadLinkProblems(const DiscShape& disc)
{
    std::vector<std::string> problems;
    // Each command of a chain's pre, post and cell lists is decoded and checked. A bad one is
    // reported with the chain, the list's name and its number counted from 1.
    const auto check = [&](const PgcShape& pgc, const PgcRef& ref) {
        const auto list = [&](const std::vector<std::uint64_t>& commands, const char* kind) {
            for (std::size_t i = 0; i < commands.size(); ++i)
                if (std::string why = BadLink(DecodeCommand(commands[i]), disc, ref); !why.empty())
                    problems.push_back(Say("TLAPP_WalkCommandProblem", {DescribePgc(ref), std::string(kind),
                                                                        static_cast<std::int64_t>(i + 1), why}));
        };
        list(pgc.pre, "pre");
        list(pgc.post, "post");
        list(pgc.cell, "cell");
    };
    // Chains are checked in this order: first play, the manager menus, then each set's menus and
    // titles.
    if (disc.firstPlayPresent)
        check(disc.firstPlay, PgcRef{Domain::FirstPlay, 0, 0});
    for (std::size_t i = 0; i < disc.managerMenus.size(); ++i)
        check(disc.managerMenus[i], PgcRef{Domain::ManagerMenus, 0, static_cast<int>(i) + 1});
    for (std::size_t s = 1; s < disc.sets.size(); ++s) {
        const SetShape& set = disc.sets[s];
        for (std::size_t i = 0; i < set.menus.size(); ++i)
            check(set.menus[i], PgcRef{Domain::SetMenus, static_cast<int>(s), static_cast<int>(i) + 1});
        for (std::size_t i = 0; i < set.titles.size(); ++i)
            check(set.titles[i], PgcRef{Domain::Titles, static_cast<int>(s), static_cast<int>(i) + 1});
    }
    return problems;
}

std::vector<std::string> CircleProblems(const DiscShape& disc)
{
    // Every chain on the disc is a start, entered at its pre commands.
    std::vector<Node> starts;
    if (disc.firstPlayPresent)
        starts.push_back(Node{PgcRef{Domain::FirstPlay, 0, 0}});
    for (std::size_t i = 0; i < disc.managerMenus.size(); ++i)
        starts.push_back(Node{PgcRef{Domain::ManagerMenus, 0, static_cast<int>(i) + 1}});
    for (std::size_t s = 1; s < disc.sets.size(); ++s) {
        for (std::size_t i = 0; i < disc.sets[s].menus.size(); ++i)
            starts.push_back(Node{PgcRef{Domain::SetMenus, static_cast<int>(s), static_cast<int>(i) + 1}});
        for (std::size_t i = 0; i < disc.sets[s].titles.size(); ++i)
            starts.push_back(Node{PgcRef{Domain::Titles, static_cast<int>(s), static_cast<int>(i) + 1}});
    }
    // Each node leads to at most one other: following them from every start
    // finds every circle. A circle is told once, by the first of its nodes
    // that is met.
    std::vector<std::string> problems;
    std::set<Node> told;
    std::map<Node, std::optional<Node>> next;
    // NextNode runs once per node and its result is cached. The returned reference stays valid
    // because std::map does not move elements on insert.
    const auto step = [&](const Node& node) -> const std::optional<Node>& {
        auto it = next.find(node);
        if (it == next.end())
            it = next.emplace(node, NextNode(disc, node)).first;
        return it->second;
    };
    for (const Node& start : starts) {
        std::vector<Node> path{start};
        // Bounds each walk at two nodes per start plus two.
        for (std::size_t guard = 0; guard <= starts.size() * 2 + 2; ++guard) {
            const std::optional<Node>& to = step(path.back());
            if (!to)
                break;
            // A node already on the path closes a circle, running from its first appearance to the
            // end of the path.
            const auto seen = std::find(path.begin(), path.end(), *to);
            if (seen != path.end()) {
                std::vector<Node> circle(seen, path.end());
                // A circle already reported, when met again from another start, is skipped.
                if (std::none_of(circle.begin(), circle.end(), [&](const Node& n) { return told.count(n) > 0; })) {
                    told.insert(circle.begin(), circle.end());
                    std::vector<PgcRef> chains;
                    // The head and tail of one chain can both lie on a circle, so each chain is
                    // named once, in the order met.
                    for (const Node& n : circle)
                        if (std::find(chains.begin(), chains.end(), n.ref) == chains.end())
                            chains.push_back(n.ref);
                    if (chains.size() == 1) {
                        problems.push_back(Say("TLAPP_WalkCircleOne", {DescribePgc(chains.front())}));
                    } else {
                        std::string some = DescribePgc(chains.front());
                        // Three chains A, B, C give "A, B", which TLAPP_WalkListAnd joins to C;
                        // two chains give A joined to B.
                        for (std::size_t i = 1; i + 1 < chains.size(); ++i)
                            some += ", " + DescribePgc(chains[i]);
                        problems.push_back(
                            Say("TLAPP_WalkCircle", {Say("TLAPP_WalkListAnd", {some, DescribePgc(chains.back())})}));
                    }
                }
                break;
            }
            path.push_back(*to);
        }
    }
    return problems;
}

} // namespace tl::walker
