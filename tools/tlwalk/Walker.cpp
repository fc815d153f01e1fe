/*
 * Reads a disc's IFO files with libdvdread into a DiscWalk report and a DiscShape, checks every
 * navigation command through NavCommands before anything plays, then plays the disc with
 * libdvdnav. Each Player is a fresh libdvdnav instance started at first play. Follow plays one leg
 * without a choice; Reach replays a list of presses to get back to a menu page. Walk explores the
 * pages it finds breadth-first, one fresh Player per button, then PressMenuKeys tries the menu key
 * during each title that was reached. One Budget is shared by all of them: it counts the blocks
 * read and holds the deadline. Library calls that open, read, seek or close are scoped by a
 * CallWatch.
 */
#include "tlwalk/Walker.h"

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_types.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "authoring/ProgramStreamScan.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"
#include "tlwalk/CallWatch.h"
#include "tlwalk/NavCommands.h"
#include "tlwalk/Said.h"

namespace tl::walker {

namespace {

using Clock = std::chrono::steady_clock;

// A navigation packet holds at most this many buttons.
constexpr int kMaxButtons = 36;
// How much of a title's video is read for its audio streams.
constexpr std::uint32_t kAudioScanBlocks = 256;
// Pressed instead of a button: the remote control's title and menu keys.
constexpr int kTitleKey = -1;
// Both keys are negative so they never clash with button numbers, which start at 1. Press,
// PathText, Reach and MenuKeyDuring tell keys from buttons by these two values.
constexpr int kRootKey = -2;

// Log callbacks that drop every message; DVDOpen2 and dvdnav_open2 are given these so the
// libraries print nothing.
void QuietNavLog(void*, dvdnav_logger_level_t, const char*, va_list) {}
void QuietReadLog(void*, dvd_logger_level_t, const char*, va_list) {}

// Deleters so each unique_ptr below calls its library's own close function; closing a player and
// closing an IFO run under a CallWatch.
struct NavCloser {
    void operator()(dvdnav_t* nav) const
    {
        const CallWatch watch;
        dvdnav_close(nav);
    }
};
struct ReaderCloser {
    void operator()(dvd_reader_t* dvd) const { DVDClose(dvd); }
};
struct IfoCloser {
    void operator()(ifo_handle_t* ifo) const
    {
        const CallWatch watch;
        ifoClose(ifo);
    }
};
struct FileCloser {
    void operator()(dvd_file_t* file) const { DVDCloseFile(file); }
};
using NavPtr = std::unique_ptr<dvdnav_t, NavCloser>;
using ReaderPtr = std::unique_ptr<dvd_reader_t, ReaderCloser>;
using IfoPtr = std::unique_ptr<ifo_handle_t, IfoCloser>;
using FilePtr = std::unique_ptr<dvd_file_t, FileCloser>;

// Zero-padded to at least two digits: 5 gives "05", as in "VTS_05_1.VOB". The title set count is
// capped at 99 elsewhere, so set numbers stay at two digits.
std::string TwoDigits(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// A target of kind Failed that carries the reason text; Walk and Follow pass it on as a problem.
WalkTarget Failed(std::string text)
{
    WalkTarget target;
    target.kind = WalkTarget::Kind::Failed;
    target.text = std::move(text);
    return target;
}

// The walk's shared allowance of blocks and time, and the steps it reports.
struct Budget {
    // Budget holds references only: the limits and the report must outlive it.
    const WalkLimits& limits;
    Clock::time_point deadline;
    const StepReport& report;
    // Raised by Player::Advance, one per block the player returns, across all players of the walk.
    std::int64_t blocks = 0;

    // An empty text means allowance is left. Blocks are checked before time, so when both are used
    // up the block text is the one given. The time text shows maxTime's count divided by 1000.
    std::string Exhausted() const
    {
        if (blocks >= limits.maxBlocks)
            return Say("TLAPP_WalkBlocksUsed", {N(limits.maxBlocks)});
        if (Clock::now() >= deadline)
            return Say("TLAPP_WalkTimeUsed", {N(limits.maxTime.count() / 1000)});
        return {};
    }
    // The report may be empty; ReadDiscShape passes an empty one, and then steps are not reported.
    void Step(const std::string& step) const
    {
        if (report)
            report(step);
    }
};

// Maps the IFO's codes to WalkVideo's: a video_format of 1 gives tvSystem 0 and any other value
// gives 1; a display aspect code of 3 gives aspect 1 and any other gives 0.
WalkVideo VideoOf(const video_attr_t& attr)
{
    WalkVideo video;
    video.present = true;
    video.tvSystem = attr.video_format == 1 ? 0U : 1U;       // the IFO says 0 NTSC, 1 PAL
    video.aspect = attr.display_aspect_ratio == 3 ? 1U : 0U; // 3 = 16:9
    return video;
}

// Audio format codes not listed here, such as 1 and 5, give Other.
AudioCoding CodingOf(unsigned format)
{
    switch (format) {
    case 0: return AudioCoding::Ac3;
    case 2:
    case 3: return AudioCoding::Mpeg; // MPEG-1, MPEG-2 with extension
    case 4: return AudioCoding::Lpcm;
    case 6: return AudioCoding::Dts;
    default: return AudioCoding::Other;
    }
}

// Every field is binary-coded decimal, and the top two bits of frame_u pick the rate: 1 gives 25
// fps, and any other value gives 30000/1001. For example hour 0x01, minute 0x30, second 0x15 and
// frame_u 0x52 (rate bits 1, frames 12) gives 5415 s, which is 5415000 ms, plus round(12 × 1000 /
// 25) = 480, for 5415480 ms.
std::int64_t TimeMs(const dvd_time_t& time)
{
    const auto bcd = [](std::uint8_t v) {
        const int value = (v >> 4) * 10 + (v & 0x0f);
        return static_cast<std::int64_t>(value);
    };
    const int rate = (time.frame_u >> 6) == 1 ? 25 : 30;
    const double fps = rate == 25 ? 25.0 : 30000.0 / 1001.0;
    const std::int64_t frames = bcd(time.frame_u & 0x3f);
    return (bcd(time.hour) * 3600 + bcd(time.minute) * 60 + bcd(time.second)) * 1000 +
           std::llround(static_cast<double>(frames) * 1000.0 / fps);
}

// A null table gives an empty list even when count is above zero.
std::vector<std::uint64_t> Commands(const vm_cmd_t* commands, int count)
{
    std::vector<std::uint64_t> bits;
    for (int i = 0; commands && i < count; ++i)
        bits.push_back(CommandBits(commands[i].bytes));
    return bits;
}

// A null chain gives a shape with only entryId set. cells is 0 when there is no cell_playback
// table, whatever nr_of_cells says.
PgcShape ShapeOf(const pgc_t* pgc, int entryId)
{
    PgcShape shape;
    shape.entryId = entryId;
    if (!pgc)
        return shape;
    shape.programs = pgc->nr_of_programs;
    shape.cells = pgc->cell_playback ? pgc->nr_of_cells : 0;
    shape.next = pgc->next_pgc_nr;
    shape.prev = pgc->prev_pgc_nr;
    shape.goUp = pgc->goup_pgc_nr;
    if (const pgc_command_tbl_t* table = pgc->command_tbl) {
        shape.pre = Commands(table->pre_cmds, table->nr_of_pre);
        shape.post = Commands(table->post_cmds, table->nr_of_post);
        shape.cell = Commands(table->cell_cmds, table->nr_of_cell);
    }
    return shape;
}

// The menus of the first language unit: the one a player without a menu
// language of its own shows.
std::vector<PgcShape> MenuShapes(const pgci_ut_t* menus)
{
    // The first language unit is empty or missing on some discs: then there are no menus. Shapes
    // follow the table's order, so entry n (from 0) is program chain n + 1 of the domain.
    std::vector<PgcShape> shapes;
    if (!menus || menus->nr_of_lus == 0 || !menus->lu || !menus->lu[0].pgcit)
        return shapes;
    const pgcit_t* table = menus->lu[0].pgcit;
    for (int i = 0; table->pgci_srp && i < table->nr_of_pgci_srp; ++i)
        shapes.push_back(ShapeOf(table->pgci_srp[i].pgc, table->pgci_srp[i].entry_id));
    return shapes;
}

// The cells of a title set's menus or titles must lie inside its VOB files:
// a VOB cut short plays until the player hits the hole.
void CheckVobSize(dvd_reader_t* dvd, int vts, dvd_read_domain_t domain, const c_adt_t* cells,
                  std::vector<std::string>& problems)
{
    // last_byte is the offset of the table's last byte, so last_byte + 1 is its size, and the
    // first 8 bytes are its header. For example last_byte 31 gives (32 − 8) / sizeof(cell_adr_t)
    // entries. A table no larger than its header has nothing to check.
    if (!cells || !cells->cell_adr_table || cells->last_byte + 1U <= 8U)
        return;
    const std::size_t count = (cells->last_byte + 1U - 8U) / sizeof(cell_adr_t);
    std::uint32_t end = 0;
    // end is one past the highest last sector of any cell: the number of blocks the VOB has to
    // have.
    for (std::size_t i = 0; i < count; ++i)
        end = std::max(end, cells->cell_adr_table[i].last_sector + 1U);
    const bool menus = domain == DVD_READ_MENU_VOBS;
    // The name is only used in problem texts; title set 0 is the video manager, whose menus are
    // VIDEO_TS.VOB.
    const std::string name =
        vts == 0 ? std::string("VIDEO_TS.VOB") : "VTS_" + TwoDigits(vts) + (menus ? "_0.VOB" : "_1.VOB");
    FilePtr file(DVDOpenFile(dvd, vts, domain));
    if (!file) {
        problems.push_back(Say("TLAPP_WalkVobMissing", {name}));
        return;
    }
    // DVDFileSize counts in blocks; a negative size is an error, and then no comparison is made.
    const ssize_t blocks = DVDFileSize(file.get());
    if (blocks >= 0 && static_cast<std::uint64_t>(blocks) < end)
        problems.push_back(Say("TLAPP_WalkVobShort", {name, N(blocks), N(end)}));
}

// The audio streams at the start of a title's video (all of it when short).
void ReadTitleAudio(dvd_file_t* vobs, const pgc_t* pgc, WalkedTitle& title)
{
    // The span runs from the lowest first sector to the highest last sector over all cells, so
    // cells out of order still give the whole range.
    if (!vobs || !pgc || !pgc->cell_playback || pgc->nr_of_cells == 0)
        return;
    std::uint32_t first = pgc->cell_playback[0].first_sector;
    std::uint32_t last = pgc->cell_playback[0].last_sector;
    for (int c = 1; c < pgc->nr_of_cells; ++c) {
        first = std::min(first, pgc->cell_playback[c].first_sector);
        last = std::max(last, pgc->cell_playback[c].last_sector);
    }
    // Sectors that run backwards give nothing to read, and audioFound and audioReadWhole keep
    // their defaults.
    if (last < first)
        return;
    // At most kAudioScanBlocks blocks are read from the start of the span, 32 at a time. The loop
    // stops early once the scan has every stream in audioMap, on a read error, or on a short read.
    const std::uint32_t blocks = std::min(last - first + 1, kAudioScanBlocks);
    ProgramStreamScan scan;
    std::array<unsigned char, std::size_t{32} * DVD_VIDEO_LB_LEN> buffer{};
    std::uint32_t done = 0;
    while (done < blocks && !scan.HasAll(title.audioMap)) {
        const std::uint32_t count = std::min<std::uint32_t>(32, blocks - done);
        // The block offset is relative to the title VOB file that vobs opened.
        const ssize_t got = DVDReadBlocks(vobs, static_cast<int>(first + done), count, buffer.data());
        if (got <= 0)
            break;
        for (ssize_t b = 0; b < got; ++b)
            scan.Pack(buffer.data() + b * DVD_VIDEO_LB_LEN, DVD_VIDEO_LB_LEN);
        done += static_cast<std::uint32_t>(got);
        if (static_cast<std::uint32_t>(got) < count)
            break;
    }
    title.audioFound = scan.Audio();
    // Set only when the whole span was read: a 100-block span reads all 100 and gives true, while
    // a 1000-block span stops at 256 and gives false.
    title.audioReadWhole = done == last - first + 1;
}

// An IFO file and its backup copy are the same bytes. In a folder whose copies
// differ one of them is damaged (a copy broken off, a few bytes changed), and
// the player library is not to be trusted with either: it reads the damaged
// one first, and some damage makes it fail on the way to the backup.
std::vector<std::string> DifferingIfoCopies(const std::string& path)
{
    namespace fs = std::filesystem;
    // Every filesystem call here takes ec, so errors don't throw; a failed directory listing just
    // yields no entries.
    std::error_code ec;
    fs::path folder = path;
    if (!fs::is_directory(folder, ec))
        return {}; // an image: the library reads it as it is
    // The path may be the disc's root folder, holding a VIDEO_TS folder; the name is matched
    // without regard to case.
    if (!SameTextIgnoringCase(folder.filename().string(), "VIDEO_TS")) {
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (SameTextIgnoringCase(entry.path().filename().string(), "VIDEO_TS") && entry.is_directory(ec))
                folder = entry.path();
    }
    // Keys are upper-case, so "vts_01_0.ifo" pairs with "VTS_01_0.BUP" whatever the case on disk.
    // The map is sorted, so problems come out in name order.
    std::map<std::string, fs::path> files; // by upper-case name
    for (const auto& entry : fs::directory_iterator(folder, ec))
        files[AsciiUpper(entry.path().filename().string())] = entry.path();
    std::vector<std::string> problems;
    // Files above 16 MiB (16 << 20 bytes) are not compared, and are not reported either.
    constexpr std::uintmax_t kLargest = 16U << 20;
    for (const auto& [name, ifo] : files) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".IFO") != 0)
            continue;
        const std::string backupName = name.substr(0, name.size() - 4) + ".BUP";
        const auto backup = files.find(backupName);
        if (backup == files.end())
            continue;
        const std::uintmax_t ifoSize = fs::file_size(ifo, ec);
        // When the first size fails, ec is already set, so the backup is not sized and the pair is
        // skipped.
        const std::uintmax_t backupSize = ec ? 0 : fs::file_size(backup->second, ec);
        if (ec || ifoSize > kLargest || backupSize > kLargest)
            continue;
        try {
            // The two files are compared byte for byte in full; identical copies are not reported.
            if (ReadWholeFile(ifo.string()) == ReadWholeFile(backup->second.string()))
                continue;
        } catch (const std::exception&) {
            continue; // unreadable: the library will say so
        }
        problems.push_back(Say("TLAPP_WalkIfoCopiesDiffer", {name, backupName, static_cast<std::int64_t>(ifoSize),
                                                             static_cast<std::int64_t>(backupSize)}));
    }
    return problems;
}

