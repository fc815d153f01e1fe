/*
 * Turns a DVD-Video folder or an existing image file into an image tree that can be measured and
 * streamed as a disc image of whole 2048-byte sectors. For a folder, an external builder program
 * runs twice: once when the tree is made, to measure it, and once per Stream to produce the bytes.
 * Each run goes through a temporary staging folder that links to the real VIDEO_TS. Data from a
 * run is read from the child's pipes and passed on to the target, or the child writes straight
 * into a regular file. Progress and buffer fill are reported through the observer, and cancel is
 * polled between reads. The builder's program name is shared state under a mutex, so it can be
 * changed between runs from any thread.
 */
#include "engine/VideoTree.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "app/Format.h"
#include "engine/DiscVerify.h"
#include "lang/Catalogue.h"
#include "platform/CommandLine.h"
#include "platform/ForkedChild.h"
#include "platform/Text.h"
#include "platform/UniqueFd.h"

namespace fs = std::filesystem;

namespace tl::engine {

namespace {

// Guards builderProgram, which SetImageBuilderProgram writes and every Arguments call reads.
std::mutex programMutex;
std::string builderProgram = "genisoimage";

// Returns a copy taken under the lock, so a concurrent change cannot tear the string while it is
// read.
std::string BuilderProgram()
{
    std::lock_guard<std::mutex> lock(programMutex);
    return builderProgram;
}

// Volume labels of the image: at most 32 characters.
std::string ImageLabel(const std::string& label)
{
    // substr counts bytes, and a shorter or empty label passes unchanged.
    return label.substr(0, 32);
}

// A folder under the temporary folder holding only a link named VIDEO_TS to
// the real folder: the builder sees exactly the VIDEO_TS tree. Removed with
// the object.
class StagingFolder {
public:
    explicit StagingFolder(const fs::path& videoTs)
    {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
        // std::string passed by data().
        std::string pattern = (fs::temp_directory_path() / "tl-dvdtree-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw EngineFailure(DE_TREE, 0, Format(Text("TLAPP_EngineNoStaging"), {std::string(std::strerror(errno))}));
        path_ = pattern;
        std::error_code ec;
        // The link target is used as given, so it must be absolute (MakeDvdVideoTree makes it so);
        // a relative target would resolve against the staging folder instead.
        fs::create_directory_symlink(videoTs, path_ / "VIDEO_TS", ec);
        if (ec) {
            // A throwing constructor never runs the destructor, so the fresh folder is removed
            // here before the throw.
            fs::remove_all(path_, ec);
            throw EngineFailure(DE_TREE, 0, Format(Text("TLAPP_EngineNoVideoTsLink"), {ec.message()}));
        }
    }
    ~StagingFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec); // removes the link, never what it points at
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// A child process with stderr on a pipe, and stdout on a pipe too unless it
// is given a file of its own to write to.
class Child {
public:
    // With outputFile >= 0 the child writes to that descriptor directly, and Out() stays invalid;
    // the caller still owns outputFile.
    explicit Child(const std::vector<std::string>& args, int outputFile = -1)
    {
        UniqueFd outWrite;
        if (outputFile < 0) {
            int out[2];
            if (::pipe2(out, O_CLOEXEC) != 0)
                throw EngineFailure(DE_IO, static_cast<std::uint32_t>(errno), std::strerror(errno));
            out_.Reset(out[0]);
            outWrite.Reset(out[1]);
            // A bigger pipe: the drive's buffer, as far as the writer can see.
            ::fcntl(out_.Get(), F_SETPIPE_SZ, 1 << 20);
        }
        int err[2];
        if (::pipe2(err, O_CLOEXEC) != 0)
            throw EngineFailure(DE_IO, static_cast<std::uint32_t>(errno), std::strerror(errno));
        err_.Reset(err[0]);
        UniqueFd errWrite(err[1]);

        // The candidate paths and the argv array are built before fork, because allocating between
        // fork and exec is not async-signal-safe.
        const std::vector<std::string> candidates = ProgramCandidates(args.front());
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        argv.reserve(copy.size() + 1);
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Status pipe: both ends are close-on-exec, so a successful exec closes the child's write
        // end and the parent sees end of file; a failed exec writes its errno there instead.
        int status[2];
        if (::pipe2(status, O_CLOEXEC) != 0)
            throw EngineFailure(DE_IO, static_cast<std::uint32_t>(errno), std::strerror(errno));
        UniqueFd statusRead(status[0]);
        UniqueFd statusWrite(status[1]);
        const int output = outputFile < 0 ? outWrite.Get() : outputFile;

        // The thread that forks waits for the builder before it ends (this
        // object ends the builder at the latest), so the builder goes with
        // the program, never before its time.
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0)
            throw EngineFailure(DE_TREE, static_cast<std::uint32_t>(errno),
                                Format(Text("TLAPP_EngineCannotRun"), {args[0], std::string(std::strerror(errno))}));
        if (pid_ == 0) {
            // Only async-signal-safe calls from here to exec. A group of its
            // own: the terminal's Ctrl+C is for the front end, which cancels
            // the write and ends the builder itself.
            if (!EndWithParent(parent))
                ::_exit(127);
            ::setpgid(0, 0);
            const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            // Moving both ends to descriptors 3 or above first keeps a dup2 onto 1 from clobbering
            // a source that happened to be descriptor 1 or 2; dup2 then clears close-on-exec on 0,
            // 1 and 2 only.
            const int toOutput = ::fcntl(output, F_DUPFD_CLOEXEC, 3);
            const int toErrors = ::fcntl(errWrite.Get(), F_DUPFD_CLOEXEC, 3);
            int error = 0;
            if (nothing < 0 || toOutput < 0 || toErrors < 0 || ::dup2(nothing, 0) < 0 || ::dup2(toOutput, 1) < 0 ||
                ::dup2(toErrors, 2) < 0)
                error = errno;
            // ENOENT, ENOTDIR and EACCES move on to the next candidate path; any other exec error
            // stops the search and is reported.
            for (std::size_t i = 0; error == 0 && i < candidates.size(); ++i) {
                ::execv(candidates[i].c_str(), argv.data());
                if (errno != ENOENT && errno != ENOTDIR && errno != EACCES)
                    error = errno;
            }
            // Every candidate was missing or refused, so the report is ENOENT.
            if (error == 0)
                error = ENOENT;
            [[maybe_unused]] const ssize_t n = ::write(statusWrite.Get(), &error, sizeof error);
            ::_exit(127);
        }
        ::setpgid(pid_, pid_); // also done by the child; whichever comes first
        // The parent's own copy of the write end must be closed, or the read below would never see
        // end of file after a successful exec.
        statusWrite.Reset();
        if (const int error = ReadExecError(statusRead.Get()); error != 0) {
            // Reaps the failed child, since the destructor will not run for this throwing
            // constructor.
            Wait();
            throw EngineFailure(DE_TREE, static_cast<std::uint32_t>(error),
                                Format(Text("TLAPP_EngineCannotRun"), {args[0], std::string(std::strerror(error))}));
        }
    }
    ~Child()
    {
        // pid_ is -1 once Wait has reaped the child, so a finished builder is neither signalled
        // nor waited for twice.
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL); // the builder and whatever it started
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int Out() const { return out_.Get(); }
    int Err() const { return err_.Get(); }
    // Reads what the child says on stderr, keeping the first 64 KB; false
    // once it has closed stderr.
    bool ReadErrors()
    {
        // Reading goes on after the cap so the child never blocks on a full stderr pipe; the
        // stored text can run up to one 4 KB read past 64 KB.
        char small[4096];
        const ssize_t n = ::read(err_.Get(), small, sizeof small);
        if (n <= 0)
            return false;
        if (errors_.size() < std::size_t{64} * 1024)
            errors_.append(small, static_cast<std::size_t>(n));
        return true;
    }
    const std::string& Errors() const { return errors_; }
    // Waits for the end; the exit code, or 128 + signal.
    int Wait()
    {
        int status = 0;
        // Retries only on EINTR, and pid_ is cleared either way so the destructor skips this
        // child.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
        // For example, a builder killed by SIGKILL (9) returns 137, and a normal exit with status
        // 2 returns 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    UniqueFd out_;
    UniqueFd err_;
    std::string errors_;
};

// The builder's complaint, shortened to its meaningful lines.
std::string Complaint(const std::string& errors, int exitCode)
{
    std::string text;
    std::size_t start = 0;
    while (start < errors.size()) {
        std::size_t end = errors.find('\n', start);
        if (end == std::string::npos)
            end = errors.size();
        const std::string line = errors.substr(start, end - start);
        // Keeps only lines starting with "genisoimage:" or "Possible", joined by single spaces;
        // every other line is dropped.
        if (line.rfind("genisoimage:", 0) == 0 || line.rfind("Possible", 0) == 0) {
            if (!text.empty())
                text += ' ';
            text += line;
        }
        start = end + 1;
    }
    if (text.empty())
        text = Format(Text("TLAPP_EngineBuilderEnded"), {std::int64_t{exitCode}});
    return text;
}

class DvdVideoTree : public ImageTree {
public:
    // Measuring happens here: making the tree runs the builder once with -print-size, and a bad
    // tree fails now rather than during the write.
    DvdVideoTree(fs::path videoTs, std::string label) : videoTs_(std::move(videoTs)), label_(std::move(label))
    {
        StagingFolder stage(videoTs_);
        Child child(Arguments(stage, true));
        // -print-size answers on standard output or error depending on the version.
        std::string text;
        bool outOpen = true;
        bool errOpen = true;
        while (outOpen || errOpen) {
            // poll ignores a negative fd, so a stream that has closed stays in the array without
            // being watched.
            pollfd fds[2] = {{outOpen ? child.Out() : -1, POLLIN, 0}, {errOpen ? child.Err() : -1, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            // Both streams go into one text, capped at 64 KB; the size can arrive on either one.
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[4096];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0)
                    (i == 0 ? outOpen : errOpen) = false;
                else if (text.size() < std::size_t{64} * 1024)
                    text.append(buffer, static_cast<std::size_t>(n));
            }
        }
        const int code = child.Wait();
        long long sectors = -1;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            // The last line made only of digits wins, e.g. "2295104" gives 2295104 × 2048 =
            // 4700372992 bytes; trailing CR and spaces were stripped so such a line still matches.
            if (!line.empty() && std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
                sectors = std::atoll(line.c_str());
            start = end + 1;
        }
        const std::string& err = text;
        // A zero exit with no number found still fails, and the combined output becomes the
        // complaint.
        if (code != 0 || sectors <= 0)
            throw EngineFailure(DE_TREE, static_cast<std::uint32_t>(code), Complaint(err, code));
        size_ = sectors * 2048;
    }

