// Step 1 of the production run driven as a job: a fake transcoder (and once
// the real adapter) behind the real runner, an observer that records what the
// job reports, and scripted answers to every question. The cancel question,
// which the run controller asks, is driven through a production run whose
// first step is the real conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/RunSettings.h"
#include "app/Globals.h"
#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"
#include "platform/Error.h"
#include "platform/ProcessList.h"
#include "platform/Redirector.h"
#include "production/ProductionRun.h"
#include "project/Job.h"
#include "project/RunContext.h"
#include "project/TitleList.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "support/TestClips.h"
#include "support/TestLoop.h"
#include "transcode/ConversionRun.h"
#include "transcode/JobBuilder.h"
#include "transcode/SourceProber.h"
#include "transcode/SourceRecord.h"
#include "transcode/TranscodeParser.h"

using namespace tl;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What the job reported, in order.
class RecordingObserver : public JobObserver {
public:
    std::vector<JobProgress> reports;
    std::vector<std::string> infos;

    void JobProgressed(const JobProgress& progress) override { reports.push_back(progress); }
    void JobInfo(const std::string& text) override { infos.push_back(text); }

    const JobProgress& Last() const { return reports.back(); }
    // The batch percentages reported, in order.
    std::vector<int> Percents() const
    {
        std::vector<int> r;
        for (const auto& p : reports)
            if (p.percent >= 0)
                r.push_back(p.percent);
        return r;
    }
    bool SawPercent(int percent) const
    {
        const auto all = Percents();
        return std::find(all.begin(), all.end(), percent) != all.end();
    }
    int LastPercent() const
    {
        const auto all = Percents();
        return all.empty() ? -1 : all.back();
    }
    // A title percentage was reported: the transcoder has told a position.
    bool SawTitlePercent() const
    {
        return std::any_of(reports.begin(), reports.end(), [](const JobProgress& p) { return p.itemPercent >= 0; });
    }
    // The report that says every title is converted.
    bool SawFinishedBatch() const
    {
        return std::any_of(reports.begin(), reports.end(),
                           [](const JobProgress& p) { return p.complete && p.percent == 100 && p.itemPercent == 100; });
    }
};

// Scripted answers for the questions only (a box with just OK takes none of
// them), and a cancel question that lets the run go on while it is open, as
// a real modal box's message loop would.
class LoopingPrompts : public test::ScriptedPrompts {
public:
    std::function<void()> whileAsking;
    // Runs before a question (a box with a choice) is answered.
    std::function<void(const std::string& text)> onQuestion;
    MsgResult Message(const std::string& text, const std::string& caption, MsgKind kind, MsgButtons buttons) override
    {
        if (buttons == MsgButtons::Ok) {
            shown.push_back({text, caption, kind, buttons, {}});
            return MsgResult::Ok;
        }
        if (onQuestion)
            onQuestion(text);
        return ScriptedPrompts::Message(text, caption, kind, buttons);
    }
    MsgResult ButtonCaptionDialog(const std::string& text, const std::string& caption, MsgKind kind,
                                  const std::vector<std::string>& captions, MsgButtons buttons) override
    {
        if (whileAsking)
            whileAsking();
        return ScriptedPrompts::ButtonCaptionDialog(text, caption, kind, captions, buttons);
    }
    std::vector<test::ShownMessage> Shown(MsgKind kind) const
    {
        std::vector<test::ShownMessage> r;
        for (const auto& m : shown)
            if (m.kind == kind)
                r.push_back(m);
        return r;
    }
    // The boxes showing an error line of the transcoder.
    std::vector<test::ShownMessage> ErrorBoxes() const { return Shown(MsgKind::Information); }
    // The "still continue?" questions after a failed title.
    std::vector<test::ShownMessage> ContinueQuestions() const { return Shown(MsgKind::Error); }
    // The "cancel encoding?" questions of a close request.
    std::vector<test::ShownMessage> CancelQuestions() const { return Shown(MsgKind::Confirmation); }
};

class ConversionRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitPaths(TESSALINE_DIST_DIR "/");
        ResetCatalogue();
        ctx_.workDir = temp_.Dir() + "work/";
        fs::create_directories(ctx_.workDir);
        ctx_.tools.transcoder = TESSALINE_TEST_BIN_DIR "/fake_transcoder";
        ctx_.tools.batchInterpreter = TESSALINE_DIST_DIR "/tlcmd";
        ctx_.settings.videoFormat = 0;
        ctx_.settings.videoAspect = 0;
        ctx_.settings.quality = 6400;
        ctx_.settings.useDirectShow = false;
        ctx_.settings.processPriority = 1;
        ctx_.settings.conversionLanes = 1; // the tests of side-by-side lanes ask for more
        ctx_.aviSynthExts = {".avs2"};
        ctx_.profileDir = temp_.Dir() + "profile/"; // holds no script template
        job_->SetObserver(&observer_);
        job_->SetFinishedHandler([this](const JobResult& result) { results_.push_back(result); });
    }
    void TearDown() override
    {
        if (runner_->IsActive()) {
            runner_->Terminate(0);
            loop_.RunUntil([this] { return !runner_->IsActive(); }, 10s);
        }
    }

    // A source file of the given size, added as a title.
    std::string AddTitle(const std::string& name, std::size_t bytes)
    {
        std::string path = temp_.Write("src/" + name, std::string(bytes, 'x'));
        AddExistingTitle(path);
        return path;
    }
    void AddExistingTitle(const std::string& path)
    {
        ctx_.titles.push_back(RunTitle{path, static_cast<std::int64_t>(fs::file_size(path))});
    }
    std::string Out(const std::string& name) const { return ctx_.workDir + name; }
    bool ExistsOut(const std::string& name) const { return fs::exists(Out(name)); }

    // Starts the job and runs the loop until it has finished, running
    // whileRunning between events (the user's actions). Records the titles
    // still pending each time a title starts. False on a time-out.
    bool RunJob(const std::function<void()>& whileRunning = {})
    {
        job_->Start();
        EXPECT_FALSE(job_->HasFinished()); // the end is never reported from inside Start
        bool active = false;
        const bool ok = loop_.RunUntil(
            [&] {
                if (runner_->IsActive() && !active)
                    pendingAtStart_.push_back(job_->PendingTitles());
                active = runner_->IsActive();
                if (results_.empty() && whileRunning)
                    whileRunning();
                return !results_.empty();
            },
            180s);
        EXPECT_TRUE(ok) << "the job did not finish";
        return ok;
    }
    // Runs action once, as soon as the transcoder has reported a position.
    std::function<void()> OnceConverting(bool& done, std::function<void()> action)
    {
        return [this, &done, action = std::move(action)] {
            if (!done && observer_.SawTitlePercent()) {
                done = true;
                action();
            }
        };
    }
    // Starts the job and lets the first title start, leaving the transcoder's
    // report unread: the test feeds report lines by hand.
    void StartFirstTitleUnread()
    {
        job_->Start();
        ASSERT_TRUE(loop_.RunUntil([this] { return runner_->IsActive(); }, 10s));
    }
    // Waits until the runner's end of the last title has been handled.
    void SettleRunner()
    {
        EXPECT_TRUE(loop_.RunUntil([this] { return !runner_->IsActive(); }, 30s));
    }
    JobOutcome Outcome() const { return results_.empty() ? JobOutcome::Failed : results_.back().outcome; }
    // The next run's step 1: a new job on the run's runner, no titles yet and
    // no title of the last run left.
    void NextRun()
    {
        SettleRunner();
        job_ = std::make_unique<ConversionRun>(loop_, prompts_, ctx_, *runner_);
        job_->SetObserver(&observer_);
        job_->SetFinishedHandler([this](const JobResult& result) { results_.push_back(result); });
        results_.clear();
        ctx_.titles.clear();
        for (const char* n : {"0.mpg", "1.mpg", "2.mpg"})
            fs::remove(Out(n));
    }

    test::TempFolder temp_{"tl-conv"};
    test::TestLoop loop_;
    LoopingPrompts prompts_;
    RecordingObserver observer_;
    RunContext ctx_;
    std::unique_ptr<TRedirector> runner_ = std::make_unique<TRedirector>(loop_);
    std::unique_ptr<ConversionRun> job_ = std::make_unique<ConversionRun>(loop_, prompts_, ctx_, *runner_);
    std::vector<JobResult> results_;
    std::vector<std::vector<std::string>> pendingAtStart_;
};

