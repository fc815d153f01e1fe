// The optical-drive backend against a fake burning library: what only real
// drives and discs produce (profiles, speed lists, busy and unreadable drives,
// write errors, a disc pulled out, blanking and formatting) as tables.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "engine/OpticalDrives.h"
#include "support/TempFolder.h"

using namespace tl;
using namespace tl::engine;

namespace {

// One drive of the fake library and what happens to it.
struct FakeDrive {
    // Returned by Scan and copied out by Grab when asked; Rig::Add fills it from the BurnDriveInfo
    // given.
    BurnDriveInfo info;
    // Read by FakeUnit::Media under the library mutex, because the reader thread may clear it
    // after a failed write when mediumGoneAfterFailure is set.
    BurnMedia media;
    std::vector<BurnSpeed> speeds;
    int grabErrno = 0; // nonzero: Grab fails with it
    bool writeGoesWell = true;
    // Checked before each read in the reader thread, so the drive stops at the first read that
    // finds at least this many bytes taken, and the image side then meets a closed pipe.
    std::int64_t stopAfterBytes = -1; // the drive stops taking data here
    // Copied into the library's shared complaint only when a write or erase fails.
    std::string complaint;            // the library's complaint after a failure
    // When set, a failed write leaves Media() reporting an empty BurnMedia, as if the disc had
    // been pulled out.
    bool mediumGoneAfterFailure = false;
    bool eraseGoesWell = true;

    // what the backend did
    int grabs = 0;
    int releases = 0;
    int ejects = 0;
    int loads = 0;
    // Counts Reassess calls; the lock test expects exactly one when a write runs on a drive that
    // is already held.
    int reassessed = 0;
    std::vector<BurnWriteRequest> writes;
    // One entry per StartErase, holding its fast flag.
    std::vector<bool> erases; // fast?
    std::vector<int> formats; // flags
    // Pairs as SetSpeed received them, read speed first and write speed second.
    std::vector<std::pair<int, int>> speedsSet;
    // Bytes the reader thread drained from the pipe, stored once it has finished.
    std::int64_t bytesTaken = 0;
    bool cancelled = false;
};

// Stands in for one grabbed drive: a write drains the given pipe on a thread, erases and formats
// fake a 250 ms busy period, and every counter lands in the shared FakeDrive.
class FakeUnit : public BurnUnit {
public:
    // Holds references only, so the FakeDrive, the library's complaint string and its mutex must
    // outlive the unit; the Rig's library keeps them alive.
    FakeUnit(FakeDrive& d, std::string& complaint, std::mutex& m) : d_(d), complaint_(complaint), m_(m) {}
    // Counts a release even when the backend drops the unit without calling Release; released_
    // keeps it from being counted twice.
    ~FakeUnit() override { Release(false); }

    BurnMedia Media() override
    {
        std::lock_guard<std::mutex> lock(m_);
        return d_.media;
    }
    std::vector<BurnSpeed> SpeedList() override { return d_.speeds; }
    // Records rather than applies, so tests can read back what the backend sent to the drive.
    void SetSpeed(int r, int w) override { d_.speedsSet.emplace_back(r, w); }

    // Stores the request, then reads its Fd on a thread until end of file, a cancel or
    // stopAfterBytes; the outcome and complaint are set under the mutex before the state returns
    // to Idle.
    void StartWrite(const BurnWriteRequest& request) override
    {
        d_.writes.push_back(request);
        state_ = BurnActivity::Writing;
        // Progress counts in 2048-byte sectors: a 3000-sector image gives Total 3000, and Done
        // rises by 32 for each full 64 KiB read.
        total_ = request.Size / 2048;
        reader_ = std::thread([this, fd = request.Fd] {
            char buffer[65536];
            std::int64_t taken = 0;
            bool failed = false;
            while (true) {
                if (cancel_) {
                    failed = true;
                    break;
                }
                if (d_.stopAfterBytes >= 0 && taken >= d_.stopAfterBytes) {
                    failed = true;
                    break;
                }
                // The read blocks until the image side writes or closes its end; n of zero or an
                // error ends the loop without counting as a failure.
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                taken += n;
                done_ = taken / 2048;
            }
            ::close(fd);
            std::lock_guard<std::mutex> lock(m_);
            d_.bytesTaken = taken;
            // A cancel or an early stop always fails; otherwise writeGoesWell decides, so even a
            // complete write can be reported as bad.
            well_ = !failed && d_.writeGoesWell;
            if (!well_) {
                complaint_ = d_.complaint;
                if (d_.mediumGoneAfterFailure)
                    d_.media = BurnMedia{};
            }
            state_ = BurnActivity::Idle;
        });
    }
    void StartErase(bool fast) override
    {
        d_.erases.push_back(fast);
        Busy(BurnActivity::Erasing, d_.eraseGoesWell);
    }
    void StartFormat(std::int64_t, int flag) override
    {
        d_.formats.push_back(flag);
        // Formats never fail in this fake; only the flag is recorded.
        Busy(BurnActivity::Formatting, true);
    }
    // Read without the mutex; every field it returns is atomic or fixed.
    BurnStatus Status() override
    {
        BurnStatus s;
        s.Activity = state_;
        s.Done = done_;
        s.Total = total_;
        // A fixed 4 MiB capacity with 1 MiB free, which the write test expects as the first buffer
        // report.
        s.BufferCapacity = 4u << 20;
        s.BufferFree = 1u << 20;
        return s;
    }
    // Only raises the flag; the reader sees it before its next read, so a read blocked on an empty
    // pipe waits until more data or end of file arrives.
    void Cancel() override
    {
        cancel_ = true;
        d_.cancelled = true;
    }
    bool WentWell() override { return well_; }
    void Reassess() override { ++d_.reassessed; }
    // Joins the reader first so that bytesTaken and the outcome are final before the release is
    // counted; a second call, including the destructor's, only joins.
    void Release(bool eject) override
    {
        if (reader_.joinable())
            reader_.join();
        if (released_)
            return;
        released_ = true;
        ++d_.releases;
        if (eject)
            ++d_.ejects;
    }
    std::int64_t FileSize() override { return 0; }
    void TruncateFile() override {}

private:
    // Reports half done (0x8000 of 0x10000) at once and goes Idle after 250 ms on a detached
    // thread, so the backend sees a busy phase with mid-way progress before it finishes.
    void Busy(BurnActivity activity, bool well)
    {
        state_ = activity;
        total_ = 0x10000;
        done_ = 0x8000;
        well_ = well;
        // The complaint is set at the start, so an erase that is going to fail already has it
        // ready before the busy period ends.
        if (!well)
            complaint_ = d_.complaint;
        worker_ = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            state_ = BurnActivity::Idle;
        });
        worker_.detach();
    }

    FakeDrive& d_;
    std::string& complaint_;
    std::mutex& m_;
    std::thread reader_;
    std::thread worker_;
    std::atomic<BurnActivity> state_{BurnActivity::Idle};
    std::atomic<std::int64_t> done_{0};
    std::atomic<std::int64_t> total_{0};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> well_{true};
    bool released_ = false;
};

