/*
 * Runs queued work and timers on the thread that built the loop. Other threads queue tasks under
 * mutex_ and wake cv_, and InvokeAndWait callers then block on doneCv_ until the owner has run
 * their task. The owner drains the queue in RunUntil or ProcessMessages, releasing the lock while
 * each task runs, and then fires due timers. Timer state is shared with the Timer handles, so
 * destroying a handle only marks its timer inactive.
 */
#include "platform/EventLoop.h"

#include <algorithm>

namespace tl {

EventLoop::EventLoop() : owner_(std::this_thread::get_id()) {}

void EventLoop::InvokeAndWait(std::function<void()> fn)
{
    // On the owner thread the work runs at once, because queuing it would leave the owner waiting
    // on a queue only it can drain.
    if (std::this_thread::get_id() == owner_) {
        fn();
        return;
    }
    bool done = false;
    std::exception_ptr error;
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back(Task{std::move(fn), &done, &error});
    cv_.notify_all();
    // done and error live on this stack frame, and RunOne writes them under mutex_ before
    // notifying, so the caller must not return before done is set.
    doneCv_.wait(lock, [&] { return done; });
    if (error)
        std::rethrow_exception(error);
}

void EventLoop::Post(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(Task{std::move(fn), nullptr, nullptr});
    cv_.notify_all();
}

bool EventLoop::RunOne(std::unique_lock<std::mutex>& lock)
{
    if (queue_.empty())
        return false;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    // The task runs without the lock, so it can call Post, which takes mutex_ itself.
    lock.unlock();
    std::exception_ptr error;
    try {
        task.fn();
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    if (task.done) {
        *task.error = error;
        *task.done = true;
        doneCv_.notify_all();
    } else if (error) {
        lock.unlock();
        std::rethrow_exception(error);
    }
    return true;
}

class EventLoop::Timer : public UiTimer {
public:
    explicit Timer(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
    ~Timer() override { state_->active = false; }

private:
    std::shared_ptr<TimerState> state_;
};

std::unique_ptr<UiTimer> EventLoop::StartTimer(std::chrono::milliseconds interval, std::function<void()> tick)
{
    // An interval of zero or less becomes 1 ms, so each tick moves the due time forward.
    interval = std::max(interval, std::chrono::milliseconds(1));
    auto state = std::make_shared<TimerState>(
        TimerState{std::chrono::steady_clock::now() + interval, interval, std::move(tick), true});
    timers_.push_back(state);
    return std::make_unique<Timer>(std::move(state));
}

bool EventLoop::FireDueTimers()
{
    bool fired = false;
    // A tick may start or stop timers: work on the list as it is now.
    const std::vector<std::shared_ptr<TimerState>> timers = timers_;
    for (const auto& timer : timers) {
        const auto now = std::chrono::steady_clock::now();
        if (!timer->active || timer->due > now)
            continue;
        // Like a window system's timer: ticks missed while the loop was busy
        // are not made up.
        timer->due = now + timer->interval;
        fired = true;
        timer->tick();
    }
    std::erase_if(timers_, [](const std::shared_ptr<TimerState>& timer) { return !timer->active; });
    return fired;
}

std::chrono::steady_clock::time_point EventLoop::NextTimerDue() const
{
    auto next = std::chrono::steady_clock::time_point::max();
    for (const auto& timer : timers_)
        if (timer->active)
            next = std::min(next, timer->due);
    return next;
}

void EventLoop::ProcessMessages()
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        std::size_t n = queue_.size();
        // Only the tasks queued on entry run here; work those tasks post waits for the next call.
        while (n-- > 0 && RunOne(lock)) {}
    }
    FireDueTimers();
}

bool EventLoop::RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        while (RunOne(lock)) {
            lock.unlock();
            bool ok = pred();
            lock.lock();
            if (ok)
                return true;
        }
        lock.unlock();
        const bool fired = FireDueTimers();
        bool ok = pred();
        lock.lock();
        if (ok)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        if (fired)
            continue; // a tick may have queued work
        // Sleeps until the deadline, the next timer or at most 20 ms so pred() is checked again;
        // work queued meanwhile wakes it through cv_.
        const auto wake = std::min({deadline, now + std::chrono::milliseconds(20), NextTimerDue()});
        if (queue_.empty())
            cv_.wait_until(lock, wake);
    }
}

void EventLoop::RunFor(std::chrono::milliseconds duration)
{
    RunUntil([] { return false; }, duration);
}

} // namespace tl
