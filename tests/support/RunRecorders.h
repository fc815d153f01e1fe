#pragma once
// Stand-ins for what a production run and a burner need of a window: they
// record what they are told and show nothing.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "burn/WriterList.h"
#include "production/RunFrontEnd.h"

namespace tl::test {

// The window as the run sees it: every lock, status text, step and info text
// in order, and how the run ended. It observes each step's job; onStep runs
// after that, so a test may observe the job itself instead.
struct RecordingFrontEnd : RunFrontEnd, JobObserver {
    std::vector<bool> locks;
    std::vector<std::string> status;
    std::vector<int> steps;
    std::vector<std::string> info;
    std::optional<RunSummary> ended;
    std::function<void(Job&)> onStep;

    void LockUserInterface(bool lock) override { locks.push_back(lock); }
    void SetStatusText(const std::string& text) override { status.push_back(text); }
    void StepStarting(Job& job) override
    {
        steps.push_back(job.Step());
        job.SetObserver(this);
        if (onStep)
            onStep(job);
    }
    void RunEnded(const RunSummary& summary) override { ended = summary; }
    void JobProgressed(const JobProgress&) override {}
    void JobInfo(const std::string& text) override { info.push_back(text); }
};

// A writer list shown nowhere.
struct NullWriterView : WriterListView {
    void ClearWriters() override {}
    void AddWriter(const std::string&) override {}
    void SetWriterIndex(int) override {}
    void DiscStateChanged() override {}
};

} // namespace tl::test