// ---- the parser on its own: lines and chunks fed by hand -------------------------

TEST_F(ConversionRunTest, ReportLinesMoveTheTitleAndBatchProgress)
{
    ctx_.titles = {{"/v/clip.avi", 400}, {"/v/b.avi", 300}, {"/v/c.avi", 300}};
    StartFirstTitleUnread();
    ASSERT_FALSE(observer_.reports.empty());
    EXPECT_EQ(observer_.reports.front().itemCount, 3);

    const auto feed = [this](const std::string& line) {
        observer_.reports.clear();
        job_->HandleLine(line, "");
        EXPECT_EQ(observer_.reports.size(), 1u) << line;
        return observer_.reports.empty() ? JobProgress{} : observer_.Last();
    };

    // One leading space is not the duration line.
    EXPECT_EQ(feed(" Duration: 00:01:30.50, start: 0.000000, bitrate: 1200 kb/s").itemPercent, -1);
    JobProgress p = feed("  Duration: 00:01:30.50, start: 0.000000, bitrate: 1200 kb/s");
    EXPECT_EQ(p.itemPercent, -1); // no position yet
    EXPECT_EQ(p.percent, -1);

    p = feed("frame= 10 q=2.0 size= 10kB time=10000000000.0 bitrate= 1.0kbits/s");
    EXPECT_EQ(p.itemPercent, -1); // a position out of range is no position
    EXPECT_GE(p.elapsed, 0ms);    // the elapsed time moves on every line

    p = feed("frame= 10 q=2.0 size= 10kB time=45.25 bitrate= 1.0kbits/s");
    EXPECT_EQ(p.itemPercent, 50); // 45.25 s of 90.5 s
    EXPECT_EQ(p.percent, 20);     // 200 of 1000 bytes: half of the 400-byte title
    EXPECT_GE(p.total, 0ms);
    EXPECT_GE(p.remaining, 0ms);
    EXPECT_GE(p.itemRemaining, 0ms);
    EXPECT_EQ(p.itemNumber, 1);
    EXPECT_EQ(p.itemCount, 3);

    // Still one leading space: the known duration stays (45.25 s would be 100%).
    EXPECT_EQ(feed(" Duration: 00:00:45.25, start: 0.000000, bitrate: 1200 kb/s").itemPercent, 50);

    // The script route reports the script; the user is shown the source.
    EXPECT_EQ(feed("Input #0, avs, from '/tmp/work/DirectShow.avs':").itemName, "clip.avi");
    EXPECT_EQ(feed("Input #0, avi, from 'N/A':").itemName, "clip.avi");
    EXPECT_EQ(feed("Input #0, avi, from '/v/other.avi':").itemName, "other.avi");
    EXPECT_EQ(observer_.infos.back(), "Working on file 1 of 3: other.avi");
    EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(ConversionRunTest, HugeSourcesDoNotOverflowTheBatchEstimate)
{
    // Byte counts whose product with the title's percentage leaves 64 bits.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max() / 2;
    ctx_.titles = {{"/v/big.mkv", huge}, {"/v/big2.mkv", huge}};
    StartFirstTitleUnread();
    job_->HandleLine("  Duration: 00:01:40.00, start: 0.000000, bitrate: 1200 kb/s", "");
    job_->HandleLine("frame= 10 q=2.0 size= 10kB time=50.00 bitrate= 1.0kbits/s", "");
    EXPECT_EQ(observer_.Last().itemPercent, 50);
    EXPECT_EQ(observer_.Last().percent, 25); // huge / 2 of 2 * huge bytes
}

TEST(PercentOfBytes, ExactAndBounded)
{
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(PercentOfBytes(9'000'000'000, 100), 9'000'000'000);
    EXPECT_EQ(PercentOfBytes(9'000'000'000, 33), 2'970'000'000);
    EXPECT_EQ(PercentOfBytes(max, 100), max);
    EXPECT_EQ(PercentOfBytes(max, 50), max / 2);
    EXPECT_EQ(PercentOfBytes(1000, -5), 0); // a position before the start
    EXPECT_EQ(PercentOfBytes(1000, 250), 1000);
}

TEST_F(ConversionRunTest, ErrorLinesAreJudgedWithThePreviousLineOfTheSameChunk)
{
    ctx_.titles = {{"/v/a.avi", 100}};
    StartFirstTitleUnread();
    const std::string notes = "  Stream #0.0 -> #0.0\r\n[mpeg2video @ 0x1] note\r\nframe= 1 size= 1kB time=0.04 \r\n";
    job_->HandleOutput(notes.data(), notes.size(), false);
    EXPECT_TRUE(prompts_.ErrorBoxes().empty());

    // The mapping line ends one chunk; the next chunk's first line has no previous line.
    const std::string a = "  Stream #0.0 -> #0.0\r\n";
    const std::string b = "Press [q] to stop\r\n";
    job_->HandleOutput(a.data(), a.size(), false);
    job_->HandleOutput(b.data(), b.size(), false);
    EXPECT_TRUE(prompts_.ErrorBoxes().empty());

    // A line split over two chunks is one line, judged once, when it is whole:
    // it is then the first line of its chunk.
    const std::string c = "  Stream #0.0 -> #0.0\nsomething went ";
    const std::string d = "wrong\n";
    job_->HandleOutput(c.data(), c.size(), false);
    job_->HandleOutput(d.data(), d.size(), false);
    EXPECT_TRUE(prompts_.ErrorBoxes().empty());

    const std::string e = "  Stream #0.0 -> #0.0\rsomething went wrong\r";
    job_->HandleOutput(e.data(), e.size(), false);
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0].text, "something went wrong");
    EXPECT_EQ(prompts_.shown[0].caption, Text("STR_Error"));
    EXPECT_EQ(prompts_.shown[0].kind, MsgKind::Information);
    EXPECT_EQ(prompts_.shown[0].buttons, MsgButtons::Ok);

    // The error line failed the title: its end counts it as failed.
    job_->TitleEnded();
    EXPECT_EQ(job_->FailedCount(), 1);
    EXPECT_EQ(prompts_.ContinueQuestions().size(), 1u);
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_TRUE(results_[0].hadErrors);
}

// ---- whole runs with the fake transcoder ------------------------------------------

TEST_F(ConversionRunTest, FailedTitleAnsweredOkGoesOnAndKeepsTheNumbering)
{
    const std::string a = AddTitle("a.avi", 100);
    const std::string broken = AddTitle("broken.avi", 200);
    const std::string c = AddTitle("c.avi", 300);
    prompts_.answers = {MsgResult::Ok /* go on */};

    ASSERT_TRUE(RunJob());
    SettleRunner();

    EXPECT_TRUE(ExistsOut("0.mpg"));
    EXPECT_TRUE(ExistsOut("0.jpg"));
    EXPECT_FALSE(ExistsOut("1.mpg"));
    EXPECT_TRUE(ExistsOut("2.mpg")); // the third title keeps its number after a failure
    EXPECT_TRUE(ExistsOut("2.jpg"));
    EXPECT_FALSE(ExistsOut("~convert.bat"));
    EXPECT_EQ(observer_.reports.front().itemCount, 3);
    EXPECT_EQ(job_->DoneCount(), 2);
    EXPECT_EQ(job_->FailedCount(), 1);
    EXPECT_TRUE(job_->BatchHadError());
    ASSERT_EQ(results_.size(), 1u);                        // one end report
    EXPECT_EQ(results_[0].outcome, JobOutcome::Succeeded); // the run goes on
    EXPECT_TRUE(results_[0].hadErrors);
    EXPECT_TRUE(job_->PendingTitles().empty());
    EXPECT_EQ(pendingAtStart_, (std::vector<std::vector<std::string>>{{a, broken, c}, {broken, c}, {c}}));

    // Batch progress from the end-of-title handler: 100 of 600 bytes, then 300 of 600.
    EXPECT_TRUE(observer_.SawPercent(16));
    EXPECT_TRUE(observer_.SawPercent(50));
    EXPECT_FALSE(observer_.SawFinishedBatch()); // not every title was done

    // One box per error line: the conversion and the thumbnail command each report one.
    const auto errors = prompts_.ErrorBoxes();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].text, broken + ": I/O error occured");
    EXPECT_EQ(errors[0].caption, Text("STR_Error"));
    const auto questions = prompts_.ContinueQuestions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Conversion error:(" + broken + "), still continue?");
    EXPECT_EQ(questions[0].caption, Text("IDS_main_MSG_Error"));
    EXPECT_EQ(questions[0].buttons, MsgButtons::OkCancel);

    // The first reports: everything at zero, and the waiting text.
    EXPECT_EQ(observer_.infos.front(), Text("STR_PROCESS_PleaseWait"));
    EXPECT_EQ(observer_.reports.front().itemPercent, 0);
    EXPECT_EQ(observer_.reports.front().percent, 0);
    EXPECT_EQ(observer_.reports.front().elapsed, 0ms);
    // Each title's report names it with its number.
    const auto named = [&](int number, const std::string& name) {
        return std::any_of(observer_.reports.begin(), observer_.reports.end(),
                           [&](const JobProgress& p) { return p.itemNumber == number && p.itemName == name; });
    };
    EXPECT_TRUE(named(1, "a.avi"));
    EXPECT_TRUE(named(2, "broken.avi"));
    EXPECT_TRUE(named(3, "c.avi"));
    EXPECT_NE(std::find(observer_.infos.begin(), observer_.infos.end(), "Working on file 3 of 3: c.avi"),
              observer_.infos.end());
}

