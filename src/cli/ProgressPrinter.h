#pragma once
// The command-line front end of a production run: shows each step with a
// bar, its percentage and the time still needed. On a terminal the line of
// the running step is redrawn in place; into a pipe or a file it writes one
// line per step, so logs stay readable.
#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "production/RunFrontEnd.h"
#include "project/Job.h"

namespace tl::cli {

class ProgressPrinter : public RunFrontEnd, public JobObserver {
public:
    // terminal: out is a terminal of `width` columns (0: unknown, 80 is used).
    ProgressPrinter(std::ostream& out, bool terminal, std::size_t width = 0);

    // How many steps the run has (shown as "[n/count]"); 0 leaves it out.
    void SetStepCount(std::size_t count) { stepCount_ = count; }

    // RunFrontEnd
    void LockUserInterface(bool) override {}
    void SetStatusText(const std::string& text) override;
    void StepStarting(Job& job) override;
    void RunEnded(const RunSummary& summary) override;

    // JobObserver
    void JobProgressed(const JobProgress& progress) override;
    void JobInfo(const std::string& text) override;

    // Something else is about to be written to the terminal: a line drawn in
    // place is ended first, so the text does not land in the middle of it.
    void BreakLine();

    bool Ended() const { return summary_.has_value(); }
    // The job of the running step; none before the first and after the end.
    Job* CurrentJob() const { return summary_ ? nullptr : job_; }
    const std::optional<RunSummary>& Summary() const { return summary_; }

    // The line shown for a step; public for tests.
    static std::string StepLine(std::size_t number, std::size_t count, const std::string& status, int percent,
                                std::optional<std::chrono::milliseconds> remaining, const std::string& info,
                                std::size_t width);

private:
    void Draw(bool force);

    std::ostream& out_;
    bool terminal_;
    std::size_t width_;
    std::size_t stepCount_ = 0;
    std::size_t stepNumber_ = 0;
    Job* job_ = nullptr;
    std::string status_;
    std::string info_;
    int percent_ = 0;
    std::optional<std::chrono::milliseconds> remaining_;
    bool lineOpen_ = false; // a line drawn in place and not ended yet
    bool stepAnnounced_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
    std::optional<RunSummary> summary_;
};

} // namespace tl::cli