    std::int64_t Size() const override { return size_; }
    const std::string& VolumeLabel() const override { return label_; }

    void Stream(int fd, const WriteObserver& observer, const std::atomic<bool>& cancel) const override
    {
        struct stat target {};
        // A regular file target goes the direct way; a negative fd skips this and reads the whole
        // image without writing it.
        if (fd >= 0 && ::fstat(fd, &target) == 0 && S_ISREG(target.st_mode)) {
            WriteIntoFile(fd, observer, cancel);
            return;
        }
        StagingFolder stage(videoTs_);
        Child child(Arguments(stage, false));
        // The size the kernel actually granted becomes the buffer capacity reported to the
        // observer, with 64 KB as the fallback.
        int pipeSize = ::fcntl(child.Out(), F_GETPIPE_SZ);
        if (pipeSize <= 0)
            pipeSize = 65536;
        std::vector<char> buffer(1 << 20);
        std::int64_t done = 0;
        std::int64_t lastReport = -1;
        bool outOpen = true;
        bool errOpen = true;
        if (observer.Progress)
            observer.Progress(size_, 0);
        while (outOpen || errOpen) {
            if (cancel.load())
                throw EngineFailure(DE_CANCELLED, 0, Text("TLAPP_EngineCancelled"));
            pollfd fds[2];
            nfds_t count = 0;
            if (outOpen)
                fds[count++] = {child.Out(), POLLIN, 0};
            if (errOpen)
                fds[count++] = {child.Err(), POLLIN, 0};
            // The 200 ms timeout makes sure cancel is checked even while the builder is silent.
            const int ready = ::poll(fds, count, 200);
            if (ready < 0 && errno != EINTR)
                throw EngineFailure(DE_IO, static_cast<std::uint32_t>(errno), std::strerror(errno));
            for (nfds_t i = 0; i < count; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                // stderr is drained here as well, so a chatty builder cannot stall on a full error
                // pipe while stdout is read.
                if (fds[i].fd == child.Err()) {
                    errOpen = child.ReadErrors();
                    continue;
                }
                // What is still queued in the pipe before this read stands for the drive's buffer
                // fill; its failure leaves 0.
                int waiting = 0;
                ::ioctl(child.Out(), FIONREAD, &waiting);
                const ssize_t n = ::read(child.Out(), buffer.data(), buffer.size());
                if (n <= 0) {
                    outOpen = false;
                    continue;
                }
                if (fd >= 0 && !WriteAll(fd, buffer.data(), static_cast<std::size_t>(n))) {
                    const int e = errno;
                    throw EngineFailure(DE_IO, static_cast<std::uint32_t>(e),
                                        Format(Text("TLAPP_EngineImageWriteFailed"), {std::string(std::strerror(e))}));
                }
                done += n;
                // Report about every 4 MB, and at the end.
                if (done - lastReport >= (4 << 20) || done >= size_) {
                    lastReport = done;
                    if (observer.Progress)
                        observer.Progress(size_, std::min(done, size_));
                    if (observer.Buffer) {
                        const auto size = static_cast<std::uint32_t>(pipeSize);
                        // waiting is clamped to the pipe size; the second value given to Buffer is
                        // the room left.
                        const auto filled = static_cast<std::uint32_t>(std::clamp(waiting, 0, pipeSize));
                        observer.Buffer(size, size - filled);
                    }
                }
            }
        }
        const int code = child.Wait();
        // A builder stopped while the write was being cancelled: the cancel.
        if (code != 0 && cancel.load())
            throw EngineFailure(DE_CANCELLED, 0, Text("TLAPP_EngineCancelled"));
        if (code != 0)
            throw EngineFailure(DE_TREE, static_cast<std::uint32_t>(code), Complaint(child.Errors(), code));
        // A clean exit that produced more or fewer bytes than measured is still a failure, since
        // the disc was sized from the measurement.
        if (done != size_)
            throw EngineFailure(DE_IO, 0, Format(Text("TLAPP_EngineBuilderShort"), {done, size_}));
    }

private:
    // An image file needs no go-between: the builder writes straight into it
    // (it shares the file's offset with us), and the progress is how far the
    // offset has come. Nothing waits in a buffer on the way, so the buffer is
    // reported full all along.
    void WriteIntoFile(int fd, const WriteObserver& observer, const std::atomic<bool>& cancel) const
    {
        // The child gets a duplicate of fd, which shares this open file description and its
        // offset, so the offset read here moves as the builder writes.
        const off_t start = ::lseek(fd, 0, SEEK_CUR);
        if (start < 0) {
            const int e = errno;
            throw EngineFailure(DE_IO, static_cast<std::uint32_t>(e),
                                Format(Text("TLAPP_EngineImageWriteFailed"), {std::string(std::strerror(e))}));
        }
        auto written = [&] {
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            // An offset below start, or a failed lseek returning -1, counts as nothing written.
            return at < start ? std::int64_t{0} : static_cast<std::int64_t>(at - start);
        };
        StagingFolder stage(videoTs_);
        Child child(Arguments(stage, false), fd);
        std::int64_t lastReport = 0;
        if (observer.Progress)
            observer.Progress(size_, 0);
        auto report = [&](std::int64_t done) {
            // Reports only forward movement, so repeated polls at the same offset stay silent.
            if (done <= lastReport)
                return;
            lastReport = done;
            if (observer.Progress)
                observer.Progress(size_, std::min(done, size_));
            if (observer.Buffer)
                observer.Buffer(1, 0);
        };
        // The loop ends when the builder closes stderr, normally at its exit; the 100 ms poll
        // timeout keeps cancel checks and progress going between messages.
        for (bool errOpen = true; errOpen;) {
            if (cancel.load())
                throw EngineFailure(DE_CANCELLED, 0, Text("TLAPP_EngineCancelled"));
            pollfd pending{child.Err(), POLLIN, 0};
            const int ready = ::poll(&pending, 1, 100);
            if (ready < 0 && errno != EINTR)
                throw EngineFailure(DE_IO, static_cast<std::uint32_t>(errno), std::strerror(errno));
            if (ready > 0)
                errOpen = child.ReadErrors();
            report(written());
        }
        const int code = child.Wait();
        const std::int64_t done = written();
        if (code != 0 && cancel.load())
            throw EngineFailure(DE_CANCELLED, 0, Text("TLAPP_EngineCancelled"));
        // The tree was checked when it was measured: a builder that fails
        // now failed to write (a full disk, a file too big for it).
        if (code != 0)
            throw EngineFailure(DE_IO, static_cast<std::uint32_t>(code),
                                Format(Text("TLAPP_EngineImageWriteFailed"), {Complaint(child.Errors(), code)}));
        // Compared after the builder has exited, so the offset is final.
        if (done != size_)
            throw EngineFailure(DE_IO, 0, Format(Text("TLAPP_EngineBuilderShort"), {done, size_}));
        report(done);
    }

