#pragma once
// The shape of the authoring workers of steps 2 and 3: the work runs on a
// thread of its own, and everything it reports (progress, info text, the end)
// reaches the observer on the user-interface thread, posted there as window
// messages are. A job is made for one run and started once.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tl {

class UiThread;

// What a job tells its owner; every call arrives on the user-interface thread.
class WorkerObserver {
public:
    virtual ~WorkerObserver() = default;
    virtual void OnProgress(int percent) = 0;
    // A text for the status line.
    virtual void OnInfo(const std::string& text) = 0;
    // The end. reason is empty when ok, else a text to show the user. The
    // observer may destroy the job from here.
    virtual void OnFinished(bool ok, const std::string& reason) = 0;
};

// The pause between two progress values. Empty: a real pause of that length,
// cut short by Cancel.
using JobSleep = std::function<void(std::chrono::milliseconds)>;

// The thread, the cancel mark and the posting of reports, shared by the jobs.
// A job holds one as its last member, so that it is stopped and joined before
// anything the body uses goes away.
class JobThread {
public:
    JobThread(UiThread& ui, WorkerObserver& observer, JobSleep sleep);
    ~JobThread(); // Cancel()
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // Runs body on a new thread. Raises tl::Error when already started.
    void Start(std::function<void()> body);
    // User-interface thread: nothing more reaches the observer, a pause in
    // progress ends at once, and the body is waited for (it stops at its next
    // Cancelled() check). Safe to call more than once, and from OnFinished.
    void Cancel();

    // For the body.
    bool Cancelled() const { return cancelled_; }
    void Progress(int percent);
    void Info(std::string text);
    void Finish(bool ok, std::string reason);
    // The same, the reason being built on the user-interface thread (where
    // the language catalogue may be read).
    void FinishWith(bool ok, std::function<std::string()> reason);
    void Pause(std::chrono::milliseconds length);

    UiThread& Ui() { return ui_; }
    WorkerObserver& Observer() { return observer_; }

private:
    void Post(std::function<void(WorkerObserver&)> report);

    UiThread& ui_;
    WorkerObserver& observer_;
    JobSleep sleep_;
    // Read by the posted reports on the user-interface thread, which may run
    // after the job is gone.
    std::shared_ptr<std::atomic<bool>> live_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

} // namespace tl
