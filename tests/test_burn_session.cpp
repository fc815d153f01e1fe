// The burn session on virtual writers: each branch with its boxes and status
// texts in order, the drive given back, the window unlocked and the folder
// left as it was; "Burn VIDEO_TS" with a folder of the wrong name or an empty one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/Format.h"
#include "app/Globals.h"
#include "burn/Burner.h"
#include "burn/EngineLog.h"
#include "burn/WriterList.h"
#include "engine/DiscEngine.h"
#include "engine/VideoTree.h"
#include "engine/VirtualWriters.h"
#include "lang/Catalogue.h"
#include "app/ChosenVideoTs.h"
#include "production/BurnSession.h"
#include "support/RunToEnd.h"
#include "support/ChildProgram.h"
#include "support/EngineFixture.h"
#include "support/RunRecorders.h"
#include "support/ScriptedPrompts.h"
#include "support/TestClips.h"
#include "support/TestLoop.h"

using namespace tl;
using namespace std::chrono_literals;
using tl::test::EngineFolder;
using tl::test::TempFolder;
using tl::test::WriterSection;
namespace fs = std::filesystem;

namespace {

// A disc output folder with an authored VIDEO_TS of two short titles that
// play one after the other, made once.
const TempFolder& Disc()
{
    // Function-local statics are set up once per process, so the first test to call Disc() builds
    // the folder and every later test reuses it; the tests compare snapshots of it, so none of
    // them may change it.
    static const TempFolder disc("tl-session-disc");
    // Runs once with the static's initialisation; any EXPECT failure is charged to whichever test
    // called Disc() first. It returns true whatever happened, so a failed build is not retried.
    static const bool made = [] {
        const std::string d = disc.Dir();
        // The clips are one and two seconds long, both PAL; the authored titles play a.mpg, then
        // jump to title 2 to play b.mpg, then exit.
        EXPECT_TRUE(test::MakeClip(d + "a.mpg", {.seconds = 1, .dvd = test::DvdTarget::Pal}));
        EXPECT_TRUE(test::MakeClip(d + "b.mpg", {.seconds = 2, .dvd = test::DvdTarget::Pal}));
        // a first-play menu, so that the folder passes the VIDEO_TS check
        disc.Write("dvd.xml", "<dvdauthor dest=\"" + d + "DVD\"><vmgm><menus><pgc><vob file=\"" + d +
                                  "a.mpg\"/><post>jump title 1;</post></pgc></menus></vmgm><titleset><titles>"
                                  "<pgc><vob file=\"" +
                                  d + "a.mpg\"/><post>jump title 2;</post></pgc><pgc><vob file=\"" + d +
                                  "b.mpg\"/><post>exit;</post></pgc></titles></titleset></dvdauthor>");
        // dvdauthor writes into the dest named in the XML, d + "DVD", with PAL set in its
        // environment; a non-zero exit shows its stderr in the failure message.
        const test::Finished authored =
            test::RunChild({"dvdauthor", "-x", d + "dvd.xml"}, {.env = {"VIDEO_FORMAT=PAL"}});
        EXPECT_EQ(authored.exitCode, 0) << authored.err;
        return true;
    }();
    (void)made;
    // The reference stays valid for the rest of the program because it points at a function-local
    // static.
    return disc;
}

std::string DiscFolder()
{
    // The dvdauthor dest, the folder the session is given; going through Disc() makes whichever
    // call comes first build it.
    return Disc().Dir() + "DVD";
}

// Name, size and time of every file below a folder.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Snapshot(const std::string& folder)
{
    // Keyed by the full path in an ordered map, so == on two snapshots checks the same files with
    // the same sizes and write times. Directories are left out, so an added empty folder would not
    // change it.
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
    // This overload throws std::filesystem::filesystem_error if the folder cannot be opened.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
    return files;
}

// Scripted answers; a session that keeps asking is stopped with Cancel
// after a score of boxes instead of hanging the test.
struct Prompts : tl::test::ScriptedPrompts {
    MsgResult Message(const std::string& text, const std::string& caption, MsgKind kind, MsgButtons buttons) override
    {
        // The base call comes first so the box is still recorded and the script is consumed as
        // usual.
        const MsgResult r = ScriptedPrompts::Message(text, caption, kind, buttons);
        // Once more than 20 boxes have been recorded, Cancel overrides the scripted answer.
        return shown.size() > 20 ? MsgResult::Cancel : r;
    }
};

// One writer, a burner and its list, a session station and a record of what the session said.
struct Rig {
    // Built from the writer section text, so each Rig gets its own engine folder with the virtual
    // writer and its images/ folder.
    EngineFolder folder;
    tl::test::TestLoop loop;
    Prompts prompts;
    test::NullWriterView view;
    TsbBurner burner{loop, prompts};
    TsbWriterList writers{burner, view, prompts};
    BurnStation station{burner, writers};
    // Status texts, progress values and lock requests are kept in arrival order so the tests can
    // compare whole sequences.
    std::vector<std::string> status;
    std::vector<int> progress;
    std::vector<bool> locks;
    // Only counted by the erase test's offerErase hook.
    int erases = 0;
    // Set by the finished handler; Run waits until it holds a value.
    std::optional<JobResult> result;

