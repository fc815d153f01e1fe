#include "engine/OpticalDrives.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "app/Format.h"
#include "engine/VideoTree.h"
#include "lang/Catalogue.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UniqueFd.h"

namespace fs = std::filesystem;

namespace tl::engine {

namespace {

constexpr int kMaxDriveNumber = 20;
constexpr auto kPollInterval = std::chrono::milliseconds(200);
// How long a look at the disc stays good: the device search asks about the
// same disc a dozen times in a row.
constexpr auto kDiscReportLife = std::chrono::seconds(2);

bool IsPseudoAddress(const std::string& address)
{
    return address.rfind("stdio:", 0) == 0;
}

std::string PseudoAddress(const std::string& value, const std::string& installFolder)
{
    std::string path = Trim(value);
    if (IsPseudoAddress(path))
        path = path.substr(6);
    return "stdio:" + ExpandUserPath(path, installFolder);
}

// What the user hears about a drive that is there but cannot be used.
EngineNotice UnusableDriveNotice(const std::string& address, int errnum, const std::string& reason)
{
    if (errnum == EACCES || errnum == EPERM)
        return {EngineNotice::Kind::DriveNoAccess, address, std::strerror(errnum)};
    if (errnum == EBUSY)
        return {EngineNotice::Kind::DriveBusy, address, {}};
    if (errnum == ENOENT || errnum == ENXIO || errnum == ENODEV)
        return {EngineNotice::Kind::DriveGone, address, {}};
    return {EngineNotice::Kind::DriveUnopenable, address, reason.empty() ? std::strerror(errnum) : reason};
}

std::string UnusableDriveText(const std::string& address, int errnum, const std::string& reason)
{
    return NoticeForUser(UnusableDriveNotice(address, errnum, reason));
}

std::int32_t CodeOfUnusable(int errnum)
{
    return (errnum == ENOENT || errnum == ENXIO || errnum == ENODEV) ? DE_NO_DEVICE : DE_NOT_READY;
}

bool HasProfile(const BurnDriveInfo& info, int profile)
{
    return std::find(info.Profiles.begin(), info.Profiles.end(), profile) != info.Profiles.end();
}

MediaFormats FormatsOf(const BurnDriveInfo& info)
{
    MediaFormats m;
    if (info.Role != 1) {
        // A file takes any image, like a DVD-RAM.
        m.Formats = {true, false, true, false, false, true, true, false, false, false};
        return m;
    }
    auto has = [&](int p) { return HasProfile(info, p); };
    const bool writer = info.WritesCdR || info.WritesCdRw || info.WritesDvdR || info.WritesDvdRam;
    const bool readsCd = has(kProfileCdRom) || has(kProfileCdR) || has(kProfileCdRw) || info.WritesCdR;
    const bool readsDvd =
        has(kProfileDvdRom) || has(kProfileDvdR) || has(kProfileDvdPlusR) || info.WritesDvdR || info.WritesDvdRam;
    const bool dvdRw = writer && (has(kProfileDvdRwOverwrite) || has(kProfileDvdRwSequential));
    const bool plusR = writer && has(kProfileDvdPlusR);
    const bool plusRw = writer && has(kProfileDvdPlusRw);
    const bool plusRDl = writer && has(kProfileDvdPlusRDl);
    const bool dashRDl = writer && (has(kProfileDvdRDl) || has(kProfileDvdRDlJump));
    const bool anyDvd = info.WritesDvdR || info.WritesDvdRam || dvdRw || plusR || plusRw || plusRDl || dashRDl;
    m.Formats = {readsCd,           info.WritesCdR, readsDvd, info.WritesCdRw, info.WritesDvdR,
                 info.WritesDvdRam, anyDvd,         dvdRw,    plusR,           plusRw};
    m.FormatsEx = {plusRDl,
                   dashRDl,
                   writer && (has(kProfileBdRSequential) || has(kProfileBdRRandom)),
                   writer && has(kProfileBdRe),
                   writer && has(kProfileHdDvdR),
                   writer && (has(kProfileHdDvdRam) || has(kProfileHdDvdRw))};
    return m;
}

bool WritesType(const MediaFormats& m, std::int32_t type)
{
    switch (type) {
    case DISC_TYPE_CDR: return m.Formats[1];
    case DISC_TYPE_CDRW: return m.Formats[3];
    case DISC_TYPE_DVDR: return m.Formats[4];
    case DISC_TYPE_DVDRAM: return m.Formats[5];
    case DISC_TYPE_DVDRWRO:
    case DISC_TYPE_DVDRWSR: return m.Formats[7];
    case DISC_TYPE_DVDPLUSR: return m.Formats[8];
    case DISC_TYPE_DVDPLUSRW: return m.Formats[9];
    case DISC_TYPE_DVDPLUSR_DL: return m.FormatsEx[0];
    case DISC_TYPE_DVDR_DL: return m.FormatsEx[1];
    case DISC_TYPE_BDR: return m.FormatsEx[2];
    case DISC_TYPE_BDRE: return m.FormatsEx[3];
    case DISC_TYPE_HDDVDR: return m.FormatsEx[4];
    case DISC_TYPE_HDDVDRW: return m.FormatsEx[5];
    default: return false;
    }
}

// Media written in place rather than in sessions: always "blank" to the
// library, whatever lies on them.
bool IsOverwritable(int profile)
{
    return profile == kProfileDvdRam || profile == kProfileDvdRwOverwrite || profile == kProfileDvdPlusRw ||
           profile == kProfileDvdPlusRwDl || profile == kProfileBdRe || profile == kProfileBdRRandom ||
           profile == kProfileHdDvdRam;
}

// Media on which drives simulate a write (test mode).
bool SimulatesOn(int profile)
{
    return profile == kProfileCdR || profile == kProfileCdRw || profile == kProfileDvdR ||
           profile == kProfileDvdRwSequential || profile == kProfileDvdRDl || profile == kProfileDvdRDlJump;
}

std::string ProfileText(const std::string& name, std::int32_t type)
{
    if (!name.empty())
        return name;
    return std::string("DISC_TYPE_") + DiscTypeSymbol(type);
}

// What a look at the drive found out.
struct Snapshot {
    DiscReport Report;
    BurnMedia Media;
    std::vector<std::uint32_t> WriteSpeeds; // ascending
    std::uint32_t MaxRead = 0;
};

class OpticalDrive : public Drive {
public:
    OpticalDrive(std::shared_ptr<BurnLibrary> library, BurnDriveInfo info, int number, std::int64_t pseudoCapacity)
        : library_(std::move(library)), info_(std::move(info)), number_(number),
          name_("CDROM" + std::to_string(number)), pseudoCapacity_(pseudoCapacity), formats_(FormatsOf(info_))
    {}
    ~OpticalDrive() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.reset();
    }
    OpticalDrive(const OpticalDrive&) = delete;
    OpticalDrive& operator=(const OpticalDrive&) = delete;

