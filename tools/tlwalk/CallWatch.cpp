/*
 * Arms a one-shot processor-time timer when a CallWatch is made and stops it when the CallWatch is
 * destroyed. The SIGPROF handler ends the process with kWalkerStuck.
 */
#include "tlwalk/CallWatch.h"

#include <sys/time.h>
#include <unistd.h>

#include <csignal>

#include "authoring/WalkReport.h"

namespace tl::walker {

namespace {

extern "C" void Stuck(int)
{
    ::_exit(kWalkerStuck);
}

void Arm(int seconds)
{
    // Installs the handler only once, on the first arming.
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = Stuck;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGPROF, &action, nullptr) == 0;
    }();
    (void)installed;
    itimerval timer{};
    timer.it_value.tv_sec = seconds;
    ::setitimer(ITIMER_PROF, &timer, nullptr);
}

} // namespace

CallWatch::CallWatch()
{
    Arm(kSeconds);
}

CallWatch::~CallWatch()
{
    // A zero time disarms the timer.
    Arm(0);
}

} // namespace tl::walker
