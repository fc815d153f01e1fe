// Step 5 for real: two small PAL DVD clips, the structure file without menus,
// the installed DVD author adapter (and through it dvdauthor), read back with
// libdvdread. Also the adapter on its own: bad arguments and a missing title.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <thread>
#include <cstdarg>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include "app/Globals.h"
#include "authoring/DvdBuild.h"
#include "authoring/DvdXmlWriter.h"
#include "lang/Catalogue.h"
#include "project/Job.h"
#include "project/RunContext.h"
#include "support/ChildProgram.h"
#include "support/TempFolder.h"
#include "support/TestClips.h"
#include "support/TestLoop.h"
#include "platform/Redirector.h"

using namespace tl;
using tl::test::Child;
using tl::test::DvdTarget;
using tl::test::Finished;
using tl::test::RunChild;
using tl::test::TempFolder;
using tl::test::TestLoop;
namespace fs = std::filesystem;

namespace {

const std::string kDist = std::string(TESSALINE_DIST_DIR) + "/";
const std::string kAdapter = kDist + "dvdauthoring.dll";
const std::string kResources = kDist + "resources/";

// Runs a program directly (no shell), standard output and error in one text.
// env: the whole environment, or empty for ours.
Finished RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    return RunChild(args, {.errorsWithOutput = true, .env = env, .envOnly = !env.empty()});
}

// A PAL (or NTSC) DVD program stream of the given length, made the way the
// transcoder makes titles.
void MakeClip(const std::string& path, int seconds, bool ntsc = false)
{
    ASSERT_TRUE(tl::test::MakeClip(
        path, {.seconds = static_cast<double>(seconds), .dvd = ntsc ? DvdTarget::Ntsc : DvdTarget::Pal}));
}

// The TV system the video manager and the first title set declare (0 NTSC,
// 1 PAL, as the IFO stores it); -1 when unreadable.
std::pair<int, int> TvSystems(const std::string& discFolder)
{
    std::pair<int, int> systems{-1, -1};
    static const dvd_logger_cb quiet{[](void*, dvd_logger_level_t, const char*, va_list) {}};
    dvd_reader_t* dvd = DVDOpen2(nullptr, &quiet, discFolder.c_str());
    if (!dvd)
        return systems;
    if (ifo_handle_t* vmg = ifoOpen(dvd, 0)) {
        systems.first = vmg->vmgi_mat->vmgm_video_attr.video_format;
        ifoClose(vmg);
    }
    if (ifo_handle_t* vts = ifoOpen(dvd, 1)) {
        systems.second = vts->vtsi_mat->vts_video_attr.video_format;
        ifoClose(vts);
    }
    DVDClose(dvd);
    return systems;
}

// Clips are made once and copied into each run's folder.
const TempFolder& Clips()
{
    static const TempFolder clips("tl-clips");
    static const bool made = [] {
        MakeClip(clips.Dir() + "two.mpg", 2);
        MakeClip(clips.Dir() + "three.mpg", 3);
        return true;
    }();
    (void)made;
    return clips;
}

// The progress the step reports, as a dialog would show it.
struct ProgressRecorder : JobObserver {
    std::vector<int> progress;
    void JobProgressed(const JobProgress& p) override
    {
        if (p.percent >= 0)
            progress.push_back(p.percent);
    }
    void JobInfo(const std::string&) override {}
};

