#pragma once
// A program run to its end under limits, for work that may go wrong in ways
// the caller must survive: a crash, an endless loop or a memory blow-up of
// the child ends the child, never the caller. The child runs in a process
// group of its own, dies with the caller, leaves no core file, and gets
// /dev/null as its input; its output is collected (standard output whole up
// to a cap, standard error as its last part).
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tl {

// True in a build with the address checker (the sanitizer and fuzz builds).
// Its programs reserve terabytes of address space before main, so a child
// program of the same build cannot start under a limit on its address space.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressCheckedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressCheckedBuild = true;
#else
inline constexpr bool kAddressCheckedBuild = false;
#endif
#else
inline constexpr bool kAddressCheckedBuild = false;
#endif

struct ChildLimits {
    // Wall-clock time until the child is killed.
    std::chrono::milliseconds wallClock{30000};
    // Processor time (RLIMIT_CPU, whole seconds): the system sends SIGXCPU
    // when it is used up and kills the child a second later. 0: no limit.
    int cpuSeconds = 0;
    // Address space (RLIMIT_AS): allocations beyond it fail. 0: no limit.
    std::uint64_t addressSpaceBytes = 0;
    // Standard output kept; what comes after is read and dropped.
    std::size_t maxOutputBytes = 1U << 20;
    // The end of standard error kept.
    std::size_t errorTailBytes = 16U << 10;
};

struct ChildRun {
    enum class End {
        NotStarted, // startError says why
        Exited,     // exitCode is valid
        Signalled,  // signal is valid
        TimedOut,   // killed at the wall-clock limit
        Abandoned,  // killed because the caller stopped waiting
    };
    End end = End::NotStarted;
    int startError = 0;
    int exitCode = -1;
    int signal = 0;
    bool outputCut = false; // standard output went beyond maxOutputBytes
    std::string out;
    std::string errorTail;
    std::chrono::milliseconds cpuTime{0}; // user and system time of the child
    std::chrono::milliseconds took{0};
};

// Runs argv[0] (a path; no search, no shell) with argv as its arguments and
// waits for its end. keepWaiting is called every few dozen milliseconds while
// the child runs (to keep a window answering, say); when it returns false the
// child is killed and the run ends as Abandoned.
ChildRun RunLimitedChild(const std::vector<std::string>& argv, const ChildLimits& limits,
                         const std::function<bool()>& keepWaiting = {});

} // namespace tl
