// The step sequence of a production run, driven through the job interface
// with fake jobs: which steps run, in which order, and how a cancel, a
// failure or a stop ends the run where it happens.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/Format.h"
#include "app/RunSettings.h"
#include "app/Globals.h"
#include "lang/Catalogue.h"
#include "platform/FolderLock.h"
#include "platform/UniqueFd.h"
#include "platform/Text.h"
#include "production/ProductionRun.h"
#include "project/TitleList.h"
#include "support/RunRecorders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "support/TestLoop.h"

using namespace std::chrono_literals;

namespace tl {
namespace {

// A step that does nothing but end the way the test says, from the loop.
class FakeJob : public Job {
public:
    // Keeps references to the factory's started and cancelled lists, so those lists must outlive
    // every job made from them. An empty outcome means the job never finishes on its own and only
    // Cancel can end it.
    FakeJob(UiThread& ui, int step, std::optional<JobOutcome> outcome, std::vector<int>& started,
            std::vector<int>& cancelled)
        : ui_(ui), step_(step), outcome_(outcome), started_(started), cancelled_(cancelled)
    {}
    int Step() const override { return step_; }
    // Runs on the loop's thread when the run starts this step. The step is recorded before
    // anything else, so started shows the order in which the run asked for steps, including a step
    // that then hangs.
    void Start() override
    {
        running_ = true;
        started_.push_back(step_);
        // no outcome: the step runs until it is cancelled
        if (outcome_)
            ui_.Post([this] { ReportFinished(*outcome_, *outcome_ == JobOutcome::Failed ? "broken" : ""); });
    }
    // Records the step and reports Cancelled at once, on the caller's thread. The cancel test
    // relies on this to expect exactly one entry, the step that was running.
    void Cancel() override
    {
        cancelled_.push_back(step_);
        ReportFinished(JobOutcome::Cancelled);
    }
    // True only between Start and the first finish report, so a job that has not been started, or
    // has already ended, is not running.
    bool Running() const override { return running_ && !HasFinished(); }

private:
    UiThread& ui_;
    int step_;
    std::optional<JobOutcome> outcome_;
    bool running_ = false;
    std::vector<int>& started_;
    std::vector<int>& cancelled_;
};

// The factory the run asks for each step. Every job it makes shares the started and cancelled
// lists, so both record calls across all steps in call order. An outcomes entry holding nullopt
// means the step runs until cancelled.
struct FakeSteps : StepFactory {
    UiThread& ui;
    std::map<int, std::optional<JobOutcome>> outcomes; // default: Succeeded
    std::vector<int> started;
    std::vector<int> cancelled;
    explicit FakeSteps(UiThread& u) : ui(u) {}
    // Ignores the RunContext. For example, with outcomes {3: Failed}, steps 1 and 2 succeed, step
    // 3 fails, and a missing step 4 would succeed.
    std::unique_ptr<Job> MakeStep(int step, RunContext&) override
    {
        auto it = outcomes.find(step);
        // A step that is present but holds nullopt stays nullopt here, and that is what makes the
        // job hang; only a step that is absent becomes Succeeded.
        std::optional<JobOutcome> outcome = it == outcomes.end() ? JobOutcome::Succeeded : it->second;
        return std::make_unique<FakeJob>(ui, step, outcome, started, cancelled);
    }
};

// Each test gets a fresh work folder, loop, scripted prompts, recording front end and a title list
// holding one item, a.avi.
class ProductionRunTest : public ::testing::Test {
protected:
    test::TempFolder work{"tl-run"};
    test::TestLoop loop;
    test::ScriptedPrompts prompts;
    test::RecordingFrontEnd frontEnd;
    TitleList titles;
    // Points into the factory that run owns, so it is valid only while run lives and keeps that
    // factory.
    FakeSteps* steps = nullptr;
    std::unique_ptr<ProductionRun> run;

    // Options, NoMenuDvd and InstallDir are program-wide globals, so each test sets the values it
    // depends on here rather than inheriting them from an earlier test.
    void SetUp() override
    {
        ResetCatalogue();
        InitPaths(std::string(TESSALINE_DIST_DIR) + "/");
        Options.TempDir = work.Dir();
        Options.TranscoderPath = std::string(TESSALINE_DIST_DIR) + "/transcoder.dll";
        Options.TemplateIndex = 1;
        Options.VideoFormat = 0;
        auto item = std::make_unique<TFileItem>();
        item->Folder = work.Dir();
        item->FileName = "a.avi";
        titles.Append(std::move(item));
        // The factory is installed after construction, so every step of every run in the test
        // comes from FakeSteps and no real program starts.
        run = std::make_unique<ProductionRun>(loop, prompts, frontEnd);
        auto factory = std::make_unique<FakeSteps>(loop);
        steps = factory.get();
        run->SetStepFactory(std::move(factory));
    }

