#include "authoring/DiscWalker.h"

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_types.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>

namespace tl {

namespace {

using Clock = std::chrono::steady_clock;

void QuietNavLog(void*, dvdnav_logger_level_t, const char*, va_list) {}
void QuietReadLog(void*, dvd_logger_level_t, const char*, va_list) {}

struct NavCloser {
    void operator()(dvdnav_t* nav) const { dvdnav_close(nav); }
};
struct ReaderCloser {
    void operator()(dvd_reader_t* dvd) const { DVDClose(dvd); }
};
struct IfoCloser {
    void operator()(ifo_handle_t* ifo) const { ifoClose(ifo); }
};
struct FileCloser {
    void operator()(dvd_file_t* file) const { DVDCloseFile(file); }
};
using NavPtr = std::unique_ptr<dvdnav_t, NavCloser>;
using ReaderPtr = std::unique_ptr<dvd_reader_t, ReaderCloser>;
using IfoPtr = std::unique_ptr<ifo_handle_t, IfoCloser>;
using FilePtr = std::unique_ptr<dvd_file_t, FileCloser>;

std::string TwoDigits(int n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

WalkTarget Failed(std::string text)
{
    WalkTarget target;
    target.kind = WalkTarget::Kind::Failed;
    target.text = std::move(text);
    return target;
}

// The walk's shared allowance of blocks and time.
struct Budget {
    const WalkLimits& limits;
    Clock::time_point deadline;
    std::int64_t blocks = 0;

    std::string Exhausted() const
    {
        if (blocks >= limits.maxBlocks)
            return "the walk read " + std::to_string(limits.maxBlocks) +
                   " blocks without seeing the whole disc (it plays on for ever?)";
        if (Clock::now() >= deadline)
            return "the walk took longer than " + std::to_string(limits.maxTime.count() / 1000) +
                   " s without seeing the whole disc";
        return {};
    }
};

WalkVideo VideoOf(const video_attr_t& attr)
{
    WalkVideo video;
    video.present = true;
    video.tvSystem = attr.video_format == 1 ? 0U : 1U;       // the IFO says 0 NTSC, 1 PAL
    video.aspect = attr.display_aspect_ratio == 3 ? 1U : 0U; // 3 = 16:9
    return video;
}

std::int64_t TimeMs(const dvd_time_t& time)
{
    const auto bcd = [](std::uint8_t v) { return static_cast<std::int64_t>((v >> 4) * 10 + (v & 0x0f)); };
    const int rate = (time.frame_u >> 6) == 1 ? 25 : 30;
    const double fps = rate == 25 ? 25.0 : 30000.0 / 1001.0;
    const std::int64_t frames = bcd(time.frame_u & 0x3f);
    return (bcd(time.hour) * 3600 + bcd(time.minute) * 60 + bcd(time.second)) * 1000 +
           static_cast<std::int64_t>(static_cast<double>(frames) * 1000.0 / fps + 0.5);
}

// How many titles the disc and each title set hold: a jump beyond them must
// never reach the player library, which gives up on it by ending the process.
struct Layout {
    int titles = 0;
    // per title set (index 0 unused): its titles and the parts of each
    std::vector<std::vector<int>> partsPerTitle;
};

std::uint32_t Bits(const vm_cmd_t& cmd, int start, int count)
{
    std::uint64_t value = 0;
    for (std::uint8_t byte : cmd.bytes)
        value = (value << 8) | byte;
    return static_cast<std::uint32_t>((value >> (start - count + 1)) & ((std::uint64_t{1} << count) - 1));
}

// Why a command jumps outside the disc, or empty. vts: the title set the
// command runs in (0 for the video manager).
std::string OutsideJump(const vm_cmd_t& cmd, const Layout& layout, int vts)
{
    if (Bits(cmd, 63, 3) != 1 || Bits(cmd, 60, 1) == 0)
        return {}; // not a jump between domains
    const int sets = static_cast<int>(layout.partsPerTitle.size()) - 1;
    const auto titlesIn = [&](int set) {
        return set >= 1 && set <= sets ? static_cast<int>(layout.partsPerTitle[static_cast<std::size_t>(set)].size())
                                       : 0;
    };
    switch (Bits(cmd, 51, 4)) {
    case 2: { // JumpTT
        const int title = static_cast<int>(Bits(cmd, 22, 7));
        if (title < 1 || title > layout.titles)
            return "jumps to title " + std::to_string(title) + ", but the disc has " + std::to_string(layout.titles) +
                   " titles";
        break;
    }
    case 3:   // JumpVTS_TT
    case 5: { // JumpVTS_PTT
        const int title = static_cast<int>(Bits(cmd, 22, 7));
        if (title < 1 || title > titlesIn(vts))
            return "jumps to title " + std::to_string(title) + " of title set " + std::to_string(vts) +
                   ", which holds " + std::to_string(titlesIn(vts)) + " titles";
        if (Bits(cmd, 51, 4) == 5) {
            const int part = static_cast<int>(Bits(cmd, 41, 10));
            const int parts = layout.partsPerTitle[static_cast<std::size_t>(vts)][static_cast<std::size_t>(title - 1)];
            if (part < 1 || part > parts)
                return "jumps to chapter " + std::to_string(part) + " of a title with " + std::to_string(parts) +
                       " chapters";
        }
        break;
    }
    case 6:   // JumpSS
    case 8: { // CallSS
        if (Bits(cmd, 23, 2) == 2) {
            const int set = static_cast<int>(Bits(cmd, 31, 8));
            if (set < 1 || set > sets)
                return "jumps to the menus of title set " + std::to_string(set) + ", but the disc has " +
                       std::to_string(sets) + " title sets";
        }
        break;
    }
    default: break;
    }
    return {};
}

void CheckCommands(const pgc_t* pgc, const Layout& layout, int vts, const std::string& where,
                   std::vector<std::string>& problems)
{
    if (!pgc || !pgc->command_tbl)
        return;
    const pgc_command_tbl_t& table = *pgc->command_tbl;
    const auto check = [&](const vm_cmd_t* cmds, int count, const char* kind) {
        for (int i = 0; cmds && i < count; ++i)
            if (std::string why = OutsideJump(cmds[i], layout, vts); !why.empty())
                problems.push_back(where + ", " + kind + " command " + std::to_string(i + 1) + ": " + why);
    };
    check(table.pre_cmds, table.nr_of_pre, "pre");
    check(table.post_cmds, table.nr_of_post, "post");
    check(table.cell_cmds, table.nr_of_cell, "cell");
}

void CheckMenuCommands(const pgci_ut_t* menus, const Layout& layout, int vts, const std::string& owner,
                       std::vector<std::string>& problems)
{
    if (!menus)
        return;
    for (int lu = 0; lu < menus->nr_of_lus; ++lu) {
        const pgcit_t* table = menus->lu[lu].pgcit;
        for (int i = 0; table && i < table->nr_of_pgci_srp; ++i)
            CheckCommands(table->pgci_srp[i].pgc, layout, vts, owner + " menu " + std::to_string(i + 1), problems);
    }
}

// The cells of a title set's menus or titles must lie inside its VOB files:
// a VOB cut short plays until the player hits the hole.
void CheckVobSize(dvd_reader_t* dvd, int vts, dvd_read_domain_t domain, const c_adt_t* cells,
                  std::vector<std::string>& problems)
{
    if (!cells || cells->last_byte + 1U <= 8U)
        return;
    const std::size_t count = (cells->last_byte + 1U - 8U) / sizeof(cell_adr_t);
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < count; ++i)
        end = std::max(end, cells->cell_adr_table[i].last_sector + 1U);
    const bool menus = domain == DVD_READ_MENU_VOBS;
    const std::string name =
        vts == 0 ? std::string("VIDEO_TS.VOB") : "VTS_" + TwoDigits(vts) + (menus ? "_0.VOB" : "_1.VOB");
    FilePtr file(DVDOpenFile(dvd, vts, domain));
    if (!file) {
        problems.push_back(name + " is missing or cannot be opened");
        return;
    }
    const ssize_t blocks = DVDFileSize(file.get());
    if (blocks >= 0 && static_cast<std::uint64_t>(blocks) < end)
        problems.push_back(name + " is shorter than its IFO says: it holds " + std::to_string(blocks) +
                           " blocks, but its cells reach to block " + std::to_string(end) + " (a truncated VOB)");
}

// What the IFO files say: the titles and their lengths, the video of each
// domain, and whether the VOB files are as long as the IFOs say.
void ReadStructure(const std::string& path, DiscWalk& walk, Layout& layout, std::vector<std::string>& jumps)
{
    static const dvd_logger_cb quiet{QuietReadLog};
    ReaderPtr dvd(DVDOpen2(nullptr, &quiet, path.c_str()));
    if (!dvd) {
        walk.problems.push_back(path + " cannot be opened as a DVD-Video folder or image");
        return;
    }
    IfoPtr vmg(ifoOpen(dvd.get(), 0));
    if (!vmg || !vmg->vmgi_mat) {
        walk.problems.push_back("the video manager (VIDEO_TS.IFO and VIDEO_TS.BUP) cannot be read: "
                                "it is missing or damaged, or this is not a DVD-Video disc");
        return;
    }
    walk.opened = true;
    if (vmg->vmgi_mat->vmgm_vobs != 0) {
        walk.managerMenu = VideoOf(vmg->vmgi_mat->vmgm_video_attr);
        CheckVobSize(dvd.get(), 0, DVD_READ_MENU_VOBS, vmg->menu_c_adt, walk.problems);
    }

    const int setCount = vmg->vmgi_mat->vmg_nr_of_title_sets;
    std::vector<IfoPtr> sets(static_cast<std::size_t>(setCount) + 1);
    layout.titles = vmg->tt_srpt ? vmg->tt_srpt->nr_of_srpts : 0;
    layout.partsPerTitle.assign(static_cast<std::size_t>(setCount) + 1, {});
    for (int vts = 1; vts <= setCount; ++vts) {
        IfoPtr set(ifoOpen(dvd.get(), vts));
        if (!set || !set->vtsi_mat) {
            walk.problems.push_back("the IFO of title set " + std::to_string(vts) + " (VTS_" + TwoDigits(vts) +
                                    "_0.IFO and .BUP) cannot be read: it is missing or damaged");
            continue;
        }
        WalkedTitleSet info;
        info.number = vts;
        if (set->vtsi_mat->vtsm_vobs != 0 && set->vtsi_mat->vtsm_vobs != set->vtsi_mat->vtstt_vobs) {
            info.menus = VideoOf(set->vtsi_mat->vtsm_video_attr);
            CheckVobSize(dvd.get(), vts, DVD_READ_MENU_VOBS, set->menu_c_adt, walk.problems);
        }
        info.titles = VideoOf(set->vtsi_mat->vts_video_attr);
        CheckVobSize(dvd.get(), vts, DVD_READ_TITLE_VOBS, set->vts_c_adt, walk.problems);
        walk.titleSets.push_back(info);
        auto& parts = layout.partsPerTitle[static_cast<std::size_t>(vts)];
        if (set->vts_ptt_srpt)
            for (int t = 0; t < set->vts_ptt_srpt->nr_of_srpts; ++t)
                parts.push_back(set->vts_ptt_srpt->title[t].nr_of_ptts);
        sets[static_cast<std::size_t>(vts)] = std::move(set);
    }

    // Every jump the disc can make on its own, checked before anything plays.
    CheckCommands(vmg->first_play_pgc, layout, 0, "first play", jumps);
    CheckMenuCommands(vmg->pgci_ut, layout, 0, "the video manager's", jumps);
    for (int vts = 1; vts <= setCount; ++vts) {
        const ifo_handle_t* set = sets[static_cast<std::size_t>(vts)].get();
        if (!set)
            continue;
        const std::string owner = "title set " + std::to_string(vts);
        CheckMenuCommands(set->pgci_ut, layout, vts, owner + "'s", jumps);
        for (int i = 0; set->vts_pgcit && i < set->vts_pgcit->nr_of_pgci_srp; ++i)
            CheckCommands(set->vts_pgcit->pgci_srp[i].pgc, layout, vts,
                          owner + "'s program chain " + std::to_string(i + 1), jumps);
    }
    if (!vmg->tt_srpt) {
        walk.problems.push_back("the video manager has no title table");
        return;
    }
    for (int t = 0; t < vmg->tt_srpt->nr_of_srpts; ++t) {
        const title_info_t& entry = vmg->tt_srpt->title[t];
        WalkedTitle title;
        title.number = t + 1;
        title.titleSet = entry.title_set_nr;
        const ifo_handle_t* set =
            entry.title_set_nr >= 1 && entry.title_set_nr <= setCount ? sets[entry.title_set_nr].get() : nullptr;
        if (!set) {
            walk.problems.push_back("title " + std::to_string(t + 1) + " lies in title set " +
                                    std::to_string(entry.title_set_nr) + ", which cannot be read");
        } else if (set->vts_ptt_srpt && set->vts_pgcit && entry.vts_ttn >= 1 &&
                   entry.vts_ttn <= set->vts_ptt_srpt->nr_of_srpts &&
                   set->vts_ptt_srpt->title[entry.vts_ttn - 1].nr_of_ptts > 0) {
            const int pgcn = set->vts_ptt_srpt->title[entry.vts_ttn - 1].ptt[0].pgcn;
            if (pgcn >= 1 && pgcn <= set->vts_pgcit->nr_of_pgci_srp && set->vts_pgcit->pgci_srp[pgcn - 1].pgc)
                title.lengthMs = TimeMs(set->vts_pgcit->pgci_srp[pgcn - 1].pgc->playback_time);
        } else {
            walk.problems.push_back("title " + std::to_string(t + 1) + " has no program chain in its title set");
        }
        walk.titles.push_back(title);
    }
}

// One player: a libdvdnav instance playing from first play.
class Player {
public:
    Player(const std::string& path, Budget& budget, const Layout& layout) : budget_(budget), layout_(layout)
    {
        static const dvdnav_logger_cb quiet{QuietNavLog};
        dvdnav_t* nav = nullptr;
        if (dvdnav_open2(&nav, nullptr, &quiet, path.c_str()) != DVDNAV_STATUS_OK) {
            if (nav)
                dvdnav_close(nav);
            return;
        }
        nav_.reset(nav);
        dvdnav_set_readahead_flag(nav, 0);
        dvdnav_set_PGC_positioning_flag(nav, 1);
    }

