#pragma once
// One run per folder. A run takes the lock of its working folder for its
// whole length: an exclusive flock on a lock file in the folder. The kernel
// lets go of it when the process ends, however it ends, so a killed run never
// leaves a folder locked; the file itself is removed when the holder lets go.
#include <optional>
#include <string>

#include "platform/UniqueFd.h"

namespace tl {

class FolderLock {
public:
    // The name of the lock file in a locked folder.
    static constexpr const char* kFileName = ".tessaline-run.lock";

    enum class Outcome { Taken, Busy, Failed };
    struct Attempt;

    // Takes the lock of an existing folder without waiting: Busy when
    // another process (or another lock of this one) holds it.
    static Attempt Take(const std::string& folder);

    FolderLock(FolderLock&&) noexcept = default;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Removes the lock file, then lets go.
    ~FolderLock();

private:
    FolderLock(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
    void Let();

    std::string path_;
    UniqueFd fd_;
};

struct FolderLock::Attempt {
    Outcome outcome = Outcome::Failed;
    std::optional<FolderLock> lock; // set when taken
    int error = 0;                  // the system's error when it failed
};

} // namespace tl
