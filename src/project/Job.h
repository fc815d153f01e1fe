#pragma once
// One step of a production run (and, later, of a burn or an erase) as every
// front end sees it: it starts, reports progress and information, can be
// cancelled, and finishes exactly once with an outcome. A job never opens a
// window; questions go through tl::UserPrompts. Everything here runs on the
// user-interface thread.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tl {

// One of several items in work at the same time (titles converted side by side).
struct ItemProgress {
    int number = 0;                                     // 1-based number of the item; 0: the lane is free
    std::string name;                                   // its name as the user knows it
    int percent = -1;                                   // 0..100; -1: not known yet
    std::optional<std::chrono::milliseconds> remaining; // empty: not known yet
};

// A progress report. Numbers that hold a negative value and times left empty
// bring no new value: the observer keeps what it showed before.
struct JobProgress {
    int percent = -1;                                   // the whole job, 0..100
    int itemPercent = -1;                               // the item in work (for example a title), 0..100
    int itemNumber = 0;                                 // 1-based number of that item; 0: none
    int itemCount = 0;                                  // number of items of the job
    std::string itemName;                               // its name as the user knows it
    std::optional<std::chrono::milliseconds> elapsed;   // time since the job started
    std::optional<std::chrono::milliseconds> total;     // estimated time of the whole job
    std::optional<std::chrono::milliseconds> remaining; // estimated time still needed
    std::optional<std::chrono::milliseconds> itemRemaining;
    // The job's work is all done (step 1: every title converted). A batch at
    // 100 % does not say it: failed titles count towards the batch too.
    bool complete = false;
    // A job that works on several items at once reports all of them, one
    // entry per lane in a fixed order, instead of the single item above (the
    // first report already has an entry per lane). Empty: one item at a time.
    std::vector<ItemProgress> lanes;
};

enum class JobOutcome {
    Succeeded, // the work is done; the run goes on
    Failed,    // the work could not be done; reason says why
    Stopped,   // the user chose to stop (a question answered so)
    Cancelled, // Cancel() was called
};

struct JobResult {
    JobOutcome outcome = JobOutcome::Succeeded;
    std::string reason;
    // Step 1 only: at least one title failed (the run may still go on).
    bool hadErrors = false;
};

class JobObserver {
public:
    virtual ~JobObserver() = default;
    virtual void JobProgressed(const JobProgress& progress) = 0;
    virtual void JobInfo(const std::string& text) = 0;
};

class Job {
public:
    using FinishedHandler = std::function<void(const JobResult& result)>;

    virtual ~Job() = default;
    // The production step this job is (1..6), or 0 for a job outside a run.
    virtual int Step() const = 0;
    // Starts the work. The end is reported later through the finished
    // handler, exactly once, never from inside Start.
    virtual void Start() = 0;
    // Stops the work: tools are ended and what they half wrote is removed. A
    // job that has not finished yet then finishes with Cancelled.
    virtual void Cancel() = 0;
    virtual bool Running() const = 0;

    void SetObserver(JobObserver* observer) { observer_ = observer; }
    void SetFinishedHandler(FinishedHandler handler) { finished_ = std::move(handler); }
    bool HasFinished() const { return hasFinished_; }

protected:
    void ReportProgress(const JobProgress& progress)
    {
        if (observer_)
            observer_->JobProgressed(progress);
    }
    void ReportPercent(int percent)
    {
        JobProgress progress;
        progress.percent = percent;
        ReportProgress(progress);
    }
    void ReportInfo(const std::string& text)
    {
        if (observer_)
            observer_->JobInfo(text);
    }
    // The one end report; later calls are ignored.
    void ReportFinished(const JobResult& result)
    {
        if (hasFinished_)
            return;
        hasFinished_ = true;
        if (finished_)
            finished_(result);
    }
    void ReportFinished(JobOutcome outcome, std::string reason = {})
    {
        ReportFinished(JobResult{outcome, std::move(reason), false});
    }

private:
    JobObserver* observer_ = nullptr;
    FinishedHandler finished_;
    bool hasFinished_ = false;
};

} // namespace tl
