#pragma once
// The user-interface thread as the core sees it. The Qt front end supplies the
// real one; the command line and the tests supply a small loop of their own.
// The core never runs the loop itself: work that ends later reports its end
// by posting it here, and whoever waited goes on from there.
#include <chrono>
#include <functional>
#include <memory>

namespace tl {

// A repeating timer on the user-interface thread. Its ticks stop when the
// object goes.
class UiTimer {
public:
    virtual ~UiTimer() = default;
};

class UiThread {
public:
    virtual ~UiThread() = default;
    // From a worker thread: run fn on the user-interface thread and wait until
    // it has returned. An exception thrown by fn is passed back to the caller.
    virtual void InvokeAndWait(std::function<void()> fn) = 0;
    // From any thread: queue fn to run later on the user-interface thread
    // (the equivalent of posting a window message). Posted work runs in the
    // order it was posted.
    virtual void Post(std::function<void()> fn) = 0;
    // On the user-interface thread: tick runs there every interval until the
    // returned timer is destroyed (the first time one interval from now).
    virtual std::unique_ptr<UiTimer> StartTimer(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
};

} // namespace tl