TEST_F(ConversionRunTest, AllTitlesDoneShowsTheFinishedBatch)
{
    AddTitle("a.avi", 100);
    AddTitle("b.avi", 100);
    ASSERT_TRUE(RunJob());
    SettleRunner();
    EXPECT_EQ(job_->DoneCount(), 2);
    EXPECT_EQ(job_->FailedCount(), 0);
    EXPECT_FALSE(job_->BatchHadError());
    EXPECT_FALSE(results_.at(0).hadErrors);
    EXPECT_EQ(observer_.LastPercent(), 100);
    EXPECT_TRUE(observer_.SawFinishedBatch());
    EXPECT_TRUE(ExistsOut("1.mpg")); // the second title is number 1
    EXPECT_FALSE(ExistsOut("2.mpg"));
    EXPECT_TRUE(prompts_.shown.empty());
    EXPECT_EQ(Outcome(), JobOutcome::Succeeded);
}

TEST_F(ConversionRunTest, FailedTitleAnsweredCancelStops)
{
    AddTitle("broken.avi", 100);
    AddTitle("b.avi", 100);
    prompts_.answers = {MsgResult::Cancel /* stop */};
    ASSERT_TRUE(RunJob());
    SettleRunner();
    loop_.RunFor(50ms);
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0].outcome, JobOutcome::Stopped);
    EXPECT_TRUE(results_[0].hadErrors);
    EXPECT_TRUE(job_->PendingTitles().empty());
    EXPECT_FALSE(ExistsOut("0.mpg"));
    EXPECT_FALSE(ExistsOut("1.mpg")); // no further title started
    EXPECT_EQ(pendingAtStart_.size(), 1u);
    EXPECT_EQ(job_->FailedCount(), 1);
    EXPECT_EQ(job_->DoneCount(), 0);
    EXPECT_TRUE(job_->BatchHadError());
    EXPECT_FALSE(job_->Running());
}

TEST_F(ConversionRunTest, CancelStopsEverythingAfterIt)
{
    AddTitle("slow.avi", 100);
    AddTitle("b.avi", 100);
    bool cancelled = false;
    ASSERT_TRUE(RunJob(OnceConverting(cancelled, [this] {
        EXPECT_TRUE(job_->Running());
        job_->Cancel();
    })));
    EXPECT_TRUE(cancelled);
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0].outcome, JobOutcome::Cancelled);
    SettleRunner(); // the transcoder was ended
    loop_.RunFor(50ms);
    EXPECT_FALSE(ExistsOut("~convert.bat"));
    EXPECT_FALSE(ExistsOut("0.mpg")); // what the title half wrote is gone
    EXPECT_FALSE(ExistsOut("1.mpg"));
    EXPECT_EQ(pendingAtStart_.size(), 1u);              // no next title
    EXPECT_EQ(prompts_.ContinueQuestions().size(), 0u); // no question after a cancel
    EXPECT_EQ(results_.size(), 1u);                     // the late end of the title reports nothing
    // The ended transcoder's last words are no error to show.
    job_->HandleLine("Error: stopped by signal 15, no output written", "");
    loop_.RunFor(50ms);
    EXPECT_TRUE(prompts_.shown.empty()) << prompts_.shown.front().text;
    // A late start of a next title does nothing either, nor a second cancel.
    job_->StartNextTitle();
    EXPECT_FALSE(runner_->IsActive());
    job_->Cancel();
    EXPECT_EQ(results_.size(), 1u);
}

TEST_F(ConversionRunTest, ScriptThatCannotBeWrittenFailsOnlyItsTitle)
{
    AddTitle("a.avi", 100);
    const std::string viaScript = AddTitle("b.avs2", 100); // AviSynth route, no template installed
    AddTitle("c.avi", 100);
    prompts_.answers = {MsgResult::Ok /* go on */};
    ASSERT_TRUE(RunJob());
    SettleRunner();
    ASSERT_EQ(prompts_.errors.size(), 1u);
    EXPECT_NE(prompts_.errors[0].find(ctx_.profileDir + "DirectShow.avs"), std::string::npos) << prompts_.errors[0];
    const auto questions = prompts_.ContinueQuestions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Conversion error:(" + viaScript + "), still continue?");
    EXPECT_TRUE(ExistsOut("0.mpg"));
    EXPECT_FALSE(ExistsOut("1.mpg"));
    EXPECT_TRUE(ExistsOut("2.mpg"));
    EXPECT_EQ(job_->DoneCount(), 2);
    EXPECT_EQ(job_->FailedCount(), 1);
    EXPECT_EQ(Outcome(), JobOutcome::Succeeded);
}