    explicit Rig(const std::string& ini) : folder(ini)
    {
        // Both resets run first so that a case starts from the same shared state instead of
        // whatever an earlier Rig in the loop left behind.
        ResetCatalogue();
        ResetLastEngineProgress();
        burner.Events().SetOnStatus(
            [this](const std::string& t, int) {
                // "Refresh Device!" is dropped here, so none of the expected status lists include
                // it; the int argument is ignored.
                if (t != "Refresh Device!")
                    status.push_back(t);
            },
            this);
        // The sender is ignored here; the cancel test replaces this handler with one that checks
        // it.
        burner.Events().SetOnProgress([this](void*, int p) { progress.push_back(p); }, this);
        // The engine is started before the list is refreshed so that the refresh can find the
        // virtual writer.
        burner.StartEngine();
        test::RefreshWriters(writers, loop);
        // Each lock and unlock is recorded; the tests expect the last entry to be false.
        station.lockUserInterface = [this](bool lock) { locks.push_back(lock); };
        station.discReader = TESSALINE_DIST_DIR "/tlwalk"; // the folder's disc check
        // Must match the "HOLIDAY" given to DiscSpaceNeeded in the disc-check test, because every
        // job is built with Options.DVDLabel.
        Options.DVDLabel = "HOLIDAY";
    }

    void Run(BurnSessionJob& job)
    {
        // The handler is set before Start so that an outcome reported at once is not missed.
        job.SetFinishedHandler([this](const JobResult& r) { result = r; });
        job.Start();
        // Pumps the loop for up to 120 seconds; a failed ASSERT leaves only Run, not the calling
        // test.
        ASSERT_TRUE(loop.RunUntil([this] { return result.has_value(); }, 120s));
        // Runs a little longer so that events queued after the finish, such as the final unlock
        // and status lines, arrive before the checks.
        loop.RunFor(50ms);
    }
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> texts;
        for (const auto& m : prompts.shown)
            texts.push_back(m.text);
        return texts;
    }
    // The drive is not held: it can be ejected without a release first.
    bool DriveReleased()
    {
        EngineErrorArgs err;
        // Ejecting returns 0 only when nothing holds the drive, so success shows the session gave
        // it back.
        return DiscEngine_Grabber_Eject(burner.Grabber, err.Text.data(), 1024, &err.Status, err.Detail.data()) == 0;
    }
    // The virtual writer's image lands here; the write test checks that VirtualDiscImage names the
    // same path.
    std::string Images() const { return folder.Dir() + "images/"; }
    bool NoImage() const
    {
        std::error_code ec;
        // The error_code overloads do not throw, so a missing folder counts as no image.
        return !fs::exists(Images(), ec) || fs::is_empty(Images(), ec);
    }
};

// These texts are compared exactly, wording included, against the boxes and status lines.
const std::string kPleaseCheck =
    "Write device is not writable, please insert an empty DVD disc to continue or click cancel to exit burning!";