// Serves drives from the map: an address it lacks throws ENOENT on Grab, a drive with grabErrno
// throws that errno, and each counted grab hands out a new FakeUnit.
class FakeLibrary : public BurnLibrary {
public:
    // Rig::Add returns references into this map; they stay valid because std::map never moves its
    // elements.
    std::map<std::string, FakeDrive> drives;
    std::vector<BurnScanProblem> problems;
    std::string complaint;
    // Guards media and the complaint between the reader thread and the backend's calls.
    std::mutex mutex;

    // Hands back the preset problems and the info of every drive whose address does not start with
    // stdio:; rfind from position 0 is a prefix test.
    std::vector<BurnDriveInfo> Scan(std::vector<BurnScanProblem>& out) override
    {
        out = problems;
        std::vector<BurnDriveInfo> infos;
        for (auto& [address, d] : drives)
            if (address.rfind("stdio:", 0) != 0)
                infos.push_back(d.info);
        return infos;
    }
    // Loading and the info copy are both optional; a failed grab neither counts nor returns a
    // unit.
    std::unique_ptr<BurnUnit> Grab(const std::string& address, bool load, BurnDriveInfo* info) override
    {
        auto it = drives.find(address);
        if (it == drives.end())
            throw BurnError(ENOENT, "no such drive");
        FakeDrive& d = it->second;
        if (d.grabErrno)
            throw BurnError(d.grabErrno, "cannot open");
        ++d.grabs;
        if (load)
            ++d.loads;
        if (info)
            *info = d.info;
        return std::make_unique<FakeUnit>(d, complaint, mutex);
    }
    // Empties the complaint as it returns it, so a later failure never reports an older one.
    std::string TakeComplaint() override { return std::exchange(complaint, {}); }
};

// A DVD writer at /dev/sr<n> that writes every DVD kind.
BurnDriveInfo Writer(int n)
{
    // Writers made with different n differ only in their address.
    BurnDriveInfo i;
    i.Address = "/dev/sr" + std::to_string(n);
    i.Vendor = "ACME";
    i.Product = "DVDRW 24X";
    i.Revision = "1.00";
    i.WritesCdR = i.WritesCdRw = i.WritesDvdR = true;
    // Lets test-mode writes through where the medium allows; the test-mode test clears it to see a
    // refusal.
    i.Simulates = true;
    // Has none of the profiles 0x40 to 0x43 that the type table maps to BD kinds, so a BD-R disc
    // is refused as one this drive cannot write.
    i.Profiles = {0x08, 0x09, 0x0a, 0x10, 0x11, 0x13, 0x14, 0x15, 0x1a, 0x1b, 0x2b};
    i.BufferBytes = 2 << 20;
    return i;
}

BurnMedia Medium(int profile, BurnDiscStatus status, std::int64_t free, std::int64_t used = 0,
                 BurnFormat format = BurnFormat::None)
{
    BurnMedia m;
    m.Profile = profile;
    m.Status = status;
    m.FreeBytes = free;
    m.UsedBytes = used;
    // Only the three profiles the type table maps to CD-RW and the two DVD-RW kinds count as
    // erasable.
    m.Erasable = profile == 0x0a || profile == 0x13 || profile == 0x14;
    m.Format = format;
    return m;
}

// Free space of a blank disc in these cases; it is exactly 2295104 sectors of 2048 bytes, so the
// sector arithmetic below stays exact.
constexpr std::int64_t kDvd = 4700372992LL;
// One sector of a disc, in bytes.
constexpr std::int64_t kSector = 2048;

