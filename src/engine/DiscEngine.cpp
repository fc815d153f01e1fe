// The engine's calls: handles, error arguments and callbacks around the
// backends' drives.
#include "engine/DiscEngine.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/Format.h"
#include "engine/Backend.h"
#include "engine/DiscVerify.h"
#include "engine/OpticalDrives.h"
#include "engine/VideoTree.h"
#include "engine/VirtualWriters.h"
#include "lang/Catalogue.h"
#include "platform/Text.h"

using namespace tl::engine;

namespace {

struct Grabber {
    std::shared_ptr<Drive> drive;
    EngineCallbackProc callback = nullptr;
    void* context = nullptr;
};

// Process-wide engine state; every field is read and written under mutex. Grabbers and trees draw
// their handles from the one counter nextHandle, so a handle value names at most one grabber or
// one tree.
struct Engine {
    // Held only for map, pointer and flag work, never across a drive call, so a long write on one
    // grabber does not block Cancel or status calls on another.
    std::mutex mutex;
    bool started = false;
    std::string folder;
    std::unique_ptr<Backend> writers;      // the virtual writers of drives.ini
    std::unique_ptr<Backend> optical;      // the machine's drives and pseudo-drives
    std::vector<tl::EngineNotice> notices; // not yet handed out
    // Keyed by the handle values given to callers; a handle stays valid until DiscEngine_Destroy
    // erases it.
    std::map<std::uintptr_t, Grabber> grabbers;
    // Every tree sums its sectors as it streams, for a later verification.
    std::map<std::uintptr_t, std::shared_ptr<SummingTree>> trees;
    // Starts at 1 because the create calls write 0 into the caller's variable on failure, so 0
    // never names a live handle.
    std::uintptr_t nextHandle = 1;