    // Sets the global menu choice, starts a run with the stored settings, then pumps the loop
    // until the front end reports the end, or for at most 10 s.
    void BurnAndWait(bool noMenus)
    {
        NoMenuDvd = noMenus;
        ASSERT_TRUE(run->Burn(titles, tl::StoredRunSettings()));
        ASSERT_TRUE(loop.RunUntil([this] { return frontEnd.ended.has_value(); }, 10s));
    }
};

TEST_F(ProductionRunTest, StepsFollowEachOtherWithAndWithoutMenus)
{
    struct Case {
        bool noMenus;
        std::vector<int> steps;
    };
    // With menus, steps 2 and 4 run as well. Without menus the run goes 1, 3, 5, 6. Both end at
    // step 6.
    for (const Case& c : {Case{true, {1, 3, 5, 6}}, Case{false, {1, 2, 3, 4, 5, 6}}}) {
        SCOPED_TRACE(c.noMenus ? "without menus" : "with menus");
        // The run holds a reference to frontEnd, so assigning a fresh value clears its records
        // while keeping that reference valid.
        frontEnd = test::RecordingFrontEnd{};
        steps->started.clear();
        BurnAndWait(c.noMenus);
        EXPECT_EQ(steps->started, c.steps);
        EXPECT_EQ(frontEnd.steps, c.steps);
        std::vector<std::string> texts;
        for (int step : c.steps)
            texts.push_back(Text(StepStatusKey(step)));
        EXPECT_EQ(frontEnd.status, texts);
        EXPECT_EQ(frontEnd.ended->outcome, JobOutcome::Succeeded);
        EXPECT_EQ(frontEnd.ended->lastStep, 6);
        // The front end is locked when the run starts and unlocked once at its end: exactly true,
        // then false.
        EXPECT_EQ(frontEnd.locks, (std::vector<bool>{true, false}));
        EXPECT_FALSE(run->Active());
    }
}

TEST_F(ProductionRunTest, CancelDuringAnyStepEndsTheRunThere)
{
    // Menus are on, so all six steps can be reached and each is cancelled in turn.
    for (int cancelAt : {1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE("cancel in step " + std::to_string(cancelAt));
        frontEnd = test::RecordingFrontEnd{};
        steps->started.clear();
        steps->cancelled.clear();
        steps->outcomes.clear();
        steps->outcomes[cancelAt] = std::nullopt; // runs until cancelled
        NoMenuDvd = false;
        ASSERT_TRUE(run->Burn(titles, tl::StoredRunSettings()));
        // Waits until the chosen step itself has started, not merely some earlier step.
        ASSERT_TRUE(loop.RunUntil([&] { return !steps->started.empty() && steps->started.back() == cancelAt; }, 10s));
        run->Cancel();
        // Pumps the loop briefly so that the end, which arrives through the loop, reaches the
        // front end.
        loop.RunFor(20ms);
        ASSERT_TRUE(frontEnd.ended.has_value());
        EXPECT_EQ(frontEnd.ended->outcome, JobOutcome::Cancelled);
        EXPECT_EQ(frontEnd.ended->lastStep, cancelAt);
        EXPECT_EQ(steps->cancelled, std::vector<int>{cancelAt});
        EXPECT_EQ(steps->started.back(), cancelAt); // nothing after it
        EXPECT_FALSE(frontEnd.locks.back());
        // A cancelled run reports no disc folder.
        EXPECT_TRUE(frontEnd.ended->discFolder.empty());
        EXPECT_FALSE(run->Active());
    }
}

TEST_F(ProductionRunTest, FailedOrStoppedStepEndsTheRunAndSaysWhy)
{
    struct Case {
        int step;
        JobOutcome outcome;
        std::size_t errorsShown;
    };
    // A Stopped step ends the run without an error prompt, while a Failed step shows exactly one,
    // as the errorsShown column says.
    for (const Case& c : {Case{1, JobOutcome::Stopped, 0}, Case{2, JobOutcome::Failed, 1},
                          Case{5, JobOutcome::Failed, 1}, Case{6, JobOutcome::Stopped, 0}}) {
        SCOPED_TRACE("step " + std::to_string(c.step));
        frontEnd = test::RecordingFrontEnd{};
        prompts.errors.clear();
        steps->started.clear();
        steps->outcomes.clear();
        steps->outcomes[c.step] = c.outcome;
        BurnAndWait(false);
        EXPECT_EQ(steps->started.back(), c.step);
        EXPECT_EQ(frontEnd.ended->outcome, c.outcome);
        EXPECT_EQ(frontEnd.ended->lastStep, c.step);
        EXPECT_EQ(prompts.errors.size(), c.errorsShown);
        EXPECT_FALSE(frontEnd.locks.back());
    }
}

TEST_F(ProductionRunTest, CancelQuestionAnsweredNoKeepsTheRunGoing)
{
    // Step 1 hangs, so the run is still active when the cancel question is asked.
    steps->outcomes[1] = std::nullopt;
    NoMenuDvd = true;
    ASSERT_TRUE(run->Burn(titles, tl::StoredRunSettings()));
    ASSERT_TRUE(loop.RunUntil([&] { return !steps->started.empty(); }, 10s));
    // Answering Cancel to the question declines it: RequestCancel returns false and nothing ends.
    // Answering Ok cancels the run, and the last prompt shown carries the abort text.
    prompts.answers = {MsgResult::Cancel};
    EXPECT_FALSE(run->RequestCancel());
    EXPECT_TRUE(run->Active());
    EXPECT_FALSE(frontEnd.ended.has_value());
    prompts.answers = {MsgResult::Ok};
    EXPECT_TRUE(run->RequestCancel());
    loop.RunFor(20ms);
    ASSERT_TRUE(frontEnd.ended.has_value());
    EXPECT_EQ(frontEnd.ended->outcome, JobOutcome::Cancelled);
    EXPECT_EQ(prompts.shown.back().text, Text("STR_PROCESS_AbortEncoding"));
}

// The disc holds at most 99 titles, with menus (50 pages) as without: one
// more is refused at Burn with the number that fits, before any step starts.
TEST_F(ProductionRunTest, TitleListLongerThanTheDiscHoldsIsRefusedAtBurn)
{
    // Fills the list up to 99 titles, the most the disc holds. This count must pass in both modes
    // with no prompt shown.
    while (titles.Count() < 99) {
        auto item = std::make_unique<TFileItem>();
        item->Folder = work.Dir();
        item->FileName = std::to_string(titles.Count()) + ".avi";
        titles.Append(std::move(item));
    }
    for (bool noMenus : {true, false}) {
        SCOPED_TRACE(noMenus ? "without menus" : "with menus");
        frontEnd = test::RecordingFrontEnd{};
        steps->started.clear();
        BurnAndWait(noMenus);
        EXPECT_EQ(frontEnd.ended->outcome, JobOutcome::Succeeded);
        EXPECT_TRUE(prompts.shown.empty());
    }

    // A 100th title makes the refusal message's numbers 100 held and 100 - 99 = 1 to remove.
    auto item = std::make_unique<TFileItem>();
    item->Folder = work.Dir();
    item->FileName = "one too many.avi";
    titles.Append(std::move(item));
    for (bool noMenus : {true, false}) {
        SCOPED_TRACE(noMenus ? "without menus" : "with menus");
        frontEnd = test::RecordingFrontEnd{};
        steps->started.clear();
        prompts.shown.clear();
        NoMenuDvd = noMenus;
        EXPECT_FALSE(run->Burn(titles, tl::StoredRunSettings()));
        loop.RunFor(20ms);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].text, "The title list holds 100 titles, but a DVD holds at most 99 titles. Please "
                                         "remove 1 of them; they can go on another disc.");
        EXPECT_EQ(prompts.shown[0].caption, Text("STR_Hint"));
        EXPECT_TRUE(steps->started.empty());
        // Even a refused Burn locks and then unlocks the front end, once each.
        EXPECT_EQ(frontEnd.locks, (std::vector<bool>{true, false}));
        EXPECT_FALSE(frontEnd.ended.has_value());
        EXPECT_FALSE(run->Active());
    }
}

TEST_F(ProductionRunTest, ProgramsTheDiscNeedsAreNamedBeforeAnyStepWhenMissing)
{
    // The old PATH is saved and then restored at the end. Meanwhile PATH points only at the empty
    // work folder, so no external program can be found.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", work.Dir().c_str(), 1); // no tool anywhere
    for (bool noMenus : {true, false}) {
        SCOPED_TRACE(noMenus ? "without menus" : "with menus");
        prompts.shown.clear();
        frontEnd = test::RecordingFrontEnd{};
        NoMenuDvd = noMenus;
        EXPECT_FALSE(run->Burn(titles, tl::StoredRunSettings()));
        loop.RunFor(20ms);
        ASSERT_EQ(prompts.shown.size(), 1u);
        const std::string& text = prompts.shown[0].text;
        EXPECT_NE(text.find("ffmpeg (package ffmpeg)"), std::string::npos) << text;
        EXPECT_NE(text.find("dvdauthor (package dvdauthor)"), std::string::npos) << text;
        // spumux is named only when menus are wanted; ffmpeg and dvdauthor are named in both
        // modes.
        EXPECT_EQ(text.find("spumux") != std::string::npos, !noMenus) << text;
        EXPECT_TRUE(steps->started.empty());
        EXPECT_EQ(frontEnd.locks, (std::vector<bool>{true, false}));
        EXPECT_FALSE(run->Active());
    }
    ::setenv("PATH", path.c_str(), 1);
}

TEST_F(ProductionRunTest, SecondBurnWhileARunIsActiveIsRefused)
{
    steps->outcomes[1] = std::nullopt;
    NoMenuDvd = true;
    // Step 1 hangs, so the first run stays active and the second Burn must be refused. The cancel
    // then clears the run for the next test.
    ASSERT_TRUE(run->Burn(titles, tl::StoredRunSettings()));
    EXPECT_FALSE(run->Burn(titles, tl::StoredRunSettings()));
    run->Cancel();
    loop.RunFor(20ms);
    EXPECT_FALSE(run->Active());
}

// A template that cannot make menu pages is refused at Burn, with the reason,
// before any step runs and before a working folder is made for the run.
TEST_F(ProductionRunTest, ABrokenTemplateIsRefusedAtBurn)
{
    // an installation whose template 9 has a layout that cannot make a page
    test::TempFolder install("tl-broken-template");
    // Copies template 1 into a temporary installation as template 9, then replaces its dat.dat
    // with one that holds only a [Button1] section.
    std::filesystem::copy(std::string(TESSALINE_DIST_DIR) + "/template1", install.Path() / "template9",
                          std::filesystem::copy_options::recursive);
    install.Write("template9/dat.dat", "[Button1]\nx=0x7fffffff\ny=0\n");
    // Puts the global InstallDir back when the scope ends, including an early return from a failed
    // assertion.
    struct Restore {
        std::string installDir = InstallDir;
        ~Restore() { InstallDir = installDir; }
    } restore;
    InstallDir = install.Dir();

    RunSettings settings = StoredRunSettings();
    settings.templateIndex = 9;
    settings.noMenus = false;
    // This folder does not exist yet. Checking afterwards that it is still missing shows the
    // refusal came before any folder was made.
    settings.workDir = work.Dir() + "not yet/";
    EXPECT_FALSE(run->Burn(titles, settings));
    EXPECT_EQ(run->LastRefusal(), ProductionRun::Refusal::Input);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "The menu template in \"" + install.Dir() +
                                         "template9\" cannot be used: dat.dat holds no number for x in section "
                                         "[Button2]. Please choose another template, or make the disc without menus.");
    EXPECT_TRUE(steps->started.empty());
    EXPECT_FALSE(std::filesystem::exists(work.Path() / "not yet"));