// Streams size zero bytes in small pieces, failing after failAt bytes if set.
class FakeTree : public ImageTree {
public:
    // A failAt of -1 never fails and a pauseMs of 0 never sleeps; the pause slows streaming so
    // progress callbacks and a cancel can land mid-write.
    explicit FakeTree(std::int64_t size, std::int64_t failAt = -1, int pauseMs = 0)
        : size_(size), failAt_(failAt), pauseMs_(pauseMs)
    {}
    std::int64_t Size() const override { return size_; }
    const std::string& VolumeLabel() const override { return label_; }
    void Stream(int fd, const WriteObserver&, const std::atomic<bool>& cancel) const override
    {
        std::vector<char> chunk(std::size_t{64} * 1024);
        std::int64_t done = 0;
        // Writes in 64 KiB chunks with a short last one: 3000 sectors are 6144000 bytes, 93 full
        // chunks and one of 49152.
        while (done < size_) {
            // Cancel is seen only between chunks, so at most the chunk in progress is written
            // after it is set.
            if (cancel)
                throw EngineFailure(DE_CANCELLED, 0, "cancelled");
            // Fails once at least failAt bytes are out, checked before each chunk; 1 << 20 is
            // exactly 16 chunks.
            if (failAt_ >= 0 && done >= failAt_)
                throw EngineFailure(DE_TREE, 1, "genisoimage: Input/output error reading VTS_01_1.VOB");
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size_ - done, std::int64_t{64} * 1024));
            // A short or failed write means the drive side has closed its end; errno is carried as
            // the detail.
            if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n))
                throw EngineFailure(DE_IO, static_cast<std::uint32_t>(errno), "pipe closed");
            done += static_cast<std::int64_t>(n);
            if (pauseMs_)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
        }
    }

private:
    std::int64_t size_;
    std::int64_t failAt_;
    int pauseMs_;
    std::string label_ = "FAKE";
};

// Builds a fake library, adds drives by address and starts the backend with scanning on; each test
// case makes a fresh Rig so that all counters start at zero.
struct Rig {
    std::shared_ptr<FakeLibrary> library = std::make_shared<FakeLibrary>();
    std::unique_ptr<OpticalBackend> backend;

    FakeDrive& Add(const BurnDriveInfo& info, const BurnMedia& media = {})
    {
        // operator[] creates the entry, so adding the same address twice overwrites info and media
        // but keeps the counters.
        FakeDrive& d = library->drives[info.Address];
        d.info = info;
        d.media = media;
        return d;
    }
    // taken gives the CDROM numbers already in use elsewhere; the naming test uses it to push a
    // drive to the next free number.
    void Start(std::set<int> taken = {})
    {
        OpticalSettings s;
        s.Scan = true;
        s.TakenNumbers = std::move(taken);
        backend = MakeOpticalDrives(s, library);
    }
    // A wrong count fails the test without stopping it, and at() then throws if no drive is there.
    Drive& Only()
    {
        auto drives = backend->Drives();
        EXPECT_EQ(drives.size(), 1u);
        return *drives.at(0);
    }
};

// Runs f and returns the EngineFailure code it threw, or DE_OK if it returned; other exceptions
// pass through. The message is written to text only on a failure, so text keeps its old contents
// when f succeeds.
std::int32_t CodeOf(const std::function<void()>& f, std::string* text = nullptr)
{
    try {
        f();
    } catch (const EngineFailure& e) {
        if (text)
            *text = e.what();
        return e.Code();
    }
    return DE_OK;
}

} // namespace

// Checks each profile number against the disc type it must map to, including 0x01 and 0x40, which
// must give DISC_TYPE_UNKNOWN; the hex output names any failing profile.
TEST(OpticalProfiles, MapToDiscTypes)
{
    const std::vector<std::pair<int, std::int32_t>> table = {
        {0x00, DISC_TYPE_NO_MEDIA}, {0x08, DISC_TYPE_CDROM},     {0x09, DISC_TYPE_CDR},
        {0x0a, DISC_TYPE_CDRW},     {0x10, DISC_TYPE_DVDROM},    {0x11, DISC_TYPE_DVDR},
        {0x12, DISC_TYPE_DVDRAM},   {0x13, DISC_TYPE_DVDRWRO},   {0x14, DISC_TYPE_DVDRWSR},
        {0x15, DISC_TYPE_DVDR_DL},  {0x16, DISC_TYPE_DVDR_DL},   {0x1a, DISC_TYPE_DVDPLUSRW},
        {0x1b, DISC_TYPE_DVDPLUSR}, {0x20, DISC_TYPE_DDCDROM},   {0x21, DISC_TYPE_DDCDR},
        {0x22, DISC_TYPE_DDCDRW},   {0x2a, DISC_TYPE_DVDPLUSRW}, {0x2b, DISC_TYPE_DVDPLUSR_DL},
        {0x40, DISC_TYPE_UNKNOWN},  {0x41, DISC_TYPE_BDR},       {0x42, DISC_TYPE_BDR},
        {0x43, DISC_TYPE_BDRE},     {0x50, DISC_TYPE_HDDVDROM},  {0x51, DISC_TYPE_HDDVDR},
        {0x52, DISC_TYPE_HDDVDRW},  {0x53, DISC_TYPE_HDDVDRW},   {0xffff, DISC_TYPE_DVDRAM},
        {0x01, DISC_TYPE_UNKNOWN},
    };
    for (const auto& [profile, type] : table)
        EXPECT_EQ(DiscTypeOfProfile(profile), type) << std::hex << profile;
}