    bool Ok() const { return nav_ != nullptr; }

    // Plays until something a viewer would notice: a title starts, a menu
    // offers its buttons, the disc stops, or it cannot go on.
    WalkTarget Advance()
    {
        std::int64_t leg = 0;
        int menuCells = 0;
        for (;;) {
            if (std::string why = budget_.Exhausted(); !why.empty())
                return Failed(why);
            if (++leg > budget_.limits.maxBlocksPerLeg)
                return Failed("the disc plays on for " + std::to_string(budget_.limits.maxBlocksPerLeg) +
                              " blocks without starting a title or offering a menu (an endless loop?)");
            int event = 0;
            int length = 0;
            std::uint8_t* data = block_.data();
            if (dvdnav_get_next_block(nav_.get(), data, &event, &length) != DVDNAV_STATUS_OK)
                return Failed(std::string("the player stopped: ") + dvdnav_err_to_string(nav_.get()));
            ++budget_.blocks;
            switch (event) {
            case DVDNAV_VTS_CHANGE: {
                dvdnav_vts_change_event_t change{};
                std::memcpy(&change, data, sizeof change);
                vts_ = change.new_vtsN;
                break;
            }
            case DVDNAV_CELL_CHANGE:
                // A menu with no buttons and no still that jumps back to
                // itself: the viewer can never get anywhere.
                if (InMenu() && ++menuCells > 500)
                    return Failed(DescribePage(CurrentPage()) + " loops for ever without offering a choice");
                break;
            case DVDNAV_NAV_PACKET:
                if (dvdnav_is_domain_vts(nav_.get())) {
                    std::int32_t title = 0;
                    std::int32_t part = 0;
                    std::uint32_t pos = 0;
                    std::uint32_t len = 0;
                    dvdnav_current_title_info(nav_.get(), &title, &part);
                    dvdnav_get_position(nav_.get(), &pos, &len);
                    const bool fresh = title != lastTitle_ || pos < lastPos_;
                    lastTitle_ = title;
                    lastPos_ = pos;
                    if (fresh && title > 0) {
                        WalkTarget target;
                        target.kind = WalkTarget::Kind::Title;
                        target.number = title;
                        return target;
                    }
                } else {
                    lastTitle_ = 0;
                    lastPos_ = 0;
                    const pci_t* pci = dvdnav_get_current_nav_pci(nav_.get());
                    if (InMenu() && pci && pci->hli.hl_gi.hli_ss != 0 && pci->hli.hl_gi.btn_ns > 0) {
                        pci_ = *pci;
                        return AtPage();
                    }
                }
                break;
            case DVDNAV_STILL_FRAME: {
                dvdnav_still_event_t still{};
                std::memcpy(&still, data, sizeof still);
                // A menu that stops for ever without buttons is a dead end;
                // every other still is waited out.
                if (InMenu() && still.length == 0xff) {
                    pci_ = pci_t{};
                    return AtPage();
                }
                dvdnav_still_skip(nav_.get());
                break;
            }
            case DVDNAV_WAIT: dvdnav_wait_skip(nav_.get()); break;
            case DVDNAV_STOP: {
                WalkTarget target;
                target.kind = WalkTarget::Kind::Stop;
                return target;
            }
            default: break;
            }
        }
    }