const std::string kNonEmpty = "The destined disc is not empty! Please insert an empty disc before continuing!";
const std::string kTooLittle = "The free space in destined disc is too little to continue! Please inserting other disc";
const std::string kEraseQuestion = "The destined disc is not empty, erasing media to get space?";

} // namespace

TEST(BurnSession, DiscChecksStopTheSessionWithTheirTexts)
{
    // The disc needs the image, file system and all, not just the files.
    const std::int64_t files = FolderSize(DiscFolder());
    // The image adds file system overhead, so the need must exceed the plain file total. For
    // example, need 5242880 bytes is shown as "Need Space: 5.00 MB".
    const std::int64_t need = DiscSpaceNeeded(DiscFolder(), "HOLIDAY", files);
    ASSERT_GT(files, 0);
    ASSERT_GT(need, files);
    // disc is the virtual media type, extra adds writer settings such as used bytes or capacity,
    // and the answers are consumed in order by the boxes.
    struct Case {
        const char* name;
        std::string disc;
        std::string extra;
        std::vector<MsgResult> answers;
        std::vector<std::string> shown;  // boxes in order
        std::vector<std::string> status; // after the four space lines
    };
    const MsgResult Ok = MsgResult::Ok;
    const MsgResult Cancel = MsgResult::Cancel;
    // The cases show that the "Eject!" line comes before the box text except for a read-only disc.
    // A declined erase still logs kNonEmpty. A capacity exactly equal to the need is refused, and
    // files plus 2048 bytes is also expected to fall short. In the failed-erase case offerErase is
    // left unset, so the Yes leads only to "Erasing failed".
    const Case cases[] = {
        {"no disc",
         "NO_MEDIA",
         "",
         {Ok, Cancel},
         {"There is no disc in the writable drive! Please insert an empty DVD disc before continuing!", kPleaseCheck},
         {"Eject!", "There is no disc in the writable drive! Please insert an empty DVD disc before continuing!",
          kPleaseCheck, "Burning Cancelled"}},
        {"read-only disc",
         "DVDROM",
         "",
         {Ok, Cancel},
         {"Find no writable media, please insert a writable media!", kPleaseCheck},
         {"Find no writable media, please insert a writable media!", "Eject!", kPleaseCheck, "Burning Cancelled"}},
        {"used write-once disc",
         "DVDR",
         "DiscUsed=1048576",
         {Ok, Cancel},
         {kNonEmpty, kPleaseCheck},
         {"Eject!", kNonEmpty, kPleaseCheck, "Burning Cancelled"}},
        {"used rewritable disc, erase declined",
         "DVDPLUSRW",
         "DiscUsed=1048576",
         {Cancel, Cancel},
         {kEraseQuestion, kPleaseCheck},
         {"Eject!", kNonEmpty, kPleaseCheck, "Burning Cancelled"}},
        {"used rewritable disc, erase offered but nothing erased",
         "DVDPLUSRW",
         "DiscUsed=1048576",
         {Ok, Ok, Cancel},
         {kEraseQuestion, "Erasing failed! It may caused by unexpected error or no execution!", kPleaseCheck},
         {"The destined disc is not empty, erasing media to get space?->Yes!", "Erasing disc, please wait...",
          "Erasing failed! It may caused by unexpected error or no execution!", "Eject!", kPleaseCheck,
          "Burning Cancelled"}},
        {"free space equal to the need",
         "DVDPLUSR",
         "DiscCapacity=" + std::to_string(need),
         {Ok, Cancel},
         {kTooLittle, kPleaseCheck},
         {"Eject!", kTooLittle, kPleaseCheck, "Burning Cancelled"}},
        {"room for the files but not for the image",
         "DVDPLUSR",
         "DiscCapacity=" + std::to_string(files + 2048),
         {Ok, Cancel},
         {kTooLittle, kPleaseCheck},
         {"Eject!", kTooLittle, kPleaseCheck, "Burning Cancelled"}},
    };
    // Taken once before every case and compared after the loop, to show that no branch touches the
    // source folder.
    const auto before = Snapshot(DiscFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Rig per case, so status, locks and writer state start empty.
        Rig rig(WriterSection(0, "Image Writer", c.disc, c.extra));
        rig.prompts.answers.assign(c.answers.begin(), c.answers.end());
        BurnSessionJob job(rig.loop, rig.prompts, rig.station, DiscFolder(), Options.DVDLabel);
        rig.Run(job);
        EXPECT_EQ(rig.result->outcome, JobOutcome::Stopped);
        EXPECT_EQ(rig.Shown(), c.shown);
        // The first four lines report space. Only Need is compared exactly; the others are checked
        // with rfind(prefix, 0) == 0, which matches only at the start.
        ASSERT_GE(rig.status.size(), 4u);
        // Bytes are divided by 1024 twice and printed with two decimals.
        EXPECT_EQ(rig.status[0], Format("Need Space: %0.2f MB", {static_cast<double>(need) / 1024 / 1024}));
        EXPECT_EQ(rig.status[1].rfind("Total Space: ", 0), 0u);
        EXPECT_EQ(rig.status[2].rfind("Free Space: ", 0), 0u);
        EXPECT_EQ(rig.status[3].rfind("Used Space: ", 0), 0u);
        EXPECT_EQ(std::vector<std::string>(rig.status.begin() + 4, rig.status.end()), c.status);
        EXPECT_FALSE(rig.locks.empty());
        // Whatever the branch, the last lock request is an unlock.
        EXPECT_FALSE(rig.locks.back());
        EXPECT_TRUE(rig.DriveReleased());
        EXPECT_FALSE(job.DiscWritten());
        EXPECT_TRUE(rig.NoImage());
    }
    EXPECT_EQ(Snapshot(DiscFolder()), before);
}

