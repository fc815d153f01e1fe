/*
 * Sums each sector of a tree's image with CRC-32 while the image is written, then reads the disc
 * back and compares sums sector by sector, naming the ISO 9660 file that holds the first mismatch.
 * SummingTree::Stream runs the inner tree's writer on its own thread into a pipe, copies what
 * comes out to fd and stores the sums in SectorSums. VerifySectors later gets those sums and a
 * read function. FileAtSector and FolderAtRoot walk the image's directory records through the same
 * read function, bounded by a shared record budget and a depth limit. Every SectorSums call locks
 * its mutex.
 */
#include "engine/DiscVerify.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <thread>
#include <zlib.h>

#include "app/Format.h"
#include "lang/Catalogue.h"
#include "platform/Text.h"
#include "platform/UniqueFd.h"

namespace tl::engine {

void SectorSums::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    sums_.clear();
}

void SectorSums::Add(std::uint32_t sum)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sums_.push_back(sum);
}

// Returns a copy made under the lock, so later Add or Clear calls leave the caller's list
// unchanged.
std::vector<std::uint32_t> SectorSums::Take() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sums_;
}

std::int64_t SectorSums::Count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::int64_t>(sums_.size());
}

// Seeds zlib's crc32 with its initial value; a short final sector is summed over its own length
// only.
std::uint32_t SectorSum(const unsigned char* data, std::size_t size)
{
    return static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

// Sums are cleared first so an earlier write's sums never mix in; without keep_ the inner tree
// writes straight to fd and no sums are kept.
void SummingTree::Stream(int fd, const WriteObserver& observer, const std::atomic<bool>& cancel) const
{
    sums_.Clear();
    if (!keep_) {
        inner_->Stream(fd, observer, cancel);
        return;
    }
    UniqueFd readEnd;
    UniqueFd writeEnd;
    if (!MakePipe(readEnd, writeEnd)) {
        const int e = errno;
        throw EngineFailure(DE_IO, static_cast<std::uint32_t>(e),
                            Format(Text("TLAPP_EngineNoPipe"), {std::string(std::strerror(e))}));
    }
    ::fcntl(writeEnd.Get(), F_SETPIPE_SZ, 1 << 20);

    // stop is the flag the producer sees, so either an outside cancel or a failure in this loop
    // can end it.
    std::atomic<bool> stop{cancel.load()};
    std::optional<EngineFailure> producerFailure;
    // Captures locals by reference; the join below must come before any of them go out of scope.
    std::thread producer([&] {
        // A reader that gives up must not end the program with SIGPIPE.
        BlockPipeSignal();
        try {
            inner_->Stream(writeEnd.Get(), observer, stop);
        } catch (const EngineFailure& f) {
            producerFailure = f;
        } catch (const std::exception& e) {
            producerFailure = EngineFailure(DE_IO, 0, e.what());
        }
        // Closing the write end gives the reader end-of-file (read returns 0), which ends the
        // loop.
        writeEnd.Reset();
    });

    std::optional<EngineFailure> ownFailure;
    std::vector<unsigned char> buffer(std::size_t{1} << 20);
    std::size_t held = 0; // bytes of a sector not yet whole, at the front
    for (;;) {
        if (cancel.load())
            stop = true;
        pollfd p{readEnd.Get(), POLLIN, 0};
        // The 100 ms timeout lets the loop check cancel regularly even while no data arrives.
        const int ready = ::poll(&p, 1, 100);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        // Reads in behind the held partial sector so its bytes stay contiguous with the new ones.
        const ssize_t n = ::read(readEnd.Get(), buffer.data() + held, buffer.size() - held);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const auto got = static_cast<std::size_t>(n);
        // An fd below zero means the image is only summed, not copied anywhere.
        if (fd >= 0 && !WriteAll(fd, reinterpret_cast<const char*>(buffer.data() + held), got)) {
            const int e = errno;
            ownFailure = EngineFailure(DE_IO, static_cast<std::uint32_t>(e),
                                       Format(Text("TLAPP_EngineImageWriteFailed"), {std::string(std::strerror(e))}));
            stop = true;
            readEnd.Reset(); // the builder's next write fails
            break;
        }
        held += got;
        // With held at 2.5 sectors, whole is 2 sectors: two sums are added and the half sector is
        // moved to the front.
        const std::size_t whole = held / kSectorBytes * kSectorBytes;
        for (std::size_t at = 0; at < whole; at += kSectorBytes)
            sums_.Add(SectorSum(buffer.data() + at, kSectorBytes));
        if (whole > 0 && whole < held)
            std::memmove(buffer.data(), buffer.data() + whole, held - whole);
        held -= whole;
    }
    producer.join();
    if (held > 0)
        sums_.Add(SectorSum(buffer.data(), held));
    // Any failure or cancel drops the sums, so a verify never runs against a partial list; this
    // loop's own failure is thrown ahead of the producer's.
    if (ownFailure || producerFailure || cancel.load())
        sums_.Clear();
    if (ownFailure)
        throw *ownFailure;
    if (producerFailure)
        throw *producerFailure;
    if (cancel.load())
        throw EngineFailure(DE_CANCELLED, 0, Text("TLAPP_EngineCancelled"));
}

// Reads 32 sectors at a time and stops at the first sector whose sum differs, recording its index
// and its file; a default finding means every sector matched. Empty sums report (0, 0) and return
// the default finding.
VerifyFinding VerifySectors(const std::vector<std::uint32_t>& sums, const DiscReadFn& read,
                            const std::function<void(std::int64_t, std::int64_t)>& progress)
{
    constexpr std::int64_t kChunkSectors = 32;
    const auto count = static_cast<std::int64_t>(sums.size());
    const std::int64_t total = count * kSectorBytes;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(kChunkSectors * kSectorBytes));
    VerifyFinding finding;
    if (progress)
        progress(total, 0);
    std::int64_t lastReport = 0;
    for (std::int64_t first = 0; first < count; first += kChunkSectors) {
        const std::int64_t n = std::min(kChunkSectors, count - first);
        read(first * kSectorBytes, buffer.data(), n * kSectorBytes);
        for (std::int64_t i = 0; i < n; ++i) {
            const unsigned char* sector = buffer.data() + i * kSectorBytes;
            if (SectorSum(sector, kSectorBytes) != sums[static_cast<std::size_t>(first + i)]) {
                finding.badSector = first + i;
                finding.file = FileAtSector(read, finding.badSector);
                return finding;
            }
        }
        const std::int64_t done = (first + n) * kSectorBytes;
        // Report about every 4 MB, and at the end.
        if (progress && (done - lastReport >= (4 << 20) || first + n == count)) {
            lastReport = done;
            progress(total, done);
        }
    }
    return finding;
}