    // Jumps to the last navigation unit of the title playing.
    bool SkipToTitleEnd()
    {
        std::uint32_t pos = 0;
        std::uint32_t len = 0;
        if (dvdnav_get_position(nav_.get(), &pos, &len) != DVDNAV_STATUS_OK)
            return false;
        if (len > 1 && pos + 1 < len)
            return dvdnav_sector_search(nav_.get(), static_cast<std::int64_t>(len) - 1, SEEK_SET) == DVDNAV_STATUS_OK;
        return true;
    }

    int ButtonCount() const { return pci_.hli.hl_gi.hli_ss != 0 ? pci_.hli.hl_gi.btn_ns : 0; }

    // Presses a button of the page last reached; empty when it was pressed.
    std::string Press(int button)
    {
        if (button < 1 || button > ButtonCount())
            return "the page has no button " + std::to_string(button);
        const vm_cmd_t& cmd = pci_.hli.btnit[button - 1].cmd;
        if (std::string why = OutsideJump(cmd, layout_, dvdnav_is_domain_vmgm(nav_.get()) ? 0 : vts_); !why.empty())
            return "the button " + why;
        if (dvdnav_button_select_and_activate(nav_.get(), &pci_, button) != DVDNAV_STATUS_OK)
            return std::string("the button cannot be pressed: ") + dvdnav_err_to_string(nav_.get());
        return {};
    }

private:
    bool InMenu() const { return dvdnav_is_domain_vmgm(nav_.get()) || dvdnav_is_domain_vtsm(nav_.get()); }