    // The drives as they are now; a rescan may replace the list meanwhile.
    std::vector<std::shared_ptr<Drive>> Drives()
    {
        // The shared_ptr copies keep each drive alive after the lock is released, so callers can
        // walk the list and call drives without holding the mutex.
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::shared_ptr<Drive>> all;
        // Virtual writers go first, so the first-match lookups in Open, QueryDosDevice and
        // GetVolumeLabel prefer them over an optical drive with the same address, name or letter.
        if (writers)
            all = writers->Drives();
        if (optical) {
            auto more = optical->Drives();
            all.insert(all.end(), more.begin(), more.end());
        }
        return all;
    }
};

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe.
Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

// Truncates to size - 1 bytes and always writes a terminator; with size 4 and text "ABCDEF" the
// buffer gets "ABC". A null buffer or a size of 0 or less writes nothing.
void CopyText(char* buffer, std::int32_t size, const std::string& text)
{
    if (!buffer || size <= 0)
        return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The caller's optional failure out-parameters; any of them may be null, and Fail fills only the
// ones that are present.
struct ErrorArgs {
    char* text;
    std::int32_t textSize;
    std::uint32_t* status;
    std::uint8_t* detail;

    // Only the text is emptied, so a call that succeeds leaves no stale message; status and detail
    // keep whatever they held.
    void Clear() const
    {
        if (text && textSize > 0)
            text[0] = '\0';
    }
    // Returns code unchanged, so a caller can write return err.Fail(...) in one step.
    std::int32_t Fail(std::int32_t code, std::uint32_t st, const std::string& message) const
    {
        CopyText(text, textSize, message);
        if (status)
            *status = st;
        if (detail) {
            // detail is taken to hold kFailureDetailSize bytes; everything not set below stays
            // zero.
            std::memset(detail, 0, kFailureDetailSize);
            detail[0] = 0x70; // sense data, current error
            // The status packs three fields: bits 16 to 19, bits 8 to 15 and bits 0 to 7. For
            // example, st 0x0500 gives detail[2] = 0, detail[12] = 0x05 and detail[13] = 0x00.
            // detail[20] keeps the low byte of the engine code.
            detail[2] = static_cast<std::uint8_t>((st >> 16) & 0x0f);
            detail[12] = static_cast<std::uint8_t>((st >> 8) & 0xff);
            detail[13] = static_cast<std::uint8_t>(st & 0xff);
            detail[20] = static_cast<std::uint8_t>(code);
        }
        return code;
    }
};

// Returns a copy of the entry, so the caller works with the drive after the lock is gone. An
// unknown handle throws DE_INVALID_HANDLE, which Call turns into the return code.
Grabber Lookup(DiscEngineGrabber g)
{
    Engine& e = TheEngine();
    std::lock_guard<std::mutex> lock(e.mutex);
    const auto it = e.grabbers.find(g);
    if (it == e.grabbers.end())
        throw EngineFailure(DE_INVALID_HANDLE, 0, "Invalid grabber handle");
    return it->second;
}

// The shared_ptr copy keeps the tree alive even if DiscEngine_DVDVideo_Destroy erases the handle
// while a write or verification still uses it.
std::shared_ptr<SummingTree> LookupTree(std::uintptr_t t)
{
    Engine& e = TheEngine();
    std::lock_guard<std::mutex> lock(e.mutex);
    const auto it = e.trees.find(t);
    if (it == e.trees.end())
        throw EngineFailure(DE_INVALID_HANDLE, 0, "Invalid tree handle");
    return it->second;
}

// Makes a tree and hands out its handle; what cannot be made fails the call.
std::int32_t MakeTree(DiscEngineDVDVideo* handle, const ErrorArgs& err,
                      const std::function<std::shared_ptr<ImageTree>()>& make)
{
    // make() and the wrapping run before the lock is taken, so slow tree building does not block
    // other engine calls. The handle is written only after the tree is stored.
    try {
        auto tree = std::make_shared<SummingTree>(make());
        Engine& e = TheEngine();
        std::lock_guard<std::mutex> lock(e.mutex);
        const std::uintptr_t h = e.nextHandle++;
        e.trees[h] = std::move(tree);
        *handle = h;
        return DE_OK;
    } catch (const EngineFailure& f) {
        return err.Fail(f.Code(), f.Status(), f.what());
    } catch (const std::exception& f) {
        return err.Fail(DE_TREE, 0, f.what());
    }
}

// Runs one grabber call: the fault check of drives.ini, then the work;
// failures become the exception code and the error arguments.
template <class Work>
std::int32_t Call(const char* name, DiscEngineGrabber g, const ErrorArgs& err, Work work)
{
    // The text is cleared first, so a successful call always returns an empty message.
    err.Clear();
    try {
        const Grabber grabber = Lookup(g);
        // The drives.ini fault check runs before the work, so an injected failure fails the call
        // without touching the drive.
        grabber.drive->CheckCall(name);
        work(grabber);
        return DE_OK;
    } catch (const EngineFailure& f) {
        return err.Fail(f.Code(), f.Status(), f.what());
    } catch (const std::exception& f) {
        // Any std::exception that is not an EngineFailure is reported as DE_IO with status 0 and
        // its message.
        return err.Fail(DE_IO, 0, f.what());
    }
}

// The same for the calls without error arguments.
template <class Work>
std::int32_t QuietCall(const char* name, DiscEngineGrabber g, Work work)
{
    // A 256-byte scratch message and a status word take the failure text that these callers never
    // see. detail is null, so no sense bytes are written.
    char text[256];
    std::uint32_t status = 0;
    return Call(name, g, ErrorArgs{text, sizeof text, &status, nullptr}, work);
}

// Shared by both create calls. The first drive for which match returns true gets a new handle, and
// noDevice is the message when no drive matches.
std::int32_t Open(DiscEngineGrabber* grabber, const ErrorArgs& err, EngineCallbackProc callback, void* context,
                  const std::function<bool(const Drive&)>& match, const std::string& noDevice)
{
    err.Clear();
    if (!grabber)
        return err.Fail(DE_INVALID_ARGUMENT, 0, "No grabber variable");
    *grabber = 0;
    Engine& e = TheEngine();
    std::shared_ptr<Drive> drive;
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        // The started flag is read under the lock, and the lock is released before Drives(), which
        // locks the same non-recursive mutex itself and would deadlock if it were still held.
        if (!e.started)
            return err.Fail(DE_NOT_STARTED, 0, "The engine has not been started");
    }
    for (auto& d : e.Drives())
        if (match(*d)) {
            drive = d;
            break;
        }
    // Status 0x0500 ends up in the sense bytes as detail[12] = 0x05 and detail[13] = 0.
    if (!drive)
        return err.Fail(DE_NO_DEVICE, 0x0500, noDevice);
    try {
        // The "Create" fault check runs before a handle is allocated, so an injected failure
        // leaves no handle in the map.
        drive->CheckCall("Create");
    } catch (const EngineFailure& f) {
        return err.Fail(f.Code(), f.Status(), f.what());
    }
    // The lock is taken again only to store the entry. Opening the same drive twice gives two
    // distinct handles that share one Drive.
    std::lock_guard<std::mutex> lock(e.mutex);
    const std::uintptr_t handle = e.nextHandle++;
    e.grabbers[handle] = Grabber{drive, callback, context};
    *grabber = handle;
    return DE_OK;
}

// Writes 1 or 0 into each non-null out pointer; values must hold at least count entries.
void PutFlags(std::uint8_t* const* outs, const bool* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (outs[i])
            *outs[i] = values[i] ? 1 : 0;
}

// Writes v as 8 little-endian bytes; 0x0102 becomes 02 01 00 00 00 00 00 00, and a negative value
// is written as its two's-complement bit pattern.
void PutLE(std::uint8_t* p, std::int64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xff);
}

// Free space is zero when there is no disc, when the disc type is not writable, or when the disc
// is closed. Otherwise it is Capacity - Used, clamped at zero, so Used above Capacity gives 0
// rather than a negative number.
std::int64_t FreeBytes(const Drive& drive, const DiscReport& disc)
{
    (void)drive;
    if (disc.Type == DISC_TYPE_NO_MEDIA || !tl::IsWritableDisc(disc.Type) || disc.Closed)
        return 0;
    return std::max<std::int64_t>(0, disc.Capacity - disc.Used);
}

} // namespace

