#pragma once
// Step 1 of the production run: converts every title with the transcoder,
// turns the transcoder's report into progress, and decides at the end of each
// title whether the run goes on. Titles can be converted side by side: each
// lane runs one title at a time through its own batch file and its own
// runner, and takes the next title in list order when it is free. With one
// lane the titles go one after another. The counters and the parser state
// are this job's own; the settings come from the run context.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "project/Job.h"
#include "transcode/SourceProber.h"

namespace tl {

class UiThread;
class UserPrompts;
class TRedirector;
struct RunContext;

// Titles converted at once when the setting says automatic: half the
// processors, at least one.
int AutomaticConversionLanes();
// The lanes a run uses: the setting (0: automatic), at most one per title and
// at least one.
int ConversionLaneCount(int setting, int titleCount);

class ConversionRun : public Job {
public:
    // `runner` is the run's ConvertRunner, owned by the controller and reused
    // for every title and every run; it serves the first lane. The other
    // lanes' runners are the job's own.
    ConversionRun(UiThread& ui, UserPrompts& prompts, const RunContext& run, TRedirector& runner);
    ~ConversionRun() override;
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    int Step() const override { return 1; }
    // Resets the counters, reports the first progress and starts the first
    // titles from the event loop.
    void Start() override;
    // Ends the transcoders of every lane (and every other instance of the
    // transcoder), removes the job files and what the titles in work half
    // wrote; finishes with Cancelled.
    void Cancel() override;
    bool Running() const override;

    // Full paths of the titles not yet handled (those in work included), in
    // title order.
    const std::vector<std::string>& PendingTitles() const { return pending_; }
    int DoneCount() const { return doneCount_; }
    int FailedCount() const { return failedCount_; }
    bool BatchHadError() const { return batchHadError_; }
    int LaneCount() const { return static_cast<int>(lanes_.size()); }

    // The pieces the runners' events drive; public so that tests can feed
    // report lines without a transcoder. They act on the first lane.
    void StartNextTitle();
    void HandleOutput(const char* bytes, std::size_t count, bool processEnded);
    void HandleLine(const std::string& line, const std::string& previous);
    void TitleEnded();
    void ReaderFailed(const std::string& message);

private:
    struct Lane;

    void SetUpLanes();
    void ConfigureRunner(Lane& lane);
    void FillLanes();
    void StartTitle(Lane& lane, int row);
    void TitleCouldNotStart(Lane& lane, const std::string& message);
    void HandleOutput(Lane& lane, const char* bytes, std::size_t count, bool processEnded);
    void HandleLine(Lane& lane, const std::string& line, const std::string& previous);
    void TitleEnded(Lane& lane);
    void ReaderFailed(Lane& lane, const std::string& message);
    // The end of a handled title (done, or failed and gone on from).
    void TitleHandled(int row, std::int64_t bytes);
    void RemoveFromPending(int row);
    // Boxes and questions, one at a time in the order they came: a lane's
    // error box must not open on top of another lane's question.
    // False when the job has gone meanwhile (a box runs the event loop).
    bool Ask(std::function<void()> prompt);
    void EndLanes();
    void Stop();
    void Finish(JobOutcome outcome);
    bool Over() const { return cancelled_ || stopped_ || HasFinished(); }

    // Progress with several lanes: the batch by play time.
    double TitleWeight(int row) const;
    double BatchShare() const;
    void ReportLanes();
    std::string WorkingText() const;

    UiThread& ui_;
    UserPrompts& prompts_;
    const RunContext& run_;
    TRedirector& runner_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    // Probes the sources ahead of the lanes; a title starts once it is probed.
    SourceProber prober_;
    // Alive while the job is: a box shown from a handler runs the event
    // loop, in which the run may end and drop this job.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);

    std::vector<std::string> pending_;
    std::vector<int> pendingRows_;
    int nextRow_ = 0;
    std::deque<std::function<void()>> prompts_queue_;
    bool asking_ = false;
    // Continue questions not yet answered: no title starts meanwhile.
    int openQuestions_ = 0;
    bool started_ = false;
    bool cancelled_ = false;
    bool stopped_ = false;
    // counters of the run
    bool batchHadError_ = false;
    std::int32_t failedCount_ = 0;
    std::int32_t doneCount_ = 0;
    std::int32_t titleCount_ = 0;
    std::int64_t totalSourceBytes_ = 0;
    std::int64_t finishedSourceBytes_ = 0;
    std::chrono::steady_clock::time_point batchStartTime_{};
    // several lanes: play-time weights of the titles and what is handled
    double totalWeight_ = 0;
    double handledWeight_ = 0;
    int lastBatchPercent_ = 0;
};

} // namespace tl