    MenuPageRef CurrentPage() const
    {
        MenuPageRef page;
        page.titleSet = dvdnav_is_domain_vmgm(nav_.get()) ? 0 : vts_;
        std::int32_t title = 0;
        std::int32_t pgcn = 0;
        std::int32_t pgn = 0;
        if (dvdnav_current_title_program(nav_.get(), &title, &pgcn, &pgn) == DVDNAV_STATUS_OK)
            page.pgc = pgcn;
        return page;
    }

    WalkTarget AtPage() const
    {
        WalkTarget target;
        target.kind = WalkTarget::Kind::Page;
        target.page = CurrentPage();
        return target;
    }

    NavPtr nav_;
    Budget& budget_;
    const Layout& layout_;
    std::array<std::uint8_t, DVD_VIDEO_LB_LEN> block_{};
    int vts_ = 0;
    int lastTitle_ = 0;
    std::uint32_t lastPos_ = 0;
    pci_t pci_{};
};

// What one stretch of playing without a choice did: where it went first, the
// titles it played, and where it came to rest.
struct Leg {
    WalkTarget first;
    std::vector<int> titles;
    WalkTarget end;
};

// Plays on until a page, a stop, a failure or a title already played in this
// leg. Notes on walk (when given) what each title returned to.
Leg Follow(Player& player, DiscWalk* walk)
{
    Leg leg;
    for (;;) {
        WalkTarget target = player.Advance();
        if (walk && !leg.titles.empty()) {
            const int last = leg.titles.back();
            if (last >= 1 && last <= static_cast<int>(walk->titles.size())) {
                WalkedTitle& title = walk->titles[static_cast<std::size_t>(last - 1)];
                if (title.returnsTo.kind == WalkTarget::Kind::None)
                    title.returnsTo = target;
            }
        }
        if (leg.first.kind == WalkTarget::Kind::None)
            leg.first = target;
        if (target.kind != WalkTarget::Kind::Title) {
            leg.end = target;
            return leg;
        }
        if (std::find(leg.titles.begin(), leg.titles.end(), target.number) != leg.titles.end()) {
            leg.end = target;
            leg.end.kind = WalkTarget::Kind::Loop;
            return leg;
        }
        leg.titles.push_back(target.number);
        if (walk && target.number >= 1 && target.number <= static_cast<int>(walk->titles.size()))
            walk->titles[static_cast<std::size_t>(target.number - 1)].played = true;
        if (!player.SkipToTitleEnd()) {
            leg.end = Failed("title " + std::to_string(target.number) + " cannot be followed to its end");
            return leg;
        }
    }
}

// Opens a player and presses the buttons of path, page by page, until the
// page they lead to offers its buttons.
std::optional<WalkTarget> Reach(Player& player, const std::vector<int>& path)
{
    Leg leg = Follow(player, nullptr);
    for (int button : path) {
        if (leg.end.kind != WalkTarget::Kind::Page)
            return std::nullopt;
        if (!player.Press(button).empty())
            return std::nullopt;
        leg = Follow(player, nullptr);
    }
    if (leg.end.kind != WalkTarget::Kind::Page)
        return std::nullopt;
    return leg.end;
}

void AddProblem(DiscWalk& walk, const std::string& text)
{
    if (std::find(walk.problems.begin(), walk.problems.end(), text) == walk.problems.end())
        walk.problems.push_back(text);
}

} // namespace

const WalkedPage* DiscWalk::FindPage(const MenuPageRef& page) const
{
    for (const WalkedPage& walked : pages)
        if (walked.page == page)
            return &walked;
    return nullptr;
}

DiscWalk WalkDisc(const std::string& path, const WalkLimits& limits)
{
    const auto started = Clock::now();
    DiscWalk walk;
    Budget budget{limits, started + limits.maxTime};
    const auto finish = [&] {
        walk.blocksRead = budget.blocks;
        walk.elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        return walk;
    };

    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        walk.problems.push_back(path + ": no such folder or image");
        return finish();
    }
    Layout layout;
    std::vector<std::string> jumps;
    ReadStructure(path, walk, layout, jumps);
    if (!walk.opened)
        return finish();
    if (!jumps.empty()) {
        // Playing such a disc could take the player library down with it.
        for (const std::string& jump : jumps)
            AddProblem(walk, jump);
        AddProblem(walk, "the disc was not played: it jumps outside itself");
        return finish();
    }