namespace tl {

// Each name's position in the array is the DISC_TYPE number it stands for; DiscTypeFromSymbol
// relies on the same order. Out-of-range values give an empty string.
const char* DiscTypeSymbol(std::int32_t t)
{
    static const char* const names[kDiscTypeCount] = {
        "UNKNOWN", "CDROM",     "CDR",     "CDRW",     "DVDROM", "DVDR",     "DVDRAM",   "DVDRWRO",
        "DVDRWSR", "DVDPLUSRW", "DDCDROM", "DDCDR",    "DDCDRW", "DVDPLUSR", "NO_MEDIA", "DVDPLUSR_DL",
        "DVDR_DL", "BDR",       "BDRE",    "HDDVDROM", "HDDVDR", "HDDVDRW"};
    return (t >= 0 && t < kDiscTypeCount) ? names[t] : "";
}

// Matching ignores case and accepts an optional DISC_TYPE_ prefix. For example, "disc_type_dvdr"
// becomes "DVDR", which is found at index 5. Any unmatched symbol, including an empty one, gives
// -1.
std::int32_t DiscTypeFromSymbol(const char* symbol)
{
    std::string s = AsciiUpper(symbol ? symbol : "");
    // rfind with position 0 can only match at the start, so this is a starts-with test.
    if (s.rfind("DISC_TYPE_", 0) == 0)
        s = s.substr(10);
    for (std::int32_t t = 0; t < kDiscTypeCount; ++t)
        if (s == DiscTypeSymbol(t))
            return t;
    return -1;
}

// Finds the first drive whose letter equals drive, ignoring case, and writes "\Device\" followed
// by its device name. It returns false when no drive matches, which includes an engine with no
// backends.
bool QueryDosDevice(const char* drive, char* target, std::int32_t size)
{
    const std::string letter = drive ? drive : "";
    for (auto& d : TheEngine().Drives())
        if (SameTextIgnoringCase(d->DriveLetter(), letter)) {
            CopyText(target, size, "\\Device\\" + d->DeviceName());
            return true;
        }
    return false;
}

// Trailing separators are stripped before the letter comparison. It returns false both for an
// unknown letter and for a drive with no disc; otherwise it copies the disc's label.
bool GetVolumeLabel(const char* root, char* label, std::int32_t size)
{
    std::string r = root ? root : "";
    while (!r.empty() && (r.back() == '\\' || r.back() == '/'))
        r.pop_back();
    for (auto& d : TheEngine().Drives())
        if (SameTextIgnoringCase(d->DriveLetter(), r)) {
            const DiscReport disc = d->Disc();
            if (disc.Type == DISC_TYPE_NO_MEDIA)
                return false;
            CopyText(label, size, disc.Label);
            return true;
        }
    return false;
}

// Gives an empty string until the engine has been started.
std::string RunningEngineFolder()
{
    Engine& e = TheEngine();
    std::lock_guard<std::mutex> lock(e.mutex);
    return e.started ? e.folder : std::string();
}

// Only the optical backend is searched, never the virtual writers. The list is copied under the
// lock and the names are compared after the lock is released.
bool IsLibraryDrive(const std::string& deviceName)
{
    Engine& e = TheEngine();
    std::vector<std::shared_ptr<Drive>> drives;
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        if (!e.optical)
            return false;
        drives = e.optical->Drives();
    }
    return std::any_of(drives.begin(), drives.end(),
                       [&](const auto& d) { return SameTextIgnoringCase(d->DeviceName(), deviceName); });
}

// std::exchange hands over the pending notices and leaves the list empty, so each notice is
// returned by one call only.
std::vector<EngineNotice> TakeEngineNotices()
{
    Engine& e = TheEngine();
    std::lock_guard<std::mutex> lock(e.mutex);
    return std::exchange(e.notices, {});
}

} // namespace tl

std::uint32_t DiscEngine_GetVersion()
{
    return kDiscEngineVersion;
}

namespace {

// The machine's drives and the pseudo-drives of folder's drives.ini; what
// cannot be used goes into notices.
std::unique_ptr<Backend> FindOpticalDrives(const std::string& folder, std::vector<tl::EngineNotice>& notices)
{
    // The settings are read from drives.ini on every call, so a rescan picks up edits to the file.
    // When the library is not needed, the result is a null backend with no notices.
    const OpticalSettings settings = ReadOpticalSettings(folder);
    if (!NeedsBurnLibrary(settings))
        return nullptr;
    try {
        auto backend = MakeOpticalDrives(settings, SystemBurnLibrary());
        // The vector is replaced with the backend's notices, not appended to.
        notices = backend->Notices();
        return backend;
    } catch (const std::exception& f) {
        // A backend that cannot be built does not fail the start or rescan; the optical backend
        // stays null and the reason becomes a DrivesUnusable notice.
        notices.push_back({tl::EngineNotice::Kind::DrivesUnusable, {}, f.what()});
        return nullptr;
    }
}

} // namespace