    const std::string& DeviceName() const override { return name_; }
    DiscEngineAddress Address() const override
    {
        return DiscEngineAddress{1, 0, 0, static_cast<std::uint8_t>(number_), 0};
    }
    DeviceIdentity Identity() const override
    {
        return DeviceIdentity{info_.Vendor, info_.Product, info_.Revision, info_.BufferBytes};
    }
    std::string DriveLetter() const override { return std::string(1, static_cast<char>('E' + number_)) + ":"; }
    MediaFormats SupportedMediaFormats() const override { return formats_; }

    std::array<bool, 4> WriteModes() override
    {
        // The library writes track-at-once and session-at-once on every writer.
        const bool writer = formats_.Formats[6] || formats_.Formats[1] || formats_.Formats[3];
        return {writer, writer, false, false};
    }
    std::array<bool, 6> ReadModes() override
    {
        const bool cd = formats_.Formats[0];
        const bool dvd = formats_.Formats[2];
        return {cd, cd, cd, dvd, dvd, false};
    }
    // The library does not read the region settings; none are reported.
    std::array<std::uint8_t, 5> Rpc() override { return {0, 0, 0, 0, 0}; }
    void CheckCall(const char*) override {}

    void TestUnitReady() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Snapshot s = LookLocked(false);
        if (s.Report.Type == DISC_TYPE_NO_MEDIA)
            throw EngineFailure(DE_NOT_READY, 0x023A00, Text("TLAPP_EngineNoMedium"));
    }