TEST_F(ConversionRunTest, FirstAndOnlyTitleThatCannotStartEndsTheJob)
{
    AddTitle("a.avs2", 100);
    prompts_.answers = {MsgResult::Ok};
    ASSERT_TRUE(RunJob());
    EXPECT_FALSE(runner_->IsActive());
    EXPECT_EQ(prompts_.errors.size(), 1u);
    EXPECT_EQ(job_->FailedCount(), 1);
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0].outcome, JobOutcome::Succeeded); // the run goes on, with its error noted
    EXPECT_TRUE(results_[0].hadErrors);
}

TEST_F(ConversionRunTest, FirstTitleThatCannotStartAndAStopEndTheJob)
{
    AddTitle("a.avs2", 100);
    AddTitle("b.avi", 100);
    prompts_.answers = {MsgResult::Cancel /* stop */};
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(Outcome(), JobOutcome::Stopped);
    EXPECT_FALSE(runner_->IsActive());
    loop_.ProcessMessages();
    EXPECT_FALSE(runner_->IsActive()); // b.avi never starts
    EXPECT_FALSE(ExistsOut("~convert.bat"));
}

TEST_F(ConversionRunTest, RunnerThatCannotStartIsReportedNotHung)
{
    ctx_.tools.batchInterpreter = temp_.Dir() + "no-install/tlcmd"; // the batch interpreter is not found
    AddTitle("a.avi", 100);
    AddTitle("b.avi", 100);
    prompts_.answers = {MsgResult::Ok, MsgResult::Ok};
    ASSERT_TRUE(RunJob());
    SettleRunner();
    EXPECT_EQ(job_->FailedCount(), 2);
    EXPECT_EQ(job_->DoneCount(), 0);
    EXPECT_EQ(prompts_.errors.size(), 2u);
    EXPECT_EQ(prompts_.ContinueQuestions().size(), 2u);
    EXPECT_EQ(Outcome(), JobOutcome::Succeeded);
    EXPECT_TRUE(results_.at(0).hadErrors);
}

TEST_F(ConversionRunTest, UnfinishedLastLineIsHandledBeforeTheTitleEnds)
{
    const std::string source = AddTitle("nolf.avi", 100);
    prompts_.answers = {MsgResult::Ok};
    ASSERT_TRUE(RunJob());
    SettleRunner();
    const auto errors = prompts_.ErrorBoxes();
    ASSERT_EQ(errors.size(), 1u); // handled once, not again from a stale carry
    EXPECT_EQ(errors[0].text, "Error writing trailer of " + ctx_.workDir + "0.jpg");
    EXPECT_EQ(job_->FailedCount(), 1);
    EXPECT_EQ(prompts_.ContinueQuestions().at(0).text, "Conversion error:(" + source + "), still continue?");
}

TEST_F(ConversionRunTest, CarryLeftAtTheEndIsTheTitlesLastLine)
{
    // The end was reported while the last words still waited for a line break.
    ctx_.titles = {{"/v/a.avi", 100}};
    prompts_.answers = {MsgResult::Ok};
    StartFirstTitleUnread();
    const std::string words = "Error writing trailer";
    job_->HandleOutput(words.data(), words.size(), false);
    EXPECT_TRUE(prompts_.ErrorBoxes().empty()); // not a whole line yet
    job_->TitleEnded();
    ASSERT_EQ(prompts_.ErrorBoxes().size(), 1u);
    EXPECT_EQ(prompts_.ErrorBoxes()[0].text, "Error writing trailer");
    EXPECT_EQ(job_->FailedCount(), 1);
    EXPECT_EQ(prompts_.ContinueQuestions().size(), 1u);
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0].outcome, JobOutcome::Succeeded);
    // The carry was emptied: a later line break brings no second box.
    const std::string lineBreak = "\r\n";
    job_->HandleOutput(lineBreak.data(), lineBreak.size(), true);
    EXPECT_EQ(prompts_.ErrorBoxes().size(), 1u);
}

TEST_F(ConversionRunTest, ReaderFailureStopsTheRunWithTheErrorShown)
{
    AddTitle("slow.avi", 100);
    AddTitle("b.avi", 100);
    bool failed = false;
    ASSERT_TRUE(RunJob(OnceConverting(failed, [this] {
        job_->ReaderFailed("Error reading STDOUT pipe : 5");
        runner_->Terminate(0);
    })));
    SettleRunner();
    EXPECT_EQ(prompts_.errors, (std::vector<std::string>{"Error reading STDOUT pipe : 5"}));
    EXPECT_EQ(Outcome(), JobOutcome::Stopped);
    EXPECT_TRUE(results_.at(0).hadErrors);
    EXPECT_TRUE(job_->PendingTitles().empty());
    EXPECT_EQ(job_->FailedCount(), 1);
    EXPECT_FALSE(ExistsOut("1.mpg"));
    EXPECT_EQ(prompts_.ContinueQuestions().size(), 0u);
}

TEST_F(ConversionRunTest, JobCanRunAgainWithTheSameRunner)
{
    AddTitle("a.avi", 100);
    ASSERT_TRUE(RunJob());
    NextRun();
    AddTitle("b.avi", 100);
    ASSERT_TRUE(RunJob());
    SettleRunner();
    EXPECT_EQ(job_->DoneCount(), 1);
    EXPECT_EQ(Outcome(), JobOutcome::Succeeded);
    EXPECT_TRUE(ExistsOut("0.mpg"));
}

// ---- the cancel question of a run whose step 1 is the real conversion -------------

// Steps after the conversion: end at once, or run until cancelled.
class LaterStep : public Job {
public:
    LaterStep(UiThread& ui, int step, bool holds) : ui_(ui), step_(step), holds_(holds) {}
    int Step() const override { return step_; }
    void Start() override
    {
        started_ = true;
        if (!holds_)
            ui_.Post([this] { ReportFinished(JobOutcome::Succeeded); });
    }
    void Cancel() override { ReportFinished(JobOutcome::Cancelled); }
    bool Running() const override { return started_ && !HasFinished(); }

private:
    UiThread& ui_;
    int step_;
    bool holds_;
    bool started_ = false;
};

class ConversionSteps : public StepFactory {
public:
    ConversionSteps(UiThread& ui, UserPrompts& prompts, TRedirector& runner, int& holdStep)
        : ui_(ui), prompts_(prompts), runner_(runner), holdStep_(holdStep)
    {}
    std::unique_ptr<Job> MakeStep(int step, RunContext& run) override
    {
        if (step == 1)
            return std::make_unique<ConversionRun>(ui_, prompts_, run, runner_);
        return std::make_unique<LaterStep>(ui_, step, step == holdStep_);
    }

private:
    UiThread& ui_;
    UserPrompts& prompts_;
    TRedirector& runner_;
    int& holdStep_;
};

class RecordingFrontEnd : public RunFrontEnd {
public:
    explicit RecordingFrontEnd(JobObserver& observer) : observer_(observer) {}
    std::vector<bool> locks;
    std::vector<int> steps;
    std::optional<RunSummary> ended;
    const Job* conversion = nullptr; // compared, never used: it may be gone
    // Files of the working folder when step 1 had ended.
    std::vector<std::string> convertedFiles;
    std::string workDir;