// The scan runs without the lock, so other engine calls proceed during it. Only the optical
// backend is replaced; the virtual writers are kept.
std::int32_t DiscEngine_RescanDrives()
{
    Engine& e = TheEngine();
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        if (!e.started)
            return DE_NOT_STARTED;
        folder = e.folder;
    }
    std::vector<tl::EngineNotice> notices;
    std::unique_ptr<Backend> optical = FindOpticalDrives(folder, notices);
    std::lock_guard<std::mutex> lock(e.mutex);
    if (!e.started || e.folder != folder)
        return DE_NOT_STARTED; // the engine went or started elsewhere meanwhile
    // The old list goes; drives held by grabbers stay alive with them.
    e.optical = std::move(optical);
    // Pending notices are replaced by the new scan's, so any notices that were not yet taken are
    // dropped.
    e.notices = std::move(notices);
    return DE_OK;
}

// Starting again with the same folder is a no-op that returns DE_OK, and a null folder counts as
// empty. A different folder rebuilds both backends outside the lock and then stores them together.
// Existing grabbers keep their drives.
std::int32_t DiscEngine_UpStartEx(const char* installFolder)
{
    Engine& e = TheEngine();
    const std::string folder = installFolder ? installFolder : "";
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        if (e.started && e.folder == folder)
            return DE_OK;
    }
    std::unique_ptr<Backend> writers = MakeVirtualWriters(folder);
    std::vector<tl::EngineNotice> notices;
    std::unique_ptr<Backend> optical = FindOpticalDrives(folder, notices);
    std::lock_guard<std::mutex> lock(e.mutex);
    e.writers = std::move(writers);
    e.optical = std::move(optical);
    e.notices = std::move(notices);
    e.folder = folder;
    e.started = true;
    return DE_OK;
}

// kind and flags are ignored. Each drive of both backends is reported through one callback 10
// carrying its address; nothing is filtered.
std::int32_t DiscEngine_FindDevice(std::int32_t kind, std::int32_t flags, EngineCallbackProc callback, void* context)
{
    (void)kind;
    (void)flags;
    Engine& e = TheEngine();
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        if (!e.started)
            return DE_NOT_STARTED;
    }
    for (auto& d : e.Drives()) {
        DiscEngineAddress address = d->Address();
        if (callback)
            callback(10, context, &address, nullptr);
    }
    return DE_OK;
}

std::int32_t DiscEngine_GetDeviceNameByDeviceAddress(std::uint8_t port, std::uint8_t bus, std::uint8_t target,
                                                     std::uint8_t lun, char* buffer, std::int32_t bufferSize)
{
    // No started check is made; an engine that was never started has no drives, so the result is
    // DE_NO_DEVICE with an empty buffer.
    for (auto& d : TheEngine().Drives()) {
        const DiscEngineAddress a = d->Address();
        if (a.PortID == port && a.BusID == bus && a.TargetID == target && a.LUN == lun) {
            CopyText(buffer, bufferSize, "\\\\.\\" + d->DriveLetter());
            return DE_OK;
        }
    }
    CopyText(buffer, bufferSize, "");
    return DE_NO_DEVICE;
}

// The trailing integer is ignored; the drive is matched on all four address bytes.
std::int32_t DiscEngine_Grabber_Create(DiscEngineGrabber* grabber, char* text, std::int32_t textSize,
                                       std::uint32_t* status, std::uint8_t* detail, std::uint8_t port, std::uint8_t bus,
                                       std::uint8_t target, std::uint8_t lun, EngineCallbackProc callback,
                                       void* context, std::int32_t)
{
    return Open(
        grabber, ErrorArgs{text, textSize, status, detail}, callback, context,
        [&](const Drive& d) {
            const DiscEngineAddress a = d.Address();
            return a.PortID == port && a.BusID == bus && a.TargetID == target && a.LUN == lun;
        },
        tl::Format(tl::Text("TLAPP_EngineNoDeviceAt"), {std::to_string(port) + ":" + std::to_string(bus) + ":" +
                                                        std::to_string(target) + ":" + std::to_string(lun)}));
}

std::int32_t DiscEngine_Grabber_CreateEx(DiscEngineGrabber* grabber, char* text, std::int32_t textSize,
                                         std::uint32_t* status, std::uint8_t* detail, const char* deviceName,
                                         EngineCallbackProc callback, void* context, std::int32_t)
{
    // The name is uppercased for the failure message; the match itself ignores case in any event.
    const std::string name = tl::AsciiUpper(deviceName ? deviceName : "");
    return Open(
        grabber, ErrorArgs{text, textSize, status, detail}, callback, context,
        [&](const Drive& d) { return tl::SameTextIgnoringCase(d.DeviceName(), name); },
        tl::Format(tl::Text("TLAPP_EngineNoDeviceNamed"), {std::string(name)}));
}

// Only the map entry is erased. A call already running on this handle keeps its own copy of the
// drive. The caller's variable is zeroed even when the handle was unknown.
std::int32_t DiscEngine_Destroy(DiscEngineGrabber* grabber)
{
    if (!grabber)
        return DE_INVALID_ARGUMENT;
    Engine& e = TheEngine();
    std::lock_guard<std::mutex> lock(e.mutex);
    const bool known = e.grabbers.erase(*grabber) > 0;
    *grabber = 0;
    return known ? DE_OK : DE_INVALID_HANDLE;
}