TEST(BurnSession, WritesAndReportsTheOutcome)
{
    // These two lines follow the four space lines, at status[4] and status[5], before the write
    // itself.
    const std::vector<std::string> prepared = {"Setting buffer protection is successful!",
                                               "Setting speed is successful: 2770 kb/sec"};
    struct Case {
        const char* name;
        std::string extra;
        bool testMode;
        JobOutcome outcome;
        bool written;
        std::vector<std::string> status; // after the space lines and the drive preparation
        std::string box;
    };
    // A good write logs "Eject!" twice, while test mode logs it once. A failed test neither closes
    // the session nor ejects.
    const Case cases[] = {
        {"a good write",
         "",
         false,
         JobOutcome::Succeeded,
         true,
         {"Start to burn...!", "Closing Session!", "Eject!", "Eject!", "Finish burning."},
         "Finish burning."},
        // in test mode the disc is ejected once, at the end of the session
        {"test mode with eject",
         "",
         true,
         JobOutcome::Succeeded,
         false,
         {"Start to burn...!", "Eject!", "Testing burning mode is successful."},
         "Testing burning mode is successful."},
        {"a write that fails half-way",
         "FailWriteAt=50",
         false,
         JobOutcome::Failed,
         false,
         {"Start to burn...!", "Closing Session!", "Eject!", "Burning failed."},
         "Burning failed."},
        {"a test that fails half-way",
         "FailWriteAt=50",
         true,
         JobOutcome::Failed,
         false,
         {"Start to burn...!", "Testing burning mode is failed."},
         "Testing burning mode is failed."},
    };
    const auto before = Snapshot(DiscFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(WriterSection(0, "Image Writer", "DVDPLUSR", c.extra));
        // Captures by reference are safe because rig and c outlive the job; the hook switches test
        // mode before the write starts.
        rig.station.readBurnSettings = [&rig, &c] { rig.burner.BurnOptions.TestMode = c.testMode; };
        int closed = 0;
        // The progress window must be closed exactly once on every outcome.
        rig.station.closeProgress = [&closed] { ++closed; };
        BurnSessionJob job(rig.loop, rig.prompts, rig.station, DiscFolder(), Options.DVDLabel);
        rig.Run(job);
        EXPECT_EQ(rig.result->outcome, c.outcome);
        EXPECT_EQ(job.DiscWritten(), c.written);
        // Four space lines plus two preparation lines.
        ASSERT_GE(rig.status.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(rig.status.begin() + 4, rig.status.begin() + 6), prepared);
        EXPECT_EQ(std::vector<std::string>(rig.status.begin() + 6, rig.status.end()), c.status);
        // the box: the outcome, then what the user needs: where the image is,
        // or why the write failed and where the engine's log is
        ASSERT_EQ(rig.prompts.shown.size(), 1u);
        const std::string& box = rig.prompts.shown[0].text;
        // find returns npos when there is no newline, and substr(0, npos) then yields the whole
        // box.
        EXPECT_EQ(box.substr(0, box.find('\n')), c.box);
        // A written disc adds the image path. A successful test-mode run shows only its outcome
        // line. A failure adds the error on its own line and the log path after a blank line.
        if (c.written) {
            EXPECT_EQ(box, c.box + "\nThe disc image: " + rig.Images() + "Disc 1.iso");
        } else if (c.outcome == JobOutcome::Succeeded) {
            EXPECT_EQ(box, c.box);
        }
        if (c.outcome == JobOutcome::Failed) {
            EXPECT_NE(box.find("\n" + job.LastError()), std::string::npos) << box;
            EXPECT_NE(box.find("\n\nThe burning engine's log: " + KeptEngineLogPath()), std::string::npos) << box;
        }
        EXPECT_EQ(closed, 1);
        // Exactly one lock, then one unlock.
        EXPECT_EQ(rig.locks, (std::vector<bool>{true, false}));
        EXPECT_TRUE(rig.DriveReleased());
        if (c.written) {
            // The virtual writer's image path must match Images() plus "Disc 1.iso".
            const std::string image = engine::VirtualDiscImage(rig.folder.Dir(), "CDROM0");
            EXPECT_EQ(image, rig.Images() + "Disc 1.iso");
            EXPECT_TRUE(fs::exists(image));
        } else {
            EXPECT_TRUE(rig.NoImage());
        }
        if (c.outcome == JobOutcome::Failed) {
            EXPECT_EQ(rig.progress.back(), 0); // a failure sets the bar back
        }
        if (c.outcome == JobOutcome::Failed && !c.testMode) {
            // Only a real write is expected to report the failing byte; a failed test is not
            // checked for it.
            EXPECT_NE(job.LastError().find("Write error at byte"), std::string::npos) << job.LastError();
        }
    }
    EXPECT_EQ(Snapshot(DiscFolder()), before);
}