    void LockUserInterface(bool lock) override { locks.push_back(lock); }
    void SetStatusText(const std::string&) override {}
    void StepStarting(Job& job) override
    {
        steps.push_back(job.Step());
        if (job.Step() == 1) {
            conversion = &job;
            job.SetObserver(&observer_);
        } else if (convertedFiles.empty()) {
            for (const auto& entry : fs::directory_iterator(workDir))
                convertedFiles.push_back(entry.path().filename().string());
            std::sort(convertedFiles.begin(), convertedFiles.end());
        }
    }
    void RunEnded(const RunSummary& summary) override { ended = summary; }

private:
    JobObserver& observer_;
};

class CancelQuestionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Options;
        savedExts_ = AviSynthExtList;
        savedProfile_ = ProfileDir;
        savedNoMenus_ = NoMenuDvd;
        InitPaths(TESSALINE_DIST_DIR "/");
        ResetCatalogue();
        Options.TempDir = temp_.Dir() + "work/";
        fs::create_directories(Options.TempDir);
        Options.TranscoderPath = TESSALINE_TEST_BIN_DIR "/fake_transcoder";
        Options.TitlesAtOnce = 1;
        AviSynthExtList = {".avs2"};
        ProfileDir = temp_.Dir() + "profile/";
        NoMenuDvd = false;
        frontEnd_.workDir = Options.TempDir;
        run_ = std::make_unique<ProductionRun>(loop_, prompts_, frontEnd_);
        run_->SetStepFactory(std::make_unique<ConversionSteps>(loop_, prompts_, run_->ConvertRunner(), holdStep_));
    }
    void TearDown() override
    {
        run_.reset();
        Options = saved_;
        AviSynthExtList = savedExts_;
        ProfileDir = savedProfile_;
        NoMenuDvd = savedNoMenus_;
    }

    void AddTitle(const std::string& name)
    {
        const std::string path = temp_.Write("src/" + name, std::string(100, 'x'));
        auto item = std::make_unique<TFileItem>();
        item->Folder = fs::path(path).parent_path().string() + "/";
        item->FileName = name;
        item->FileSize = "100";
        titles_.Append(std::move(item));
    }
    // Burns and runs the loop until the run has ended, running whileRunning
    // between events.
    void BurnAndWait(const std::function<void()>& whileRunning = {})
    {
        frontEnd_.ended.reset();
        frontEnd_.locks.clear();
        frontEnd_.steps.clear();
        frontEnd_.convertedFiles.clear();
        observer_ = RecordingObserver{};
        ASSERT_TRUE(run_->Burn(titles_, tl::StoredRunSettings()));
        ASSERT_TRUE(loop_.RunUntil(
            [&] {
                if (whileRunning && !frontEnd_.ended)
                    whileRunning();
                return frontEnd_.ended.has_value();
            },
            120s));
    }
    // Runs action once, as soon as the transcoder has reported a position.
    std::function<void()> OnceConverting(bool& done, std::function<void()> action)
    {
        return [this, &done, action = std::move(action)] {
            if (!done && observer_.SawTitlePercent()) {
                done = true;
                action();
            }
        };
    }
    bool Has(const std::vector<std::string>& files, const std::string& name)
    {
        return std::find(files.begin(), files.end(), name) != files.end();
    }

    TOptions saved_;
    std::vector<std::string> savedExts_;
    std::string savedProfile_;
    bool savedNoMenus_ = false;
    test::TempFolder temp_{"tl-conv-run"};
    test::TestLoop loop_;
    LoopingPrompts prompts_;
    RecordingObserver observer_;
    RecordingFrontEnd frontEnd_{observer_};
    TitleList titles_;
    int holdStep_ = 0;
    std::unique_ptr<ProductionRun> run_;
};

TEST_F(CancelQuestionTest, AnsweredCancelKeepsConverting)
{
    AddTitle("slow.avi");
    prompts_.answers = {MsgResult::Cancel /* don't cancel */};
    bool asked = false;
    BurnAndWait(OnceConverting(asked, [this] { EXPECT_FALSE(run_->RequestCancel()); }));
    EXPECT_TRUE(asked);
    const auto questions = prompts_.CancelQuestions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Do you want to cancel encoding now?");
    EXPECT_EQ(questions[0].caption, Text("STR_Question"));
    EXPECT_EQ(questions[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(questions[0].captions, (std::vector<std::string>{Text("STR_Yes"), Text("STR_Cancel")}));
    EXPECT_EQ(frontEnd_.ended->outcome, JobOutcome::Succeeded);
    EXPECT_FALSE(frontEnd_.ended->hadConversionErrors);
    EXPECT_TRUE(Has(frontEnd_.convertedFiles, "0.mpg"));
    EXPECT_EQ(frontEnd_.steps, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(CancelQuestionTest, ConfirmedCancelStopsEverythingAfterIt)
{
    AddTitle("slow.avi");
    AddTitle("b.avi");
    prompts_.answers = {MsgResult::Ok /* yes, cancel */};
    bool asked = false;
    BurnAndWait(OnceConverting(asked, [this] { EXPECT_TRUE(run_->RequestCancel()); }));
    EXPECT_TRUE(asked);
    EXPECT_EQ(frontEnd_.ended->outcome, JobOutcome::Cancelled);
    EXPECT_EQ(frontEnd_.ended->lastStep, 1);
    EXPECT_EQ(frontEnd_.steps, std::vector<int>{1}); // no later step
    EXPECT_EQ(frontEnd_.locks, (std::vector<bool>{true, false}));
    EXPECT_TRUE(run_->Cancelled());
    EXPECT_FALSE(run_->Active());
    ASSERT_TRUE(loop_.RunUntil([this] { return !run_->ConvertRunner().IsActive(); }, 30s));
    loop_.RunFor(50ms);
    EXPECT_FALSE(fs::exists(Options.TempDir + "~convert.bat"));
    EXPECT_FALSE(fs::exists(Options.TempDir + "1.mpg"));
    EXPECT_EQ(prompts_.ContinueQuestions().size(), 0u); // no question after a cancel
    EXPECT_TRUE(run_->RequestCancel());                 // over: closes without asking
    EXPECT_EQ(prompts_.CancelQuestions().size(), 1u);
}

TEST_F(CancelQuestionTest, LastTitleEndingWhileTheQuestionIsOpenLetsTheRunGoOn)
{
    struct Case {
        const char* name;
        MsgResult answer;
    };
    for (const Case& c :
         {Case{"answered no, too late", MsgResult::Cancel}, Case{"answered yes, too late", MsgResult::Ok}}) {
        SCOPED_TRACE(c.name);
        titles_.Clear();
        AddTitle("slow.avi");
        prompts_.shown.clear();
        prompts_.answers = {c.answer};
        holdStep_ = 2; // the menu step runs until it is cancelled
        // The question stays open until the conversion has ended and the next
        // step is under way.
        prompts_.whileAsking = [this] { loop_.RunUntil([this] { return frontEnd_.steps.size() >= 2; }, 60s); };
        bool asked = false;
        bool granted = false;
        observer_ = RecordingObserver{};
        frontEnd_.ended.reset();
        frontEnd_.steps.clear();
        frontEnd_.locks.clear();
        ASSERT_TRUE(run_->Burn(titles_, tl::StoredRunSettings()));
        ASSERT_TRUE(loop_.RunUntil(
            [&] {
                OnceConverting(asked, [&] { granted = run_->RequestCancel(); })();
                return asked;
            },
            60s));
        prompts_.whileAsking = nullptr;
        EXPECT_TRUE(granted); // the conversion dialog may close
        EXPECT_FALSE(run_->Cancelled());
        EXPECT_TRUE(run_->Active()); // the run goes on
        EXPECT_EQ(frontEnd_.steps, (std::vector<int>{1, 2}));
        EXPECT_EQ(frontEnd_.locks, std::vector<bool>{true});
        run_->Cancel();
        loop_.RunFor(20ms);
        ASSERT_TRUE(frontEnd_.ended.has_value());
        EXPECT_EQ(frontEnd_.ended->lastStep, 2);
    }
}

TEST_F(CancelQuestionTest, FailedTitleAnsweredStopEndsTheRunUnlocked)
{
    AddTitle("broken.avi");
    AddTitle("b.avi");
    prompts_.answers = {MsgResult::Cancel /* stop */};
    BurnAndWait();
    EXPECT_EQ(frontEnd_.ended->outcome, JobOutcome::Stopped);
    EXPECT_EQ(frontEnd_.ended->lastStep, 1);
    EXPECT_TRUE(frontEnd_.ended->hadConversionErrors);
    EXPECT_EQ(frontEnd_.steps, std::vector<int>{1});
    EXPECT_EQ(frontEnd_.locks, (std::vector<bool>{true, false}));
    // The error note after step 1, then nothing more to cancel.
    ASSERT_FALSE(prompts_.shown.empty());
    EXPECT_EQ(prompts_.shown.back().text, Text("STR_MAIN_AnErrorOccurred"));
    EXPECT_TRUE(run_->RequestCancel());
    EXPECT_TRUE(prompts_.CancelQuestions().empty());
}

TEST_F(CancelQuestionTest, SecondRunAsksAgainBeforeCancelling)
{
    AddTitle("a.avi");
    BurnAndWait();
    EXPECT_EQ(frontEnd_.ended->outcome, JobOutcome::Succeeded);
    EXPECT_TRUE(run_->RequestCancel()); // finished: no question
    EXPECT_TRUE(prompts_.CancelQuestions().empty());

    titles_.Clear();
    AddTitle("slow.avi");
    prompts_.answers = {MsgResult::Cancel /* don't cancel */};
    bool asked = false;
    BurnAndWait(OnceConverting(asked, [this] { EXPECT_FALSE(run_->RequestCancel()); }));
    EXPECT_TRUE(asked);
    EXPECT_EQ(prompts_.CancelQuestions().size(), 1u);
    EXPECT_EQ(frontEnd_.ended->outcome, JobOutcome::Succeeded);
    EXPECT_TRUE(Has(frontEnd_.convertedFiles, "0.mpg"));
}

// ---- the real transcoder adapter ----------------------------------------------------

bool HaveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Capture(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 512> buffer{};
        while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe))
            out += buffer.data();
        ::pclose(pipe);
    }
    return out;
}

::testing::AssertionResult MakeClip(const std::string& path, int seconds)
{
    return test::MakeClip(
        path,
        {.seconds = static_cast<double>(seconds), .codecs = {"-c:v", "mpeg4", "-c:a", "mp2"}, .sampleRate = 44100});
}

// Processes whose command line mentions `marker`.
std::vector<std::string> ProcessesMentioning(const std::string& marker)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(marker) != std::string::npos && pid != std::to_string(::getpid()))
            found.push_back(pid + ": " + cmdline);
    }
    return found;
}

