// Erasing a disc: the tick arithmetic of the timed progress, the erase job on
// virtual writers (a used rewritable disc becomes blank while the percent
// moves; discs that cannot be erased are refused without touching the drive;
// a failing blank), and choosing a writer by what a user types.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "burn/Burner.h"
#include "burn/ChooseWriter.h"
#include "burn/EngineLog.h"
#include "burn/EraseJob.h"
#include "burn/WriterList.h"
#include "engine/DiscTypes.h"
#include "lang/Catalogue.h"
#include "support/RunToEnd.h"
#include "support/EngineFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TestLoop.h"

using namespace tl;
using tl::test::EngineFolder;
using tl::test::ScriptedPrompts;
using tl::test::TestLoop;

namespace fs = std::filesystem;

namespace {

// A writer of drives.ini; speed: the one DVD write speed it takes, KB/s.
std::string Writer(int number, const std::string& product, const std::string& disc, const std::string& extra = {},
                   int speed = 200000)
{
    // Builds one drives.ini section named CDROM plus the number, with a fixed vendor, every
    // writable disc kind, the one DVD speed given, a CD speed of 706 and the disc kind given;
    // extra is pasted in before the final line break, so several extra keys must be joined with
    // "\n" by the caller.
    return "[CDROM" + std::to_string(number) + "]\nVendor=TestVendor\nProduct=" + product +
           "\nWrites=CDR,CDRW,DVDR,DVDRW,DVDRAM,DVDPLUSR,DVDPLUSRW\nDvdWriteSpeeds=" + std::to_string(speed) +
           "\nCdWriteSpeeds=706\nDisc=" + disc + "\nImageFolder=images\n" + extra + "\n";
}

// Keeps the texts the writer list adds, in order, and empties them when the list is cleared; the
// index and disc-state notices are ignored because nothing here reads them.
struct View : WriterListView {
    std::vector<std::string> entries;
    void ClearWriters() override { entries.clear(); }
    void AddWriter(const std::string& text) override { entries.push_back(text); }
    void SetWriterIndex(int) override {}
    void DiscStateChanged() override {}
};

// Records percents in arrival order and every info text; reports with a negative percent carry no
// position and are dropped, so the front, back and Increasing checks see only real positions.
struct Observer : JobObserver {
    std::vector<int> percents;
    std::vector<std::string> infos;
    void JobProgressed(const JobProgress& p) override
    {
        if (p.percent >= 0)
            percents.push_back(p.percent);
    }
    void JobInfo(const std::string& text) override { infos.push_back(text); }
};

// One virtual engine per test; member order matters because members are built in declaration
// order, burner takes loop and prompts by reference, and writers takes burner, view and prompts.
struct Rig {
    EngineFolder folder;
    TestLoop loop;
    ScriptedPrompts prompts;
    View view;
    TsbBurner burner{loop, prompts};
    TsbWriterList writers{burner, view, prompts, true};