// What the IFO files say: the titles and their lengths, the video and audio
// of each domain, the navigation commands, and whether the VOB files are as
// long as the IFOs say.
// NOLINTNEXTLINE(readability-function-size): longer than the limit before it came; to be split
void ReadStructure(const std::string& path, DiscWalk& walk, DiscShape& shape, const Budget& budget)
{
    // Static, so the callback table passed to DVDOpen2 stays valid for as long as the reader
    // lives.
    static const dvd_logger_cb quiet{QuietReadLog};
    budget.Step(Say("TLAPP_WalkStepBackups"));
    // Differing copies end the read before libdvdread opens anything. walk.opened stays false, so
    // Walk stops as well.
    if (std::vector<std::string> differ = DifferingIfoCopies(path); !differ.empty()) {
        walk.problems = std::move(differ);
        walk.problems.push_back(Say("TLAPP_WalkNavDamaged"));
        return;
    }
    budget.Step(Say("TLAPP_WalkStepOpening"));
    ReaderPtr dvd;
    {
        const CallWatch watch;
        dvd.reset(DVDOpen2(nullptr, &quiet, path.c_str()));
    }
    if (!dvd) {
        walk.problems.push_back(Say("TLAPP_WalkNotOpened", {path}));
        return;
    }
    budget.Step(Say("TLAPP_WalkStepManager"));
    IfoPtr vmg;
    {
        const CallWatch watch;
        vmg.reset(ifoOpen(dvd.get(), 0));
    }
    if (!vmg || !vmg->vmgi_mat) {
        walk.problems.push_back(Say("TLAPP_WalkNoManager"));
        return;
    }
    // Set as soon as the manager IFO is read, even if title sets or the title table fail later.
    walk.opened = true;
    // A start sector of 0 for the manager menu VOB means there is none, so there is no menu video
    // and no size check.
    if (vmg->vmgi_mat->vmgm_vobs != 0) {
        walk.managerMenu = VideoOf(vmg->vmgi_mat->vmgm_video_attr);
        CheckVobSize(dvd.get(), 0, DVD_READ_MENU_VOBS, vmg->menu_c_adt, walk.problems);
    }
    shape.firstPlayPresent = vmg->first_play_pgc != nullptr;
    shape.firstPlay = ShapeOf(vmg->first_play_pgc, 0);
    shape.managerMenus = MenuShapes(vmg->pgci_ut);

    // Capped at 99 sets. Index 0 of both vectors is unused, so set n is at index n. The IFO
    // handles stay open in sets so the title loop below can read their tables.
    const int setCount = std::min<int>(vmg->vmgi_mat->vmg_nr_of_title_sets, 99);
    std::vector<IfoPtr> sets(static_cast<std::size_t>(setCount) + 1);
    shape.sets.assign(static_cast<std::size_t>(setCount) + 1, {});
    for (int vts = 1; vts <= setCount; ++vts) {
        budget.Step(Say("TLAPP_WalkStepTitleSet", {N(vts)}));
        IfoPtr set;
        {
            const CallWatch watch;
            set.reset(ifoOpen(dvd.get(), vts));
        }
        // An unreadable set is reported and skipped; its shape entry keeps present false.
        if (!set || !set->vtsi_mat) {
            walk.problems.push_back(Say("TLAPP_WalkNoSetIfo", {N(vts), TwoDigits(vts)}));
            continue;
        }
        const vtsi_mat_t& mat = *set->vtsi_mat;
        WalkedTitleSet info;
        info.number = vts;
        // When the menu VOB starts where the title VOB does, the menus take no sectors, so there
        // is no menu video and no size check.
        if (mat.vtsm_vobs != 0 && mat.vtsm_vobs != mat.vtstt_vobs) {
            info.menus = VideoOf(mat.vtsm_video_attr);
            CheckVobSize(dvd.get(), vts, DVD_READ_MENU_VOBS, set->menu_c_adt, walk.problems);
        }
        info.titles = VideoOf(mat.vts_video_attr);
        // At most 8 streams. The channels field holds the count minus one, so 1 gives 2 channels.
        for (int a = 0; a < std::min<int>(mat.nr_of_vts_audio_streams, 8); ++a)
            info.audio.push_back(
                WalkAudio{CodingOf(mat.vts_audio_attr[a].audio_format), a, mat.vts_audio_attr[a].channels + 1});
        CheckVobSize(dvd.get(), vts, DVD_READ_TITLE_VOBS, set->vts_c_adt, walk.problems);
        walk.titleSets.push_back(info);

        SetShape& setShape = shape.sets[static_cast<std::size_t>(vts)];
        setShape.present = true;
        setShape.menus = MenuShapes(set->pgci_ut);
        for (int i = 0; set->vts_pgcit && set->vts_pgcit->pgci_srp && i < set->vts_pgcit->nr_of_pgci_srp; ++i)
            setShape.titles.push_back(ShapeOf(set->vts_pgcit->pgci_srp[i].pgc, 0));
        // Index 0 is a placeholder, so the set's title t is at partPgcs[t].
        setShape.partPgcs.assign(1, {});
        if (set->vts_ptt_srpt && set->vts_ptt_srpt->title)
            for (int t = 0; t < set->vts_ptt_srpt->nr_of_srpts; ++t) {
                std::vector<int> parts;
                const ttu_t& title = set->vts_ptt_srpt->title[t];
                for (int p = 0; title.ptt && p < title.nr_of_ptts; ++p)
                    parts.push_back(title.ptt[p].pgcn);
                setShape.partPgcs.push_back(std::move(parts));
            }
        sets[static_cast<std::size_t>(vts)] = std::move(set);
    }

    // Without a title table no titles are listed, and shape.titles stays empty.
    if (!vmg->tt_srpt || !vmg->tt_srpt->title) {
        walk.problems.push_back(Say("TLAPP_WalkNoTitleTable"));
        return;
    }
    shape.titles.assign(1, {});
    std::vector<FilePtr> vobs(static_cast<std::size_t>(setCount) + 1);
    for (int t = 0; t < std::min<int>(vmg->tt_srpt->nr_of_srpts, 99); ++t) {
        const title_info_t& entry = vmg->tt_srpt->title[t];
        // Added even when the title's set can't be read, so disc title n stays at index n.
        shape.titles.emplace_back(entry.title_set_nr, entry.vts_ttn);
        WalkedTitle title;
        title.number = t + 1;
        title.titleSet = entry.title_set_nr;
        // The range check keeps the index inside sets; a title set number outside 1..setCount
        // gives no set.
        const ifo_handle_t* set =
            entry.title_set_nr >= 1 && entry.title_set_nr <= setCount ? sets[entry.title_set_nr].get() : nullptr;
        const pgc_t* pgc = nullptr;
        if (!set) {
            walk.problems.push_back(Say("TLAPP_WalkTitleSetUnreadable", {N(t + 1), N(entry.title_set_nr)}));
        } else if (set->vts_ptt_srpt && set->vts_ptt_srpt->title && set->vts_pgcit && entry.vts_ttn >= 1 &&
                   entry.vts_ttn <= set->vts_ptt_srpt->nr_of_srpts &&
                   set->vts_ptt_srpt->title[entry.vts_ttn - 1].nr_of_ptts > 0 &&
                   set->vts_ptt_srpt->title[entry.vts_ttn - 1].ptt) {
            // The program chain of the title's first part gives its length and audio.
            const int pgcn = set->vts_ptt_srpt->title[entry.vts_ttn - 1].ptt[0].pgcn;
            if (pgcn >= 1 && pgcn <= set->vts_pgcit->nr_of_pgci_srp && set->vts_pgcit->pgci_srp)
                pgc = set->vts_pgcit->pgci_srp[pgcn - 1].pgc;
        } else {
            walk.problems.push_back(Say("TLAPP_WalkTitleNoPgc", {N(t + 1)}));
        }
        if (pgc) {
            title.lengthMs = TimeMs(pgc->playback_time);
            for (int a = 0; a < std::min<int>(set->vtsi_mat->nr_of_vts_audio_streams, 8); ++a) {
                // Bit 15 of audio_control says the stream is present, and bits 8 to 12 give its
                // number. 0x8200 maps to stream 2, while a stream that is absent or numbered above
                // 7 maps to −1.
                const std::uint16_t control = pgc->audio_control[a];
                const int number = (control >> 8) & 0x1f;
                title.audioMap.push_back((control & 0x8000) != 0 && number <= 7 ? number : -1);
            }
            budget.Step(Say("TLAPP_WalkStepAudio", {N(t + 1)}));
            // Each set's title VOB file is opened once and reused for all its titles; the vector
            // closes them when ReadStructure returns.
            FilePtr& file = vobs[entry.title_set_nr];
            if (!file)
                file.reset(DVDOpenFile(dvd.get(), entry.title_set_nr, DVD_READ_TITLE_VOBS));
            // The watch stays alive for the whole audio read below.
            const CallWatch watch;
            ReadTitleAudio(file.get(), pgc, title);
        }
        walk.titles.push_back(title);
    }
}