class RealTranscoder : public ConversionRunTest {
protected:
    void SetUp() override
    {
        ConversionRunTest::SetUp();
        ctx_.tools.transcoder = TESSALINE_DIST_DIR "/transcoder.dll";
        if (!fs::exists(ctx_.tools.transcoder) || !HaveTool("ffmpeg") || !HaveTool("ffprobe"))
            GTEST_SKIP() << "needs the transcoder adapter, ffmpeg and ffprobe";
    }
    // A private copy of the adapter: ending it by its full path then cannot
    // touch the adapters that other tests run at the same time.
    std::string PrivateTool()
    {
        std::string tool = temp_.Dir() + "tool/transcoder.dll";
        fs::create_directories(temp_.Path() / "tool");
        fs::copy_file(ctx_.tools.transcoder, tool);
        ctx_.tools.transcoder = tool;
        return tool;
    }
    std::vector<std::string> WorkFiles() const
    {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(ctx_.workDir))
            left.push_back(entry.path().filename().string());
        return left;
    }
};

TEST_F(RealTranscoder, ConvertsClipsToDvdAndReportsTheBrokenOne)
{
    const std::string a = temp_.Dir() + "src/clip a.avi";
    const std::string broken = temp_.Write("src/broken.avi", std::string(4096, 'z'));
    const std::string c = temp_.Dir() + "src/clip c.avi";
    ASSERT_TRUE(MakeClip(a, 2));
    ASSERT_TRUE(MakeClip(c, 2));
    AddExistingTitle(a);
    AddExistingTitle(broken);
    AddExistingTitle(c);
    // Every error box and the continue question are answered OK.

    ASSERT_TRUE(RunJob());
    SettleRunner();

    EXPECT_EQ(job_->DoneCount(), 2);
    EXPECT_EQ(job_->FailedCount(), 1);
    EXPECT_EQ(Outcome(), JobOutcome::Succeeded);
    const auto questions = prompts_.ContinueQuestions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Conversion error:(" + broken + "), still continue?");
    EXPECT_FALSE(prompts_.ErrorBoxes().empty());
    for (const char* name : {"0.jpg", "2.jpg"})
        EXPECT_TRUE(ExistsOut(name)) << name;
    EXPECT_FALSE(ExistsOut("1.mpg"));
    for (const char* name : {"0.mpg", "2.mpg"}) {
        ASSERT_TRUE(ExistsOut(name)) << name;
        const std::string video = Capture("ffprobe -v error -select_streams v:0 -show_entries "
                                          "stream=codec_name,width,height,r_frame_rate -of csv=p=0 '" +
                                          Out(name) + "'");
        EXPECT_EQ(video.rfind("mpeg2video,720,576,25/1", 0), 0u) << name << ": " << video;
        const std::string audio = Capture("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate "
                                          "-of csv=p=0 '" +
                                          Out(name) + "'");
        EXPECT_EQ(audio.rfind("48000", 0), 0u) << name << ": " << audio;
    }
    EXPECT_TRUE(observer_.SawTitlePercent()); // the adapter's report moved the title's progress
}

TEST_F(RealTranscoder, CancelInTheMiddleLeavesNoToolRunning)
{
    PrivateTool();
    const std::string clip = temp_.Dir() + "src/long.avi";
    ASSERT_TRUE(MakeClip(clip, 60));
    AddExistingTitle(clip);
    bool cancelled = false;
    bool wasRunning = false;
    ASSERT_TRUE(RunJob(OnceConverting(cancelled, [&] {
        wasRunning = !ProcessesMentioning(temp_.Dir()).empty();
        job_->Cancel();
    })));
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(wasRunning); // the conversion was running
    EXPECT_EQ(Outcome(), JobOutcome::Cancelled);

    SettleRunner();
    const bool gone = loop_.RunUntil([&] { return ProcessesMentioning(temp_.Dir()).empty(); }, 10s);
    EXPECT_TRUE(gone) << ::testing::PrintToString(ProcessesMentioning(temp_.Dir()));
    // A cancel is no failure: the ended adapter's report shows no box.
    EXPECT_TRUE(prompts_.shown.empty()) << prompts_.shown.front().text;
    EXPECT_TRUE(prompts_.errors.empty());
    // Nothing half-written stays behind: no job files, no partial output.
    EXPECT_TRUE(WorkFiles().empty()) << ::testing::PrintToString(WorkFiles());
}