// Capacity is free plus used: 0 free and 5000 sectors used on a closed DVD-R gives 10240000 bytes,
// while a DVD+RW reported blank with 0 used gives the full kDvd even though it holds data.
TEST(OpticalDiscState, ReportsTypeSpaceAndClosedness)
{
    struct Case {
        const char* name;
        BurnMedia media;
        std::int32_t type;
        std::int64_t capacity;
        std::int64_t used;
        bool closed;
    };
    const std::vector<Case> cases = {
        {"blank DVD-R", Medium(0x11, BurnDiscStatus::Blank, kDvd), DISC_TYPE_DVDR, kDvd, 0, false},
        {"appendable DVD+R", Medium(0x1b, BurnDiscStatus::Appendable, kDvd - 1000 * kSector, 1000 * kSector),
         DISC_TYPE_DVDPLUSR, kDvd, 1000 * kSector, false},
        {"closed DVD-R", Medium(0x11, BurnDiscStatus::Full, 0, 5000 * kSector), DISC_TYPE_DVDR, 5000 * kSector,
         5000 * kSector, true},
        // written in place: the library always calls it blank, the data does not count
        {"DVD+RW with data", Medium(0x1a, BurnDiscStatus::Blank, kDvd, 0, BurnFormat::Formatted), DISC_TYPE_DVDPLUSRW,
         kDvd, 0, false},
        {"DVD-RW restricted overwrite", Medium(0x13, BurnDiscStatus::Blank, kDvd), DISC_TYPE_DVDRWRO, kDvd, 0, false},
        {"pressed DVD", Medium(0x10, BurnDiscStatus::Full, 0, 7000 * kSector), DISC_TYPE_DVDROM, 7000 * kSector,
         7000 * kSector, true},
        {"no disc", BurnMedia{}, DISC_TYPE_NO_MEDIA, 0, 0, false},
        {"disc not readable", Medium(0x11, BurnDiscStatus::Unready, 0), DISC_TYPE_NO_MEDIA, 0, 0, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Add(Writer(0), c.media);
        rig.Start();
        const DiscReport r = rig.Only().Disc();
        EXPECT_EQ(r.Type, c.type) << c.name;
        EXPECT_EQ(r.Capacity, c.capacity) << c.name;
        EXPECT_EQ(r.Used, c.used) << c.name;
        EXPECT_EQ(r.Closed, c.closed) << c.name;
        // TestUnitReady fails with DE_NOT_READY exactly for the two cases whose type is
        // DISC_TYPE_NO_MEDIA, the missing disc and the unreadable one.
        EXPECT_EQ(CodeOf([&] { rig.Only().TestUnitReady(); }), c.type == DISC_TYPE_NO_MEDIA ? DE_NOT_READY : DE_OK)
            << c.name;
    }
}

// Discovery builds one Drive per scanned address without grabbing it, names each CDROM<n> while
// skipping taken numbers, and derives the media formats from profiles and write flags.
TEST(OpticalDiscovery, NamesLettersIdentityAndFormats)
{
    Rig rig;
    rig.Add(Writer(1));
    rig.Add(Writer(0));
    BurnDriveInfo reader = Writer(2);
    reader.Product = "DVD-ROM 16X";
    reader.WritesCdR = reader.WritesCdRw = reader.WritesDvdR = reader.WritesDvdRam = false;
    rig.Add(reader);
    rig.Start({0}); // drives.ini has a CDROM0 already

    std::map<std::string, std::shared_ptr<Drive>> byAddress;
    for (auto& d : rig.backend->Drives())
        byAddress[d->Identity().Product + " " + d->DeviceName()] = d;
    ASSERT_EQ(byAddress.size(), 3u);
    // /dev/sr1 keeps its number; /dev/sr0 finds CDROM0 taken and takes the next free one
    ASSERT_TRUE(byAddress.count("DVDRW 24X CDROM1"));
    // CDROM3, because 0 is taken by the settings and 1 and 2 went to sr1 and sr2.
    ASSERT_TRUE(byAddress.count("DVDRW 24X CDROM3"));
    ASSERT_TRUE(byAddress.count("DVD-ROM 16X CDROM2"));
    const Drive& writer = *byAddress["DVDRW 24X CDROM1"];
    EXPECT_EQ(writer.DriveLetter(), "F:");
    EXPECT_EQ(writer.Address().TargetID, 1);
    EXPECT_EQ(writer.Identity().Vendor, "ACME");
    EXPECT_EQ(writer.Identity().Revision, "1.00");
    const MediaFormats w = writer.SupportedMediaFormats();
    EXPECT_TRUE(w.Formats[6]); // writes some DVD: listed as a writer
    EXPECT_TRUE(w.Formats[7] && w.Formats[8] && w.Formats[9] && w.FormatsEx[0] && w.FormatsEx[1]);
    EXPECT_FALSE(w.Formats[5] || w.FormatsEx[2] || w.FormatsEx[3]);
    // a reader knows the profiles of what it reads, but writes none of them
    const MediaFormats r = byAddress["DVD-ROM 16X CDROM2"]->SupportedMediaFormats();
    EXPECT_TRUE(r.Formats[0] && r.Formats[2]);
    EXPECT_FALSE(r.Formats[6] || r.Formats[7] || r.Formats[8] || r.Formats[9] || r.FormatsEx[0]);
    // A scan without problems adds no notices.
    EXPECT_TRUE(rig.backend->Notices().empty());
    // the scan grabbed nothing
    EXPECT_EQ(rig.library->drives["/dev/sr0"].grabs, 0);
}

TEST(OpticalDiscovery, UnusableDrivesGiveOneClearNoticeEach)
{
    Rig rig;
    // Problems come only from the scan and no drive is added, so the backend must list none.
    rig.library->problems = {{"/dev/sr0", EACCES}, {"/dev/sr1", EBUSY}, {"/dev/sr2", EIO}};
    rig.Start();
    EXPECT_TRUE(rig.backend->Drives().empty());
    const auto& n = rig.backend->Notices();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(EngineNoticeText(n[0]),
              "The drive /dev/sr0 cannot be opened: Permission denied. Make your user a member of the group "
              "cdrom (sudo usermod -aG cdrom $USER), then log out and in again.");
    EXPECT_NE(EngineNoticeText(n[1]).find("/dev/sr1 is in use by another program"), std::string::npos);
    EXPECT_EQ(EngineNoticeText(n[2]), "The drive /dev/sr2 cannot be opened: Input/output error");
    // each names its kind and drive, for the one who says it in the user's language
    EXPECT_EQ(n[0], (EngineNotice{EngineNotice::Kind::DriveNoAccess, "/dev/sr0", "Permission denied"}));
    EXPECT_EQ(n[1], (EngineNotice{EngineNotice::Kind::DriveBusy, "/dev/sr1", {}}));
    EXPECT_EQ(n[2], (EngineNotice{EngineNotice::Kind::DriveUnopenable, "/dev/sr2", "Input/output error"}));
}

TEST(OpticalDrive, BusyOrVanishedDriveAnswersWithTheReason)
{
    // Each errno set as grabErrno must map to this code and to a message holding these words, for
    // both a readiness check and a write.
    const std::vector<std::tuple<int, std::int32_t, std::string>> table = {
        {EBUSY, DE_NOT_READY, "The drive /dev/sr0 is in use by another program"},
        {EACCES, DE_NOT_READY, "cdrom"},
        {ENOENT, DE_NO_DEVICE, "The drive /dev/sr0 is no longer there."},
    };
    for (const auto& [err, code, words] : table) {
        Rig rig;
        rig.Add(Writer(0), Medium(0x11, BurnDiscStatus::Blank, kDvd)).grabErrno = err;
        rig.Start();
        std::string text;
        EXPECT_EQ(CodeOf([&] { rig.Only().TestUnitReady(); }, &text), code);
        EXPECT_NE(text.find(words), std::string::npos) << text;
        EXPECT_EQ(CodeOf([&] { rig.Only().WriteTree(FakeTree(2048), false, {}); }, &text), code);
        EXPECT_EQ(rig.Only().Disc().Type, DISC_TYPE_NO_MEDIA); // never raises
    }
}

TEST(OpticalSpeeds, ListOfTheLoadedMediaAndTheDrivesChoice)
{
    Rig rig;
    FakeDrive& d = rig.Add(Writer(0), Medium(0x11, BurnDiscStatus::Blank, kDvd));
    // After dropping the duplicate, the CD-R entry and the entry with zero write speed, this
    // disc's write speeds are 22160, 11080, 5540 and 3324; the read column tops out at 22160.
    d.speeds = {{22160, 22160, 0x11}, {5540, 22160, 0x11}, {11080, 22160, 0x11},
                {3324, 16620, 0x11},  {5540, 22160, 0x11}, // reported twice
                {7056, 7056, 0x09},                        // for CD-R, not this disc
                {0, 8310, 0x11}};                          // read-only entry
    rig.Start();
    Drive& drive = rig.Only();
    SpeedReport s = drive.Speeds();
    EXPECT_EQ(s.MaxWrite, 22160u);
    EXPECT_EQ(s.MaxRead, 22160u);
    EXPECT_EQ(s.CurrentWrite, 22160u);

    // the burner's probe: each candidate in turn, the set speed read back
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> table = {
        {0xFFFF, 22160}, {1385, 3324}, {2770, 3324},   {3324, 3324},   {4155, 3324},
        {5540, 5540},    {8310, 5540}, {11080, 11080}, {16620, 11080}, {22160, 22160},
    };
    // A request picks the fastest listed speed not above it, or the slowest when it is below them
    // all: 8310 gives 5540, 1385 gives 3324 and 0xFFFF gives 22160.
    for (const auto& [asked, got] : table) {
        drive.SetSpeeds(0xFFFF, asked);
        EXPECT_EQ(drive.Speeds().CurrentWrite, got) << asked;
    }
    // the choice reaches the drive when the write starts
    drive.SetSpeeds(0xFFFF, 5540);
    drive.WriteTree(FakeTree(4 * kSector), false, {});
    ASSERT_FALSE(d.speedsSet.empty());
    EXPECT_EQ(d.speedsSet.back().second, 5540);
}

// With an empty speed list both the current and the highest write speed read 0, even after asking
// for the maximum.
TEST(OpticalSpeeds, DriveWithoutSpeedListReportsZero)
{
    Rig rig;
    rig.Add(Writer(0), Medium(0x11, BurnDiscStatus::Blank, kDvd));
    rig.Start();
    rig.Only().SetSpeeds(0xFFFF, 0xFFFF);
    const SpeedReport s = rig.Only().Speeds();
    EXPECT_EQ(s.CurrentWrite, 0u);
    EXPECT_EQ(s.MaxWrite, 0u);
}

TEST(OpticalWrite, StreamsTheImageAndReportsProgressAndBuffer)
{
    Rig rig;
    FakeDrive& d = rig.Add(Writer(0), Medium(0x11, BurnDiscStatus::Blank, kDvd));
    rig.Start();
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> buffer;
    WriteObserver o;
    o.Progress = [&](std::int64_t t, std::int64_t n) { progress.emplace_back(t, n); };
    o.Buffer = [&](std::uint32_t s, std::uint32_t f) { buffer.emplace_back(s, f); };
    std::vector<std::int32_t> typesWhileBusy;
    // Replaces the earlier Progress handler; each call also asks Disc() while the write holds the
    // drive.
    o.Progress = [&](std::int64_t t, std::int64_t n) {
        progress.emplace_back(t, n);
        typesWhileBusy.push_back(rig.Only().Disc().Type); // answered without the busy drive
    };
    // 3000 sectors with a 5 ms pause per 64 KiB chunk keep the write busy for about 470 ms, so
    // progress arrives many times.
    const std::int64_t size = 3000 * kSector;
    rig.Only().WriteTree(FakeTree(size, -1, 5), false, o);
    EXPECT_EQ(std::count(typesWhileBusy.begin(), typesWhileBusy.end(), DISC_TYPE_DVDR),
              static_cast<std::ptrdiff_t>(typesWhileBusy.size()));
    EXPECT_EQ(d.bytesTaken, size);
    ASSERT_EQ(d.writes.size(), 1u);
    EXPECT_EQ(d.writes[0].Size, size);
    // A plain write closes the disc and does not simulate.
    EXPECT_TRUE(d.writes[0].CloseDisc);
    EXPECT_FALSE(d.writes[0].Simulate);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(size, size));
    for (const auto& [t, n] : progress)
        EXPECT_TRUE(t == size && n <= size);
    ASSERT_FALSE(buffer.empty());
    EXPECT_EQ(buffer.front(), std::make_pair(4u << 20, 1u << 20));
    EXPECT_EQ(d.releases, d.grabs); // the drive is let go again
}