    std::vector<std::string> Arguments(const StagingFolder& stage, bool printSize) const
    {
        // The program name is read at each run, so a SetImageBuilderProgram call affects later
        // runs only.
        std::vector<std::string> args{BuilderProgram()};
        // -print-size must come before the other options for the measuring run.
        if (printSize)
            args.push_back("-print-size");
        args.insert(args.end(), {"-quiet", "-follow-links", "-dvd-video", "-udf"});
        const std::string label = ImageLabel(label_);
        if (!label.empty())
            args.insert(args.end(), {"-V", label});
        // The staging folder is the only source, so the image holds just the VIDEO_TS link,
        // followed by -follow-links.
        args.push_back(stage.Path().string());
        return args;
    }

    fs::path videoTs_;
    std::string label_;
    std::int64_t size_ = 0;
};

// An existing image file, written as it stands (a last sector that is not
// whole is filled up with zeros).
class ImageFileTree : public ImageTree {
public:
    // Rounded up to whole sectors, e.g. 5000 bytes gives (5000 + 2047) / 2048 = 3 sectors, 6144
    // bytes, and 1144 zero bytes of padding.
    ImageFileTree(fs::path path, std::int64_t bytes)
        : path_(std::move(path)), size_((bytes + 2047) / 2048 * 2048), bytes_(bytes),
          label_(IsoVolumeLabel(path_.string()))
    {}
    std::int64_t Size() const override { return size_; }
    const std::string& VolumeLabel() const override { return label_; }

