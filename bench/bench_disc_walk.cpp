// Disc walk speed: the player's walk over a 4-title disc with two menu pages
// (every button pressed, every title followed to its end) against a plain
// libdvdread read of the same disc's IFO files (the title table and each
// title's length, as a disc lister does). The disc is made once by the real
// production run from generated clips. The walk runs in the disc reader
// program, so its time includes starting that program.
// Prints disc_walk_ms, ifo_read_ms and disc_walk_vs_ifo_read_ratio.
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/RunSettings.h"
#include "app/Globals.h"
#include "authoring/DiscWalker.h"
#include "lang/Catalogue.h"
#include "platform/EventLoop.h"
#include "platform/UserPrompts.h"
#include "production/ProductionRun.h"
#include "project/MediaProbe.h"
#include "project/TitleList.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each timing below is the total over these 50 calls divided by 50, so the printed figures are
// milliseconds per single walk or read.
constexpr int kRounds = 50;

// Answers every question with Ok and shows message and error text on stderr, so the production run
// never waits on a dialog.
struct SilentPrompts : tl::UserPrompts {
    tl::MsgResult Message(const std::string& text, const std::string&, tl::MsgKind, tl::MsgButtons) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        return tl::MsgResult::Ok;
    }
    tl::MsgResult ButtonCaptionDialog(const std::string&, const std::string&, tl::MsgKind,
                                      const std::vector<std::string>&, tl::MsgButtons) override
    {
        // Answers Ok without printing the caption.
        return tl::MsgResult::Ok;
    }
    void ShowError(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
};

// Receives the end of the production run; main's loop predicate polls ended, and outcome starts as
// Failed, so a run that never reports its end still counts as a failure.
struct Front : tl::RunFrontEnd {
    bool ended = false;
    tl::JobOutcome outcome = tl::JobOutcome::Failed;
    void LockUserInterface(bool) override {}
    void SetStatusText(const std::string&) override {}
    void StepStarting(tl::Job&) override {}
    void RunEnded(const tl::RunSummary& summary) override
    {
        ended = true;
        outcome = summary.outcome;
    }
};

// Swallows every libdvdread log message.
void QuietLog(void*, dvd_logger_level_t, const char*, va_list) {}

// What a disc lister reads: the title table and each title's program chain.
long PlainIfoRead(const std::string& path)
{
    // Passing this logger to DVDOpen2 sends libdvdread's messages to QuietLog.
    static const dvd_logger_cb quiet{QuietLog};
    dvd_reader_t* dvd = DVDOpen2(nullptr, &quiet, path.c_str());
    // An unopenable disc gives -1, which is still added to the sink.
    if (!dvd)
        return -1;
    long total = 0;
    // IFO number 0 is the video manager, which holds the title table; each title's own IFO is
    // opened by its title set number.
    if (ifo_handle_t* vmg = ifoOpen(dvd, 0)) {
        for (int t = 0; vmg->tt_srpt && t < vmg->tt_srpt->nr_of_srpts; ++t) {
            const title_info_t& info = vmg->tt_srpt->title[t];
            if (ifo_handle_t* vts = ifoOpen(dvd, info.title_set_nr)) {
                // vts_ttn and pgcn are both 1-based, hence the -1s; only the first part of each
                // title is followed to its program chain.
                const int pgcn = vts->vts_ptt_srpt->title[info.vts_ttn - 1].ptt[0].pgcn;
                // Only the seconds byte of the playback time is summed; the total just gives the
                // reads a result that main adds up and prints.
                total += vts->vts_pgcit->pgci_srp[pgcn - 1].pgc->playback_time.second;
                ifoClose(vts);
            }
        }
        ifoClose(vmg);
    }
    DVDClose(dvd);
    return total;
}

} // namespace

int main()
{
    // The process id keeps concurrent runs from sharing a work folder.
    const fs::path work = fs::temp_directory_path() / ("tl-bench-walk-" + std::to_string(::getpid()));
    fs::create_directories(work / "src");
    tl::InitPaths(TESSALINE_DIST_DIR "/");
    tl::LoadOptions();
    tl::ResetCatalogue();
    // The trailing slash matters: the disc path is later made by appending "DVD_DISC1" to this
    // string.
    tl::Options.TempDir = (work / "run").string() + "/";
    tl::Options.TemplateIndex = 2;
    // With menus on, the disc gets the menu pages the walk presses through.
    tl::NoMenuDvd = false;
    tl::OpenFilterList = {"Video=*.mp4"};

    tl::EventLoop loop;
    SilentPrompts prompts;
    tl::TitleList titles;
    std::vector<std::string> clips;
    for (int i = 0; i < 4; ++i) {
        const fs::path clip = work / "src" / ("clip" + std::to_string(i) + ".mp4");
        // Each clip is a 3-second 320x240 test picture at 25 frames with a sine tone; the path is
        // single-quoted for the shell.
        const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                "testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -t 3 "
                                "-pix_fmt yuv420p '" +
                                clip.string() + "'";
        // Any failed clip ends the bench with 1.
        if (std::system(cmd.c_str()) != 0)
            return 1;
        clips.push_back(clip.string());
    }
    tl::AddFilesJob adding(titles, clips, prompts, loop);
    bool added = false;
    adding.SetFinishedHandler([&](const tl::JobResult&) { added = true; });
    adding.Start();
    // A timeout here leaves fewer than 4 titles, which the count check below catches.
    loop.RunUntil([&] { return added; }, std::chrono::minutes(5));
    Front front;
    tl::ProductionRun run(loop, prompts, front);
    // Four titles means every clip was added; Burn returning false means the run never started.
    if (titles.Count() != 4 || !run.Burn(titles, tl::StoredRunSettings())) {
        std::fprintf(stderr, "the run could not start\n");
        return 1;
    }
    // A timeout leaves ended false, caught by the check that follows.
    loop.RunUntil([&] { return front.ended; }, std::chrono::minutes(20));
    const std::string disc = tl::Options.TempDir + "DVD_DISC1";
    if (!front.ended || front.outcome != tl::JobOutcome::Succeeded) {
        std::fprintf(stderr, "the disc could not be made\n");
        return 1;
    }

    // Warm the file cache for both.
    tl::WalkDisc(disc);
    // Read once untimed, as the walk just was.
    PlainIfoRead(disc);

    auto start = Clock::now();
    // Summed over all rounds and divided by kRounds when printed, giving pages per walk.
    std::size_t pages = 0;
    for (int i = 0; i < kRounds; ++i)
        pages += tl::WalkDisc(disc).pages.size();
    const double walkMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRounds;

    start = Clock::now();
    long sink = 0;
    for (int i = 0; i < kRounds; ++i)
        sink += PlainIfoRead(disc);
    const double ifoMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRounds;

    // One more untimed walk supplies the title count and blocks read for the summary line.
    const tl::DiscWalk walk = tl::WalkDisc(disc);
    std::printf("disc: %zu titles, %zu menu pages, %lld blocks read by the walk (%ld)\n", walk.titles.size(),
                pages / kRounds, static_cast<long long>(walk.blocksRead), sink);
    // A ratio above 1 means the walk takes longer than the plain IFO read; for example 30 ms
    // against 2 ms prints 15.00.
    std::printf("disc_walk_ms=%.3f\nifo_read_ms=%.3f\ndisc_walk_vs_ifo_read_ratio=%.2f\n", walkMs, ifoMs,
                walkMs / ifoMs);
    std::error_code ec;
    // The error_code form keeps a failed cleanup from throwing.
    fs::remove_all(work, ec);
    return 0;
}