    DiscReport Disc() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            return LookLocked(false).Report;
        } catch (const EngineFailure&) {
            return DiscReport{};
        }
    }

    void Eject() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        NotBusyLocked();
        if (held_)
            throw EngineFailure(DE_LOCKED, 0x5302, Text("TLAPP_EngineRemovalPrevented"));
        if (IsPseudo())
            return; // a file has no tray
        auto unit = GrabLocked(false);
        unit->Release(true);
        snapshot_.reset();
    }

    void Load() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        NotBusyLocked();
        if (IsPseudo() || held_)
            return; // a file is always loaded; a held drive has its tray closed
        auto unit = GrabLocked(true);
        unit.reset();
        snapshot_.reset();
    }

    // A held drive keeps its tray locked and belongs to this program alone
    // until Release.
    void Lock() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        NotBusyLocked();
        if (!held_)
            held_ = GrabLocked(false);
    }

    void Release() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        NotBusyLocked();
        held_.reset();
        cancel_ = false; // a cancel counts until the drive is given back
    }

    void Cancel() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancel_ = true;
        stop_ = true;
        if (active_ && activeIsWrite_)
            active_->Cancel();
    }

    // Every write closes its disc; nothing is left open to close.
    void CloseSession() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (busy_)
            return;
        const Snapshot s = LookLocked(false);
        if (s.Report.Type == DISC_TYPE_NO_MEDIA)
            throw EngineFailure(DE_NOT_READY, 0x023A00, Text("TLAPP_EngineNoMedium"));
    }

    std::array<bool, 2> BufferProtection() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return {bufferProtect_, true};
    }
    void SetBufferProtection(bool enable) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bufferProtect_ = enable;
    }

    SpeedReport Speeds() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Snapshot s = LookQuietLocked();
        const std::uint32_t maxWrite = s.WriteSpeeds.empty() ? 0 : s.WriteSpeeds.back();
        if (!writeChosen_)
            currentWrite_ = maxWrite;
        return SpeedReport{std::min(currentRead_, s.MaxRead), s.MaxRead, currentWrite_, maxWrite};
    }

    // Like a drive: the fastest listed speed not above the request, the
    // slowest when the request is below all of them. The speed is given to
    // the drive when a write or an erase starts.
    void SetSpeeds(std::uint32_t readKBps, std::uint32_t writeKBps) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Snapshot s = LookQuietLocked();
        currentRead_ = std::min(readKBps, s.MaxRead);
        writeChosen_ = true;
        currentWrite_ = QuantisedSpeed(s.WriteSpeeds, writeKBps);
    }

    // The power calibration is part of the next write's start.
    void SendOpc() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opcPending_ = true;
    }

    void WriteTree(const ImageTree& tree, bool testMode, const WriteObserver& observer) override;
    void Blank(bool full, const WriteObserver& observer) override;

    void ReadBack(std::int64_t offset, unsigned char* data, std::int64_t size) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        NotBusyLocked();
        if (cancel_)
            throw EngineFailure(DE_CANCELLED, 0, Text("TLAPP_EngineVerifyCancelled"));
        std::unique_ptr<BurnUnit> own;
        BurnUnit& unit = held_ ? *held_ : *(own = GrabLocked(false));
        library_->TakeComplaint();
        try {
            unit.Read(offset, data, size);
        } catch (const BurnError& e) {
            throw EngineFailure(DE_IO, static_cast<std::uint32_t>(e.Errno()),
                                Format(Text("TLAPP_EngineReadBackFailed"), {offset, Complaint(e.what())}));
        }
    }