    // folder is created from the drives.ini text before the body runs, so the engine started below
    // already sees the virtual writers.
    explicit Rig(const std::string& drivesIni) : folder(drivesIni)
    {
        // A language loaded elsewhere would change the texts compared below, so the catalogue is
        // reset first.
        ResetCatalogue();
        // LogEnabled=1 switches on the engine log, which is what lets Log() find the engine calls
        // a job made.
        folder.Folder().Write(kRegistryFileName, "[HKEY_LOCAL_MACHINE\\Software\\Virudi Divariru "
                                                 "Software\\DiscEngineAppSample]\nLogEnabled=1\n");
        // The logger is given the folder path plus "tessaline", and Log() reads "tessaline.log"
        // from the same folder.
        InstallEngineLog(std::make_unique<TsbLogger>(folder.Dir() + kRegistryFileName, folder.Dir() + "tessaline"));
        // The engine must be started before Refresh can list its writers.
        burner.StartEngine();
        Refresh();
    }
    void Refresh() { tl::test::RefreshWriters(writers, loop); }
    // The destructor body runs before members are destroyed, so the logger is removed while its
    // folder still exists.
    ~Rig() { InstallEngineLog(nullptr); }
    std::string Log() const
    {
        std::error_code ec;
        // Returns an empty string when no log file was written; the error_code overload of exists
        // reports failure without throwing.
        return fs::exists(folder.Dir() + "tessaline.log", ec)
                   ? tl::test::TempFolder::Read(folder.Dir() + "tessaline.log")
                   : std::string();
    }
    // Runs the job from the event loop, as a window would.
    JobResult Run(EraseJob& job, Observer& observer)
    {
        // Stays empty until the finished handler stores the job's result.
        std::optional<JobResult> result;
        job.SetObserver(&observer);
        job.SetFinishedHandler([&](const JobResult& r) { result = r; });
        job.Start();
        // A job that finished inside Start would have skipped the loop, which is how a window
        // drives it.
        EXPECT_FALSE(result) << "finished inside Start";
        // Waits up to 60 seconds for the handler to fire.
        loop.RunUntil([&] { return result.has_value(); }, std::chrono::seconds(60));
        // On a timeout a Failed result with reason "no end" is returned, so the outcome checks
        // fail instead of value() throwing.
        return result.value_or(JobResult{JobOutcome::Failed, "no end", false});
    }
};

// Checks that values never go down; equal neighbours pass, so {0, 5, 5, 100} is true and {0, 7, 3}
// is false, and an empty or single list is true.
bool Increasing(const std::vector<int>& v)
{
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] < v[i - 1])
            return false;
    return true;
}

} // namespace

// The expected intervals fit one hundredth of the estimated erase time. For example, 450 MiB is
// 471859200 bytes, and at 2770 × 1024 bytes a second that takes 166.35 s, so a tick is 1663 ms
// after truncation. A full DVD of 4700372992 bytes at 11080 KB/s gives 4142 ms. Speed 0 falls back
// to one tick a second, a full erase of unknown size gives 1 ms, and results are held between 1 ms
// and 3600000 ms.
TEST(EraseTicks, IntervalTable)
{
    struct Case {
        const char* what;
        bool full;
        std::int64_t total;
        std::int32_t type;
        std::uint32_t w;
        int interval;
    } cases[] = {
        {"quick DVD at 2x: 450 MiB", false, 0, DISC_TYPE_DVDPLUSRW, 2770, 1663},
        {"quick DVD-RW at 16x", false, 0, DISC_TYPE_DVDRWSR, 22160, 207},
        {"quick erase ignores the disc size", false, 4700372992LL, DISC_TYPE_DVDRWRO, 2770, 1663},
        {"quick CD: 45 MiB", false, 0, DISC_TYPE_CDRW, 1412, 326},
        {"a DVD-R DL is not in the DVD class", false, 0, DISC_TYPE_DVDR_DL, 1412, 326},
        {"full erase of a DVD by its total", true, 4700372992LL, DISC_TYPE_DVDPLUSRW, 11080, 4142},
        {"full erase of a CD", true, 734003200LL, DISC_TYPE_CDRW, 706, 10152},
        {"speed 0, quick: one percent a second", false, 0, DISC_TYPE_DVDPLUSRW, 0, 1000},
        {"speed 0, full", true, 4700372992LL, DISC_TYPE_DVDPLUSRW, 0, 1000},
        {"speed 0, unknown size", true, 0, DISC_TYPE_CDRW, 0, 1000},
        {"a very fast drive still ticks", false, 0, DISC_TYPE_DVDPLUSRW, 4000000000u, 1},
        {"unknown size on a full erase still ticks", true, 0, DISC_TYPE_DVDPLUSRW, 2770, 1},
        {"a crawling drive waits at most an hour a tick", true, 4700372992LL, DISC_TYPE_DVDPLUSRW, 1, 3600000},
    };
    // Each row is checked separately, and its description is shown when it fails.
    for (const Case& c : cases)
        EXPECT_EQ(TsbBurner::EraseTickInterval(c.full, c.total, c.type, c.w), c.interval) << c.what;
}

