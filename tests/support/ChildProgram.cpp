/*
 * Starts a test's child program with posix_spawnp and collects how it ended. The constructor plans
 * the child's descriptors in a FileActions (stdin, then stdout and stderr to log files, a given
 * file or /dev/null), builds its environment from ours and the options, and spawns it. pid_ stays
 * nonzero until Finish, FinishWithin or Reap has waited for the child. Collect turns the wait
 * status into a Finished and reads the log files back, which is why out_ and err_ are kept. The
 * destructor and move assignment reap, so a child still running is killed and waited for before
 * its owner goes.
 */
#include "support/ChildProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

#include "support/TempFolder.h"

// Our own environment, which Environment copies from unless envOnly is set.
extern char** environ;

namespace tl::test {

namespace {

namespace fs = std::filesystem;

// posix_spawn's list of what to do with the child's descriptors, freed when it goes.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    // Not copyable: a copy would share the same actions struct and destroy it twice.
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    // Adds an open of file as fd in the child; the mode 0644 matters only when flags hold O_CREAT
    // and the file is new. Actions run in the child in the order they were added.
    void Open(int fd, const fs::path& file, int flags)
    {
        // the path is copied by glibc; the spawn opens it in the child
        posix_spawn_file_actions_addopen(&actions_, fd, file.c_str(), flags, 0644);
    }
    // Makes fd in the child a copy of `as` (adddup2 takes the source first), e.g. Same(2, 1) sends
    // stderr wherever stdout was opened; it must come after the open of `as`.
    void Same(int fd, int as) { posix_spawn_file_actions_adddup2(&actions_, as, fd); }
    // Runs in the child in order with the other actions, so opens added before it resolve relative
    // paths against our folder.
    void ChangeFolder(const fs::path& folder) { posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str()); }
    const posix_spawn_file_actions_t* Get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

// An entry without '=' is its whole self as the name, since find gives npos.
std::string NameOf(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
}

// Our entries not overridden (none with envOnly), then options.env, then pathFirst. E.g.
// PATH=/usr/bin with pathFirst /tmp/x gives the child PATH=/tmp/x:/usr/bin.
std::vector<std::string> Environment(const ChildOptions& options)
{
    std::vector<std::string> env;
    if (!options.envOnly) {
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            bool replaced = false;
            // An entry of ours is dropped when any option entry has the same name, so the option's
            // value wins.
            for (const std::string& mine : options.env)
                replaced = replaced || NameOf(mine) == NameOf(entry);
            if (!replaced)
                env.push_back(entry);
        }
    }
    env.insert(env.end(), options.env.begin(), options.env.end());
    if (!options.pathFirst.empty()) {
        bool found = false;
        for (std::string& entry : env) {
            // rfind at 0 tests only the prefix, so a name such as MYPATH does not match.
            if (entry.rfind("PATH=", 0) == 0) {
                entry = "PATH=" + options.pathFirst + ":" + entry.substr(5);
                found = true;
            }
        }
        // With no PATH at all (e.g. envOnly without one), pathFirst becomes the whole PATH.
        if (!found)
            env.push_back("PATH=" + options.pathFirst);
    }
    return env;
}

// The pointers point into texts, which must outlive the spawn and not be resized; the trailing
// null ends argv and envp.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

// waitpid, again when a signal interrupts it; false when the child is not ours (any more).
bool WaitFor(pid_t pid, int& status, int flags, bool& ended)
{
    pid_t got = -1;
    do {
        got = ::waitpid(pid, &status, flags);
    } while (got < 0 && errno == EINTR);
    // With WNOHANG waitpid returns 0 while the child runs: the result is true but ended stays
    // false.
    ended = got == pid;
    return got >= 0;
}

} // namespace