private:
    bool IsPseudo() const { return info_.Role != 1; }

    void NotBusyLocked() const
    {
        if (busy_)
            throw EngineFailure(DE_NOT_READY, 0x0407, Text("TLAPP_EngineBusyWriting"));
    }

    std::unique_ptr<BurnUnit> GrabLocked(bool load)
    {
        try {
            return library_->Grab(info_.Address, load, nullptr);
        } catch (const BurnError& e) {
            throw EngineFailure(CodeOfUnusable(e.Errno()), static_cast<std::uint32_t>(e.Errno()),
                                UnusableDriveText(info_.Address, e.Errno(), e.what()));
        }
    }

    Snapshot Read(BurnUnit& unit)
    {
        Snapshot s;
        s.Media = unit.Media();
        const BurnMedia& m = s.Media;
        DiscReport& r = s.Report;
        if (m.Status == BurnDiscStatus::Empty || m.Status == BurnDiscStatus::Unready || m.Profile == kProfileNone) {
            r.Type = DISC_TYPE_NO_MEDIA;
        } else if (IsPseudo()) {
            r.Type = DiscTypeOfProfile(m.Profile);
            r.Capacity = pseudoCapacity_;
            r.Used = std::min((unit.FileSize() + 2047) / 2048 * 2048, pseudoCapacity_);
            r.Label = IsoVolumeLabel(info_.Address.substr(6));
        } else {
            r.Type = DiscTypeOfProfile(m.Profile);
            const bool writable = IsWritableDisc(r.Type) && r.Type != DISC_TYPE_UNKNOWN;
            r.Used = IsOverwritable(m.Profile) ? 0 : m.UsedBytes;
            const std::int64_t free =
                (writable && (m.Status == BurnDiscStatus::Blank || m.Status == BurnDiscStatus::Appendable))
                    ? m.FreeBytes
                    : 0;
            r.Capacity = r.Used + free;
            r.Closed = !writable || m.Status == BurnDiscStatus::Full;
        }
        for (const BurnSpeed& sp : unit.SpeedList()) {
            if (sp.Profile >= 0 && sp.Profile != m.Profile && m.Profile != kProfileNone)
                continue;
            if (sp.WriteKBps > 0)
                s.WriteSpeeds.push_back(static_cast<std::uint32_t>(sp.WriteKBps));
            s.MaxRead = std::max(s.MaxRead, static_cast<std::uint32_t>(std::max(sp.ReadKBps, 0)));
        }
        if (IsPseudo() && s.WriteSpeeds.empty()) {
            // A file has no speeds of its own; it gets the usual DVD steps.
            s.WriteSpeeds = {1385, 2770, 5540, 11080, 22160};
            s.MaxRead = 22160;
        }
        std::sort(s.WriteSpeeds.begin(), s.WriteSpeeds.end());
        s.WriteSpeeds.erase(std::unique(s.WriteSpeeds.begin(), s.WriteSpeeds.end()), s.WriteSpeeds.end());
        return s;
    }

    // The drive's state, read again unless a recent look is still good (or
    // the drive is busy, when the last look is all there is).
    Snapshot LookLocked(bool fresh)
    {
        const auto now = std::chrono::steady_clock::now();
        if (snapshot_ && (busy_ || (!fresh && now - snapshotTime_ < kDiscReportLife)))
            return *snapshot_;
        if (busy_)
            return Snapshot{};
        std::unique_ptr<BurnUnit> own;
        BurnUnit& unit = held_ ? *held_ : *(own = GrabLocked(false));
        snapshot_ = Read(unit);
        snapshotTime_ = now;
        return *snapshot_;
    }

    // What the disc looked like when a job started: the answer while it runs.
    void Remember(const Snapshot& s)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        snapshot_ = s;
        snapshotTime_ = std::chrono::steady_clock::now();
    }

    Snapshot LookQuietLocked()
    {
        try {
            return LookLocked(false);
        } catch (const EngineFailure&) {
            return Snapshot{};
        }
    }

    // Runs a started job of the unit to its end, reporting progress.
    BurnStatus Follow(BurnUnit& unit, const std::function<void(const BurnStatus&)>& report,
                      const std::function<void()>& tick)
    {
        BurnStatus st = unit.Status();
        while (st.Activity != BurnActivity::Idle) {
            report(st);
            if (tick)
                tick();
            std::this_thread::sleep_for(kPollInterval);
            st = unit.Status();
        }
        return st;
    }

    std::string Complaint(const std::string& fallback)
    {
        std::string text = library_->TakeComplaint();
        return text.empty() ? fallback : text;
    }

    struct Job;

    std::shared_ptr<BurnLibrary> library_;
    BurnDriveInfo info_;
    int number_;
    std::string name_;
    std::int64_t pseudoCapacity_;
    MediaFormats formats_;

    std::mutex mutex_;
    std::unique_ptr<BurnUnit> held_; // while locked
    BurnUnit* active_ = nullptr;     // the unit of a running write or erase
    bool activeIsWrite_ = false;
    bool busy_ = false;
    std::atomic<bool> cancel_{false}; // the user cancelled
    std::atomic<bool> stop_{false};   // the image stream is to stop
    std::optional<Snapshot> snapshot_;
    std::chrono::steady_clock::time_point snapshotTime_{};
    bool bufferProtect_ = true;
    bool opcPending_ = false;
    bool writeChosen_ = false;
    std::uint32_t currentRead_ = 0xffffffffu;
    std::uint32_t currentWrite_ = 0;
};