TEST(EraseJob, UsedRewritableDiscBecomesBlankWhileThePercentMoves)
{
    // A used DVD-RW with a label and an image file takes 1200 ms to blank. That is long enough for
    // many timer ticks, which the count of in-between percents needs.
    Rig rig(Writer(0, "RW", "DVDRWSR",
                   "DiscUsed=734003200\nDiscLabel=HOLIDAY\nDiscImage=images/old.iso\nBlankMilliseconds=1200"));
    // The disc's image file exists before the erase so that its removal can be checked afterwards.
    rig.folder.Folder().Write("images/old.iso", std::string(4096, 'x'));
    ASSERT_EQ(rig.burner.DiscType, DISC_TYPE_DVDRWSR);
    ASSERT_FALSE(DiscIsBlank(rig.burner));

    // Empty options ask for a quick erase, as the FAST erase type expected in the log shows.
    EraseJob job(rig.burner, {});
    Observer observer;
    const JobResult result = rig.Run(job, observer);
    EXPECT_EQ(result.outcome, JobOutcome::Succeeded) << result.reason << " / " << job.Detail();
    EXPECT_FALSE(job.Running());

    // 0 first, 100 last, and the timer's steps in between (23 ms a tick at 200000 KB/s).
    ASSERT_GE(observer.percents.size(), 3u);
    EXPECT_EQ(observer.percents.front(), 0);
    EXPECT_EQ(observer.percents.back(), 100);
    EXPECT_TRUE(Increasing(observer.percents));
    // Counts the percents strictly between 0 and 100, which only the timer's ticks can produce.
    int between = 0;
    for (int p : observer.percents)
        between += p > 0 && p < 100;
    EXPECT_GE(between, 5) << "the bar did not move while the drive was blanking";
    // The start message comes first, the erasing message appears somewhere, and the completion
    // message comes last.
    EXPECT_EQ(observer.infos.front(), "Start erasing, please wait...");
    EXPECT_NE(std::find(observer.infos.begin(), observer.infos.end(), "Erasing disc, please wait..."),
              observer.infos.end());
    EXPECT_EQ(observer.infos.back(), "Erasing completely!");

    EXPECT_NE(rig.Log().find(": DiscEngine_Grabber_Blank: EraseType: ERASE_TYPE_BLANK_DISC_FAST\r\n"),
              std::string::npos);
    // Blanking a virtual disc deletes the image file it pointed to.
    EXPECT_FALSE(fs::exists(rig.folder.Dir() + "images/old.iso"));
    // The writers are re-read so that SelectedDiscSpace shows the disc as it is after the erase.
    rig.Refresh();
    EXPECT_EQ(rig.writers.SelectedDiscSpace.Used, 0);
    EXPECT_TRUE(DiscIsBlank(rig.burner));
}

TEST(EraseJob, FullEraseAndEjectAreTheSettingsGiven)
{
    Rig rig(Writer(0, "RW", "DVDPLUSRW", "DiscUsed=1000000"));
    // Designated initialisers set both flags, and the burner's EraseOptions must carry them
    // through unchanged.
    EraseJob job(rig.burner, {.fullErase = true, .ejectAfter = true});
    const JobResult result = tl::test::RunJob(job, rig.loop);
    EXPECT_EQ(result.outcome, JobOutcome::Succeeded);
    EXPECT_TRUE(rig.burner.EraseOptions.FullErase);
    EXPECT_TRUE(rig.burner.EraseOptions.EjectAfterErase);
    // The first listed speed, whatever a speed box shows.
    EXPECT_EQ(rig.burner.EraseOptions.EraseSpeedKBps, 200000);
    // The log must show the FULL erase type and a separate eject call.
    const std::string log = rig.Log();
    EXPECT_NE(log.find(": DiscEngine_Grabber_Blank: EraseType: ERASE_TYPE_BLANK_DISC_FULL\r\n"), std::string::npos);
    EXPECT_NE(log.find(": DiscEngine_Grabber_Eject\r\n"), std::string::npos);
}