TEST(BurnSession, AFrontEndThatCanOpenFoldersIsOfferedTheImagesFolder)
{
    // The first caption, "Open Folder", answers Ok and passes the image path to openImageFolder;
    // Cancel opens nothing.
    for (const MsgResult answer : {MsgResult::Ok, MsgResult::Cancel}) {
        Rig rig(WriterSection(0, "Image Writer", "DVDPLUSR"));
        std::vector<std::string> opened;
        rig.station.openImageFolder = [&opened](const std::string& image) { opened.push_back(image); };
        rig.prompts.answers = {answer};
        BurnSessionJob job(rig.loop, rig.prompts, rig.station, DiscFolder(), Options.DVDLabel);
        rig.Run(job);
        EXPECT_EQ(rig.result->outcome, JobOutcome::Succeeded);
        const std::string image = rig.Images() + "Disc 1.iso";
        ASSERT_EQ(rig.prompts.shown.size(), 1u);
        EXPECT_EQ(rig.prompts.shown[0].text, "Finish burning.\nThe disc image: " + image);
        EXPECT_EQ(rig.prompts.shown[0].captions, (std::vector<std::string>{"Open Folder", "OK"}));
        EXPECT_EQ(opened, answer == MsgResult::Ok ? std::vector<std::string>{image} : std::vector<std::string>{});
    }
}