// Each case must throw before StartWrite is called and leave no drive held; the too-small case
// compares 101 sectors (206848 bytes) with the 100 free (204800).
TEST(OpticalWrite, RefusalsStartNothing)
{
    struct Case {
        const char* name;
        BurnMedia media;
        std::int64_t size;
        bool testMode;
        std::int32_t code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"no disc", BurnMedia{}, 2048, false, DE_NOT_READY, "Medium not present"},
        {"pressed DVD", Medium(0x10, BurnDiscStatus::Full, 0, 2048), 2048, false, DE_MEDIUM,
         "This drive cannot write the disc in it"},
        {"BD-R in a DVD writer", Medium(0x41, BurnDiscStatus::Blank, kDvd), 2048, false, DE_MEDIUM,
         "This drive cannot write the disc in it"},
        {"appendable DVD-R", Medium(0x11, BurnDiscStatus::Appendable, kDvd / 2, kDvd / 2), 2048, false, DE_MEDIUM,
         "The disc is not blank"},
        {"too small", Medium(0x11, BurnDiscStatus::Blank, 100 * kSector), 101 * kSector, false, DE_MEDIUM,
         "The disc is too small: 206848 bytes needed, 204800 free"},
        {"unreadable disc", Medium(0x11, BurnDiscStatus::Unsuitable, 0), 2048, false, DE_MEDIUM,
         "can be neither read nor written"},
        {"test mode on DVD+R", Medium(0x1b, BurnDiscStatus::Blank, kDvd), 2048, true, DE_MEDIUM,
         "Test mode is not possible with this disc"},
        {"test mode on DVD+RW", Medium(0x1a, BurnDiscStatus::Blank, kDvd, 0, BurnFormat::Formatted), 2048, true,
         DE_MEDIUM, "Nothing was written."},
    };
    for (const Case& c : cases) {
        Rig rig;
        FakeDrive& d = rig.Add(Writer(0), c.media);
        rig.Start();
        std::string text;
        EXPECT_EQ(CodeOf([&] { rig.Only().WriteTree(FakeTree(c.size), c.testMode, {}); }, &text), c.code) << c.name;
        EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ": " << text;
        EXPECT_TRUE(d.writes.empty()) << c.name;
        EXPECT_EQ(d.releases, d.grabs) << c.name;
    }
}