namespace {

// Reads the little-endian half of an ISO 9660 both-endian field.
std::uint32_t Le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct DirRecord {
    std::string name; // without its version (";1")
    std::uint32_t extent = 0;
    std::uint32_t size = 0;
    bool folder = false;
};

// Calls each(record) for the records of the directory at extent (size
// bytes) until it returns true; false when none did. The number of records
// read is bounded by budget, so a damaged file system cannot keep it going.
bool ForEachRecord(const DiscReadFn& read, std::uint32_t extent, std::uint32_t size, int& budget,
                   const std::function<bool(const DirRecord&)>& each)
{
    // A size of zero or above 4 MB (1 << 22) is taken as damage.
    if (size == 0 || size > (1u << 22))
        return false;
    const std::uint32_t sectors = (size + kSectorBytes - 1) / kSectorBytes;
    std::vector<unsigned char> dir(static_cast<std::size_t>(sectors) * kSectorBytes);
    read(static_cast<std::int64_t>(extent) * kSectorBytes, dir.data(), static_cast<std::int64_t>(dir.size()));
    std::size_t at = 0;
    // The budget falls for each step, padding skips included, and is shared by the whole walk.
    while (at < size && budget-- > 0) {
        const std::size_t length = dir[at];
        if (length == 0) {
            // Records never cross a sector: the rest of this one is empty.
            at = (at / kSectorBytes + 1) * kSectorBytes;
            continue;
        }
        // 34 bytes is the smallest record: 33 fixed bytes and one name byte.
        if (length < 34 || at + length > dir.size())
            return false;
        const unsigned char* record = dir.data() + at;
        at += length;
        const std::size_t nameLength = record[32];
        if (33 + nameLength > length)
            return false;
        DirRecord r;
        r.name.assign(reinterpret_cast<const char*>(record + 33), nameLength);
        // The one-byte names 0 and 1 are a directory's entries for itself and its parent; skipping
        // them keeps the walk from looping.
        if (r.name.size() == 1 && (r.name[0] == '\0' || r.name[0] == '\1'))
            continue;
        if (const auto semicolon = r.name.find(';'); semicolon != std::string::npos)
            r.name.resize(semicolon);
        // Names without an extension end in a dot, so "README.;1" becomes "README".
        if (!r.name.empty() && r.name.back() == '.')
            r.name.pop_back();
        // Offsets 2 and 10 hold extent and data length; bit 2 of the flags at 25 marks a
        // directory.
        r.extent = Le32(record + 2);
        r.size = Le32(record + 10);
        r.folder = (record[25] & 2) != 0;
        if (each(r))
            return true;
    }
    return false;
}

// Looks for the sector in the directory and the folders below it.
bool FindInDirectory(const DiscReadFn& read, std::uint32_t extent, std::uint32_t size, std::int64_t sector,
                     const std::string& prefix, int depth, int& budget, std::string& found)
{
    // Folders deeper than 8 levels are not searched.
    if (depth > 8)
        return false;
    return ForEachRecord(read, extent, size, budget, [&](const DirRecord& r) {
        if (r.folder)
            return FindInDirectory(read, r.extent, r.size, sector, prefix + r.name + "/", depth + 1, budget, found);
        // The size is rounded up to whole sectors: a file 2.5 sectors long at extent 100 covers
        // sectors 100 to 102.
        const std::int64_t end = r.extent + (static_cast<std::int64_t>(r.size) + kSectorBytes - 1) / kSectorBytes;
        if (sector >= r.extent && sector < end) {
            found = prefix + r.name;
            return true;
        }
        return false;
    });
}

// The root directory's extent and size from the primary volume descriptor;
// false when the image has none.
bool RootDirectory(const DiscReadFn& read, std::uint32_t& extent, std::uint32_t& size)
{
    std::vector<unsigned char> pvd(kSectorBytes);
    // Sector 16 holds the primary volume descriptor, type 1 with "CD001"; its root directory
    // record starts at offset 156.
    read(16 * kSectorBytes, pvd.data(), kSectorBytes);
    if (pvd[0] != 1 || std::memcmp(pvd.data() + 1, "CD001", 5) != 0)
        return false;
    extent = Le32(pvd.data() + 156 + 2);
    size = Le32(pvd.data() + 156 + 10);
    return true;
}

} // namespace