TEST(BurnSession, UsedRewritableDiscIsBurntAfterTheFrontEndErasedIt)
{
    Rig rig(WriterSection(0, "Image Writer", "DVDPLUSRW", "DiscUsed=1048576"));
    // Counts the offer, turns off the erase progress window, and calls done when EraseDisc ends
    // whatever its exception_ptr holds, so the session goes on to check the disc again.
    rig.station.offerErase = [&rig](std::function<void()> done) {
        ++rig.erases;
        rig.burner.EraseOptions.ShowEraseProgress = false;
        rig.burner.EraseDisc([done = std::move(done)](const std::exception_ptr&) { done(); });
    };
    BurnSessionJob job(rig.loop, rig.prompts, rig.station, DiscFolder(), Options.DVDLabel);
    rig.Run(job);
    EXPECT_EQ(rig.erases, 1);
    EXPECT_EQ(rig.result->outcome, JobOutcome::Succeeded);
    // With the erase hook set, the non-empty box never appears: only the question, then the finish
    // box.
    EXPECT_EQ(rig.Shown(), (std::vector<std::string>{
                               kEraseQuestion, "Finish burning.\nThe disc image: " + rig.Images() + "Disc 1.iso"}));
    EXPECT_TRUE(job.DiscWritten());
}

TEST(BurnSession, CancelDuringTheWriteLeavesNoDisc)
{
    // A builder that hangs after its output, so the cancel lands mid-write.
    TempFolder bin("tl-session-slow");
    // Size queries (-print-size) exit normally. A real build runs genisoimage and then exec sleeps
    // for 20 seconds, so the write is still running when the cancel comes.
    const std::string slow = bin.Write(
        "slow-builder", "#!/bin/sh\ngenisoimage \"$@\"\ncase \"$*\" in *-print-size*) exit 0;; esac\nexec sleep 20\n");
    // Replaces the permissions outright, making the script executable by its owner.
    fs::permissions(slow, fs::perms::owner_all);
    // A process-wide setting, put back right after Run so later tests use genisoimage again.
    engine::SetImageBuilderProgram(slow);
    Rig rig(WriterSection(0, "Image Writer", "DVDPLUSR"));
    BurnSessionJob job(rig.loop, rig.prompts, rig.station, DiscFolder(), Options.DVDLabel);
    rig.burner.Events().SetOnProgress(
        [&](void* sender, int p) {
            rig.progress.push_back(p);
            // The cancel is triggered by a progress of 100 that arrives with no sender.
            if (!sender && p == 100)
                job.CancelBurn(); // the progress dialog's Cancel, confirmed
        },
        &rig);
    const auto started = std::chrono::steady_clock::now();
    rig.Run(job);
    engine::SetImageBuilderProgram("genisoimage");
    // Finishing well under the 20-second sleep shows the cancel stopped the builder rather than
    // waiting for it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_EQ(rig.result->outcome, JobOutcome::Cancelled);
    EXPECT_FALSE(job.DiscWritten());
    ASSERT_GE(rig.status.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(rig.status.end() - 3, rig.status.end()),
              (std::vector<std::string>{"Start to burn...!", "Burning Cancelled!", "Burning failed."}));
    ASSERT_EQ(rig.Shown().size(), 1u);
    EXPECT_EQ(rig.Shown()[0].substr(0, rig.Shown()[0].find('\n')), "Burning failed.");
    // The cancel flag must be cleared again once the session ends.
    EXPECT_FALSE(rig.burner.CancelRequested);
    EXPECT_FALSE(rig.locks.back());
    EXPECT_TRUE(rig.DriveReleased());
    EXPECT_TRUE(rig.NoImage());
}