    // without menus the template does not matter
    settings.noMenus = true;
    EXPECT_TRUE(run->Burn(titles, settings));
    EXPECT_TRUE(loop.RunUntil([this] { return frontEnd.ended.has_value(); }, 10s));
}

// The files of a folder, by name.
std::vector<std::string> Names(const std::filesystem::path& folder)
{
    // Sorted, so a before-and-after comparison does not depend on the order in which the directory
    // is listed.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A second run on a working folder that a run uses, in this program or in
// another process, is refused at Burn before anything is written; the lock
// goes with the run that held it, also when that run's process is killed,
// and the lock file with it.
TEST_F(ProductionRunTest, AWorkingFolderInUseByAnotherRunIsRefusedAtBurn)
{
    // The expected refusal text, with the work folder trimmed, which is how Burn is expected to
    // name it.
    const std::string busy = Format(Text("TLAPP_WorkingFolderBusy"), {Trim(work.Dir())});
    // take claims the folder and returns a function that lets go of it again, so each kind of
    // holder can be tested the same way.
    struct Holder {
        const char* name;
        // Takes the folder; returns what lets go of it again.
        std::function<std::function<void()>()> take;
    };
    const std::string lockFile = work.Dir() + FolderLock::kFileName;
    const Holder holders[] = {
        {"a run of this program",
         [this]() -> std::function<void()> {
             // Step 1 hangs, so this run keeps the folder for as long as it is active.
             steps->outcomes[1] = std::nullopt; // stays in step 1
             NoMenuDvd = true;
             EXPECT_TRUE(run->Burn(titles, StoredRunSettings()));
             loop.RunFor(20ms);
             return [this] {
                 run->Cancel();
                 EXPECT_TRUE(loop.RunUntil([this] { return !run->Active(); }, 10s));
             };
         }},
        {"another process, killed outright",
         [&lockFile]() -> std::function<void()> {
             // a process of its own that takes the lock and waits
             const pid_t holder = ::fork();
             // The forked child creates or opens the lock file, takes an exclusive flock and
             // pauses forever, so only the SIGKILL from the release function ends it. It exits
             // with 1 if it cannot get the lock.
             if (holder == 0) {
                 const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
                 if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                     ::_exit(1);
                 for (;;)
                     ::pause();
             }
             // A non-blocking exclusive flock taken through a separate open fails while the child
             // holds the lock. Polling for up to 500 × 10 ms waits for the child to get there.
             const auto held = [&lockFile] {
                 const UniqueFd fd(::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC));
                 return fd.Valid() && ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0;
             };
             for (int i = 0; i < 500 && !held(); ++i)
                 std::this_thread::sleep_for(10ms);
             EXPECT_TRUE(held());
             // Killing the child closes its descriptor, and the kernel then drops its flock with
             // no clean-up by the child.
             return [holder] {
                 ::kill(holder, SIGKILL);
                 int status = 0;
                 ::waitpid(holder, &status, 0);
             };
         }},
    };
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.name);
        const std::function<void()> letGo = h.take();
        const std::vector<std::string> before = Names(work.Path());

        // The second run has its own loop, prompts, front end and factory, so nothing it records
        // can be confused with the holder's.
        test::TestLoop otherLoop;
        test::ScriptedPrompts otherPrompts;
        test::RecordingFrontEnd otherFrontEnd;
        ProductionRun other(otherLoop, otherPrompts, otherFrontEnd);
        auto factory = std::make_unique<FakeSteps>(otherLoop);
        FakeSteps* otherSteps = factory.get();
        other.SetStepFactory(std::move(factory));
        NoMenuDvd = true;
        EXPECT_FALSE(other.Burn(titles, StoredRunSettings()));
        EXPECT_EQ(other.LastRefusal(), ProductionRun::Refusal::Input);
        ASSERT_EQ(otherPrompts.shown.size(), 1u);
        EXPECT_EQ(otherPrompts.shown[0].text, busy);
        EXPECT_EQ(otherFrontEnd.locks, (std::vector<bool>{true, false}));
        EXPECT_TRUE(otherSteps->started.empty());
        // The folder listing is unchanged, so the refused Burn wrote nothing into the folder, not
        // even a lock file.
        EXPECT_EQ(Names(work.Path()), before);

        // once the holder has gone, the folder is free, and a run leaves no lock file
        letGo();
        otherPrompts.shown.clear();
        // Any prompt shown after the folder is freed is reported as a failure, with its text.
        EXPECT_TRUE(other.Burn(titles, StoredRunSettings()));
        for (const auto& shown : otherPrompts.shown)
            ADD_FAILURE() << shown.text;
        EXPECT_TRUE(otherLoop.RunUntil([&] { return otherFrontEnd.ended.has_value(); }, 10s));
        EXPECT_FALSE(std::filesystem::exists(work.Path() / FolderLock::kFileName));
        // Clears the fixture factory's hanging step 1, so the next holder starts from default
        // outcomes.
        steps->outcomes.clear();
    }
}

} // namespace
} // namespace tl
