#pragma once
// Step 1 of the production run: converts every title with the transcoder, one
// title at a time, turns the transcoder's report into progress, and decides
// at the end of each title whether the run goes on. The counters and the
// parser state are this job's own; the settings come from the run context.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "project/Job.h"

namespace tl {

class UiThread;
class UserPrompts;
class TRedirector;
struct RunContext;

class ConversionRun : public Job {
public:
    // `runner` is the run's ConvertRunner, owned by the controller and reused
    // for every title and every run.
    ConversionRun(UiThread& ui, UserPrompts& prompts, const RunContext& run, TRedirector& runner);
    ~ConversionRun() override;
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    int Step() const override { return 1; }
    // Resets the counters, reports the first progress and starts the first
    // title from the event loop.
    void Start() override;
    // Ends the transcoder (and every other instance of it), removes the job
    // files and what the title in work half wrote; finishes with Cancelled.
    void Cancel() override;
    bool Running() const override;

    // Full paths of the titles not yet handled, in title order.
    const std::vector<std::string>& PendingTitles() const { return pending_; }
    int DoneCount() const { return doneCount_; }
    int FailedCount() const { return failedCount_; }
    bool BatchHadError() const { return batchHadError_; }

    // The pieces the runner's events drive; public so that tests can feed
    // report lines without a transcoder.
    void StartNextTitle();
    void HandleOutput(const char* bytes, std::size_t count, bool processEnded);
    void HandleLine(const std::string& line, const std::string& previous);
    void TitleEnded();
    void ReaderFailed(const std::string& message);

private:
    void ConfigureRunner();
    void TitleCouldNotStart(const std::string& message);
    void Stop();
    void Finish(JobOutcome outcome);
    std::string WorkingText() const;

    UiThread& ui_;
    UserPrompts& prompts_;
    const RunContext& run_;
    TRedirector& runner_;

    std::vector<std::string> pending_;
    bool started_ = false;
    bool cancelled_ = false;
    bool stopped_ = false;
    // counters of the run
    std::int32_t outputIndex_ = 0;
    bool batchHadError_ = false;
    std::int32_t failedCount_ = 0;
    std::int32_t doneCount_ = 0;
    std::int32_t titleCount_ = 0;
    std::int64_t totalSourceBytes_ = 0;
    std::int64_t finishedSourceBytes_ = 0;
    std::chrono::steady_clock::time_point batchStartTime_{};
    // the title in work
    std::string currentSource_;
    std::int64_t currentSourceBytes_ = 0;
    bool fileFailed_ = false;
    std::chrono::steady_clock::time_point fileStartTime_{};
    std::int32_t filePercent_ = 0;
    std::string outputCarry_;
    std::int32_t fileDurationMs_ = 0;
    std::int32_t filePositionMs_ = 0;
    std::string inputName_;
};

} // namespace tl