    Player first(path, budget, layout);
    if (!first.Ok()) {
        AddProblem(walk, "the disc cannot be played from first play");
        return finish();
    }
    const Leg start = Follow(first, &walk);
    walk.firstPlay = start.first;
    walk.playOrder = start.titles;
    if (start.end.kind == WalkTarget::Kind::Failed)
        AddProblem(walk, start.end.text);

    struct Pending {
        MenuPageRef page;
        std::vector<int> path;
    };
    std::deque<Pending> queue;
    std::vector<MenuPageRef> known;
    if (start.end.kind == WalkTarget::Kind::Page) {
        queue.push_back({start.end.page, {}});
        known.push_back(start.end.page);
    }
    while (!queue.empty()) {
        if (static_cast<int>(walk.pages.size()) >= limits.maxPages) {
            AddProblem(walk, "the disc has more than " + std::to_string(limits.maxPages) +
                                 " menu pages; the rest were not walked");
            break;
        }
        if (std::string why = budget.Exhausted(); !why.empty()) {
            AddProblem(walk, why);
            break;
        }
        const Pending pending = queue.front();
        queue.pop_front();
        WalkedPage page;
        page.page = pending.page;

        auto player = std::make_unique<Player>(path, budget, layout);
        if (!player->Ok() || !Reach(*player, pending.path)) {
            AddProblem(walk, DescribePage(pending.page) + " cannot be reached again");
            walk.pages.push_back(page);
            continue;
        }
        const int buttons = player->ButtonCount();
        for (int button = 1; button <= buttons; ++button) {
            if (!player) {
                player = std::make_unique<Player>(path, budget, layout);
                if (!player->Ok() || !Reach(*player, pending.path)) {
                    AddProblem(walk, DescribePage(pending.page) + " cannot be reached again");
                    break;
                }
            }
            WalkedButton walked;
            walked.number = button;
            if (std::string failed = player->Press(button); !failed.empty()) {
                walked.leadsTo = Failed(failed);
            } else {
                const Leg leg = Follow(*player, &walk);
                walked.leadsTo = leg.first;
                if (leg.end.kind == WalkTarget::Kind::Page &&
                    std::find(known.begin(), known.end(), leg.end.page) == known.end()) {
                    std::vector<int> next = pending.path;
                    next.push_back(button);
                    queue.push_back({leg.end.page, std::move(next)});
                    known.push_back(leg.end.page);
                }
                if (leg.end.kind == WalkTarget::Kind::Failed)
                    AddProblem(walk, "button " + std::to_string(button) + " of " + DescribePage(pending.page) + ": " +
                                         leg.end.text);
            }
            page.buttons.push_back(walked);
            player.reset();
        }
        walk.pages.push_back(page);
    }
    return finish();
}

