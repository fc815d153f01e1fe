#pragma once
// A thin layer over the disc-burning library (libburn): the few calls the
// optical-drive backend makes, with plain values instead of the library's
// structures. The real implementation lives in LibburnApi.cpp; tests put a
// fake behind it to play drives, media and failures no machine in CI has.
#include <cerrno>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tl::engine {

// Media profiles (the numbers MMC drives report for the inserted disc).
enum BurnProfile : int {
    kProfileNone = 0x00,
    kProfileCdRom = 0x08,
    kProfileCdR = 0x09,
    kProfileCdRw = 0x0a,
    kProfileDvdRom = 0x10,
    kProfileDvdR = 0x11,
    kProfileDvdRam = 0x12,
    kProfileDvdRwOverwrite = 0x13,
    kProfileDvdRwSequential = 0x14,
    kProfileDvdRDl = 0x15,
    kProfileDvdRDlJump = 0x16,
    kProfileDvdPlusRw = 0x1a,
    kProfileDvdPlusR = 0x1b,
    kProfileDdCdRom = 0x20,
    kProfileDdCdR = 0x21,
    kProfileDdCdRw = 0x22,
    kProfileDvdPlusRwDl = 0x2a,
    kProfileDvdPlusRDl = 0x2b,
    kProfileBdRom = 0x40,
    kProfileBdRSequential = 0x41,
    kProfileBdRRandom = 0x42,
    kProfileBdRe = 0x43,
    kProfileHdDvdRom = 0x50,
    kProfileHdDvdR = 0x51,
    kProfileHdDvdRam = 0x52,
    kProfileHdDvdRw = 0x53,
    kProfileStdioFile = 0xffff, // a pseudo-drive's regular file
};

// What the drive says about the disc in it.
enum class BurnDiscStatus { Unready, Blank, Empty, Appendable, Full, Unsuitable };

// What the drive is doing.
enum class BurnActivity { Idle, Writing, Erasing, Formatting, Busy };

// Formatting state of overwritable media.
enum class BurnFormat { Unformatted, Formatted, Unknown, None };

struct BurnDriveInfo {
    std::string Address; // "/dev/sr0", "stdio:/path/disc.iso"
    std::string Vendor;
    std::string Product;
    std::string Revision;
    int Role = 1; // 1 an optical drive, 2 or more a pseudo-drive on a file
    bool WritesCdR = false;
    bool WritesCdRw = false;
    bool WritesDvdR = false;
    bool WritesDvdRam = false;
    bool Simulates = false;    // test writes on write-once media
    std::vector<int> Profiles; // every profile the drive knows (read or write)
    std::uint32_t BufferBytes = 0;
};

// A drive the scan saw but could not open.
struct BurnScanProblem {
    std::string Address;
    int Errno = 0;
};

struct BurnMedia {
    BurnDiscStatus Status = BurnDiscStatus::Empty;
    int Profile = kProfileNone;
    std::string ProfileName;
    bool Erasable = false;
    std::int64_t FreeBytes = 0; // writable from the next writable address on
    std::int64_t UsedBytes = 0; // recorded sessions
    BurnFormat Format = BurnFormat::None;
};

struct BurnSpeed {
    int WriteKBps = 0; // 1000 bytes a second
    int ReadKBps = 0;
    int Profile = -1; // the media the drive reported it for; -1 none, -2 unknown
};

struct BurnStatus {
    BurnActivity Activity = BurnActivity::Idle;
    std::int64_t Done = 0;  // sectors written, or progress steps of a blank or format
    std::int64_t Total = 0; // sectors of the track, or the steps' upper limit
    std::uint32_t BufferCapacity = 0;
    std::uint32_t BufferFree = 0;
};

struct BurnWriteRequest {
    int Fd = -1;           // the image bytes; the library owns and closes it
    std::int64_t Size = 0; // bytes, a multiple of 2048
    bool Simulate = false;
    bool CloseDisc = true; // no further session
    bool UnderrunProof = true;
    bool PerformOpc = false;
};

// A failure of the library or the system, with the errno when there is one.
class BurnError : public std::runtime_error {
public:
    BurnError(int errnum, const std::string& text) : std::runtime_error(text), errno_(errnum) {}
    int Errno() const { return errno_; }

private:
    int errno_;
};

// One drive held exclusively (grabbed). Letting go of the object releases
// the drive; calls of a running write may come from two threads (status
// polling and Cancel).
class BurnUnit {
public:
    virtual ~BurnUnit() = default;
    virtual BurnMedia Media() = 0;
    virtual std::vector<BurnSpeed> SpeedList() = 0;
    virtual void SetSpeed(int readKBps, int writeKBps) = 0;
    // Starts a write in the library's own thread. Raises BurnError when the
    // library rejects the job before it starts; the fd is closed in any case.
    virtual void StartWrite(const BurnWriteRequest& request) = 0;
    virtual void StartErase(bool fast) = 0;
    // flag as the library's format call takes it.
    virtual void StartFormat(std::int64_t size, int flag) = 0;
    virtual BurnStatus Status() = 0;
    virtual void Cancel() = 0;
    // After the drive went idle: whether the last write, erase or format went well.
    virtual bool WentWell() = 0;
    // Reads the drive and disc state again after a job (a held drive keeps
    // what it saw when it was grabbed otherwise).
    virtual void Reassess() = 0;
    // Lets the drive go, opening the tray when eject is set.
    virtual void Release(bool eject) = 0;
    // Pseudo-drives only: the file's size, and emptying it (their blanking).
    virtual std::int64_t FileSize() = 0;
    virtual void TruncateFile() = 0;
    // Reads size bytes of the disc from offset (a multiple of 2048) into
    // data; raises BurnError when they cannot all be read.
    virtual void Read(std::int64_t offset, unsigned char* data, std::int64_t size)
    {
        (void)offset;
        (void)data;
        (void)size;
        throw BurnError(ENOTSUP, "This drive cannot read its disc back");
    }
};

class BurnLibrary {
public:
    virtual ~BurnLibrary() = default;
    // Every optical drive of the machine; none is left held afterwards.
    virtual std::vector<BurnDriveInfo> Scan(std::vector<BurnScanProblem>& problems) = 0;
    // Holds the drive at the address (loading the tray when load is set).
    // Raises BurnError with the reason when the drive cannot be had.
    virtual std::unique_ptr<BurnUnit> Grab(const std::string& address, bool load, BurnDriveInfo* info) = 0;
    // The most serious library complaint since the last call, or empty.
    virtual std::string TakeComplaint() = 0;
};

// The library of the process: initialised at the first call, finished when
// the last user lets go (at the latest at process end).
std::shared_ptr<BurnLibrary> SystemBurnLibrary();

} // namespace tl::engine