// Each text buffer is treated as 1024 bytes, so CopyText writes at most 1023 characters plus a
// terminator into each.
std::int32_t DiscEngine_Grabber_GetDeviceInformation(DiscEngineGrabber g, char* vendor, char* product, char* revision,
                                                     std::uint32_t* bufferSize)
{
    return QuietCall("GetDeviceInformation", g, [&](const Grabber& gr) {
        const DeviceIdentity id = gr.drive->Identity();
        CopyText(vendor, 1024, id.Vendor);
        CopyText(product, 1024, id.Product);
        CopyText(revision, 1024, id.Revision);
        if (bufferSize)
            *bufferSize = id.BufferSize;
    });
}

// m.Formats must hold at least 10 flags, one for each out pointer in order.
std::int32_t DiscEngine_Grabber_GetSupportedMediaFormats(DiscEngineGrabber g, std::uint8_t* f1, std::uint8_t* f2,
                                                         std::uint8_t* f3, std::uint8_t* f4, std::uint8_t* f5,
                                                         std::uint8_t* f6, std::uint8_t* f7, std::uint8_t* f8,
                                                         std::uint8_t* f9, std::uint8_t* f10)
{
    return QuietCall("GetSupportedMediaFormats", g, [&](const Grabber& gr) {
        const MediaFormats m = gr.drive->SupportedMediaFormats();
        std::uint8_t* const outs[10] = {f1, f2, f3, f4, f5, f6, f7, f8, f9, f10};
        PutFlags(outs, m.Formats.data(), 10);
    });
}

// FormatsEx must hold at least 6 flags.
std::int32_t DiscEngine_Grabber_GetSupportedMediaFormatsExEx(DiscEngineGrabber g, std::uint8_t* e1, std::uint8_t* e2,
                                                             std::uint8_t* e3, std::uint8_t* e4, std::uint8_t* e5,
                                                             std::uint8_t* e6)
{
    return QuietCall("GetSupportedMediaFormatsExEx", g, [&](const Grabber& gr) {
        const MediaFormats m = gr.drive->SupportedMediaFormats();
        std::uint8_t* const outs[6] = {e1, e2, e3, e4, e5, e6};
        PutFlags(outs, m.FormatsEx.data(), 6);
    });
}

// Builds ErrorArgs from the parameters named text, textSize, status and detail, so every function
// that uses it must declare them under exactly those names.
#define TL_ERR                                                                                                         \
    ErrorArgs                                                                                                          \
    {                                                                                                                  \
        text, textSize, status, detail                                                                                 \
    }

std::int32_t DiscEngine_Grabber_ProbeSupportedWriteModes(DiscEngineGrabber g, char* text, std::int32_t textSize,
                                                         std::uint32_t* status, std::uint8_t* detail, std::uint8_t* tao,
                                                         std::uint8_t* sao, std::uint8_t* daoPq, std::uint8_t* daoRaw)
{
    return Call("ProbeSupportedWriteModes", g, TL_ERR, [&](const Grabber& gr) {
        const auto modes = gr.drive->WriteModes();
        std::uint8_t* const outs[4] = {tao, sao, daoPq, daoRaw};
        PutFlags(outs, modes.data(), 4);
    });
}

std::int32_t DiscEngine_Grabber_ProbeSupportedReadModes(DiscEngineGrabber g, char* text, std::int32_t textSize,
                                                        std::uint32_t* status, std::uint8_t* detail,
                                                        std::uint8_t* modes)
{
    return Call("ProbeSupportedReadModes", g, TL_ERR, [&](const Grabber& gr) {
        const auto m = gr.drive->ReadModes();
        // A null modes writes nothing; otherwise exactly six bytes are written as 1 or 0.
        for (std::size_t i = 0; i < 6 && modes; ++i)
            modes[i] = m[i] ? 1 : 0;
    });
}

std::int32_t DiscEngine_Grabber_GetRPC(DiscEngineGrabber g, char* text, std::int32_t textSize, std::uint32_t* status,
                                       std::uint8_t* detail, std::uint8_t* a, std::uint8_t* b, std::uint8_t* c,
                                       std::uint8_t* d, std::uint8_t* e)
{
    // Each non-null out is treated as 260 bytes. It is zeroed, and only its first byte carries the
    // drive's value.
    return Call("GetRPC", g, TL_ERR, [&](const Grabber& gr) {
        const auto rpc = gr.drive->Rpc();
        std::uint8_t* const outs[5] = {a, b, c, d, e};
        for (std::size_t i = 0; i < 5; ++i)
            if (outs[i]) {
                std::memset(outs[i], 0, 260);
                outs[i][0] = rpc[i];
            }
    });
}

std::int32_t DiscEngine_Grabber_TestUnitReady(DiscEngineGrabber g, char* text, std::int32_t textSize,
                                              std::uint32_t* status, std::uint8_t* detail)
{
    return Call("TestUnitReady", g, TL_ERR, [&](const Grabber& gr) { gr.drive->TestUnitReady(); });
}

