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
    // does nothing, since what it would touch may be gone too.
    thread_ = std::thread([this, &ui, alive = alive_, onInterrupt = std::move(onInterrupt)] {
        while (!stop_.load()) {
            if (InterruptSignal() != 0) {
                ui.Post([alive, onInterrupt] {
                    if (*alive)
                        onInterrupt();
                });
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

InterruptWatcher::~InterruptWatcher()
{
    stop_.store(true);
    thread_.join();
    *alive_ = false;
}

} // namespace tl::cli