// One player: a libdvdnav instance playing from first play.
class Player {
public:
    // On failure nav_ stays null and Ok is false, and callers check Ok before anything else.
    // Read-ahead is off, and positions are counted over the whole program chain, which
    // SkipToTitleEnd relies on.
    Player(const std::string& path, Budget& budget, const DiscShape& shape) : budget_(budget), shape_(shape)
    {
        static const dvdnav_logger_cb quiet{QuietNavLog};
        const CallWatch watch;
        dvdnav_t* nav = nullptr;
        if (dvdnav_open2(&nav, nullptr, &quiet, path.c_str()) != DVDNAV_STATUS_OK) {
            // dvdnav_open2 may have filled nav before it failed; it is closed here because nav_
            // never takes it.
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
        // leg counts the blocks of this call alone. domainSteps counts cell changes per domain,
        // indexed by DomainIndex, and starts again at zero on each call.
        std::int64_t leg = 0;
        std::array<int, 4> domainSteps{};
        for (;;) {
            // Checked before every block, so a walk stops within one block of its allowance.
            if (std::string why = budget_.Exhausted(); !why.empty())
                return Failed(why);
            if (++leg > budget_.limits.maxBlocksPerLeg)
                return Failed(Say("TLAPP_WalkEndlessLeg", {N(budget_.limits.maxBlocksPerLeg)}));
            int event = 0;
            int length = 0;
            std::uint8_t* data = block_.data();
            dvdnav_status_t status = DVDNAV_STATUS_ERR;
            {
                const CallWatch watch;
                status = dvdnav_get_next_block(nav_.get(), data, &event, &length);
            }
            if (status != DVDNAV_STATUS_OK)
                return Failed(Say("TLAPP_WalkPlayerStopped", {std::string(dvdnav_err_to_string(nav_.get()))}));
            // The shared count that Exhausted tests against maxBlocks.
            ++budget_.blocks;
            switch (event) {
            case DVDNAV_VTS_CHANGE: {
                dvdnav_vts_change_event_t change{};
                // The event's data lies in the block buffer and is copied out into a properly
                // typed value.
                std::memcpy(&change, data, sizeof change);
                vts_ = change.new_vtsN;
                break;
            }
            case DVDNAV_CELL_CHANGE: {
                // A domain that goes from chain to chain or cell to cell
                // without a title starting or a menu offering its buttons:
                // the viewer can never get anywhere.
                const int domain = DomainIndex();
                if (++domainSteps[static_cast<std::size_t>(domain)] > budget_.limits.maxStepsPerDomain)
                    return Failed(Say("TLAPP_WalkLoopsForEver", {Where()}));
                break;
            }
            case DVDNAV_NAV_PACKET:
                if (dvdnav_is_domain_vts(nav_.get())) {
                    std::int32_t title = 0;
                    std::int32_t part = 0;
                    std::uint32_t pos = 0;
                    std::uint32_t len = 0;
                    dvdnav_current_title_info(nav_.get(), &title, &part);
                    dvdnav_get_position(nav_.get(), &pos, &len);
                    // A title is new when its number changed or its position went back. Title 2 at
                    // sector 500 and then at sector 10 counts as starting again; Follow turns such
                    // a repeat into a Loop.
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
                    // Leaving the titles clears the record, so a return to the same title counts
                    // as new.
                    lastTitle_ = 0;
                    lastPos_ = 0;
                    const pci_t* pci = dvdnav_get_current_nav_pci(nav_.get());
                    // A nonzero hli_ss marks valid highlight information. The packet is copied
                    // because buttons are later pressed from pci_, not from the library's current
                    // packet.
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
                const CallWatch watch;
                // Finite stills are skipped rather than waited out.
                dvdnav_still_skip(nav_.get());
                break;
            }
            case DVDNAV_WAIT: {
                const CallWatch watch;
                dvdnav_wait_skip(nav_.get());
                break;
            }
            case DVDNAV_STOP: {
                WalkTarget target;
                target.kind = WalkTarget::Kind::Stop;
                return target;
            }
            default: break;
            }
        }
    }

    // Goes on to the last navigation unit of the title playing. A title
    // shorter than the step the player can seek by is played through.
    void SkipToTitleEnd()
    {
        std::uint32_t pos = 0;
        std::uint32_t len = 0;
        if (dvdnav_get_position(nav_.get(), &pos, &len) != DVDNAV_STATUS_OK)
            return;
        // Seeks to the last sector of the chain unless the player is already there or the length
        // is 1 or less.
        if (len > 1 && pos + 1 < len) {
            const CallWatch watch;
            dvdnav_sector_search(nav_.get(), static_cast<std::int64_t>(len) - 1, SEEK_SET);
        }
    }

    // The buttons of the page last reached, as its navigation packet
    // declares them and as many as a packet can hold.
    int DeclaredButtons() const { return pci_.hli.hl_gi.hli_ss != 0 ? pci_.hli.hl_gi.btn_ns : 0; }
    int ButtonCount() const { return std::min(DeclaredButtons(), kMaxButtons); }

    // Presses a button of the page last reached, or a key of the remote
    // control; empty when it was pressed.
    std::string Press(int button)
    {
        // Keys need no page. dvdnav_menu_call fails when there is no such menu to go to.
        if (button == kTitleKey || button == kRootKey) {
            const CallWatch watch;
            if (dvdnav_menu_call(nav_.get(), button == kTitleKey ? DVD_MENU_Title : DVD_MENU_Root) != DVDNAV_STATUS_OK)
                return Say("TLAPP_WalkMenuKeyNowhere");
            return {};
        }
        // Button numbers run from 1 to ButtonCount; 0, negative numbers other than the two keys,
        // and numbers above the count are refused.
        if (button < 1 || button > ButtonCount())
            return Say("TLAPP_WalkNoSuchButton", {N(button)});
        const vm_cmd_t& cmd = pci_.hli.btnit[button - 1].cmd;
        // The button's command is checked with BadLink against the disc's shape before libdvdnav
        // runs it. It runs in the chain of the current page: the manager's menus when titleSet is
        // 0, and otherwise a menu of the title set.
        const MenuPageRef page = CurrentPage();
        const PgcRef at{page.titleSet == 0 ? Domain::ManagerMenus : Domain::SetMenus, page.titleSet, page.pgc};
        if (std::string why = BadLink(DecodeCommand(CommandBits(cmd.bytes)), shape_, at); !why.empty())
            return Say("TLAPP_WalkTheButton", {why});
        const CallWatch watch;
        // The button is pressed from the stored copy of the page's packet.
        if (dvdnav_button_select_and_activate(nav_.get(), &pci_, button) != DVDNAV_STATUS_OK)
            return Say("TLAPP_WalkButtonNotPressed", {std::string(dvdnav_err_to_string(nav_.get()))});
        return {};
    }

private:
    bool InMenu() const { return dvdnav_is_domain_vmgm(nav_.get()) || dvdnav_is_domain_vtsm(nav_.get()); }

    // 0 first play, 1 manager menus, 2 title set menus, 3 anything else: the four slots of
    // domainSteps.
    int DomainIndex() const
    {
        if (dvdnav_is_domain_fp(nav_.get()))
            return 0;
        if (dvdnav_is_domain_vmgm(nav_.get()))
            return 1;
        return dvdnav_is_domain_vtsm(nav_.get()) ? 2 : 3;
    }

    // The place playing, for a problem text.
    std::string Where() const
    {
        if (dvdnav_is_domain_fp(nav_.get()))
            return Say("TLAPP_WalkFirstPlay");
        if (InMenu())
            return DescribePage(CurrentPage());
        std::int32_t title = 0;
        std::int32_t part = 0;
        dvdnav_current_title_info(nav_.get(), &title, &part);
        return title > 0 ? Say("TLAPP_WalkTitle", {N(title)}) : Say("TLAPP_WalkSomeTitle", {N(vts_)});
    }

    // titleSet is 0 in the manager's menus and otherwise vts_, the last set announced by a VTS
    // change. pgc stays 0 when the library can't say.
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
    const DiscShape& shape_;
    std::array<std::uint8_t, DVD_VIDEO_LB_LEN> block_{};
    // Changed only by DVDNAV_VTS_CHANGE events.
    int vts_ = 0;
    // With lastPos_, used to tell a title starting from one still playing.
    int lastTitle_ = 0;
    std::uint32_t lastPos_ = 0;
    // The packet of the page last reached; Press reads its buttons from this copy.
    pci_t pci_{};
};

// What one stretch of playing without a choice did: where it went first, the
// titles it played, and where it came to rest.
struct Leg {
    // The first thing the leg reached; end is where it stopped, and titles lists the titles in the
    // order they played.
    WalkTarget first;
    std::vector<int> titles;
    WalkTarget end;
};

// Plays on until a page, a stop, a failure or a title already played in this
// leg. Notes on walk (when given) what each title returned to.
Leg Follow(Player& player, DiscWalk* walk, const Budget& budget)
{
    Leg leg;
    for (;;) {
        WalkTarget target = player.Advance();
        // What comes after a title is what that title returned to. Only the first return seen in
        // the whole walk is kept for each title.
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
        // A title played twice in one leg ends it as a Loop, because that title would play forever
        // without a choice.
        if (std::find(leg.titles.begin(), leg.titles.end(), target.number) != leg.titles.end()) {
            leg.end = target;
            leg.end.kind = WalkTarget::Kind::Loop;
            return leg;
        }
        leg.titles.push_back(target.number);
        if (walk && target.number >= 1 && target.number <= static_cast<int>(walk->titles.size()))
            walk->titles[static_cast<std::size_t>(target.number - 1)].played = true;
        budget.Step(Say("TLAPP_WalkStepFollow", {N(target.number)}));
        // Skipping to the title's end makes the next Advance report what follows the title.
        player.SkipToTitleEnd();
    }
}

// Presses joined by ", ": {kRootKey, 3} gives the menu key text followed by the text for button 3.
std::string PathText(const std::vector<int>& path)
{
    std::string text;
    for (const int button : path)
        text += (text.empty() ? "" : ", ") + (button == kTitleKey  ? Say("TLAPP_WalkTitleKey")
                                              : button == kRootKey ? Say("TLAPP_WalkMenuKey")
                                                                   : Say("TLAPP_WalkButton", {N(button)}));
    return text;
}

// Presses the buttons of path, page by page (or a menu key where the path
// says so), until the page they lead to offers its buttons.
std::optional<WalkTarget> Reach(Player& player, const std::vector<int>& path, const Budget& budget)
{
    budget.Step(path.empty() ? Say("TLAPP_WalkStepPlay") : Say("TLAPP_WalkStepPlayPress", {PathText(path)}));
    // Plays from first play until it comes to rest. A button press needs the leg before it to have
    // ended on a page, but a key does not.
    Leg leg = Follow(player, nullptr, budget);
    for (int button : path) {
        const bool key = button == kTitleKey || button == kRootKey;
        if (!key && leg.end.kind != WalkTarget::Kind::Page)
            return std::nullopt;
        if (!player.Press(button).empty())
            return std::nullopt;
        leg = Follow(player, nullptr, budget);
    }
    // Only a final leg that ends on a page gives a target; any failed press or other end gives
    // nullopt.
    if (leg.end.kind != WalkTarget::Kind::Page)
        return std::nullopt;
    return leg.end;
}

// Plays from first play along path (as Reach does) until title `number`
// starts, then presses the remote control's menu key: where that led.
WalkTarget MenuKeyDuring(Player& player, const std::vector<int>& path, int number, const Budget& budget)
{
    budget.Step(Say("TLAPP_WalkStepMenuKey", {N(number)}));
    const auto notAgain = [&] { return Failed(Say("TLAPP_WalkTitleNotAgain", {N(number)})); };
    // Replays the path: before each press the player plays until it comes to rest. With an empty
    // path the loop is skipped and playing starts straight from first play.
    for (const int button : path) {
        const Leg leg = Follow(player, nullptr, budget);
        const bool key = button == kTitleKey || button == kRootKey;
        if ((!key && leg.end.kind != WalkTarget::Kind::Page) || !player.Press(button).empty())
            return notAgain();
    }
    // The titles played on the way without a choice are played through.
    std::vector<int> passed;
    for (;;) {
        const WalkTarget target = player.Advance();
        // Anything but a title, or a title already passed, means title number can't be reached
        // this way again.
        if (target.kind != WalkTarget::Kind::Title ||
            std::find(passed.begin(), passed.end(), target.number) != passed.end())
            return notAgain();
        if (target.number == number)
            break;
        passed.push_back(target.number);
        player.SkipToTitleEnd();
    }
    // The root menu key, pressed while the title plays.
    if (std::string failed = player.Press(kRootKey); !failed.empty())
        return Failed(failed);
    // The first place the key led to.
    return Follow(player, nullptr, budget).first;
}

// Whether title set `set` has a root menu, the one the menu key calls
// during its titles.
bool HasRootMenu(const DiscShape& shape, int set)
{
    // Set numbers outside the shape, including 0, have no menus.
    if (set < 1 || static_cast<std::size_t>(set) >= shape.sets.size())
        return false;
    constexpr int kRootMenu = 3;
    const std::vector<PgcShape>& menus = shape.sets[static_cast<std::size_t>(set)].menus;
    return std::any_of(menus.begin(), menus.end(), [](const PgcShape& menu) {
        // Bit 0x80 of entryId marks an entry chain and the low four bits give the menu kind, so
        // 0x83 is the root menu.
        return (menu.entryId & 0x80) != 0 && (menu.entryId & 0x0f) == kRootMenu;
    });
}

// The same text is kept only once.
void AddProblem(DiscWalk& walk, const std::string& text)
{
    if (std::find(walk.problems.begin(), walk.problems.end(), text) == walk.problems.end())
        walk.problems.push_back(text);
}

// The remote control's menu key during every title whose title set has a
// menu for it; titlePaths: the presses that lead to each title.
void PressMenuKeys(const std::string& path, const DiscShape& shape, Budget& budget,
                   const std::map<int, std::vector<int>>& titlePaths, DiscWalk& walk)
{
    // titlePaths is ordered, so titles are tried in number order, each with a fresh player. Titles
    // whose set has no root menu are skipped and keep their default menuKeyLeadsTo.
    for (const auto& [number, presses] : titlePaths) {
        if (number < 1 || number > static_cast<int>(walk.titles.size()))
            continue;
        WalkedTitle& title = walk.titles[static_cast<std::size_t>(number - 1)];
        if (!HasRootMenu(shape, title.titleSet))
            continue;
        // Once the budget is used up, the reason is added as a problem and the remaining titles
        // are not tried.
        if (std::string why = budget.Exhausted(); !why.empty()) {
            AddProblem(walk, why);
            break;
        }
        Player player(path, budget, shape);
        title.menuKeyLeadsTo =
            player.Ok() ? MenuKeyDuring(player, presses, number, budget) : Failed(Say("TLAPP_WalkNoFirstPlay"));
    }
}

} // namespace