// Marks the drive busy with a unit (held or grabbed for the job) and undoes
// that at the end; a grabbed unit is released then.
struct OpticalDrive::Job {
    OpticalDrive& drive;
    std::unique_ptr<BurnUnit> own;
    BurnUnit* unit = nullptr;

    Job(OpticalDrive& d, bool write) : drive(d)
    {
        std::lock_guard<std::mutex> lock(d.mutex_);
        d.NotBusyLocked();
        unit = d.held_ ? d.held_.get() : (own = d.GrabLocked(false)).get();
        d.busy_ = true;
        d.active_ = unit;
        d.activeIsWrite_ = write;
        // A cancel that came before the job (while the image was still
        // being measured) is not forgotten: the write stops at once.
        d.stop_ = d.cancel_.load();
        d.snapshot_.reset();
    }
    ~Job()
    {
        if (own)
            own.reset(); // released; the next grab sees the new state
        else
            unit->Reassess(); // the held drive looks again
        std::lock_guard<std::mutex> lock(drive.mutex_);
        drive.busy_ = false;
        drive.active_ = nullptr;
        drive.snapshot_.reset();
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
};

// NOLINTNEXTLINE(readability-function-size): longer than the limit before it came; to be split
void OpticalDrive::WriteTree(const ImageTree& tree, bool testMode, const WriteObserver& observer)
{
    Job job(*this, true);
    if (cancel_)
        throw EngineFailure(DE_CANCELLED, 0, Text("TLAPP_EngineCancelled"));
    BurnUnit& unit = *job.unit;
    Snapshot s = Read(unit);
    Remember(s);
    const DiscReport& disc = s.Report;
    const std::string what = ProfileText(s.Media.ProfileName, disc.Type);
    if (disc.Type == DISC_TYPE_NO_MEDIA)
        throw EngineFailure(DE_NOT_READY, 0x023A00, Text("TLAPP_EngineNoMedium"));
    if (s.Media.Status == BurnDiscStatus::Unsuitable)
        throw EngineFailure(DE_MEDIUM, 0x3006, Format(Text("TLAPP_EngineDiscUnusable"), {what}));
    if (!IsWritableDisc(disc.Type) || disc.Type == DISC_TYPE_UNKNOWN || !WritesType(formats_, disc.Type))
        throw EngineFailure(DE_MEDIUM, 0x3001, Format(Text("TLAPP_EngineCannotWriteDiscOf"), {what}));
    if (disc.Used > 0 || disc.Closed || (!IsPseudo() && s.Media.Status != BurnDiscStatus::Blank))
        throw EngineFailure(DE_MEDIUM, 0x3002, Text("TLAPP_EngineNotBlank"));
    if (tree.Size() > disc.Capacity - disc.Used)
        throw EngineFailure(DE_MEDIUM, 0x3003,
                            Format(Text("TLAPP_EngineTooSmall"), {tree.Size(), disc.Capacity - disc.Used}));
    if (testMode && !IsPseudo() && !(info_.Simulates && SimulatesOn(s.Media.Profile)))
        throw EngineFailure(DE_MEDIUM, 0x3005, Format(Text("TLAPP_EngineNoTestMode"), {what}));

    bool protect = true;
    bool opc = false;
    std::uint32_t speed = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        protect = bufferProtect_;
        opc = opcPending_;
        opcPending_ = false;
        speed = writeChosen_ ? currentWrite_ : 0;
    }
    library_->TakeComplaint(); // forget what earlier jobs left behind

    // A DVD+RW straight from the shop is formatted before its first write.
    if (!testMode && s.Media.Profile == kProfileDvdPlusRw && s.Media.Format == BurnFormat::Unformatted) {
        unit.StartFormat(0, 0);
        Follow(
            unit, [](const BurnStatus&) {}, nullptr);
        if (!unit.WentWell())
            throw EngineFailure(
                DE_IO, 0x3100, Format(Text("TLAPP_EngineFormatFailed"), {Complaint(Text("TLAPP_EngineDriveRefused"))}));
    }
    unit.SetSpeed(0, static_cast<int>(speed));

