/*
 * JobThread runs a job's body on its own thread and carries each report to the observer through
 * UiThread::Post. Every posted report holds a copy of the shared live flag, and Cancel clears it,
 * so reports still queued do nothing once the job is cancelled or destroyed. Cancel also wakes a
 * Pause and joins the body, and the destructor cancels.
 */
#include "authoring/BackgroundJob.h"

#include <utility>

#include "platform/Error.h"
#include "platform/UiThread.h"

namespace tl {

JobThread::JobThread(UiThread& ui, WorkerObserver& observer, JobSleep sleep)
    : ui_(ui), observer_(observer), sleep_(std::move(sleep)), live_(std::make_shared<std::atomic<bool>>(true))
{}

JobThread::~JobThread()
{
    // Cancel joins, so the body has ended before the job's members are destroyed.
    Cancel();
}

void JobThread::Start(std::function<void()> body)
{
    // A cancelled job cannot be started afterwards either, since cancelled_ stays true.
    if (thread_.joinable() || cancelled_)
        throw Error("The job has already been started");
    thread_ = std::thread(std::move(body));
}

void JobThread::Cancel()
{
    *live_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so a Pause cannot miss it between testing its predicate and
        // starting to wait.
        cancelled_ = true;
    }
    wake_.notify_all();
    // Not joined from the body's own thread, where std::thread::join would throw; only the marks
    // are set then.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void JobThread::Post(std::function<void(WorkerObserver&)> report)
{
    if (cancelled_)
        return;
    // The report holds its own copy of live_, not the job, so the flag it reads is still there
    // after the job is gone.
    ui_.Post([live = live_, observer = &observer_, report = std::move(report)] {
        if (*live)
            report(*observer);
    });
}

void JobThread::Progress(int percent)
{
    Post([percent](WorkerObserver& o) { o.OnProgress(percent); });
}

void JobThread::Info(std::string text)
{
    Post([text = std::move(text)](WorkerObserver& o) { o.OnInfo(text); });
}

void JobThread::Finish(bool ok, std::string reason)
{
    Post([ok, reason = std::move(reason)](WorkerObserver& o) { o.OnFinished(ok, reason); });
}

void JobThread::FinishWith(bool ok, std::function<std::string()> reason)
{
    // reason() runs when the report runs, on the user-interface thread, not on the body's thread.
    Post([ok, reason = std::move(reason)](WorkerObserver& o) { o.OnFinished(ok, reason()); });
}

void JobThread::Pause(std::chrono::milliseconds length)
{
    if (cancelled_)
        return;
    // An injected sleep replaces the wait entirely and is not cut short by Cancel.
    if (sleep_) {
        sleep_(length);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Ends early when Cancel sets cancelled_; the predicate also absorbs spurious wake-ups.
    wake_.wait_for(lock, length, [this] { return cancelled_.load(); });
}

} // namespace tl
