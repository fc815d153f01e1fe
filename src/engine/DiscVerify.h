#pragma once
// Checking a written disc: the checksum of every sector is taken as the image
// goes out to the drive, and the disc is read back afterwards and held
// against them. The image itself is never kept (a VIDEO_TS tree is built
// afresh by each stream, with a new creation time in it), only its sums.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Backend.h"

namespace tl::engine {

inline constexpr std::int64_t kSectorBytes = 2048;

// The sums of the last stream of a tree, one per sector.
class SectorSums {
public:
    void Clear();
    void Add(std::uint32_t sum);
    std::vector<std::uint32_t> Take() const;
    std::int64_t Count() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> sums_;
};

// The checksum of one sector.
std::uint32_t SectorSum(const unsigned char* data, std::size_t size);

// A tree that sums its sectors while it streams, once asked to: the inner
// tree then streams into a pipe, and every byte passes through here on its
// way to fd. Otherwise the inner tree streams into fd itself.
class SummingTree : public ImageTree {
public:
    explicit SummingTree(std::shared_ptr<ImageTree> inner) : inner_(std::move(inner)) {}
    void KeepSums() { keep_ = true; }
    std::int64_t Size() const override { return inner_->Size(); }
    const std::string& VolumeLabel() const override { return inner_->VolumeLabel(); }
    void Stream(int fd, const WriteObserver& observer, const std::atomic<bool>& cancel) const override;
    // The sums of the last whole stream (empty before one, or after a failed one).
    std::vector<std::uint32_t> Sums() const { return sums_.Take(); }

private:
    std::shared_ptr<ImageTree> inner_;
    std::atomic<bool> keep_{false};
    mutable SectorSums sums_;
};

// Reads size bytes of the disc from offset into data (a multiple of the sector size).
using DiscReadFn = std::function<void(std::int64_t offset, unsigned char* data, std::int64_t size)>;

// What a read-back found: the first sector that differs (-1: none) and the
// file of the image it belongs to ("VIDEO_TS/VTS_01_1.VOB"; empty when the
// sector is not in a file, such as the file system's own sectors).
struct VerifyFinding {
    std::int64_t badSector = -1;
    std::string file;
};

// Reads the disc back and compares every sector with its sum; progress(total,
// done) in bytes as it goes. Read failures raise EngineFailure.
VerifyFinding VerifySectors(const std::vector<std::uint32_t>& sums, const DiscReadFn& read,
                            const std::function<void(std::int64_t, std::int64_t)>& progress);

// The file of an ISO 9660 image that holds the sector, read through read;
// empty when none does or the file system cannot be read.
std::string FileAtSector(const DiscReadFn& read, std::int64_t sector);
// The name of the folder at the image's root called name (letter case
// ignored), as the image spells it; empty when there is none.
std::string FolderAtRoot(const DiscReadFn& read, const std::string& name);

} // namespace tl::engine