    // The image goes from the builder through a pipe into the library's
    // buffer and on to the disc; no copy of it is made on disk.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        const int e = errno;
        throw EngineFailure(DE_IO, static_cast<std::uint32_t>(e),
                            Format(Text("TLAPP_EngineNoPipe"), {std::string(std::strerror(e))}));
    }
    UniqueFd writeEnd(fds[1]);
    UniqueFd drain(::fcntl(fds[0], F_DUPFD_CLOEXEC, 0));
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    BurnWriteRequest request;
    request.Fd = fds[0];
    request.Size = tree.Size();
    request.Simulate = testMode;
    request.CloseDisc = true;
    request.UnderrunProof = protect;
    request.PerformOpc = opc;
    try {
        unit.StartWrite(request);
    } catch (const BurnError& e) {
        throw EngineFailure(DE_MEDIUM, 0x3004, e.what());
    }

    std::atomic<bool> produced{false};
    std::atomic<bool> producerDone{false};
    std::optional<EngineFailure> producerFailure;
    std::thread producer([&] {
        // A drive that stops reading must not end the program with SIGPIPE.
        BlockPipeSignal();
        try {
            tree.Stream(writeEnd.Get(), WriteObserver{}, stop_);
            produced = true;
        } catch (const EngineFailure& f) {
            producerFailure = f;
        } catch (const std::exception& e) {
            producerFailure = EngineFailure(DE_IO, 0, e.what());
        }
        writeEnd.Reset();
        producerDone = true;
    });

    const std::int64_t total = tree.Size();
    bool builderFailedFirst = false;
    Follow(
        unit,
        [&](const BurnStatus& st) {
            if (st.Activity != BurnActivity::Writing)
                return;
            if (observer.Progress && st.Total > 0)
                observer.Progress(total, std::min(total, st.Done * 2048));
            if (observer.Buffer && st.BufferCapacity > 0)
                observer.Buffer(st.BufferCapacity, std::min(st.BufferFree, st.BufferCapacity));
        },
        [&] {
            // The builder failed: the drive must not pad the track with zeros.
            if (producerDone && !produced) {
                builderFailedFirst = true;
                unit.Cancel();
            }
        });
    const bool wentWell = unit.WentWell();

    // The drive is idle. After a good write the builder still has to say
    // that its image was whole; after a failed one it is stopped. Whatever
    // it still writes is dropped.
    if (!wentWell)
        stop_ = true;
    while (!producerDone) {
        pollfd p{drain.Get(), POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char sink[65536];
            if (::read(drain.Get(), sink, sizeof sink) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    producer.join();

    if (wentWell && produced) {
        if (observer.Progress)
            observer.Progress(total, total);
        return;
    }
    if (cancel_)
        throw EngineFailure(DE_CANCELLED, 0, Text("TLAPP_EngineCancelled"));
    // A drive that took the whole (short) stream well, or that was stopped
    // because the builder failed, fails with the builder's complaint; a
    // builder that stopped because the drive did, with the drive's.
    if (producerFailure && (wentWell || builderFailedFirst))
        throw *producerFailure;
    std::string text = Complaint(Text("TLAPP_EngineWriteErrorReported"));
    try {
        if (unit.Media().Status == BurnDiscStatus::Empty)
            text = Text("TLAPP_EngineDiscRemoved");
    } catch (const std::exception&) {}
    throw EngineFailure(DE_IO, 0x0C00, Format(Text("TLAPP_EngineWriteFailed"), {text}));
}

void OpticalDrive::Blank(bool full, const WriteObserver& observer)
{
    Job job(*this, false);
    BurnUnit& unit = *job.unit;
    const Snapshot s = Read(unit);
    Remember(s);
    const int profile = s.Media.Profile;
    if (s.Report.Type == DISC_TYPE_NO_MEDIA)
        throw EngineFailure(DE_NOT_READY, 0x023A00, Text("TLAPP_EngineNoMedium"));
    auto report = [&](std::int64_t total, std::int64_t done) {
        if (observer.Progress)
            observer.Progress(total, done);
    };
    report(100, 0);
    if (IsPseudo()) {
        // Blanking a file disc empties the file.
        try {
            unit.TruncateFile();
        } catch (const BurnError& e) {
            throw EngineFailure(DE_IO, static_cast<std::uint32_t>(e.Errno()), e.what());
        }
        report(100, 100);
        return;
    }
    if (!IsRewritableDisc(s.Report.Type) || !WritesType(formats_, s.Report.Type))
        throw EngineFailure(DE_MEDIUM, 0x3000, Text("TLAPP_EngineNotRewritable"));

    library_->TakeComplaint();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        unit.SetSpeed(0, writeChosen_ ? static_cast<int>(currentWrite_) : 0);
    }
    if (IsOverwritable(profile) && profile != kProfileDvdRwOverwrite) {
        // DVD+RW, DVD-RAM, BD-RE: written in place, never blanked. A new
        // disc is formatted; a full erase formats it again, a quick one
        // has nothing to do.
        if (s.Media.Format == BurnFormat::Unformatted)
            unit.StartFormat(0, 0);
        else if (full)
            unit.StartFormat(0, (1 << 4) | (3 << 1)); // re-format to the default size
        else {
            report(100, 100);
            return;
        }
    } else if (s.Media.Status == BurnDiscStatus::Blank && profile != kProfileDvdRwOverwrite) {
        report(100, 100); // a blank CD-RW or DVD-RW: nothing to erase
        return;
    } else {
        unit.StartErase(!full);
    }
    Follow(
        unit,
        [&](const BurnStatus& st) {
            if ((st.Activity == BurnActivity::Erasing || st.Activity == BurnActivity::Formatting) && st.Total > 0)
                report(st.Total, std::min(st.Done, st.Total));
        },
        nullptr);
    if (!unit.WentWell())
        throw EngineFailure(DE_IO, 0x3101,
                            Format(Text("TLAPP_EngineEraseFailed"), {Complaint(Text("TLAPP_EngineDriveRefused"))}));
    report(100, 100);
}

class OpticalDrivesBackend : public OpticalBackend {
public:
    OpticalDrivesBackend(const OpticalSettings& settings, const std::shared_ptr<BurnLibrary>& library)
    {
        std::vector<BurnDriveInfo> found;
        if (settings.Scan) {
            std::vector<BurnScanProblem> problems;
            found = library->Scan(problems);
            for (const BurnScanProblem& p : problems)
                notices_.push_back(UnusableDriveNotice(p.Address, p.Errno, {}));
        }
        for (const std::string& address : settings.Pseudo) {
            try {
                BurnDriveInfo info;
                library->Grab(address, false, &info).reset();
                info.Address = address; // the library names it without its prefix
                // Only a file that can be read and written makes a disc
                // that can be checked and blanked again.
                if (info.Role != 2) {
                    notices_.push_back({EngineNotice::Kind::PseudoNotAFile, address, {}});
                    continue;
                }
                found.push_back(std::move(info));
            } catch (const BurnError& e) {
                notices_.push_back({EngineNotice::Kind::PseudoUnusable, address, e.what()});
            }
        }

        // /dev/srN keeps CDROM<N> where it can; the rest fill the gaps.
        std::set<int> taken = settings.TakenNumbers;
        std::vector<int> numbers(found.size(), -1);
        for (std::size_t i = 0; i < found.size(); ++i) {
            const int n = PreferredDriveNumber(found[i].Address);
            if (n >= 0 && n <= kMaxDriveNumber && !taken.count(n)) {
                numbers[i] = n;
                taken.insert(n);
            }
        }
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (numbers[i] >= 0)
                continue;
            int n = 0;
            while (n <= kMaxDriveNumber && taken.count(n))
                ++n;
            if (n > kMaxDriveNumber) {
                notices_.push_back({EngineNotice::Kind::TooManyDrives, found[i].Address, {}});
                continue;
            }
            numbers[i] = n;
            taken.insert(n);
        }
        for (std::size_t i = 0; i < found.size(); ++i)
            if (numbers[i] >= 0)
                drives_.push_back(
                    std::make_shared<OpticalDrive>(library, std::move(found[i]), numbers[i], settings.PseudoCapacity));
    }

    std::vector<std::shared_ptr<Drive>> Drives() override { return drives_; }
    const std::vector<EngineNotice>& Notices() const override { return notices_; }

private:
    std::vector<std::shared_ptr<Drive>> drives_;
    std::vector<EngineNotice> notices_;
};

} // namespace

