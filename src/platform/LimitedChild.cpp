/*
 * Runs a program as a child process under time, processor and memory limits, and collects its
 * output without letting its failure reach the caller. RunLimitedChild makes three pipes (output,
 * error, status) and forks. On the child's side, StartChild sets the limits, rewires the standard
 * streams and execs; any failure sends its errno back over the status pipe. The parent first reads
 * that pipe to learn whether the start worked. It then loops: reap without blocking, check the
 * deadline and keepWaiting, poll both output pipes and drain them into capped buffers. Last, it
 * reaps if still needed, drains what is left and fills in the times and the end state.
 */
#include "platform/LimitedChild.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/ForkedChild.h"
#include "platform/UniqueFd.h"

namespace tl {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often the caller's keepWaiting is asked, and how long a silent child is
// left alone between two looks at it.
constexpr milliseconds kTick{40};

// The child's side, from fork to exec: only calls that are safe there.
[[noreturn]] void StartChild(char* const* argv, pid_t parent, const rlimit* cpu, const rlimit* space, int outFd,
                             int errFd, int statusFd)
{
    ::setpgid(0, 0);
    // If EndWithParent fails, the child leaves at once with 137 (128 + SIGKILL), the status a
    // shell shows for a kill by that signal.
    if (!EndWithParent(parent))
        ::_exit(128 + SIGKILL);
    const rlimit noCore{0, 0}; // a crash leaves no core file behind
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (cpu)
        ::setrlimit(RLIMIT_CPU, cpu);
    if (space)
        ::setrlimit(RLIMIT_AS, space);
    DefaultSignals();
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Lifted above the standard numbers first, in case a pipe end got one.
    const int out = ::fcntl(outFd, F_DUPFD_CLOEXEC, 3);
    const int err = ::fcntl(errFd, F_DUPFD_CLOEXEC, 3);
    // A failure here is reported like a failed exec: the errno goes down the status pipe and the
    // child exits with 127.
    if (input < 0 || out < 0 || err < 0 || ::dup2(input, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
        const int error = errno;
        [[maybe_unused]] const auto n = ::write(statusFd, &error, sizeof error);
        ::_exit(127);
    }
    // Nothing else of ours reaches the child.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(argv[0], argv);
    // execv returns only on failure. Its errno reaches the parent through the status pipe, so the
    // run ends as NotStarted rather than as an exit with code 127.
    const int error = errno;
    [[maybe_unused]] const auto n = ::write(statusFd, &error, sizeof error);
    ::_exit(127);
}

// Reads what is there; false at the end of the stream.
bool Drain(int fd, std::string& into, std::size_t cap, bool keepTail, bool& cut)
{
    std::array<char, 8192> buffer;
    for (;;) {
        // Reads until the pipe is empty (true: still open), at end of stream (false) or on another
        // read error (false); EINTR just retries.
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) {
            const auto count = static_cast<std::size_t>(got);
            if (keepTail) {
                into.append(buffer.data(), count);
                // Keeps the last cap bytes: with cap 16384, 16000 held plus 8192 read makes 24192,
                // and the first 7808 are erased.
                if (into.size() > cap)
                    into.erase(0, into.size() - cap);
            } else if (into.size() < cap) {
                // Takes only what fits and marks the output as cut; once full, later chunks are
                // read and dropped so the child never blocks on a full pipe.
                const std::size_t room = cap - into.size();
                into.append(buffer.data(), std::min(room, count));
                cut = cut || count > room;
            } else {
                cut = true;
            }
            continue;
        }
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

milliseconds ToMs(const timeval& t)
{
    // Microseconds are truncated: 2 s and 345678 µs give 2345 ms.
    return milliseconds(static_cast<long long>(t.tv_sec) * 1000 + t.tv_usec / 1000);
}

} // namespace

// NOLINTNEXTLINE(readability-function-size): start, watch and reap in one place, in the order they happen
ChildRun RunLimitedChild(const std::vector<std::string>& argv, const ChildLimits& limits,
                         const std::function<bool()>& keepWaiting)
{
    ChildRun run;
    const auto started = Clock::now();
    if (argv.empty() || argv.front().empty()) {
        run.startError = EINVAL;
        return run;
    }
    UniqueFd outRead, outWrite, errRead, errWrite, statusRead, statusWrite;
    if (!MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite) || !MakePipe(statusRead, statusWrite)) {
        run.startError = errno;
        return run;
    }
    // A copy, because execv needs non-const char pointers into strings that outlive the fork.
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    cargs.reserve(args.size() + 1);
    for (std::string& arg : args)
        cargs.push_back(arg.data());
    cargs.push_back(nullptr);
    // The hard limit is one second above the soft one: with cpuSeconds 5, SIGXCPU comes at 5 s and
    // the kill at 6 s.
    const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds) + 1};
    const rlimit space{static_cast<rlim_t>(limits.addressSpaceBytes), static_cast<rlim_t>(limits.addressSpaceBytes)};
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        run.startError = errno;
        return run;
    }
    if (pid == 0)
        StartChild(cargs.data(), parent, limits.cpuSeconds > 0 ? &cpu : nullptr,
                   limits.addressSpaceBytes > 0 ? &space : nullptr, outWrite.Get(), errWrite.Get(), statusWrite.Get());

    ::setpgid(pid, pid); // also done by the child; whichever comes first wins
    // The parent drops its write ends so that the pipes reach end of stream once only the child
    // held them.
    outWrite.Reset();
    errWrite.Reset();
    statusWrite.Reset();
    // A non-zero value means the child failed before or at exec; it is reaped so that no zombie is
    // left.
    if (const int error = ReadExecError(statusRead.Get()); error != 0) {
        ::waitpid(pid, nullptr, 0);
        run.startError = error;
        return run;
    }

    ::fcntl(outRead.Get(), F_SETFL, O_NONBLOCK);
    ::fcntl(errRead.Get(), F_SETFL, O_NONBLOCK);
    const auto deadline = started + limits.wallClock;
    auto lastAsked = started;
    bool outOpen = true;
    bool errOpen = true;
    bool ended = false;
    int status = 0;
    rusage usage{};
    bool errCut = false;
    // Kills the whole process group first; if that fails, it kills the pid alone.
    const auto killAll = [pid] {
        if (::kill(-pid, SIGKILL) != 0)
            ::kill(pid, SIGKILL);
    };
    while (!ended) {
        // Returns 0 while the child runs; on reaping, it also fills usage with the child's
        // processor times.
        const pid_t reaped = ::wait4(pid, &status, WNOHANG, &usage);
        if (reaped == pid) {
            ended = true;
            break;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            killAll();
            run.end = ChildRun::End::TimedOut;
            break;
        }
        if (keepWaiting && now - lastAsked >= kTick) {
            lastAsked = now;
            if (!keepWaiting()) {
                killAll();
                run.end = ChildRun::End::Abandoned;
                break;
            }
        }
        // Waits no longer than a tick and never past the deadline by more than 1 ms: with 15.3 ms
        // left, the cast gives 15 and the wait is 16 ms.
        const auto wait = std::min(kTick, std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1));
        if (!outOpen && !errOpen) {
            // Both streams closed but the child is still there: look again soon.
            std::this_thread::sleep_for(std::min(wait, milliseconds(5)));
            continue;
        }
        std::array<pollfd, 2> fds{};
        nfds_t count = 0;
        if (outOpen)
            fds[count++] = pollfd{outRead.Get(), POLLIN, 0};
        if (errOpen)
            fds[count++] = pollfd{errRead.Get(), POLLIN, 0};
        // On a poll error the short sleep keeps the loop from spinning; the nonblocking drains
        // below run anyway.
        if (::poll(fds.data(), count, static_cast<int>(wait.count())) < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::min(wait, milliseconds(5)));
        if (outOpen)
            outOpen = Drain(outRead.Get(), run.out, limits.maxOutputBytes, false, run.outputCut);
        if (errOpen)
            errOpen = Drain(errRead.Get(), run.errorTail, limits.errorTailBytes, true, errCut);
    }
    // After a kill, this blocking wait reaps the child and collects its usage.
    if (!ended)
        ::wait4(pid, &status, 0, &usage);
    // What the child wrote just before its end is still in the pipes.
    if (outOpen)
        Drain(outRead.Get(), run.out, limits.maxOutputBytes, false, run.outputCut);
    if (errOpen)
        Drain(errRead.Get(), run.errorTail, limits.errorTailBytes, true, errCut);

    run.cpuTime = ToMs(usage.ru_utime) + ToMs(usage.ru_stime);
    run.took = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    // A killed child keeps TimedOut or Abandoned, with exitCode -1 and signal 0.
    if (ended) {
        if (WIFEXITED(status)) {
            run.end = ChildRun::End::Exited;
            run.exitCode = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            run.end = ChildRun::End::Signalled;
            run.signal = WTERMSIG(status);
        }
    }
    return run;
}

} // namespace tl