namespace {

// What look finds below the root directory; empty when the image has no
// ISO 9660 file system or it cannot be read.
std::string BelowRoot(const DiscReadFn& read,
                      const std::function<std::string(std::uint32_t extent, std::uint32_t size, int& budget)>& look)
{
    try {
        std::uint32_t extent = 0;
        std::uint32_t size = 0;
        if (!RootDirectory(read, extent, size))
            return {};
        int budget = 100000;
        return look(extent, size, budget);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

std::string FileAtSector(const DiscReadFn& read, std::int64_t sector)
{
    return BelowRoot(read, [&](std::uint32_t extent, std::uint32_t size, int& budget) {
        std::string found;
        FindInDirectory(read, extent, size, sector, "", 0, budget, found);
        return found;
    });
}

std::string FolderAtRoot(const DiscReadFn& read, const std::string& name)
{
    return BelowRoot(read, [&](std::uint32_t extent, std::uint32_t size, int& budget) {
        std::string found;
        ForEachRecord(read, extent, size, budget, [&](const DirRecord& r) {
            // Compares without letter case but returns the name as stored; returning true once
            // found stops the walk.
            if (r.folder && SameTextIgnoringCase(r.name, name))
                found = r.name;
            return !found.empty();
        });
        return found;
    });
}

} // namespace tl::engine