DiscShape ReadDiscShape(const std::string& path)
{
    // Default limits, no step report; the report gathered in walk is thrown away and only the
    // shape is returned.
    const WalkLimits limits;
    const StepReport none;
    const Budget budget{limits, Clock::now() + limits.maxTime, none};
    DiscWalk walk;
    DiscShape shape;
    ReadStructure(path, walk, shape, budget);
    return shape;
}

// NOLINTNEXTLINE(readability-function-size): the walk's stages in the order they run; to be split
DiscWalk Walk(const std::string& path, const WalkLimits& limits, const StepReport& step)
{
    const auto started = Clock::now();
    DiscWalk walk;
    Budget budget{limits, started + limits.maxTime, step};
    // Every exit goes through finish, so blocks read and time taken are always recorded.
    const auto finish = [&] {
        walk.blocksRead = budget.blocks;
        walk.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        return walk;
    };

    DiscShape shape;
    ReadStructure(path, walk, shape, budget);
    if (!walk.opened)
        return finish();

    // Every command the disc can run on its own is looked at before anything
    // plays: one that leads nowhere, or a circle of chains that never plays
    // anything, could take the player library down with it or keep it busy
    // for ever.
    budget.Step(Say("TLAPP_WalkStepCommands"));
    // Both command checks run before any Player is made; any finding stops the walk before playing
    // starts.
    std::vector<std::string> unsafe = BadLinkProblems(shape);
    for (std::string& circle : CircleProblems(shape))
        unsafe.push_back(std::move(circle));
    if (!unsafe.empty()) {
        for (const std::string& text : unsafe)
            AddProblem(walk, text);
        AddProblem(walk, Say("TLAPP_WalkCommandsUnsafe"));
        return finish();
    }

    budget.Step(Say("TLAPP_WalkStepPlay"));
    Player first(path, budget, shape);
    if (!first.Ok()) {
        AddProblem(walk, Say("TLAPP_WalkNoFirstPlay"));
        return finish();
    }
    // The first leg is given walk, so the titles it plays are marked played and their returns
    // noted.
    const Leg start = Follow(first, &walk, budget);
    // The presses that lead to each title (from first play, the titles play
    // on without any).
    std::map<int, std::vector<int>> titlePaths;
    // try_emplace keeps the first path found to each title; later paths to the same title are
    // ignored.
    const auto reached = [&](const Leg& leg, const std::vector<int>& presses) {
        for (const int title : leg.titles)
            titlePaths.try_emplace(title, presses);
    };
    reached(start, {});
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
    // Only pages not already known are queued. Pages are told apart by MenuPageRef's equality, so
    // two routes to the same page explore it once.
    const auto found = [&](const WalkTarget& target, std::vector<int> presses) {
        if (target.kind == WalkTarget::Kind::Page &&
            std::find(known.begin(), known.end(), target.page) == known.end()) {
            queue.push_back({target.page, std::move(presses)});
            known.push_back(target.page);
        }
    };
    found(start.end, {});
    // The menus a viewer reaches with the remote control's title and menu
    // keys, from where first play comes to rest.
    if (start.end.kind == WalkTarget::Kind::Page || start.end.kind == WalkTarget::Kind::Loop) {
        for (const int key : {kTitleKey, kRootKey}) {
            budget.Step(Say("TLAPP_WalkStepPress", {PathText({key})}));
            Player player(path, budget, shape);
            if (!player.Ok() || Follow(player, nullptr, budget).end.kind == WalkTarget::Kind::Failed ||
                !player.Press(key).empty())
                continue;
            const Leg leg = Follow(player, &walk, budget);
            reached(leg, {key});
            found(leg.end, {key});
        }
    }

    while (!queue.empty()) {
        // Pages that could not be reached again also count toward maxPages, since they are added
        // to walk.pages too.
        if (static_cast<int>(walk.pages.size()) >= limits.maxPages) {
            AddProblem(walk, Say("TLAPP_WalkTooManyPages", {N(limits.maxPages)}));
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

        // Held in a unique_ptr so it can be dropped after each button and built again for the next
        // one.
        auto player = std::make_unique<Player>(path, budget, shape);
        // Reach gives nullopt when the path no longer leads to the page.
        if (!player->Ok() || !Reach(*player, pending.path, budget)) {
            AddProblem(walk, Say("TLAPP_WalkPageNotAgain", {DescribePage(pending.page)}));
            walk.pages.push_back(page);
            continue;
        }
        if (player->DeclaredButtons() > kMaxButtons)
            AddProblem(walk, Say("TLAPP_WalkTooManyButtons",
                                 {DescribePage(pending.page), N(player->DeclaredButtons()), N(kMaxButtons)}));
        const int buttons = player->ButtonCount();
        // Each button starts from a fresh player replayed to the page, because pressing one
        // changes the player's state. The first button uses the player that was just checked.
        for (int button = 1; button <= buttons; ++button) {
            if (!player) {
                player = std::make_unique<Player>(path, budget, shape);
                if (!player->Ok() || !Reach(*player, pending.path, budget)) {
                    AddProblem(walk, Say("TLAPP_WalkPageNotAgain", {DescribePage(pending.page)}));
                    break;
                }
            }
            WalkedButton walked;
            walked.number = button;
            budget.Step(Say("TLAPP_WalkStepButton", {N(button), DescribePage(pending.page)}));
            if (std::string failed = player->Press(button); !failed.empty()) {
                walked.leadsTo = Failed(failed);
            } else {
                const Leg leg = Follow(*player, &walk, budget);
                // Records where the button led first; the path to anything the leg reached is the
                // page's path plus this button.
                walked.leadsTo = leg.first;
                std::vector<int> next = pending.path;
                next.push_back(button);
                reached(leg, next);
                found(leg.end, std::move(next));
                if (leg.end.kind == WalkTarget::Kind::Failed)
                    AddProblem(walk,
                               Say("TLAPP_WalkButtonFailed", {N(button), DescribePage(pending.page), leg.end.text}));
            }
            page.buttons.push_back(walked);
            // Dropping the player makes the next button replay the path from first play.
            player.reset();
        }
        walk.pages.push_back(page);
    }
    // Runs after the page search, whether it finished or stopped on a limit.
    PressMenuKeys(path, shape, budget, titlePaths, walk);
    return finish();
}

} // namespace tl::walker