OpticalSettings ReadOpticalSettings(const std::string& installFolder)
{
    OpticalSettings s;
    const std::string folder = installFolder.empty() ? std::string(".") : installFolder;
    const IniDocument ini((fs::path(folder) / "drives.ini").string());
    const std::string section = "OpticalDrives";
    s.Scan = Trim(ini.ReadString(section, "Scan", "1")) != "0";
    if (const char* env = std::getenv("TESSALINE_DRIVE_SCAN"); env && *env)
        s.Scan = std::string(env) != "0";
    for (int n = 1; n <= 20; ++n) {
        const std::string value = ini.ReadString(section, "Pseudo" + std::to_string(n), "");
        if (!Trim(value).empty())
            s.Pseudo.push_back(PseudoAddress(value, folder));
    }
    const std::string capacity = Trim(ini.ReadString(section, "PseudoCapacity", ""));
    if (!capacity.empty()) {
        char* end = nullptr;
        const long long v = std::strtoll(capacity.c_str(), &end, 10);
        if (end && *end == '\0' && v > 0)
            s.PseudoCapacity = v;
    }
    for (int n = 0; n <= kMaxDriveNumber; ++n)
        if (!ini.ReadSectionLines("CDROM" + std::to_string(n)).empty())
            s.TakenNumbers.insert(n);
    return s;
}