// A failed start leaves pid_ 0 and startError_ set; Finish then reports exit -1 with that text as
// err.
Child::Child(std::vector<std::string> args, const ChildOptions& options)
{
    if (args.empty()) {
        startError_ = "no program to start";
        return;
    }
    FileActions actions;
    actions.Open(0, options.input.empty() ? fs::path("/dev/null") : options.input, O_RDONLY);
    // When discarding, stderr goes to /dev/null and out_ and err_ stay empty, so Collect reads
    // nothing back.
    if (options.discardOutput) {
        actions.Open(1, options.outputFile.empty() ? fs::path("/dev/null") : options.outputFile,
                     O_WRONLY | O_CREAT | O_TRUNC);
        actions.Open(2, "/dev/null", O_WRONLY);
    } else {
        fs::path dir = options.logDir;
        if (dir.empty()) {
            // The owned log folder moves with the Child, so its files still exist when Collect
            // reads them.
            ownLogs_ = std::make_unique<TempFolder>("tl-child");
            dir = ownLogs_->Path();
        }
        // Shared by all children of this process and atomic, so children sharing one logDir get
        // distinct file names.
        static std::atomic<unsigned> counter{0};
        const std::string tag = std::to_string(++counter);
        if (options.outputFile.empty()) {
            out_ = dir / ("out" + tag + ".txt");
            actions.Open(1, out_, O_WRONLY | O_CREAT | O_TRUNC);
        } else {
            // A given outputFile takes stdout and out_ stays empty, so Finished.out is empty and
            // the test reads the file itself.
            actions.Open(1, options.outputFile, O_WRONLY | O_CREAT | O_TRUNC);
        }
        if (options.errorsWithOutput) {
            // Must follow the open of fd 1: the dup copies whatever fd 1 is at that point in the
            // child.
            actions.Same(2, 1);
        } else {
            err_ = dir / ("err" + tag + ".txt");
            actions.Open(2, err_, O_WRONLY | O_CREAT | O_TRUNC);
        }
    }
    // after the opens: relative names of the options are ours
    if (!options.workingFolder.empty())
        actions.ChangeFolder(options.workingFolder);
    std::vector<std::string> env = Environment(options);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownSession)
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // posix_spawnp returns an error number rather than setting errno, hence strerror(rc).
    const int rc = posix_spawnp(&pid_, argv[0], actions.Get(), &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        pid_ = 0;
        startError_ = "cannot start " + args[0] + ": " + std::strerror(rc);
    }
}

Child::~Child()
{
    Reap();
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), ownLogs_(std::move(other.ownLogs_)), out_(std::move(other.out_)),
      err_(std::move(other.err_)), startError_(std::move(other.startError_))
{}

Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        // Reaps our own child first, so assigning over a running Child kills and waits for it.
        Reap();
        pid_ = std::exchange(other.pid_, 0);
        ownLogs_ = std::move(other.ownLogs_);
        out_ = std::move(other.out_);
        err_ = std::move(other.err_);
        startError_ = std::move(other.startError_);
    }
    return *this;
}

// Kills without checking: a child that already ended is a zombie, which the kill leaves alone and
// the wait then reaps.
void Child::Reap()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    bool ended = false;
    WaitFor(pid_, status, 0, ended);
    pid_ = 0;
}

// E.g. a SIGSEGV end gives signal 11 and exitCode 139, as a shell reports it.
Finished Child::Collect(int status)
{
    Finished finished;
    pid_ = 0;
    if (WIFEXITED(status)) {
        finished.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        finished.signal = WTERMSIG(status);
        finished.exitCode = 128 + finished.signal;
    }
    // Read only after the child ended, so each file holds all it wrote.
    if (!out_.empty())
        finished.out = TempFolder::Read(out_);
    if (!err_.empty())
        finished.err = TempFolder::Read(err_);
    return finished;
}

Finished Child::Finish()
{
    if (pid_ <= 0)
        return Finished{-1, 0, {}, startError_};
    int status = 0;
    bool ended = false;
    // A failed wait clears pid_, so the destructor does not kill a pid that may no longer be ours.
    if (!WaitFor(pid_, status, 0, ended) || !ended) {
        pid_ = 0;
        return Finished{-1, 0, {}, std::string("lost the child: ") + std::strerror(errno)};
    }
    return Collect(status);
}

std::optional<Finished> Child::FinishWithin(std::chrono::milliseconds limit)
{
    if (pid_ <= 0)
        return Finish();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        bool ended = false;
        // A failed wait falls back to Finish, which waits again and reports the child as lost.
        if (!WaitFor(pid_, status, WNOHANG, ended))
            return Finish();
        if (ended)
            return Collect(status);
        // Checked after the poll, so a zero limit still collects a child that has already ended;
        // nullopt leaves pid_ set for a later Finish or the destructor.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The temporary is finished before it is destroyed, so its destructor finds pid_ 0 and kills
// nothing.
Finished RunChild(std::vector<std::string> args, const ChildOptions& options)
{
    return Child(std::move(args), options).Finish();
}

} // namespace tl::test