TEST_F(RealTranscoder, AnAdapterEndedOutrightLeavesNothingAfterTheRunCleansUp)
{
    const std::string tool = PrivateTool();
    const std::string clip = temp_.Dir() + "src/long.avi";
    ASSERT_TRUE(MakeClip(clip, 60));
    AddExistingTitle(clip);
    bool cancelled = false;
    // The worst case: every tool is killed at once, with no time to clean up.
    ASSERT_TRUE(RunJob(OnceConverting(cancelled, [&] {
        EndToolProcesses(tool);
        job_->Cancel();
    })));
    ASSERT_TRUE(cancelled);
    SettleRunner();
    loop_.RunUntil([&] { return ProcessesMentioning(temp_.Dir()).empty(); }, 10s);
    RemoveJobFiles(ctx_.workDir);
    EXPECT_TRUE(WorkFiles().empty()) << ::testing::PrintToString(WorkFiles());
}

// ---- titles side by side: two lanes with the fake transcoder -------------------------

class LanesTest : public ConversionRunTest {
protected:
    void SetUp() override
    {
        ConversionRunTest::SetUp();
        ctx_.settings.conversionLanes = 2;
    }
    // The most titles a report showed in work at the same time.
    int MostTitlesInWork() const
    {
        int most = 0;
        for (const JobProgress& p : observer_.reports)
            most = std::max(most, static_cast<int>(std::count_if(p.lanes.begin(), p.lanes.end(),
                                                                 [](const ItemProgress& i) { return i.number > 0; })));
        return most;
    }
    // Whether a report showed title `number` in work.
    bool SawInWork(int number) const
    {
        return std::any_of(observer_.reports.begin(), observer_.reports.end(), [number](const JobProgress& p) {
            return std::any_of(p.lanes.begin(), p.lanes.end(),
                               [number](const ItemProgress& i) { return i.number == number; });
        });
    }
    // Runs action once, as soon as every lane's title has reported a position.
    std::function<void()> OnceBothConverting(bool& done, std::function<void()> action)
    {
        return [this, &done, action = std::move(action)] {
            if (done || observer_.reports.empty())
                return;
            const auto& lanes = observer_.Last().lanes;
            if (lanes.size() == 2 && std::all_of(lanes.begin(), lanes.end(),
                                                 [](const ItemProgress& i) { return i.number > 0 && i.percent > 0; })) {
                done = true;
                action();
            }
        };
    }
    std::vector<std::string> WorkFiles() const
    {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(ctx_.workDir))
            left.push_back(entry.path().filename().string());
        return left;
    }
};

TEST_F(LanesTest, TitlesConvertSideBySideAndKeepTheirOrder)
{
    // The slow titles finish after the quick ones started behind them.
    std::vector<std::string> sources;
    for (const char* name : {"slow0.avi", "b1.avi", "c2.avi", "slow3.avi", "e4.avi"})
        sources.push_back(AddTitle(name, 100));
    ASSERT_TRUE(RunJob());
    SettleRunner();
    loop_.RunFor(50ms);

    EXPECT_EQ(Outcome(), JobOutcome::Succeeded);
    EXPECT_EQ(job_->LaneCount(), 2);
    EXPECT_EQ(job_->DoneCount(), 5);
    EXPECT_EQ(MostTitlesInWork(), 2);
    // Title n went to n.mpg whichever lane converted it and whenever it ended.
    for (std::size_t n = 0; n < sources.size(); ++n)
        EXPECT_EQ(test::TempFolder::Read(Out(std::to_string(n) + ".mpg")), "fake output of " + sources[n] + "\n") << n;
    // The titles started in list order.
    std::vector<int> started;
    for (const JobProgress& p : observer_.reports)
        for (const ItemProgress& item : p.lanes)
            if (item.number > 0 && std::find(started.begin(), started.end(), item.number) == started.end())
                started.push_back(item.number);
    EXPECT_EQ(started, (std::vector<int>{1, 2, 3, 4, 5}));
    // The batch bar only went forward, and reached the end.
    const std::vector<int> percents = observer_.Percents();
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << ::testing::PrintToString(percents);
    EXPECT_EQ(observer_.LastPercent(), 100);
    EXPECT_TRUE(observer_.SawFinishedBatch());
    for (const JobProgress& p : observer_.reports) {
        if (p.remaining) {
            EXPECT_GE(p.total, p.elapsed);
        }
    }
    EXPECT_NE(
        std::find(observer_.infos.begin(), observer_.infos.end(), "Working on files 1, 2 of 5: slow0.avi, b1.avi"),
        observer_.infos.end());
    // The titles and their thumbnails, and neither lane's job files.
    std::vector<std::string> left = WorkFiles();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"0.jpg", "0.mpg", "1.jpg", "1.mpg", "2.jpg", "2.mpg", "3.jpg", "3.mpg",
                                              "4.jpg", "4.mpg"}));
    EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(LanesTest, BatchGoesByPlayTimeAndNeverBack)
{
    // A long title and two short ones: half of the long one is 30 % of the run.
    ctx_.titles = {{"/v/long.avi", 100, 60000}, {"/v/short.avi", 900, 20000}, {"/v/short2.avi", 900, 20000}};
    StartFirstTitleUnread();
    ASSERT_EQ(job_->LaneCount(), 2);
    ASSERT_EQ(observer_.reports.front().lanes.size(), 2u); // the first report lays out the lanes
    job_->HandleLine("  Duration: 00:01:00.00, start: 0.000000, bitrate: 1200 kb/s", "");
    job_->HandleLine("frame= 10 q=2.0 size= 10kB time=30.00 bitrate= 1.0kbits/s", "");
    JobProgress p = observer_.Last();
    EXPECT_EQ(p.percent, 30);
    ASSERT_EQ(p.lanes.size(), 2u);
    EXPECT_EQ(p.lanes[0].number, 1);
    EXPECT_EQ(p.lanes[0].name, "long.avi");
    EXPECT_EQ(p.lanes[0].percent, 50);
    EXPECT_GE(p.lanes[0].remaining, 0ms);
    EXPECT_EQ(p.lanes[1].number, 2); // the second lane took the second title at once
    EXPECT_GE(p.remaining, 0ms);
    EXPECT_EQ(p.itemPercent, -1); // the single title's fields stay out of it

    // The thumbnail's own report starts again near zero: nothing goes back.
    job_->HandleLine("  Duration: 00:01:00.00, start: 0.000000, bitrate: 1200 kb/s", "");
    job_->HandleLine("frame= 1 q=2.0 size= 10kB time=0.04 bitrate= 1.0kbits/s", "");
    p = observer_.Last();
    EXPECT_EQ(p.percent, 30);
    EXPECT_EQ(p.lanes[0].percent, 50);
}

// A failing title on the second lane while the first converts a slow one:
// its question comes at once, and no third title starts before the answer.
class FailureOnTheSecondLane : public LanesTest, public ::testing::WithParamInterface<MsgResult> {};