// The failure details are discarded, so a failed call reads as DISC_TYPE_UNKNOWN.
DISC_TYPE DiscEngine_Grabber_GetInsertedDiscType(DiscEngineGrabber g)
{
    std::int32_t type = DISC_TYPE_UNKNOWN;
    QuietCall("GetInsertedDiscType", g, [&](const Grabber& gr) { type = gr.drive->Disc().Type; });
    return static_cast<DISC_TYPE>(type);
}

std::int32_t DiscEngine_Grabber_GetDiscInformation(DiscEngineGrabber g, char* text, std::int32_t textSize,
                                                   std::uint32_t* status, std::uint8_t* detail, std::uint8_t* info)
{
    // The readiness check comes first, so a drive that is not ready fails the call before any byte
    // is written. With a null info, the check still runs.
    return Call("GetDiscInformation", g, TL_ERR, [&](const Grabber& gr) {
        gr.drive->TestUnitReady();
        const DiscReport disc = gr.drive->Disc();
        if (!info)
            return;
        std::memset(info, 0, kDiscInformationSize);
        // Byte 0 is 0 for an unused disc, 1 for a used disc that is still open, and 2 for a closed
        // disc.
        info[0] = disc.Used == 0 ? 0 : (disc.Closed ? 2 : 1);
        info[1] = tl::IsRewritableDisc(disc.Type) ? 1 : 0;
        info[2] = disc.Used == 0 ? 0 : 1;
        info[3] = disc.Used == 0 ? 0 : 1;
        // Capacity is written at offset 4 and Used at offset 12, each as a little-endian 64-bit
        // value.
        PutLE(info + 4, disc.Capacity);
        PutLE(info + 12, disc.Used);
    });
}

std::int32_t DiscEngine_Grabber_GetTrackInformation(DiscEngineGrabber g, char* text, std::int32_t textSize,
                                                    std::uint32_t* status, std::uint8_t* detail, std::int32_t track,
                                                    std::uint8_t* info)
{
    return Call("GetTrackInformation", g, TL_ERR, [&](const Grabber& gr) {
        gr.drive->TestUnitReady();
        const DiscReport disc = gr.drive->Disc();
        if (!info)
            return;
        std::memset(info, 0, kTrackInformationSize);
        // Track 255 is the next writable track: the free part of the disc.
        info[0] = static_cast<std::uint8_t>(track == 255 ? (disc.Used == 0 ? 1 : 2) : track);
        info[1] = track == 255 ? 1 : 0;
        PutLE(info + 4, track == 255 ? disc.Used : 0);
        PutLE(info + 12, track == 255 ? disc.Capacity - disc.Used : disc.Used);
    });
}

std::int32_t DiscEngine_SetFastReadTOC(std::int32_t)
{
    // Both kinds of drives read the table of contents the one way they have.
    return DE_OK;
}

std::int32_t DiscEngine_Grabber_GetTOCInformation(DiscEngineGrabber g, char* text, std::int32_t textSize,
                                                  std::uint32_t* status, std::uint8_t* detail, std::uint8_t* toc)
{
    return Call("GetTOCInformation", g, TL_ERR, [&](const Grabber& gr) {
        gr.drive->TestUnitReady();
        const DiscReport disc = gr.drive->Disc();
        if (!toc)
            return;
        std::memset(toc, 0, kTocInformationSize);
        toc[0] = 1;
        // Byte 0 is always 1; byte 1 is 1 only when the disc has data.
        toc[1] = disc.Used == 0 ? 0 : 1;
    });
}

// kind is ignored. extra is the free space in whole 2048-byte sectors, truncated, so 5000 free
// bytes give 2.
std::int32_t DiscEngine_Grabber_GetDiscFreeSpace(DiscEngineGrabber g, std::int32_t kind, std::uint32_t* extra,
                                                 std::int64_t* freeBytes)
{
    (void)kind;
    return QuietCall("GetDiscFreeSpace", g, [&](const Grabber& gr) {
        const DiscReport disc = gr.drive->Disc();
        const std::int64_t free = FreeBytes(*gr.drive, disc);
        if (freeBytes)
            *freeBytes = free;
        if (extra)
            *extra = static_cast<std::uint32_t>(free / 2048); // free sectors
    });
}

std::int32_t DiscEngine_Grabber_GetDiscUsedSpace(DiscEngineGrabber g, char* text, std::int32_t textSize,
                                                 std::uint32_t* status, std::uint8_t* detail, std::int64_t* used)
{
    // Unlike the information calls, this one makes no readiness check; without a disc it reports
    // 0.
    return Call("GetDiscUsedSpace", g, TL_ERR, [&](const Grabber& gr) {
        const DiscReport disc = gr.drive->Disc();
        if (used)
            *used = disc.Type == DISC_TYPE_NO_MEDIA ? 0 : disc.Used;
    });
}

// The leading parameters shared by the calls that take error arguments, under the names TL_ERR
// expects.
#define TL_ERRARGS DiscEngineGrabber g, char *text, std::int32_t textSize, std::uint32_t *status, std::uint8_t *detail

std::int32_t DiscEngine_Grabber_Eject(TL_ERRARGS)
{
    return Call("Eject", g, TL_ERR, [](const Grabber& gr) { gr.drive->Eject(); });
}