    void Stream(int fd, const WriteObserver& observer, const std::atomic<bool>& cancel) const override
    {
        UniqueFd in(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        if (!in.Valid()) {
            const int e = errno;
            throw EngineFailure(
                DE_TREE, static_cast<std::uint32_t>(e),
                Format(Text("TLAPP_EngineImageFileUnreadable"), {path_.string(), std::string(std::strerror(e))}));
        }
        std::vector<char> buffer(std::size_t{1} << 20);
        std::int64_t done = 0;
        std::int64_t lastReport = -1;
        if (observer.Progress)
            observer.Progress(size_, 0);
        while (done < size_) {
            if (cancel.load())
                throw EngineFailure(DE_CANCELLED, 0, Text("TLAPP_EngineCancelled"));
            std::size_t want = static_cast<std::size_t>(
                std::min<std::int64_t>(size_ - done, static_cast<std::int64_t>(buffer.size())));
            std::size_t got = 0;
            // Reads stop at bytes_, so the file's real length, not a read of zero, marks where
            // padding starts.
            if (done < bytes_) {
                want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(want), bytes_ - done));
                const ssize_t n = ::read(in.Get(), buffer.data(), want);
                // The retry goes back through the cancel check before reading again.
                if (n < 0 && errno == EINTR)
                    continue;
                // End of file before bytes_ means the file shrank after it was sized; it fails
                // rather than writing a shorter image.
                if (n <= 0) {
                    const int e = n < 0 ? errno : 0;
                    throw EngineFailure(DE_IO, static_cast<std::uint32_t>(e),
                                        e ? Format(Text("TLAPP_EngineImageFileShortWhy"),
                                                   {path_.string(), std::string(std::strerror(e))})
                                          : Format(Text("TLAPP_EngineImageFileShort"), {path_.string()}));
                }
                got = static_cast<std::size_t>(n);
            } else {
                // Padding covers at most 2047 bytes, since size_ exceeds bytes_ by less than a
                // sector.
                std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(want), '\0');
                got = want;
            }
            if (fd >= 0 && !WriteAll(fd, buffer.data(), got)) {
                const int e = errno;
                throw EngineFailure(DE_IO, static_cast<std::uint32_t>(e),
                                    Format(Text("TLAPP_EngineImageWriteFailed"), {std::string(std::strerror(e))}));
            }
            done += static_cast<std::int64_t>(got);
            // done never passes size_ here, so no clamp is needed unlike the builder path.
            if (done - lastReport >= (4 << 20) || done >= size_) {
                lastReport = done;
                if (observer.Progress)
                    observer.Progress(size_, done);
                if (observer.Buffer)
                    observer.Buffer(1, 0);
            }
        }
    }

private:
    fs::path path_;
    std::int64_t size_;
    std::int64_t bytes_;
    std::string label_;
};

} // namespace