TEST(BurnSession, ChosenFolderMustBeNamedVideoTs)
{
    tl::test::ScriptedPrompts prompts;
    struct Case {
        std::string chosen;
        std::optional<std::string> discFolder;
    };
    // Case and a trailing slash are ignored in the last name. "/VIDEO_TS" yields an empty parent.
    // Any other name yields nothing and one hint box.
    const Case cases[] = {
        {"/home/u/My Disc/VIDEO_TS", "/home/u/My Disc"},
        {"/home/u/My Disc/video_ts/", "/home/u/My Disc"},
        {"/VIDEO_TS", ""},
        {"/home/u/My Disc/VIDEO", std::nullopt},
        {"/home/u/My Disc", std::nullopt},
    };
    for (const Case& c : cases) {
        // The prompts object is shared by all cases, so its record is cleared each time.
        prompts.shown.clear();
        EXPECT_EQ(DiscFolderOfChosenVideoTs(c.chosen, prompts), c.discFolder) << c.chosen;
        // The chosen path is remembered even when it is rejected.
        EXPECT_EQ(Options.LastOpenDir, c.chosen);
        if (c.discFolder) {
            EXPECT_TRUE(prompts.shown.empty()) << c.chosen;
        } else {
            ASSERT_EQ(prompts.shown.size(), 1u) << c.chosen;
            EXPECT_EQ(prompts.shown[0].text, "Please select a correct DVD folder (...\\VIDEO_TS)");
            EXPECT_EQ(prompts.shown[0].caption, "Hint");
        }
    }
}

TEST(BurnSession, EmptyVideoTsFolderIsNeverBurntNorRemoved)
{
    const std::string abnormal = "The converting DVD file is abnormal, still continue?";
    struct Case {
        MsgResult answer;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {MsgResult::Ok, {abnormal, "Directory file is under the size of 0 byte!"}},
        {MsgResult::Cancel, {abnormal}},
    };
    for (const Case& c : cases) {
        Rig rig(WriterSection(0, "Image Writer", "DVDPLUSR"));
        TempFolder picked("tl-session-empty");
        fs::create_directories(picked.Path() / "VIDEO_TS");
        const auto discFolder = DiscFolderOfChosenVideoTs((picked.Path() / "VIDEO_TS").string(), rig.prompts);
        ASSERT_TRUE(discFolder.has_value());
        // The first answer goes to the "abnormal" question; the Ok answers the size box that
        // follows when the user goes on.
        rig.prompts.answers = {c.answer, MsgResult::Ok};
        BurnSessionJob job(rig.loop, rig.prompts, rig.station, *discFolder, Options.DVDLabel);
        // Before Start the job is at step 0.
        EXPECT_EQ(job.Step(), 0);
        rig.Run(job);
        EXPECT_EQ(rig.result->outcome, JobOutcome::Stopped);
        EXPECT_EQ(rig.Shown(), c.shown);
        // No status lines appear, so the session stops before the space report and disc checks.
        EXPECT_TRUE(rig.status.empty());
        // Only an unlock is requested; the window is never locked.
        EXPECT_EQ(rig.locks, std::vector<bool>{false});
        // The empty VIDEO_TS folder is kept in both branches.
        EXPECT_TRUE(fs::is_directory(picked.Path() / "VIDEO_TS"));
        EXPECT_TRUE(rig.DriveReleased());
    }
}

TEST(BurnSession, FolderSizeCountsEverythingBelow)
{
    TempFolder f("tl-session-size");
    // A folder with nothing in it is empty and has size 0.
    EXPECT_TRUE(FolderIsEmpty(f.Dir()));
    EXPECT_EQ(FolderSize(f.Dir()), 0);
    fs::create_directories(f.Path() / "VIDEO_TS");
    EXPECT_FALSE(FolderIsEmpty(f.Dir()));
    // A subfolder makes the folder non-empty although its size stays 0.
    EXPECT_EQ(FolderSize(f.Dir()), 0);
    f.Write("VIDEO_TS/VIDEO_TS.IFO", std::string(3000, 'x'));
    f.Write("beside.txt", "12345");
    // Sizes are summed at every depth: 3000 bytes in VIDEO_TS plus 5 beside it gives 3005.
    EXPECT_EQ(FolderSize(f.Dir()), 3005);
    // a folder the image builder refuses (no DVD-Video files) keeps the
    // files' size: the write says what is wrong with it
    EXPECT_EQ(DiscSpaceNeeded(f.Dir() + "missing", "X", 3005), 3005);
    // A missing folder counts as size 0 and as empty, rather than failing.
    EXPECT_EQ(FolderSize(f.Dir() + "missing"), 0);
    EXPECT_TRUE(FolderIsEmpty(f.Dir() + "missing"));
}