std::int32_t DiscEngine_Grabber_Load(TL_ERRARGS)
{
    return Call("Load", g, TL_ERR, [](const Grabber& gr) { gr.drive->Load(); });
}

std::int32_t DiscEngine_Grabber_Lock(TL_ERRARGS)
{
    return Call("Lock", g, TL_ERR, [](const Grabber& gr) { gr.drive->Lock(); });
}

std::int32_t DiscEngine_Grabber_Release(TL_ERRARGS)
{
    return Call("Release", g, TL_ERR, [](const Grabber& gr) { gr.drive->Release(); });
}

// Cancel holds the engine lock only inside Lookup, so it can run on another thread while a write
// on the same grabber is still inside its own Call.
std::int32_t DiscEngine_Grabber_Cancel(DiscEngineGrabber g)
{
    return QuietCall("Cancel", g, [](const Grabber& gr) { gr.drive->Cancel(); });
}

std::int32_t DiscEngine_Grabber_CloseSession(TL_ERRARGS)
{
    return Call("CloseSession", g, TL_ERR, [](const Grabber& gr) { gr.drive->CloseSession(); });
}

std::int32_t DiscEngine_Grabber_GetBUP(TL_ERRARGS, std::uint8_t* enabled, std::uint8_t* supported)
{
    return Call("GetBUP", g, TL_ERR, [&](const Grabber& gr) {
        const auto bup = gr.drive->BufferProtection();
        if (enabled)
            *enabled = bup[0] ? 1 : 0;
        if (supported)
            *supported = bup[1] ? 1 : 0;
    });
}

std::int32_t DiscEngine_Grabber_SetBUP(TL_ERRARGS, std::uint8_t enable)
{
    return Call("SetBUP", g, TL_ERR, [&](const Grabber& gr) { gr.drive->SetBufferProtection(enable != 0); });
}

std::int32_t DiscEngine_Grabber_GetSpeeds(TL_ERRARGS, std::uint32_t* currentRead, std::uint32_t* maxRead,
                                          std::uint32_t* currentWrite, std::uint32_t* maxWrite)
{
    return Call("GetSpeeds", g, TL_ERR, [&](const Grabber& gr) {
        const SpeedReport s = gr.drive->Speeds();
        if (currentRead)
            *currentRead = s.CurrentRead;
        if (maxRead)
            *maxRead = s.MaxRead;
        if (currentWrite)
            *currentWrite = s.CurrentWrite;
        if (maxWrite)
            *maxWrite = s.MaxWrite;
    });
}

std::int32_t DiscEngine_Grabber_SetSpeeds(TL_ERRARGS, std::uint32_t readKBps, std::uint32_t writeKBps)
{
    return Call("SetSpeeds", g, TL_ERR, [&](const Grabber& gr) { gr.drive->SetSpeeds(readKBps, writeKBps); });
}

std::int32_t DiscEngine_Grabber_SendOPC(TL_ERRARGS)
{
    return Call("SendOPC", g, TL_ERR, [](const Grabber& gr) { gr.drive->SendOpc(); });
}

// The unnamed parameters are ignored, and this call has no detail argument, so failures fill only
// the text and status.
std::int32_t DiscEngine_DVDVideo_Create(DiscEngineDVDVideo* handle, const char* videoTsPath, std::int32_t, char* text,
                                        std::int32_t textSize, std::uint32_t* status, const char* volumeLabel,
                                        const char*, const char*, std::uint16_t, std::uint16_t, std::uint16_t,
                                        std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t)
{
    const ErrorArgs err{text, textSize, status, nullptr};
    err.Clear();
    if (!handle)
        return err.Fail(DE_INVALID_ARGUMENT, 0, "No handle variable");
    *handle = 0;
    return MakeTree(handle, err, [&] {
        return std::shared_ptr<ImageTree>(
            MakeDvdVideoTree(videoTsPath ? videoTsPath : "", volumeLabel ? volumeLabel : ""));
    });
}

std::int32_t DiscEngine_Image_Create(DiscEngineDVDVideo* handle, const char* imagePath, char* text,
                                     std::int32_t textSize, std::uint32_t* status)
{
    const ErrorArgs err{text, textSize, status, nullptr};
    err.Clear();
    if (!handle)
        return err.Fail(DE_INVALID_ARGUMENT, 0, "No handle variable");
    *handle = 0;
    return MakeTree(handle, err,
                    [&] { return std::shared_ptr<ImageTree>(MakeImageFileTree(imagePath ? imagePath : "")); });
}

// The tree pointer is the same value as the handle; an unknown handle writes 0.
std::int32_t DiscEngine_DVDVideo_GetTreePointer(DiscEngineDVDVideo handle, DiscEngineTree* tree)
{
    Engine& e = TheEngine();
    std::lock_guard<std::mutex> lock(e.mutex);
    const bool known = e.trees.count(handle) > 0;
    if (tree)
        *tree = known ? handle : 0;
    return known ? DE_OK : DE_INVALID_HANDLE;
}

// A write or verification that already looked up the tree keeps its copy alive until it finishes.
std::int32_t DiscEngine_DVDVideo_Destroy(DiscEngineDVDVideo handle)
{
    Engine& e = TheEngine();
    std::lock_guard<std::mutex> lock(e.mutex);
    return e.trees.erase(handle) > 0 ? DE_OK : DE_INVALID_HANDLE;
}

