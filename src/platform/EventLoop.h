#pragma once
// A user-interface thread without a window system: the thread that creates
// the loop is the user-interface thread and runs the queued work in
// RunUntil/RunFor. The command-line front end and the tests use it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/UiThread.h"

namespace tl {

class EventLoop : public UiThread {
public:
    EventLoop();
    void InvokeAndWait(std::function<void()> fn) override;
    void Post(std::function<void()> fn) override;
    void ProcessMessages() override;

    // Runs queued work until pred() holds or the time-out passes; true when
    // pred() held. pred() is also looked at every 20 ms while the queue is
    // empty, so it may watch a flag set outside the loop (a signal).
    bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Runs queued work for the given time.
    void RunFor(std::chrono::milliseconds duration);

private:
    struct Task {
        std::function<void()> fn;
        // set for InvokeAndWait: the caller waits on it
        bool* done = nullptr;
        std::exception_ptr* error = nullptr;
    };
    bool RunOne(std::unique_lock<std::mutex>& lock);
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable doneCv_;
    std::deque<Task> queue_;
    std::thread::id owner_;
};

} // namespace tl