TEST(EraseJob, DiscsThatCannotBeErasedAreRefusedWithoutTouchingTheDrive)
{
    struct Case {
        const char* what;
        std::string drives;
        std::string reason;
        std::string detailPart;
    } cases[] = {
        {"no writer at all", "", "Find no writable device!", "no writer"},
        {"no disc", Writer(0, "W", "NO_MEDIA"), "There is no disc in the drive!", "insert"},
        {"a used write-once DVD+R", Writer(0, "W", "DVDPLUSR", "DiscUsed=734003200"),
         "An error occurred when erasing disc!", "DVD+R disc is not rewritable"},
        {"a blank DVD-R", Writer(0, "W", "DVDR"), "An error occurred when erasing disc!",
         "DVD-R disc is not rewritable"},
        {"a pressed DVD-ROM", Writer(0, "W", "DVDROM", "DiscUsed=1000"), "An error occurred when erasing disc!",
         "DVD-ROM disc is not rewritable"},
    };
    // Each case builds its own Rig, and SCOPED_TRACE labels any failure with the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.drives);
        // Records the used space before the job so it can be shown unchanged afterwards.
        const std::int64_t usedBefore = rig.burner.DiscSpace.Used;
        EraseJob job(rig.burner, {});
        Observer observer;
        const JobResult result = rig.Run(job, observer);
        EXPECT_EQ(result.outcome, JobOutcome::Failed);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_NE(job.Detail().find(c.detailPart), std::string::npos) << job.Detail();
        // No percent was reported and no blank call appears in the log, so the drive was never
        // asked to blank.
        EXPECT_TRUE(observer.percents.empty());
        EXPECT_EQ(rig.Log().find("DiscEngine_Grabber_Blank"), std::string::npos);
        // With an empty drives.ini there is no writer to refresh, so the space check applies only
        // when a writer exists.
        if (rig.writers.WriterCount() > 0) {
            rig.Refresh();
            EXPECT_EQ(rig.burner.DiscSpace.Used, usedBefore);
        }
    }
}

TEST(EraseJob, AFailingBlankStopsTheBarBelowHundredAndSaysWhy)
{
    // The three comma-separated Fault.Blank fields come back in order in the detail text:
    // exception 5, status 17, text "Medium error".
    Rig rig(Writer(0, "W", "DVDRWSR", "DiscUsed=1000000\nFault.Blank=5,17,Medium error"));
    EraseJob job(rig.burner, {});
    Observer observer;
    const JobResult result = rig.Run(job, observer);
    EXPECT_EQ(result.outcome, JobOutcome::Failed);
    EXPECT_EQ(result.reason, "An error occurred when erasing disc!");
    EXPECT_EQ(job.Detail(), "DiscEngine_Grabber_Blank failed, exception 5, status 17, text \"Medium error\"");
    // The bar moved at least once before the failure and never reached 100.
    ASSERT_FALSE(observer.percents.empty());
    EXPECT_LT(observer.percents.back(), 100);
    // A failed blank leaves the used space at its original 1000000.
    rig.Refresh();
    EXPECT_EQ(rig.burner.DiscSpace.Used, 1000000);
}