// Profile 0x14, which the type table maps to a DVD-RW kind, in a drive that simulates gets
// Simulate set on its single write request.
TEST(OpticalWrite, TestModeSimulatesWhereTheMediumAllows)
{
    Rig rig;
    FakeDrive& d = rig.Add(Writer(0), Medium(0x14, BurnDiscStatus::Blank, kDvd));
    rig.Start();
    rig.Only().WriteTree(FakeTree(10 * kSector), true, {});
    ASSERT_EQ(d.writes.size(), 1u);
    EXPECT_TRUE(d.writes[0].Simulate);

    // a drive that cannot simulate at all is refused even on DVD-R
    Rig other;
    BurnDriveInfo info = Writer(0);
    // Only the Simulates flag differs from the first rig.
    info.Simulates = false;
    other.Add(info, Medium(0x11, BurnDiscStatus::Blank, kDvd));
    other.Start();
    EXPECT_EQ(CodeOf([&] { other.Only().WriteTree(FakeTree(2048), true, {}); }), DE_MEDIUM);
}

// Each failure must surface as an exception with its own code and message instead of a finished
// write, release the drive, and leave it able to take a Lock afterwards.
TEST(OpticalWrite, FailuresHalfWayAreNeverReportedAsFinished)
{
    struct Case {
        const char* name;
        std::function<void(FakeDrive&)> setup;
        std::int64_t failAt; // of the image builder
        std::int32_t code;
        std::string text;
    };
    const std::int64_t size = 2000 * kSector;
    const std::vector<Case> cases = {
        {"write error",
         [](FakeDrive& d) {
             // The drive stops after 1 MiB of a 4096000-byte image, and the library's complaint
             // must be quoted in the message.
             d.stopAfterBytes = 1 << 20;
             d.complaint = "SCSI error on write(1000,16): [3 0C 00] Write error";
         },
         -1, DE_IO, "Writing the disc failed: SCSI error on write(1000,16): [3 0C 00] Write error"},
        {"disc pulled out",
         [](FakeDrive& d) {
             d.stopAfterBytes = 1 << 20;
             // The medium reads as empty after the failure, and the message must speak of removal.
             d.mediumGoneAfterFailure = true;
             d.complaint = "x";
         },
         -1, DE_IO, "Writing the disc failed: the disc was removed during the write"},
        // the drive would pad a short track with zeros and call it good
        {"image builder fails", [](FakeDrive&) {}, 1 << 20, DE_TREE, "genisoimage: Input/output error"},
        {"drive says bad without a word", [](FakeDrive& d) { d.writeGoesWell = false; }, -1, DE_IO,
         "Writing the disc failed: the drive reported a write error"},
    };
    for (const Case& c : cases) {
        Rig rig;
        FakeDrive& d = rig.Add(Writer(0), Medium(0x11, BurnDiscStatus::Blank, kDvd));
        c.setup(d);
        rig.Start();
        std::string text;
        // The 1 ms pause per chunk spreads the image's 63 chunks over about 63 ms.
        EXPECT_EQ(CodeOf([&] { rig.Only().WriteTree(FakeTree(size, c.failAt, 1), false, {}); }, &text), c.code)
            << c.name;
        EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(d.releases, d.grabs) << c.name;
        // the drive takes the next call
        EXPECT_EQ(CodeOf([&] { rig.Only().Lock(); }), DE_OK) << c.name;
        rig.Only().Release();
    }
}

