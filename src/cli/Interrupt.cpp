#include "cli/Interrupt.h"

#include <atomic>
#include <chrono>
#include <csignal>

#include "platform/UiThread.h"

namespace tl::cli {

namespace {

std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnInterrupt(int sig)
{
    g_signal.store(sig);
}

} // namespace

void InstallInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int InterruptSignal()
{
    return g_signal.load();
}

InterruptWatcher::InterruptWatcher(UiThread& ui, std::function<void()> onInterrupt)
{
    // The posted call may wait in the queue past the watcher's end; it then
    // does nothing, since what it would touch may be gone too. A signal
    // handler cannot wake a waiting thread, so the signal's note is looked
    // at every 50 ms.
    thread_ = std::thread([this, &ui, alive = alive_, onInterrupt = std::move(onInterrupt)] {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (InterruptSignal() != 0) {
                ui.Post([alive, onInterrupt] {
                    if (*alive)
                        onInterrupt();
                });
                return;
            }
            stopped_.wait_for(lock, std::chrono::milliseconds(50));
        }
    });
}

InterruptWatcher::~InterruptWatcher()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    thread_.join();
    *alive_ = false;
}

} // namespace tl::cli