TEST(EraseJob, CancelStopsAnEraseNotYetBegunButNotABlankUnderWay)
{
    {
        // The first case cancels before the loop has run anything.
        Rig rig(Writer(0, "W", "DVDRWSR", "DiscUsed=1000000"));
        EraseJob job(rig.burner, {});
        std::optional<JobResult> result;
        job.SetFinishedHandler([&](const JobResult& r) { result = r; });
        job.Start();
        // Cancel comes straight after Start, before any posted step runs, so the job ends
        // Cancelled and the engine's blank is never called.
        job.Cancel();
        // The predicate is never true, so the loop runs for the whole 200 ms and any late work
        // gets its chance.
        rig.loop.RunUntil([] { return false; }, std::chrono::milliseconds(200));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, JobOutcome::Cancelled);
        EXPECT_EQ(rig.Log().find("DiscEngine_Grabber_Blank"), std::string::npos);
        rig.Refresh();
        EXPECT_EQ(rig.burner.DiscSpace.Used, 1000000);
    }
    {
        // The second case uses a 400 ms blank, long enough for progress to arrive while the drive
        // is blanking.
        Rig rig(Writer(0, "W", "DVDRWSR", "DiscUsed=1000000\nBlankMilliseconds=400"));
        EraseJob job(rig.burner, {});
        Observer observer;
        // A cancel pressed while the drive blanks: the blank ends as it would.
        struct CancelOnProgress : Observer {
            EraseJob* job = nullptr;
            void JobProgressed(const JobProgress& p) override
            {
                Observer::JobProgressed(p);
                if (job->Blanking())
                    job->Cancel();
            }
        } cancelling;
        // The pointer must be set before Run, because JobProgressed dereferences it on the first
        // report.
        cancelling.job = &job;
        const JobResult result = rig.Run(job, cancelling);
        EXPECT_EQ(result.outcome, JobOutcome::Succeeded);
        rig.Refresh();
        EXPECT_EQ(rig.burner.DiscSpace.Used, 0);
    }
}

TEST(EraseJob, ABlankRewritableDiscIsErasedAgainWithoutHarm)
{
    // A DVD+RW that is already blank.
    Rig rig(Writer(0, "W", "DVDPLUSRW"));
    ASSERT_TRUE(DiscIsBlank(rig.burner));
    EraseJob job(rig.burner, {});
    EXPECT_EQ(tl::test::RunJob(job, rig.loop).outcome, JobOutcome::Succeeded);
    EXPECT_TRUE(DiscIsBlank(rig.burner));
}

TEST(ChooseWriter, ByNumberOrName)
{
    // The three writers' texts begin with E:, F: and G: in section order, each followed by the
    // product and the vendor.
    Rig rig(Writer(0, "Image Writer", "DVDRWSR") + Writer(1, "Spare Burner", "DVDPLUSR") +
            Writer(2, "Spare Recorder", "NO_MEDIA"));
    ASSERT_EQ(rig.writers.WriterCount(), 3u);
    ASSERT_EQ(WriterText(rig.writers, 0), "E:Image WriterTestVendor");
    // Numbers are 1-based and trimmed, so " 2 " picks index 1. Names ignore case and may be a
    // whole text, a section name, a drive letter with or without a colon, or part of a text. "g"
    // picks G: even though "Image" contains a g. "Spare" fits two writers, so it is refused with
    // both listed by number.
    struct Case {
        const char* typed;
        int index;
        const char* errorPart;
    } cases[] = {
        {"1", 0, ""},
        {"3", 2, ""},
        {" 2 ", 1, ""},
        {"0", -1, "no writer number 0 (the list has 3 writers)"},
        {"4", -1, "no writer number 4"},
        {"e:image writertestvendor", 0, ""},
        {"spare burner", 1, ""},
        {"CDROM2", 2, ""},
        {"F:", 1, ""},
        {"g", 2, ""},
        {"recorder", 2, ""},
        {"Spare", -1, "fits more than one writer: 2 (F:Spare BurnerTestVendor) 3 (G:Spare RecorderTestVendor)"},
        {"Plotter", -1, "no writer is named 'Plotter'"},
        {"", -1, "no writer named"},
    };
    for (const Case& c : cases) {
        const WriterChoice choice = ChooseWriter(rig.writers, c.typed);
        EXPECT_EQ(choice.index, c.index) << c.typed;
        // An empty errorPart is found in any string, so for rows that succeed only the index and
        // Ok() are checked.
        EXPECT_NE(choice.error.find(c.errorPart), std::string::npos) << c.typed << ": " << choice.error;
        EXPECT_EQ(choice.Ok(), c.index >= 0);
    }
}

TEST(ChooseWriter, NoWritersSaysSo)
{
    // An empty drives.ini gives no writers at all.
    Rig rig("");
    EXPECT_EQ(ChooseWriter(rig.writers, "1").error, "Find no writable device!");
}