TEST_P(FailureOnTheSecondLane, AsksWhileTheFirstLaneRuns)
{
    const MsgResult answer = GetParam();
    const std::string slow = AddTitle("slow0.avi", 100);
    const std::string broken = AddTitle("broken1.avi", 100);
    AddTitle("c2.avi", 100);
    prompts_.answers = {answer};
    bool firstLaneBusy = false;
    bool thirdStarted = true;
    prompts_.onQuestion = [&](const std::string&) {
        firstLaneBusy = runner_->IsActive();
        thirdStarted = SawInWork(3);
    };
    ASSERT_TRUE(RunJob());
    prompts_.onQuestion = nullptr;
    EXPECT_TRUE(firstLaneBusy); // asked while the first lane still converted
    EXPECT_FALSE(thirdStarted); // and no new title started before the answer
    const auto questions = prompts_.ContinueQuestions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Conversion error:(" + broken + "), still continue?");
    EXPECT_EQ(job_->FailedCount(), 1);
    EXPECT_FALSE(ExistsOut("1.mpg"));
    SettleRunner();
    loop_.RunFor(50ms);
    EXPECT_EQ(results_.size(), 1u);
    if (answer == MsgResult::Ok) {
        EXPECT_EQ(Outcome(), JobOutcome::Succeeded);
        EXPECT_TRUE(results_.back().hadErrors);
        EXPECT_EQ(job_->DoneCount(), 2);
        EXPECT_EQ(test::TempFolder::Read(Out("0.mpg")), "fake output of " + slow + "\n");
        EXPECT_TRUE(ExistsOut("2.mpg"));
    } else {
        EXPECT_EQ(Outcome(), JobOutcome::Stopped);
        // The first lane's title was ended with the run: nothing of it stays.
        EXPECT_FALSE(ExistsOut("0.mpg"));
        EXPECT_FALSE(ExistsOut("2.mpg"));
        EXPECT_TRUE(WorkFiles().empty()) << ::testing::PrintToString(WorkFiles());
        EXPECT_TRUE(ProcessesMentioning(temp_.Dir()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, FailureOnTheSecondLane, ::testing::Values(MsgResult::Ok, MsgResult::Cancel),
                         [](const ::testing::TestParamInfo<MsgResult>& answer) {
                             return answer.param == MsgResult::Ok ? std::string("GoOn") : std::string("Stop");
                         });

TEST_F(LanesTest, CancelDuringTwoRunningTitlesLeavesNothing)
{
    AddTitle("slow0.avi", 100);
    AddTitle("slow1.avi", 100);
    AddTitle("c2.avi", 100);
    bool cancelled = false;
    ASSERT_TRUE(RunJob(OnceBothConverting(cancelled, [this] { job_->Cancel(); })));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(Outcome(), JobOutcome::Cancelled);
    SettleRunner();
    EXPECT_TRUE(loop_.RunUntil([&] { return ProcessesMentioning(temp_.Dir()).empty(); }, 10s))
        << ::testing::PrintToString(ProcessesMentioning(temp_.Dir()));
    loop_.RunFor(50ms);
    // No job file of either lane, no half-written title, nothing else.
    EXPECT_TRUE(WorkFiles().empty()) << ::testing::PrintToString(WorkFiles());
    EXPECT_FALSE(SawInWork(3));
    EXPECT_TRUE(prompts_.ContinueQuestions().empty());
    EXPECT_EQ(results_.size(), 1u);
}

// ---- the sources probed ahead of the lanes ------------------------------------

class SourceProberTest : public LanesTest {
protected:
    void SetUp() override
    {
        LanesTest::SetUp();
        ctx_.tools.sourceProber = TESSALINE_TEST_BIN_DIR "/fake_prober";
    }
    std::string RecordOf(int row) const { return transcoder::SourceRecordFor(TitleOutputPath(ctx_.workDir, row)); }
    // What the transcoder found when each title started: "<n> 1" when the
    // record of its source was there.
    std::vector<std::string> RecordNotes() const
    {
        std::vector<std::string> lines;
        std::ifstream in(temp_.Dir() + "record-notes.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(SourceProberTest, TitlesStartOnlyOnceTheirSourceIsProbed)
{
    for (int lanes : {1, 2}) {
        SCOPED_TRACE(lanes);
        NextRun();
        fs::remove(temp_.Dir() + "record-notes.log");
        ctx_.settings.conversionLanes = lanes;
        // a slow probe first: without waiting for it the titles would start at once
        AddTitle("lateprobe-noterecord0.avi", 100);
        AddTitle("noterecord1.avi", 100);
        AddTitle("lateprobe-noterecord2.avi", 100);
        ASSERT_TRUE(RunJob());
        EXPECT_EQ(Outcome(), JobOutcome::Succeeded);
        auto notes = RecordNotes();
        std::sort(notes.begin(), notes.end());
        EXPECT_EQ(notes, (std::vector<std::string>{"0 1", "1 1", "2 1"}));
        SettleRunner();
        // The records the transcoder did not take, and the list, go with the run.
        for (int row = 0; row < 3; ++row)
            EXPECT_FALSE(fs::exists(RecordOf(row))) << row;
        EXPECT_FALSE(ExistsOut(SourceProber::kListName));
        for (const char* n : {"0.mpg", "1.mpg", "2.mpg"})
            EXPECT_TRUE(ExistsOut(n)) << n;
    }
}

TEST_F(SourceProberTest, TitlesGoOnWithoutAProberThatIsMissingOrEndsEarly)
{
    struct Case {
        const char* name;
        std::string prober;
        const char* firstTitle;
    };
    const std::vector<Case> cases{
        {"no prober installed", temp_.Dir() + "no-such-prober", "c0.avi"},
        {"a prober that ends without a word", TESSALINE_TEST_BIN_DIR "/fake_prober", "proberdies0.avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextRun();
        ctx_.tools.sourceProber = c.prober;
        AddTitle(c.firstTitle, 100);
        AddTitle("c1.avi", 100);
        ASSERT_TRUE(RunJob());
        EXPECT_EQ(Outcome(), JobOutcome::Succeeded);
        EXPECT_TRUE(prompts_.ErrorBoxes().empty());
        SettleRunner();
        EXPECT_TRUE(ExistsOut("0.mpg"));
        EXPECT_TRUE(ExistsOut("1.mpg"));
        EXPECT_FALSE(ExistsOut(SourceProber::kListName));
    }
}

TEST_F(SourceProberTest, CancelWhileProbingEndsTheProberAndLeavesNothing)
{
    AddTitle("hangprobe0.avi", 100);
    AddTitle("c1.avi", 100);
    job_->Start();
    // the prober is at work and no title may start
    loop_.RunFor(300ms);
    EXPECT_FALSE(runner_->IsActive());
    EXPECT_FALSE(ProcessesMentioning(temp_.Dir()).empty()) << "the prober runs";
    job_->Cancel();
    ASSERT_TRUE(loop_.RunUntil([this] { return !results_.empty(); }, 10s));
    EXPECT_EQ(Outcome(), JobOutcome::Cancelled);
    EXPECT_TRUE(loop_.RunUntil([&] { return ProcessesMentioning(temp_.Dir()).empty(); }, 10s))
        << ::testing::PrintToString(ProcessesMentioning(temp_.Dir()));
    EXPECT_TRUE(WorkFiles().empty()) << ::testing::PrintToString(WorkFiles());
}

TEST(ConversionLanes, CountFromTheSettingAndTheTitles)
{
    const int automatic = AutomaticConversionLanes();
    EXPECT_GE(automatic, 1);
    struct Case {
        int setting;
        int titles;
        int lanes;
    };
    const Case cases[] = {
        {1, 10, 1},          {2, 10, 2}, {4, 3, 3}, {2, 1, 1}, {3, 0, 1}, {kMaxTitlesAtOnce + 5, 100, kMaxTitlesAtOnce},
        {0, 100, automatic}, {0, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConversionLaneCount(c.setting, c.titles), c.lanes) << c.setting << " for " << c.titles;
}

} // namespace
