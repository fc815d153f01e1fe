#pragma once
// Programs the tests (and benchmarks) run as children: started directly, never
// through a shell, with their standard output and error in files (read back as
// text) or thrown away.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tl::test {

class TempFolder;

struct ChildOptions {
    // Where the files of standard output and error go (each child its own
    // names); empty: a folder of the child's own, removed with it.
    std::filesystem::path logDir{};
    // Standard output and error go to /dev/null.
    bool discardOutput = false;
    // Standard error goes where standard output goes: one text, in the order
    // the program wrote it, returned as `out`.
    bool errorsWithOutput = false;
    // Standard input from this file; empty: /dev/null.
    std::filesystem::path input{};
    // Standard output to this file (a tool's binary output), not to the log.
    std::filesystem::path outputFile{};
    // "NAME=value" entries, each replacing our own entry of that NAME or added.
    std::vector<std::string> env{};
    // The child gets `env` alone and nothing of our environment.
    bool envOnly = false;
    // A folder put in front of PATH.
    std::string pathFirst{};
    // The folder the program starts in; empty: ours.
    std::filesystem::path workingFolder{};
    // The child leads a session (and a process group) of its own, as a
    // program started from a terminal of its own would: every process it
    // starts can be found by the session, and kill(-pid, SIGINT) is the
    // terminal's Ctrl+C.
    bool ownSession = false;
};

struct Finished {
    // The exit code; 128 + the signal when a signal ended the program; -1
    // when it never started.
    int exitCode = -1;
    // The signal that ended the program, 0 when it exited by itself.
    int signal = 0;
    std::string out{};
    // Standard error, or why the program could not be started.
    std::string err{};
};

// A running child. It has one owner; a child still running when its owner
// lets it go is killed and waited for, so that no failed test leaves one
// behind.
class Child {
public:
    explicit Child(std::vector<std::string> args, const ChildOptions& options = {});
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // 0 when the program could not be started.
    pid_t Pid() const { return pid_; }
    // The files its output goes to (empty when thrown away); readable while it runs.
    const std::filesystem::path& OutFile() const { return out_; }
    const std::filesystem::path& ErrFile() const { return err_; }

    // Waits for the end and reads the output back.
    Finished Finish();
    // As Finish, but gives up after `limit`: nothing when the child still runs.
    std::optional<Finished> FinishWithin(std::chrono::milliseconds limit);

private:
    void Reap();
    Finished Collect(int status);

    pid_t pid_ = 0;
    std::unique_ptr<TempFolder> ownLogs_;
    std::filesystem::path out_;
    std::filesystem::path err_;
    std::string startError_;
};

// Runs a program to its end.
Finished RunChild(std::vector<std::string> args, const ChildOptions& options = {});

} // namespace tl::test