// Reads the ISO 9660 primary volume descriptor at sector 16 (offset 32768): type byte 1, then
// "CD001", and the 32-byte volume identifier at offset 40, trimmed. Any failure gives an empty
// label.
std::string IsoVolumeLabel(const std::string& path)
{
    UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    char descriptor[72] = {};
    if (!in.Valid() || ::pread(in.Get(), descriptor, sizeof descriptor, off_t{16} * 2048) != sizeof descriptor ||
        descriptor[0] != 1 || std::memcmp(descriptor + 1, "CD001", 5) != 0)
        return {};
    return Trim(std::string_view(descriptor + 40, 32));
}

bool IsoHasVideoTs(const std::string& path)
{
    UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.Valid())
        return false;
    // A short read throws EngineFailure from this reader instead of returning false.
    const auto read = [&](std::int64_t offset, unsigned char* data, std::int64_t size) {
        if (::pread(in.Get(), data, static_cast<std::size_t>(size), offset) != size)
            throw EngineFailure(DE_IO, 0, "short read");
    };
    return !FolderAtRoot(read, "VIDEO_TS").empty();
}

std::unique_ptr<ImageTree> MakeImageFileTree(const std::string& imagePath)
{
    std::error_code ec;
    const fs::path path = fs::absolute(fs::path(imagePath), ec);
    // The path is made absolute once, so the tree does not depend on the working directory at
    // write time.
    if (ec || !fs::is_regular_file(path, ec))
        throw EngineFailure(DE_TREE, 0, Format(Text("TLAPP_EngineImageFileMissing"), {imagePath}));
    const auto bytes = fs::file_size(path, ec);
    // An empty file is refused, since it would give a zero-sector image.
    if (ec || bytes == 0)
        throw EngineFailure(DE_TREE, 0, Format(Text("TLAPP_EngineImageFileEmpty"), {imagePath}));
    return std::make_unique<ImageFileTree>(path, static_cast<std::int64_t>(bytes));
}

std::unique_ptr<ImageTree> MakeDvdVideoTree(const std::string& videoTsPath, const std::string& volumeLabel)
{
    std::error_code ec;
    const fs::path folder = fs::absolute(fs::path(videoTsPath), ec);
    if (ec || !fs::is_directory(folder, ec))
        throw EngineFailure(DE_TREE, 0, Format(Text("TLAPP_EngineNoVideoTs"), {videoTsPath}));
    // Making the tree runs the builder to measure it, so this can throw the builder's complaint as
    // well.
    return std::make_unique<DvdVideoTree>(folder, volumeLabel);
}

// Takes the same lock as BuilderProgram, so it may be called while another thread is building.
void SetImageBuilderProgram(const std::string& program)
{
    std::lock_guard<std::mutex> lock(programMutex);
    builderProgram = program;
}

} // namespace tl::engine