// Runs the write on its own thread, waits until the first progress shows bytes done, then cancels
// from the test thread; both the drive and the image builder must stop.
TEST(OpticalWrite, CancelStopsTheDriveAndTheImageBuilder)
{
    Rig rig;
    FakeDrive& d = rig.Add(Writer(0), Medium(0x11, BurnDiscStatus::Blank, kDvd));
    rig.Start();
    Drive& drive = rig.Only();
    std::atomic<bool> started{false};
    WriteObserver o;
    o.Progress = [&](std::int64_t, std::int64_t n) {
        if (n > 0)
            started = true;
    };
    std::int32_t code = -1;
    // 100000 sectors at 2 ms per 64 KiB chunk make 3125 chunks, over six seconds if nothing
    // stopped them.
    std::thread writer([&] { code = CodeOf([&] { drive.WriteTree(FakeTree(100000 * 2048LL, -1, 2), false, o); }); });
    // Polls every 10 ms; started is atomic because the observer and this loop run on different
    // threads.
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    drive.Cancel();
    writer.join();
    EXPECT_EQ(code, DE_CANCELLED);
    EXPECT_TRUE(d.cancelled);
    EXPECT_LT(d.bytesTaken, 100000 * 2048LL);
    EXPECT_EQ(d.releases, d.grabs);
}

// Per medium, Blank must erase with the listed fast flag, format with the listed flag, do nothing,
// or refuse; successful cases report progress that starts at 0, ends at 100 and never goes back.
TEST(OpticalBlank, ErasesFormatsOrLeavesAloneByMedium)
{
    struct Case {
        const char* name;
        BurnMedia media;
        bool full;
        std::vector<bool> erases;
        std::vector<int> formats;
        std::int32_t code;
    };
    // A blank DVD-RW needs nothing, while a blank restricted-overwrite one still gets a quick
    // erase; a formatted DVD+RW is formatted only for a full blank.
    const std::vector<Case> cases = {
        {"written DVD-RW, quick", Medium(0x14, BurnDiscStatus::Full, 0, 2048), false, {true}, {}, DE_OK},
        {"written DVD-RW, full", Medium(0x14, BurnDiscStatus::Appendable, 1, 2048), true, {false}, {}, DE_OK},
        {"written CD-RW, quick", Medium(0x0a, BurnDiscStatus::Full, 0, 2048), false, {true}, {}, DE_OK},
        {"blank DVD-RW", Medium(0x14, BurnDiscStatus::Blank, kDvd), false, {}, {}, DE_OK},
        {"restricted overwrite DVD-RW", Medium(0x13, BurnDiscStatus::Blank, kDvd), false, {true}, {}, DE_OK},
        {"DVD+RW, quick", Medium(0x1a, BurnDiscStatus::Blank, kDvd, 0, BurnFormat::Formatted), false, {}, {}, DE_OK},
        {"DVD+RW, full", Medium(0x1a, BurnDiscStatus::Blank, kDvd, 0, BurnFormat::Formatted), true, {}, {0x16}, DE_OK},
        {"new DVD+RW", Medium(0x1a, BurnDiscStatus::Blank, kDvd, 0, BurnFormat::Unformatted), false, {}, {0}, DE_OK},
        {"DVD-R", Medium(0x11, BurnDiscStatus::Full, 0, 2048), false, {}, {}, DE_MEDIUM},
        {"no disc", BurnMedia{}, false, {}, {}, DE_NOT_READY},
    };
    for (const Case& c : cases) {
        Rig rig;
        FakeDrive& d = rig.Add(Writer(0), c.media);
        rig.Start();
        std::vector<std::int64_t> percents;
        WriteObserver o;
        // Converted to whole percents, so a report of 32768 out of 65536 gives 50.
        o.Progress = [&](std::int64_t t, std::int64_t n) { percents.push_back(n * 100 / t); };
        EXPECT_EQ(CodeOf([&] { rig.Only().Blank(c.full, o); }), c.code) << c.name;
        EXPECT_EQ(d.erases, c.erases) << c.name;
        EXPECT_EQ(d.formats, c.formats) << c.name;
        EXPECT_EQ(d.releases, d.grabs) << c.name;
        if (c.code == DE_OK) {
            ASSERT_FALSE(percents.empty()) << c.name;
            EXPECT_EQ(percents.front(), 0) << c.name;
            EXPECT_EQ(percents.back(), 100) << c.name;
            EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << c.name;
        }
    }
}

