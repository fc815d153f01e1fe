#pragma once
// What the engine's calls need from a kind of drives. The engine keeps the
// handles, the error arguments and the callbacks; a backend only answers for
// its drives and raises EngineFailure when something cannot be done.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/DiscEngine.h"

namespace tl::engine {

class EngineFailure : public std::runtime_error {
public:
    EngineFailure(std::int32_t code, std::uint32_t status, const std::string& text)
        : std::runtime_error(text), code_(code), status_(status)
    {}
    std::int32_t Code() const { return code_; }
    std::uint32_t Status() const { return status_; }

private:
    std::int32_t code_;
    std::uint32_t status_;
};

struct DeviceIdentity {
    std::string Vendor;
    std::string Product;
    std::string Revision;
    std::uint32_t BufferSize = 0;
};

struct MediaFormats {
    std::array<bool, 10> Formats{};  // see DiscEngine_Grabber_GetSupportedMediaFormats
    std::array<bool, 6> FormatsEx{}; // see DiscEngine_Grabber_GetSupportedMediaFormatsExEx
};

struct SpeedReport {
    std::uint32_t CurrentRead = 0;
    std::uint32_t MaxRead = 0;
    std::uint32_t CurrentWrite = 0;
    std::uint32_t MaxWrite = 0;
};

// The speed a drive sets when asked for kbps: the fastest of its table (in
// ascending order) not above it, else its slowest; 0 without a table.
inline std::uint32_t QuantisedSpeed(const std::vector<std::uint32_t>& table, std::uint32_t kbps)
{
    if (table.empty())
        return 0;
    const auto it = std::upper_bound(table.begin(), table.end(), kbps);
    return it == table.begin() ? table.front() : *(it - 1);
}

struct DiscReport {
    std::int32_t Type = DISC_TYPE_NO_MEDIA;
    std::int64_t Capacity = 0; // bytes
    std::int64_t Used = 0;     // bytes
    bool Closed = false;       // no further session can be added
    std::string Label;
};

// Reports of a running write; both may be empty.
struct WriteObserver {
    std::function<void(std::int64_t total, std::int64_t done)> Progress;
    std::function<void(std::uint32_t size, std::uint32_t free)> Buffer;
};

// A DVD-Video file tree ready to be written: it knows its size and streams
// its image bytes.
class ImageTree {
public:
    virtual ~ImageTree() = default;
    virtual std::int64_t Size() const = 0;
    virtual const std::string& VolumeLabel() const = 0;
    // Streams the whole image into fd (-1: read and drop every byte), calling
    // the observer as it goes. A regular file is written from its current
    // offset on. Stops with EngineFailure(DE_CANCELLED) once
    // cancel is set; any other failure also raises EngineFailure.
    virtual void Stream(int fd, const WriteObserver& observer, const std::atomic<bool>& cancel) const = 0;
};

// One drive. Calls may come from several threads (a write on a worker thread,
// Cancel from the user-interface thread); a drive guards its own state.
class Drive {
public:
    virtual ~Drive() = default;
    virtual const std::string& DeviceName() const = 0;
    virtual DiscEngineAddress Address() const = 0;
    virtual DeviceIdentity Identity() const = 0;
    virtual MediaFormats SupportedMediaFormats() const = 0;
    virtual std::array<bool, 4> WriteModes() = 0;
    virtual std::array<bool, 6> ReadModes() = 0;
    virtual std::array<std::uint8_t, 5> Rpc() = 0;

    virtual void TestUnitReady() = 0;             // raises DE_NOT_READY without a disc
    virtual DiscReport Disc() = 0;                // Type DISC_TYPE_NO_MEDIA without a disc
    virtual void CheckCall(const char* call) = 0; // raises the fault drives.ini asks for, if any

    virtual void Eject() = 0;
    virtual void Load() = 0;
    virtual void Lock() = 0;
    virtual void Release() = 0;
    virtual void Cancel() = 0;
    virtual void CloseSession() = 0;
    virtual std::array<bool, 2> BufferProtection() = 0; // enabled, supported
    virtual void SetBufferProtection(bool enable) = 0;
    virtual SpeedReport Speeds() = 0;
    virtual void SetSpeeds(std::uint32_t readKBps, std::uint32_t writeKBps) = 0;
    virtual void SendOpc() = 0;
    virtual void WriteTree(const ImageTree& tree, bool testMode, const WriteObserver& observer) = 0;
    // Reports its progress through observer.Progress when the drive tells it.
    virtual void Blank(bool full, const WriteObserver& observer) = 0;
    // Reads size bytes of the written disc from offset (a multiple of 2048)
    // into data. Raises EngineFailure(DE_CANCELLED) once the drive was
    // cancelled, and EngineFailure for what cannot be read.
    virtual void ReadBack(std::int64_t offset, unsigned char* data, std::int64_t size) = 0;

    // Operating-system view of the drive.
    virtual std::string DriveLetter() const = 0; // "E:"
};

// One kind of drives. Drives live as long as the backend; the engine hands
// them out shared so that an open grabber outlives a restart of the engine.
class Backend {
public:
    virtual ~Backend() = default;
    virtual std::vector<std::shared_ptr<Drive>> Drives() = 0;
};

} // namespace tl::engine
