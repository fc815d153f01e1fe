#pragma once
// A user-interface thread without a window system: the thread that creates
// the loop is the user-interface thread and runs the queued work and the
// timers in RunUntil/RunFor. The command-line front end and the tests use it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

#include "platform/UiThread.h"

namespace tl {

class EventLoop : public UiThread {
public:
    EventLoop();
    void InvokeAndWait(std::function<void()> fn) override;
    void Post(std::function<void()> fn) override;
    std::unique_ptr<UiTimer> StartTimer(std::chrono::milliseconds interval, std::function<void()> tick) override;
    // Handles the work queued now and the timers that are due, once (tests
    // that look between two steps; a program runs the loop with RunUntil).
    void ProcessMessages();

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
    struct TimerState {
        std::chrono::steady_clock::time_point due;
        std::chrono::milliseconds interval;
        std::function<void()> tick;
        bool active = true;
    };
    class Timer;
    bool RunOne(std::unique_lock<std::mutex>& lock);
    // Runs the ticks that are due; true when one ran. Owner thread only.
    bool FireDueTimers();
    std::chrono::steady_clock::time_point NextTimerDue() const;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable doneCv_;
    std::deque<Task> queue_;
    std::thread::id owner_;
    std::vector<std::shared_ptr<TimerState>> timers_; // owner thread only
};

} // namespace tl
