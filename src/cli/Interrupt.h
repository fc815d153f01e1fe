#pragma once
// Ctrl+C and SIGTERM for a command-line run: the handler only notes the
// signal; the event loop looks at the note and cancels the run itself.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tl {
class UiThread;
}

namespace tl::cli {

// Installs the handlers for SIGINT and SIGTERM. A second signal of the same
// kind ends the program at once.
void InstallInterruptHandlers();
// The signal that arrived, or 0.
int InterruptSignal();

// Watches for the signal while it lives and, once it has come, posts
// onInterrupt to the loop, once; it runs there like any other posted work,
// also while a long write goes on. Made and destroyed on the loop's thread.
class InterruptWatcher {
public:
    InterruptWatcher(UiThread& ui, std::function<void()> onInterrupt);
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

private:
    // The end of the watch is told at once, not found at the next look.
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // read on the loop's thread only
    std::thread thread_;
};

} // namespace tl::cli