// The complaint set before the erase is quoted after a fixed prefix, and the code is DE_IO.
TEST(OpticalBlank, AFailedEraseSaysWhy)
{
    Rig rig;
    FakeDrive& d = rig.Add(Writer(0), Medium(0x14, BurnDiscStatus::Full, 0, 2048));
    d.eraseGoesWell = false;
    d.complaint = "Drive and media state unsuitable for blanking";
    rig.Start();
    std::string text;
    EXPECT_EQ(CodeOf([&] { rig.Only().Blank(false, {}); }, &text), DE_IO);
    EXPECT_EQ(text, "Erasing the disc failed: Drive and media state unsuitable for blanking");
}

// Two Locks grab once; while the drive is held, Eject is refused and a write reuses the unit,
// reassessing it once instead of grabbing again. After Release, Eject and Load each grab and let
// go.
TEST(OpticalControl, LockHoldsTheDriveUntilRelease)
{
    Rig rig;
    FakeDrive& d = rig.Add(Writer(0), Medium(0x11, BurnDiscStatus::Blank, kDvd));
    rig.Start();
    Drive& drive = rig.Only();
    drive.Lock();
    drive.Lock();
    EXPECT_EQ(d.grabs, 1);
    EXPECT_EQ(d.releases, 0);
    EXPECT_EQ(CodeOf([&] { drive.Eject(); }), DE_LOCKED);
    drive.WriteTree(FakeTree(8 * kSector), false, {}); // uses the held drive
    EXPECT_EQ(d.reassessed, 1);
    EXPECT_EQ(d.grabs, 1);
    EXPECT_EQ(d.releases, 0);
    drive.Release();
    EXPECT_EQ(d.releases, 1);
    drive.Eject();
    EXPECT_EQ(d.ejects, 1);
    drive.Load();
    EXPECT_EQ(d.loads, 1);
    EXPECT_EQ(d.releases, d.grabs);
    // the disc is closed by the write itself; nothing is left to do
    EXPECT_EQ(CodeOf([&] { drive.CloseSession(); }), DE_OK);
    // SendOpc returns DE_OK, and the next write asks for OPC.
    EXPECT_EQ(CodeOf([&] { drive.SendOpc(); }), DE_OK);
    drive.WriteTree(FakeTree(8 * kSector), false, {});
    EXPECT_TRUE(d.writes.back().PerformOpc);
    // On the write after this, neither OPC nor underrun protection is requested.
    drive.SetBufferProtection(false);
    drive.WriteTree(FakeTree(8 * kSector), false, {});
    EXPECT_FALSE(d.writes.back().PerformOpc);
    EXPECT_FALSE(d.writes.back().UnderrunProof);
}

// Each case writes or removes drives.ini, sets or clears the scan variable, and checks the parsed
// settings; the variable's old value is saved first and put back at the end.
TEST(OpticalSettingsTest, ReadFromDrivesIniWithTheEnvironmentWinning)
{
    tl::test::TempFolder folder("tl-optical-ini");
    const char* saved = std::getenv("TESSALINE_DRIVE_SCAN");
    const std::string keep = saved ? saved : "";
    struct Case {
        const char* name;
        std::string ini;
        const char* env; // nullptr: unset
        bool scan;
        std::vector<std::string> pseudo;
        std::int64_t capacity;
        std::set<int> taken;
    };
    const std::string dir = folder.Dir();
    // Without a file, scanning is on and the pseudo capacity is 4700372992, and the variable
    // overrides Scan either way. Pseudo paths gain a stdio: prefix, a relative one is placed in
    // the folder, and the missing Pseudo3 does not stop Pseudo4. [CDROM0] and [CDROM3] give the
    // taken numbers, and an unparsable capacity keeps the default.
    const std::vector<Case> cases = {
        {"no file", "", nullptr, true, {}, 4700372992LL, {}},
        {"scan off", "[OpticalDrives]\nScan=0\n", nullptr, false, {}, 4700372992LL, {}},
        {"environment wins", "[OpticalDrives]\nScan=1\n", "0", false, {}, 4700372992LL, {}},
        {"environment turns it on", "[OpticalDrives]\nScan=0\n", "1", true, {}, 4700372992LL, {}},
        {"pseudo-drives",
         "[CDROM0]\nProduct=W\n[CDROM3]\nProduct=X\n[OpticalDrives]\nScan=0\nPseudo1=disc.iso\n"
         "Pseudo2=stdio:/tmp/other.iso\nPseudo4=/abs.iso\nPseudoCapacity=1048576\n",
         nullptr,
         false,
         {"stdio:" + dir + "disc.iso", "stdio:/tmp/other.iso", "stdio:/abs.iso"},
         1048576,
         {0, 3}},
        {"bad capacity", "[OpticalDrives]\nPseudoCapacity=lots\n", "0", false, {}, 4700372992LL, {}},
    };
    for (const Case& c : cases) {
        // Removed each round so that a case without ini text really has no file.
        std::filesystem::remove(dir + "drives.ini");
        if (!c.ini.empty())
            folder.Write("drives.ini", c.ini);
        if (c.env)
            setenv("TESSALINE_DRIVE_SCAN", c.env, 1);
        else
            unsetenv("TESSALINE_DRIVE_SCAN");
        const OpticalSettings s = ReadOpticalSettings(folder.Path().string());
        EXPECT_EQ(s.Scan, c.scan) << c.name;
        EXPECT_EQ(s.Pseudo, c.pseudo) << c.name;
        EXPECT_EQ(s.PseudoCapacity, c.capacity) << c.name;
        EXPECT_EQ(s.TakenNumbers, c.taken) << c.name;
    }
    if (saved)
        setenv("TESSALINE_DRIVE_SCAN", keep.c_str(), 1);
    else
        unsetenv("TESSALINE_DRIVE_SCAN");
}
