/*
 * Starts a helper program with fork and execvp, feeds each line of its stdout and stderr to the
 * caller's sinks until both pipes close, then reaps it with waitpid. Stop signals are caught in
 * the adapter, kept in g_stopSignal and passed to the child whose pid sits in g_childPid, which
 * Run sets after fork and clears after waitpid. A third close-on-exec pipe tells the parent
 * whether exec succeeded. Forwarding only works once InstallStopHandlers has run.
 */
#include "ChildProcess.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ForkedChild.h"
#include "platform/UniqueFd.h"

namespace tl::transcoder {

namespace {

// Written by the handler: the last stop signal received, 0 until one arrives; StopSignal returns
// it and Run checks it right after fork.
volatile std::sig_atomic_t g_stopSignal = 0;
// Pid of the running child, or 0 when there is none, so the handler only forwards while Run owns a
// child.
volatile std::sig_atomic_t g_childPid = 0;

constexpr std::array<int, 3> kStopSignals{SIGTERM, SIGINT, SIGHUP};

// Runs in signal context, so it only stores into sig_atomic_t globals and calls kill, which is
// async-signal-safe; the child gets the same signal number the adapter got.
extern "C" void OnStopSignal(int sig)
{
    g_stopSignal = sig;
    const pid_t child = g_childPid;
    if (child > 0)
        kill(child, sig);
}

// The same mask blocks the stop signals across fork in Run and unblocks them in the child.
sigset_t StopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kStopSignals)
        sigaddset(&set, sig);
    return set;
}

using Fd = UniqueFd;

struct PipePair {
    Fd read;
    Fd write;
};

// Both ends are close-on-exec, so only the copies dup2 puts on 0, 1 and 2 survive exec in the
// child.
bool MakePipe(PipePair& pair)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    pair.read = Fd(fds[0]);
    pair.write = Fd(fds[1]);
    return true;
}

// Splits a byte stream into lines; a trailing CR (from a CR LF) is dropped.
class LineSplitter {
public:
    // Holds a reference, so the sink must outlive the splitter; in Run both sinks are the caller's
    // arguments.
    explicit LineSplitter(const LineSink& sink) : sink_(sink) {}
    void Feed(const char* bytes, std::size_t count)
    {
        // Bytes after the last newline wait in carry_: feeding "ab\r\ncd" emits "ab" and keeps
        // "cd", and a later "\n" emits "cd".
        carry_.append(bytes, count);
        std::size_t start = 0;
        for (std::size_t nl = carry_.find('\n'); nl != std::string::npos; nl = carry_.find('\n', start)) {
            Emit(std::string_view(carry_).substr(start, nl - start));
            start = nl + 1;
        }
        carry_.erase(0, start);
    }
    void Finish()
    {
        // A last line without a newline is still reported; a stream ending in "\n" leaves carry_
        // empty and adds no empty line.
        if (!carry_.empty())
            Emit(carry_);
        carry_.clear();
    }

private:
    void Emit(std::string_view line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // An empty sink drops the lines, as RunChildOnFiles does for stdout.
        if (sink_)
            sink_(line);
    }
    const LineSink& sink_;
    std::string carry_;
};

// Never returns: it either becomes the program through execvp or writes errno into reportFd and
// exits with 127, so the parent learns the cause from the pipe, not the exit code.
[[noreturn]] void ChildSide(const std::vector<std::string>& argv, pid_t parent, int inFd, int outFd, int errFd,
                            int reportFd)
{
    // Back to default dispositions, then let any stop signal that arrived
    // while we were being forked end us right here.
    for (int sig : kStopSignals)
        std::signal(sig, SIG_DFL);
    // The adapter ignores SIGPIPE and an ignored disposition survives exec, so the child gets the
    // default back.
    std::signal(SIGPIPE, SIG_DFL);
    // Dies with the adapter even when the adapter is killed outright.
    if (!EndWithParent(parent))
        _exit(127);
    sigset_t set = StopSignalSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);

    // dup2 leaves the new 0, 1 and 2 without close-on-exec, so they survive exec while the
    // original descriptors close.
    const int nullFd = inFd >= 0 ? inFd : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nullFd < 0 || dup2(nullFd, STDIN_FILENO) < 0 || dup2(outFd, STDOUT_FILENO) < 0 ||
        dup2(errFd, STDERR_FILENO) < 0) {
        const int err = errno;
        [[maybe_unused]] auto n = ::write(reportFd, &err, sizeof err);
        _exit(127);
    }
    // execvp takes non-const char pointers; argv stays alive because exec replaces the process or
    // _exit follows.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    const int err = errno;
    [[maybe_unused]] auto n = ::write(reportFd, &err, sizeof err);
    _exit(127);
}

} // namespace

void InstallStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: poll() must wake up
    for (int sig : kStopSignals)
        sigaction(sig, &action, nullptr);
    // A closed pipe or console then makes write fail with EPIPE instead of ending the adapter.
    std::signal(SIGPIPE, SIG_IGN);
}

int StopSignal()
{
    return g_stopSignal;
}

namespace {

// in / outFile: descriptors for the child's stdin and stdout, or invalid for
// /dev/null and the stdout pipe.
ChildOutcome Run(const std::vector<std::string>& argv, const Fd& in, const Fd& outFile, const LineSink& onStdout,
                 const LineSink& onStderr)
{
    // Each early return leaves started false and startError set, with exited false and endSignal
    // 0.
    ChildOutcome outcome;
    if (argv.empty()) {
        outcome.startError = EINVAL;
        return outcome;
    }
    PipePair out;
    PipePair err;
    PipePair report; // carries errno from a failed exec; closes by itself on success
    if (!MakePipe(out) || !MakePipe(err) || !MakePipe(report)) {
        outcome.startError = errno;
        return outcome;
    }
    // With an output file the stdout pipe has no writer left once the parent drops its own end
    // below, so poll sees it end at once.
    if (outFile.Get() >= 0) {
        out.write.Reset(); // nothing comes through the pipe: it ends at once
    }

    // Hold stop signals until the child's pid is known, so none is lost.
    sigset_t stopSet = StopSignalSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &stopSet, &previous);
    const pid_t parent = getpid();
    // The child inherits the blocked mask; ChildSide unblocks it only after restoring default
    // dispositions.
    const pid_t pid = fork();
    if (pid == 0)
        ChildSide(argv, parent, in.Get(), outFile.Get() >= 0 ? outFile.Get() : out.write.Get(), err.write.Get(),
                  report.write.Get());
    if (pid < 0) {
        outcome.startError = errno;
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return outcome;
    }
    // A signal raised while blocked is delivered when the mask is restored, after this store, so
    // the handler forwards it; one that arrived before blocking is already in g_stopSignal and is
    // sent here.
    g_childPid = pid;
    const int pendingStop = g_stopSignal;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (pendingStop != 0)
        kill(pid, pendingStop);

    // Without dropping the parent's write ends no pipe would reach end of stream and the read loop
    // would never finish.
    out.write.Reset();
    err.write.Reset();
    report.write.Reset();

    // Zero counts as a started child; any other value becomes startError, and the streams are
    // still drained and the child reaped.
    const int execError = ReadExecError(report.read.Get());
    outcome.started = execError == 0;
    if (!outcome.started)
        outcome.startError = execError;

    LineSplitter outLines(onStdout);
    LineSplitter errLines(onStderr);
    // Index 0 is stdout and index 1 stderr, matching splitters.
    std::array<pollfd, 2> fds{pollfd{out.read.Get(), POLLIN, 0}, pollfd{err.read.Get(), POLLIN, 0}};
    std::array<LineSplitter*, 2> splitters{&outLines, &errLines};
    int open = 2;
    char buffer[16384];
    while (open > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue; // a stop signal: it was passed on; keep draining
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            // A closed stream also shows up in revents, and its read returns 0 here.
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                splitters[i]->Feed(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1; // poll() skips negative descriptors
                --open;
            }
        }
    }
    outLines.Finish();
    errLines.Finish();

    int status = 0;
    pid_t waited;
    // Reaping only after both streams closed keeps the child from stalling on a full pipe while we
    // wait.
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    g_childPid = 0;
    // If waitpid failed for another reason, exited stays false and endSignal 0.
    if (waited == pid) {
        if (WIFEXITED(status)) {
            outcome.exited = true;
            outcome.exitCode = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            outcome.endSignal = WTERMSIG(status);
        }
    }
    return outcome;
}

} // namespace

ChildOutcome RunChild(const std::vector<std::string>& argv, const LineSink& onStdout, const LineSink& onStderr)
{
    // Two empty descriptors mean stdin from /dev/null and stdout through the pipe.
    return Run(argv, Fd(), Fd(), onStdout, onStderr);
}

ChildOutcome RunChildOnFiles(const std::vector<std::string>& argv, const std::string& inputPath,
                             const std::string& outputPath, const LineSink& onStderr)
{
    ChildOutcome outcome;
    // The input is opened first, so a missing input leaves outputPath untouched; the output is
    // truncated before the child starts, even if exec then fails.
    Fd in(::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) {
        outcome.startError = errno;
        return outcome;
    }
    Fd out(::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.Get() < 0) {
        outcome.startError = errno;
        return outcome;
    }
    return Run(argv, in, out, {}, onStderr);
}

} // namespace tl::transcoder