// Playback seconds of every title, in title order, as a player reads them.
std::vector<double> TitleLengths(const std::string& discFolder)
{
    std::vector<double> lengths;
    // The reader's own chatter (no CSS library, no device name) is not ours.
    static const dvd_logger_cb quiet{[](void*, dvd_logger_level_t, const char*, va_list) {}};
    dvd_reader_t* dvd = DVDOpen2(nullptr, &quiet, discFolder.c_str());
    if (!dvd)
        return lengths;
    if (ifo_handle_t* vmg = ifoOpen(dvd, 0)) {
        for (int i = 0; vmg->tt_srpt && i < vmg->tt_srpt->nr_of_srpts; ++i) {
            const title_info_t& title = vmg->tt_srpt->title[i];
            ifo_handle_t* vts = ifoOpen(dvd, title.title_set_nr);
            if (!vts) {
                lengths.push_back(-1);
                continue;
            }
            const int pgcn = vts->vts_ptt_srpt->title[title.vts_ttn - 1].ptt[0].pgcn;
            const dvd_time_t& t = vts->vts_pgcit->pgci_srp[pgcn - 1].pgc->playback_time;
            auto bcd = [](unsigned v) { return static_cast<int>((v >> 4) * 10 + (v & 0x0f)); };
            const double fps = (t.frame_u >> 6) == 1 ? 25.0 : 29.97;
            lengths.push_back(bcd(t.hour) * 3600 + bcd(t.minute) * 60 + bcd(t.second) + bcd(t.frame_u & 0x3f) / fps);
            ifoClose(vts);
        }
        ifoClose(vmg);
    }
    DVDClose(dvd);
    return lengths;
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

// Runs step 5 for the titles in tempDir until it has finished.
struct StepRun {
    TestLoop loop;
    RunContext run;
    ProgressRecorder dialog;
    std::optional<JobResult> result;
    std::unique_ptr<DvdBuildStep> step;

    StepRun(const std::string& tempDir, int titles, const std::string& tool = kAdapter)
    {
        run.workDir = tempDir;
        run.titles.resize(static_cast<std::size_t>(titles));
        run.tools.dvdAuthor = tool;
        run.settings.processPriority = 1;
        step = std::make_unique<DvdBuildStep>(loop, run);
        step->SetObserver(&dialog);
        step->SetFinishedHandler([this](const JobResult& r) { result = r; });
        step->Start();
    }
    bool WaitForBurn()
    {
        return loop.RunUntil([&] { return result.has_value(); }, std::chrono::seconds(120));
    }
};

} // namespace

