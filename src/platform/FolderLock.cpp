#include "platform/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/Paths.h"

namespace tl {

FolderLock::Attempt FolderLock::Take(const std::string& folder)
{
    const std::string path = AddTrailingBackslash(folder) + kFileName;
    // A holder that lets go removes the file: what we opened may have been
    // removed before our flock got it. Then the lock is on a file nobody
    // else will ever open, and we try again on the file that is there now.
    for (int attempt = 0; attempt < 100; ++attempt) {
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd.Valid())
            return Attempt{Outcome::Failed, std::nullopt, errno};
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            if (e == EWOULDBLOCK)
                return Attempt{Outcome::Busy, std::nullopt, 0};
            return Attempt{Outcome::Failed, std::nullopt, e};
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd.Get(), &held) != 0)
            return Attempt{Outcome::Failed, std::nullopt, errno};
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            return Attempt{Outcome::Taken, FolderLock(path, std::move(fd)), 0};
    }
    return Attempt{Outcome::Failed, std::nullopt, EAGAIN};
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        Let();
        path_ = std::move(other.path_);
        fd_ = std::move(other.fd_);
    }
    return *this;
}

FolderLock::~FolderLock()
{
    Let();
}

void FolderLock::Let()
{
    if (!fd_.Valid())
        return;
    // Removed while still held: whoever opens the name afterwards makes a
    // new file, and whoever opened the old one finds it gone and tries again.
    ::unlink(path_.c_str());
    fd_.Reset();
}

} // namespace tl