std::unique_ptr<OpticalBackend> MakeOpticalDrives(const OpticalSettings& settings,
                                                  const std::shared_ptr<BurnLibrary>& library)
{
    return std::make_unique<OpticalDrivesBackend>(settings, library);
}

std::int32_t DiscTypeOfProfile(int profile)
{
    switch (profile) {
    case kProfileNone: return DISC_TYPE_NO_MEDIA;
    case kProfileCdRom: return DISC_TYPE_CDROM;
    case kProfileCdR: return DISC_TYPE_CDR;
    case kProfileCdRw: return DISC_TYPE_CDRW;
    case kProfileDvdRom: return DISC_TYPE_DVDROM;
    case kProfileDvdR: return DISC_TYPE_DVDR;
    case kProfileDvdRam: return DISC_TYPE_DVDRAM;
    case kProfileDvdRwOverwrite: return DISC_TYPE_DVDRWRO;
    case kProfileDvdRwSequential: return DISC_TYPE_DVDRWSR;
    case kProfileDvdRDl:
    case kProfileDvdRDlJump: return DISC_TYPE_DVDR_DL;
    case kProfileDvdPlusRw:
    case kProfileDvdPlusRwDl: return DISC_TYPE_DVDPLUSRW;
    case kProfileDvdPlusR: return DISC_TYPE_DVDPLUSR;
    case kProfileDdCdRom: return DISC_TYPE_DDCDROM;
    case kProfileDdCdR: return DISC_TYPE_DDCDR;
    case kProfileDdCdRw: return DISC_TYPE_DDCDRW;
    case kProfileDvdPlusRDl: return DISC_TYPE_DVDPLUSR_DL;
    case kProfileBdRSequential:
    case kProfileBdRRandom: return DISC_TYPE_BDR;
    case kProfileBdRe: return DISC_TYPE_BDRE;
    case kProfileHdDvdRom: return DISC_TYPE_HDDVDROM;
    case kProfileHdDvdR: return DISC_TYPE_HDDVDR;
    case kProfileHdDvdRam:
    case kProfileHdDvdRw: return DISC_TYPE_HDDVDRW;
    case kProfileStdioFile: return DISC_TYPE_DVDRAM;
    default: return DISC_TYPE_UNKNOWN; // BD-ROM among others: no type of its own
    }
}

int PreferredDriveNumber(const std::string& address)
{
    const std::string prefix = "/dev/sr";
    if (address.rfind(prefix, 0) != 0 || address.size() == prefix.size() || address.size() > prefix.size() + 2)
        return -1;
    const std::string digits = address.substr(prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::atoi(digits.c_str());
}

} // namespace tl::engine