TEST(DvdBuildE2E, AuthorsTwoTitlesInOrder)
{
    ResetCatalogue();
    const TempFolder& clips = Clips();
    ASSERT_FALSE(HasFatalFailure());
    // A plain folder, and one whose name would break an unescaped structure
    // file or a naively quoted command line.
    for (const std::string name : {"plain", "a b&c \"q\" 'x' <y> Grüße ñ"}) {
        TempFolder base;
        const std::string t = base.Dir() + name + "/";
        fs::create_directories(t);
        fs::copy_file(clips.Path() / "two.mpg", t + "0.mpg");
        fs::copy_file(clips.Path() / "three.mpg", t + "1.mpg");
        WriteNoMenuDvdXml(t, kResources, 2);

        StepRun run(t, 2);
        ASSERT_TRUE(run.WaitForBurn()) << name;

        const std::string disc = t + "DVD_DISC1";
        EXPECT_EQ(run.run.discFolder, disc);
        EXPECT_TRUE(run.run.createdDiscFolder);
        const std::set<std::string> files = Names(disc + "/VIDEO_TS");
        for (const char* f :
             {"VIDEO_TS.IFO", "VIDEO_TS.VOB", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_01_1.VOB"})
            EXPECT_TRUE(files.count(f)) << name << ": " << f;
        EXPECT_TRUE(CheckVideoTs(disc + "/VIDEO_TS")) << name;
        EXPECT_EQ(run.step->Runner()->ExitCode(), 0) << name;

        // The titles and the structure file are gone; only the disc stays.
        EXPECT_EQ(Names(t), std::set<std::string>{"DVD_DISC1"}) << name;

        EXPECT_EQ(run.result->outcome, JobOutcome::Succeeded) << name;
        // 0 at the start, 20 for the adapter's own line (its stream may be read
        // before or after dvdauthor's), 50 and 100 for the titles, 100 for the
        // video manager's empty.mpg and 100 at the end.
        std::vector<int> progress = run.dialog.progress;
        EXPECT_EQ(std::count(progress.begin(), progress.end(), 20), 1) << name;
        std::erase(progress, 20);
        EXPECT_EQ(progress, (std::vector<int>{0, 50, 100, 100, 100})) << name;

        const std::vector<double> lengths = TitleLengths(disc);
        ASSERT_EQ(lengths.size(), 2u) << name;
        EXPECT_NEAR(lengths[0], 2.0, 0.3) << name;
        EXPECT_NEAR(lengths[1], 3.0, 0.3) << name;
    }
}

TEST(DvdBuildE2E, EveryPartOfTheDiscIsInTheTitlesTvSystem)
{
    ResetCatalogue();
    for (const bool ntsc : {false, true}) {
        SCOPED_TRACE(ntsc ? "NTSC" : "PAL");
        TempFolder base;
        const std::string t = base.Dir();
        MakeClip(t + "0.mpg", 2, ntsc);
        ASSERT_FALSE(HasFatalFailure());
        WriteNoMenuDvdXml(t, kResources, 1, ntsc ? 1 : 0);

        StepRun run(t, 1);
        ASSERT_TRUE(run.WaitForBurn());
        const std::string disc = t + "DVD_DISC1";
        EXPECT_TRUE(CheckVideoTs(disc + "/VIDEO_TS"));
        const int expected = ntsc ? 0 : 1;
        EXPECT_EQ(TvSystems(disc), std::make_pair(expected, expected));
    }
}

TEST(DvdBuildE2E, SecondRunTakesTheNextDiscFolder)
{
    const TempFolder& clips = Clips();
    ASSERT_FALSE(HasFatalFailure());
    TempFolder base;
    const std::string t = base.Dir();
    fs::create_directories(t + "DVD_DISC1");
    fs::copy_file(clips.Path() / "two.mpg", t + "0.mpg");
    WriteNoMenuDvdXml(t, kResources, 1);
    StepRun run(t, 1);
    ASSERT_TRUE(run.WaitForBurn());
    EXPECT_EQ(run.run.discFolder, t + "DVD_DISC2");
    EXPECT_TRUE(CheckVideoTs(t + "DVD_DISC2/VIDEO_TS"));
    EXPECT_EQ(TitleLengths(t + "DVD_DISC2").size(), 1u);
}

TEST(DvdBuildE2E, KeptFailedTitleFailsAuthoringAndTheCheck)
{
    const TempFolder& clips = Clips();
    ASSERT_FALSE(HasFatalFailure());
    TempFolder base;
    const std::string t = base.Dir();
    // Title 1 failed to convert and the user went on: it is still listed.
    fs::copy_file(clips.Path() / "two.mpg", t + "0.mpg");
    WriteNoMenuDvdXml(t, kResources, 2);

    StepRun run(t, 2);
    ASSERT_TRUE(run.WaitForBurn());
    EXPECT_NE(run.step->Runner()->ExitCode(), 0);
    EXPECT_EQ(run.step->Runner()->InitialPriority(), 2); // normal, from the fixed setting 1
    EXPECT_TRUE(run.step->Runner()->DefaultErrorMode());
    EXPECT_TRUE(run.step->Runner()->KillOnDestroy);
    EXPECT_FALSE(CheckVideoTs(run.run.discFolder + "/VIDEO_TS"));
    // The step still hands over: burning's check is what stops a broken disc.
    EXPECT_EQ(run.result->outcome, JobOutcome::Succeeded);
    EXPECT_EQ(run.dialog.progress.back(), 100);
    EXPECT_EQ(Names(t), std::set<std::string>{"DVD_DISC1"});
}

TEST(DvdBuildE2E, ToolThatCannotStartFailsTheStepWithTheRunnersError)
{
    TempFolder base;
    WriteNoMenuDvdXml(base.Dir(), kResources, 1);
    StepRun run(base.Dir(), 1, base.Dir() + "no-such-tool.dll");
    ASSERT_TRUE(run.WaitForBurn());
    EXPECT_EQ(run.result->outcome, JobOutcome::Failed);
    EXPECT_NE(run.result->reason.find("Error creating process : "), std::string::npos) << run.result->reason;
    EXPECT_FALSE(run.step->Running());
}

TEST(DvdBuildE2E, CancelEndsTheToolAndRemovesTheTitleFiles)
{
    const TempFolder& clips = Clips();
    ASSERT_FALSE(HasFatalFailure());
    TempFolder base;
    const std::string t = base.Dir();
    fs::copy_file(clips.Path() / "two.mpg", t + "0.mpg");
    WriteNoMenuDvdXml(t, kResources, 1);
    // A private copy: the cancel ends every process of the tool's path, and
    // other tests run the installed adapter at the same time.
    const std::string tool = t + "author copy.dll";
    fs::copy_file(kAdapter, tool);
    StepRun run(t, 1, tool);
    run.step->Cancel();
    ASSERT_TRUE(run.result.has_value());
    EXPECT_EQ(run.result->outcome, JobOutcome::Cancelled);
    EXPECT_TRUE(run.loop.RunUntil([&] { return !run.step->Runner()->IsActive(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(fs::exists(t + "0.mpg"));
    EXPECT_FALSE(fs::exists(t + "dvd.xml"));
}

TEST(DvdAuthorAdapter, ReportsItsCommandLineAndFailures)
{
    const TempFolder& clips = Clips();
    ASSERT_FALSE(HasFatalFailure());
    TempFolder base;
    const std::string t = base.Dir();
    fs::copy_file(clips.Path() / "two.mpg", t + "0.mpg");
    WriteNoMenuDvdXml(t, kResources, 2); // 1.mpg is missing

    const Finished failed = RunProgram({kAdapter, "-o", t + "OUT", "-x", t + "dvd.xml"});
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_EQ(failed.out.rfind("\"" + kAdapter + "\" -o \"" + t + "OUT\" -x \"" + t + "dvd.xml\"\n", 0), 0u)
        << failed.out;
    EXPECT_NE(failed.out.find("ERR:"), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("\nError"), std::string::npos) << failed.out;

    const std::vector<std::vector<std::string>> bad = {
        {kAdapter},
        {kAdapter, "-o", t + "OUT"},
        {kAdapter, "-x", t + "dvd.xml", "-o", t + "OUT"},
        {kAdapter, "-o", t + "OUT", "-x", t + "dvd.xml", "extra"},
        {kAdapter, "-o", "", "-x", t + "dvd.xml"},
    };
    for (const auto& args : bad) {
        const Finished r = RunProgram(args);
        EXPECT_EQ(r.exitCode, 2) << args.size();
        EXPECT_EQ(r.out.rfind("Error", 0), 0u) << r.out;
    }
}

// ---- the adapter with a stand-in dvdauthor -----------------------------------------

namespace {

// A folder holding "dvdauthor" (the stand-in), to be the only PATH entry.
struct FakeDvdauthor {
    TempFolder dir{"tl-fake-dvdauthor"};
    std::string pidFile = dir.Dir() + "pid";
    FakeDvdauthor()
    {
        fs::create_symlink(std::string(TESSALINE_TEST_BIN_DIR) + "/fake_dvdauthor", dir.Path() / "dvdauthor");
    }
    std::vector<std::string> Env(const std::string& mode, bool withVideoFormat = false) const
    {
        std::vector<std::string> env = {"PATH=" + dir.Path().string(), "FAKE_DVDAUTHOR_PID=" + pidFile};
        if (!mode.empty())
            env.push_back("FAKE_DVDAUTHOR_MODE=" + mode);
        if (withVideoFormat)
            env.push_back("VIDEO_FORMAT=NTSC");
        return env;
    }
};

// Alive and not a zombie waiting for its parent.
bool Alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Waits (without asserting on time) until pred holds; false after 20 s.
bool WaitFor(const std::function<bool()>& pred)
{
    for (int i = 0; i < 2000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

} // namespace

TEST(DvdAuthorAdapter, PassesArgumentsEnvironmentAndExitCodeThrough)
{
    FakeDvdauthor fake;
    struct Case {
        const char* name;
        std::string mode;
        bool videoFormatSet;
        int exitCode;
        const char* videoFormat;
    };
    const Case cases[] = {
        {"success, default TV system", "", false, 0, "PAL"},
        {"a TV system already chosen stays", "", true, 0, "NTSC"},
        {"failure code passed on", "exit 3", false, 3, "PAL"},
    };
    for (const auto& c : cases) {
        const Finished r =
            RunProgram({kAdapter, "-o", "/d/DVD_DISC1", "-x", "/t/dvd.xml"}, fake.Env(c.mode, c.videoFormatSet));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        EXPECT_NE(r.out.find("ARGS: [-o] [/d/DVD_DISC1] [-x] [/t/dvd.xml]\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string("VIDEO_FORMAT=") + c.videoFormat + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("\nError") != std::string::npos, c.exitCode != 0) << r.out;
    }
}

TEST(DvdAuthorAdapter, WithoutDvdauthorFailsVisibly)
{
    TempFolder emptyPath;
    const Finished r = RunProgram({kAdapter, "-o", "/d/X", "-x", "/t/dvd.xml"}, {"PATH=" + emptyPath.Path().string()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.out.find("\nError: cannot run dvdauthor"), std::string::npos) << r.out;
}

TEST(DvdAuthorAdapter, DvdauthorDiesWithTheAdapter)
{
    for (int sig : {SIGTERM, SIGKILL}) {
        FakeDvdauthor fake;
        Child adapter({kAdapter, "-o", "/d/X", "-x", "/t/dvd.xml"},
                      {.discardOutput = true, .env = fake.Env("hang"), .envOnly = true});
        ASSERT_GT(adapter.Pid(), 0);

        ASSERT_TRUE(WaitFor([&] { return fs::exists(fake.pidFile); })) << "stand-in never started";
        pid_t child = 0;
        std::ifstream(fake.pidFile) >> child;
        ASSERT_GT(child, 0);
        ASSERT_TRUE(Alive(child));

        ::kill(adapter.Pid(), sig);
        adapter.Finish();
        EXPECT_TRUE(WaitFor([&] { return !Alive(child); })) << "dvdauthor outlived the adapter, signal " << sig;
        if (Alive(child))
            ::kill(child, SIGKILL);
    }
}