std::string DescribePage(const MenuPageRef& page)
{
    if (page.pgc == 0) // the player could not say which
        return page.titleSet == 0 ? std::string("a menu of the video manager")
                                  : "a menu of title set " + std::to_string(page.titleSet);
    if (page.titleSet == 0)
        return "menu " + std::to_string(page.pgc) + " of the video manager";
    return "menu " + std::to_string(page.pgc) + " of title set " + std::to_string(page.titleSet);
}

std::string DescribeTarget(const WalkTarget& target)
{
    switch (target.kind) {
    case WalkTarget::Kind::None: return "(not walked)";
    case WalkTarget::Kind::Title: return "title " + std::to_string(target.number);
    case WalkTarget::Kind::Page: return DescribePage(target.page);
    case WalkTarget::Kind::Stop: return "stop";
    case WalkTarget::Kind::Loop: return "title " + std::to_string(target.number) + " again";
    case WalkTarget::Kind::Failed: return "failure: " + target.text;
    }
    return {};
}

std::string FormatLength(std::int64_t ms)
{
    const std::int64_t seconds = ms / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

std::vector<std::string> DescribeWalk(const DiscWalk& walk)
{
    std::vector<std::string> lines;
    const auto video = [](const WalkVideo& v) {
        return std::string(v.tvSystem == 0 ? "PAL" : "NTSC") + " " + (v.aspect == 0 ? "4:3" : "16:9");
    };
    if (walk.managerMenu.present)
        lines.push_back("video manager menu: " + video(walk.managerMenu));
    for (const WalkedTitleSet& set : walk.titleSets)
        lines.push_back("title set " + std::to_string(set.number) + ": titles " + video(set.titles) +
                        (set.menus.present ? ", menus " + video(set.menus) : std::string(", no menus")));
    lines.push_back(std::to_string(walk.titles.size()) + (walk.titles.size() == 1 ? " title" : " titles"));
    for (const WalkedTitle& title : walk.titles)
        lines.push_back("  title " + std::to_string(title.number) + " (title set " + std::to_string(title.titleSet) +
                        "): " + FormatLength(title.lengthMs) + ", " +
                        (title.played ? "returns to " + DescribeTarget(title.returnsTo) : std::string("never played")));
    lines.push_back("first play: " + DescribeTarget(walk.firstPlay));
    if (!walk.playOrder.empty()) {
        std::string order = "play order:";
        for (int title : walk.playOrder)
            order += " " + std::to_string(title);
        lines.push_back(order);
    }
    for (const WalkedPage& page : walk.pages) {
        lines.push_back(DescribePage(page.page) + ": " + std::to_string(page.buttons.size()) +
                        (page.buttons.size() == 1 ? " button" : " buttons"));
        for (const WalkedButton& button : page.buttons)
            lines.push_back("  button " + std::to_string(button.number) + " -> " + DescribeTarget(button.leadsTo));
    }
    for (const std::string& problem : walk.problems)
        lines.push_back("problem: " + problem);
    return lines;
}

} // namespace tl