std::int32_t DiscEngine_Grabber_TrackAtOnceFromTree(TL_ERRARGS, DiscEngineTree tree, std::uint8_t cdromXa,
                                                    std::uint8_t testMode, std::uint8_t nextSessionAllowed,
                                                    std::int32_t, std::int32_t)
{
    (void)cdromXa;
    (void)nextSessionAllowed;
    // cdromXa, nextSessionAllowed and the two trailing integers are ignored; only testMode reaches
    // the drive.
    return Call("TrackAtOnceFromTree", g, TL_ERR, [&](const Grabber& gr) {
        const std::shared_ptr<SummingTree> image = LookupTree(tree);
        WriteObserver observer;
        if (gr.callback) {
            // The lambdas capture gr by reference; that works because WriteTree runs inside this
            // lambda, while gr is still in scope. Code 12 carries total and done, and code 13
            // carries buffer size and free space.
            observer.Progress = [&gr](std::int64_t total, std::int64_t done) {
                gr.callback(12, gr.context, &total, &done);
            };
            observer.Buffer = [&gr](std::uint32_t size, std::uint32_t free) {
                gr.callback(13, gr.context, &size, &free);
            };
        }
        gr.drive->WriteTree(*image, testMode != 0, observer);
    });
}

std::int32_t DiscEngine_Grabber_VideoCD(TL_ERRARGS, const char*, const char*, std::int32_t, std::int32_t, std::uint8_t,
                                        std::int32_t, std::int32_t)
{
    // Always fails with DE_INVALID_ARGUMENT, but only after the drives.ini fault check, so an
    // injected fault still takes precedence.
    return Call("VideoCD", g, TL_ERR,
                [](const Grabber&) { throw EngineFailure(DE_INVALID_ARGUMENT, 0, tl::Text("TLAPP_EngineNoVideoCd")); });
}

std::int32_t DiscEngine_Grabber_SuperVideoCD(TL_ERRARGS, const char*, const char*, std::int32_t, std::int32_t,
                                             std::uint8_t, std::int32_t, std::int32_t)
{
    return Call("SuperVideoCD", g, TL_ERR, [](const Grabber&) {
        throw EngineFailure(DE_INVALID_ARGUMENT, 0, tl::Text("TLAPP_EngineNoSuperVideoCd"));
    });
}

std::int32_t DiscEngine_Grabber_Blank(TL_ERRARGS, std::int32_t eraseType)
{
    return Call("Blank", g, TL_ERR, [&](const Grabber& gr) {
        // Any erase type other than full or fast is rejected before the drive is touched.
        if (eraseType != ERASE_TYPE_BLANK_DISC_FULL && eraseType != ERASE_TYPE_BLANK_DISC_FAST)
            throw EngineFailure(DE_INVALID_ARGUMENT, 0,
                                tl::Format(tl::Text("TLAPP_EngineUnknownEraseType"), {std::int64_t{eraseType}}));
        WriteObserver observer;
        if (gr.callback)
            observer.Progress = [&gr](std::int64_t total, std::int64_t done) {
                gr.callback(14, gr.context, &total, &done);
            };
        // Passes true for a full erase and false for a fast one; progress reaches the callback as
        // code 14.
        gr.drive->Blank(eraseType == ERASE_TYPE_BLANK_DISC_FULL, observer);
    });
}

std::int32_t DiscEngine_Grabber_VerifyTree(TL_ERRARGS, DiscEngineTree tree)
{
    // The sums are the ones the tree collected while it streamed. An empty list means nothing was
    // written from it, which fails the call. The sectors are read back through the drive, and
    // progress goes out as code 15.
    return Call("VerifyTree", g, TL_ERR, [&](const Grabber& gr) {
        const std::shared_ptr<SummingTree> image = LookupTree(tree);
        const std::vector<std::uint32_t> sums = image->Sums();
        if (sums.empty())
            throw EngineFailure(DE_INVALID_ARGUMENT, 0, "Nothing of this tree was written to verify");
        std::function<void(std::int64_t, std::int64_t)> progress;
        if (gr.callback)
            progress = [&gr](std::int64_t total, std::int64_t done) { gr.callback(15, gr.context, &total, &done); };
        const VerifyFinding finding = VerifySectors(
            sums,
            [&gr](std::int64_t offset, unsigned char* data, std::int64_t size) {
                gr.drive->ReadBack(offset, data, size);
            },
            progress);
        // A bad sector's number travels as the failure status, so Fail also packs its low bits
        // into the sense bytes, and the file name becomes the message.
        if (finding.badSector >= 0)
            throw EngineFailure(DE_VERIFY, static_cast<std::uint32_t>(finding.badSector), finding.file);
    });
}

// Takes no error arguments; an unknown tree returns DE_INVALID_HANDLE.
std::int32_t DiscEngine_Tree_KeepSums(DiscEngineTree tree)
{
    try {
        LookupTree(tree)->KeepSums();
        return DE_OK;
    } catch (const EngineFailure& f) {
        return f.Code();
    }
}
