// The burning library's calls behind BurnLibrary and BurnUnit.
#include <libburn/libburn.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "engine/BurnApi.h"
#include "app/Format.h"
#include "lang/Catalogue.h"
#include "platform/Text.h"

namespace tl::engine {

namespace {

using namespace burn;

// The library's global state (drive list, message queue) is guarded here.
std::mutex& LibraryMutex()
{
    // A function-local static made on first use and shared by Scan, Grab, TakeComplaint and
    // LibburnUnit::Release. Calls from different threads into the library's drive list and message
    // queue therefore run one at a time.
    static std::mutex mutex;
    return mutex;
}

std::string StdioPath(const std::string& address)
{
    // This is a prefix test. "stdio:/tmp/disc.iso" gives "/tmp/disc.iso" (the 6 characters of
    // "stdio:" dropped), while a device such as "/dev/sr0" gives an empty string, which callers
    // read as "not a pseudo-drive".
    return address.rfind("stdio:", 0) == 0 ? address.substr(6) : std::string();
}

void FillInfo(const burn_drive_info& di, BurnDriveInfo& info)
{
    // Zeroed so the text is terminated; Address is only set when the lookup reports success.
    char adr[BURN_DRIVE_ADR_LEN] = {};
    if (burn_drive_d_get_adr(di.drive, adr) > 0)
        info.Address = adr;
    info.Vendor = Trim(di.vendor);
    info.Product = Trim(di.product);
    info.Revision = Trim(di.revision);
    info.Role = burn_drive_get_drive_role(di.drive);
    info.WritesCdR = di.write_cdr != 0;
    info.WritesCdRw = di.write_cdrw != 0;
    info.WritesDvdR = di.write_dvdr != 0;
    info.WritesDvdRam = di.write_dvdram != 0;
    info.Simulates = di.write_simulate != 0;
    // buffer_size is taken as KiB: 2048 gives 2097152 bytes, and zero or a negative size gives 0.
    info.BufferBytes = di.buffer_size > 0 ? static_cast<std::uint32_t>(di.buffer_size) * 1024u : 0u;
    int count = 0;
    int profiles[64] = {};
    char current[64] = {};
    burn_drive_get_all_profiles(di.drive, &count, profiles, current);
    // The reported count is clamped to 0..64, so a count beyond the array never reads past
    // profiles.
    info.Profiles.assign(profiles, profiles + std::max(0, std::min(count, 64)));
}

class LibburnLibrary;

class LibburnUnit : public BurnUnit {
public:
    // The unit owns infos and frees it in Release. drive_ is the first entry, the one drive a grab
    // by address yields.
    LibburnUnit(std::shared_ptr<LibburnLibrary> library, burn_drive_info* infos, std::string address)
        : library_(std::move(library)), infos_(infos), drive_(infos[0].drive), address_(std::move(address))
    {}
    // Going out of scope releases the drive without ejecting, cancelling any job still running.
    ~LibburnUnit() override { Release(false); }
    LibburnUnit(const LibburnUnit&) = delete;
    LibburnUnit& operator=(const LibburnUnit&) = delete;

    BurnMedia Media() override
    {
        BurnMedia m;
        burn_disc_status status = burn_disc_get_status(drive_);
        // An unready disc is asked about up to 500 times at 10 ms intervals, about 5 seconds.
        // After that it is reported as Unready.
        for (int i = 0; status == BURN_DISC_UNREADY && i < 500; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            status = burn_disc_get_status(drive_);
        }
        switch (status) {
        case BURN_DISC_BLANK: m.Status = BurnDiscStatus::Blank; break;
        case BURN_DISC_EMPTY: m.Status = BurnDiscStatus::Empty; break;
        case BURN_DISC_APPENDABLE: m.Status = BurnDiscStatus::Appendable; break;
        case BURN_DISC_FULL: m.Status = BurnDiscStatus::Full; break;
        case BURN_DISC_UNSUITABLE: m.Status = BurnDiscStatus::Unsuitable; break;
        default: m.Status = BurnDiscStatus::Unready; break;
        }
        int profile = 0;
        char name[80] = {};
        if (burn_disc_get_profile(drive_, &profile, name) == 1) {
            m.Profile = profile;
            m.ProfileName = name;
        }
        m.Erasable = burn_disc_erasable(drive_) != 0;
        m.FreeBytes = static_cast<std::int64_t>(burn_disc_available_space(drive_, nullptr));
        if (m.Status == BurnDiscStatus::Appendable || m.Status == BurnDiscStatus::Full) {
            if (burn_disc* disc = burn_drive_get_disc(drive_)) {
                // Only an appendable or full disc gets a used size, in 2048-byte sectors: 100000
                // sectors give 204800000 bytes. A blank disc keeps the default.
                m.UsedBytes = static_cast<std::int64_t>(burn_disc_get_sectors(disc)) * 2048;
                burn_disc_free(disc);
            }
        }
        int format = 0;
        off_t size = 0;
        unsigned blockLength = 0;
        int formats = 0;
        // When the call does not return 1, Format keeps its default.
        if (burn_disc_get_formats(drive_, &format, &size, &blockLength, &formats) == 1)
            m.Format = format == BURN_FORMAT_IS_UNFORMATTED ? BurnFormat::Unformatted
                       : format == BURN_FORMAT_IS_FORMATTED ? BurnFormat::Formatted
                                                            : BurnFormat::Unknown;
        return m;
    }

    std::vector<BurnSpeed> SpeedList() override
    {
        std::vector<BurnSpeed> speeds;
        burn_speed_descriptor* list = nullptr;
        if (burn_drive_get_speedlist(drive_, &list) != 1)
            return speeds;
        // A linked list is walked through next and freed only after every entry has been copied
        // out.
        for (burn_speed_descriptor* s = list; s; s = s->next)
            speeds.push_back(BurnSpeed{s->write_speed, s->read_speed, s->profile_loaded});
        burn_drive_free_speedlist(&list);
        return speeds;
    }

    void SetSpeed(int readKBps, int writeKBps) override { burn_drive_set_speed(drive_, readKBps, writeKBps); }

    void Read(std::int64_t offset, unsigned char* data, std::int64_t size) override
    {
        off_t count = 0;
        // bit1: the failure is ours to tell
        const int result = burn_read_data(drive_, static_cast<off_t>(offset), reinterpret_cast<char*>(data),
                                          static_cast<off_t>(size), &count, 2);
        // A short read fails as well. The message names where reading stopped: offset 4096, asking
        // for 8192 but getting 2048, reports 6144.
        if (result <= 0 || count != static_cast<off_t>(size))
            throw BurnError(EIO, Format(Text("TLAPP_EngineDriveCannotRead"),
                                        {std::int64_t{size}, offset + static_cast<std::int64_t>(count)}));
    }

    void StartWrite(const BurnWriteRequest& request) override
    {
        // Leftovers of an earlier job are freed before a new one is built.
        FreeJob();
        int fd = request.Fd;
        source_ = burn_fd_source_new(fd, -1, static_cast<off_t>(request.Size));
        // When no source can be made over the descriptor, it is closed here before throwing.
        if (!source_) {
            ::close(fd);
            throw BurnError(0, Text("TLAPP_EngineNoStream"));
        }
        // 16 MB between the image builder and the drive.
        fifo_ = burn_fifo_source_new(source_, 2048, 8192, 0);
        disc_ = burn_disc_create();
        session_ = burn_session_create();
        track_ = burn_track_create();
        // Any failed allocation frees whatever was made; FreeJob skips null pointers.
        if (!fifo_ || !disc_ || !session_ || !track_) {
            FreeJob();
            throw BurnError(ENOMEM, Text("TLAPP_EngineNoWriteSetUp"));
        }
        burn_disc_add_session(disc_, session_, BURN_POS_END);
        burn_track_define_data(track_, 0, 0, 1, BURN_MODE1);
        burn_track_set_source(track_, fifo_);
        burn_session_add_track(session_, track_, BURN_POS_END);
        options_ = burn_write_opts_new(drive_);
        if (!options_) {
            FreeJob();
            throw BurnError(ENOMEM, Text("TLAPP_EngineNoWriteSetUp"));
        }
        burn_write_opts_set_perform_opc(options_, request.PerformOpc ? 1 : 0);
        // Closing the disc means no multi-session, so no further session can follow.
        burn_write_opts_set_multi(options_, request.CloseDisc ? 0 : 1);
        burn_write_opts_set_simulate(options_, request.Simulate ? 1 : 0);
        burn_write_opts_set_underrun_proof(options_, request.UnderrunProof ? 1 : 0);
        char reasons[BURN_REASONS_LEN] = {};
        // The library picks a write type for this disc and these options. BURN_WRITE_NONE means
        // none fits, and the library's reasons go into the message.
        if (burn_write_opts_auto_write_type(options_, disc_, reasons, 0) == BURN_WRITE_NONE) {
            FreeJob();
            throw BurnError(0, Format(Text("TLAPP_EngineWriteRefused"), {std::string(reasons)}));
        }
        // The write only starts here. Its progress and end are read through Status and WentWell
        // until the drive is idle.
        burn_disc_write(options_, disc_);
    }

    void StartErase(bool fast) override { burn_disc_erase(drive_, fast ? 1 : 0); }
    void StartFormat(std::int64_t size, int flag) override { burn_disc_format(drive_, static_cast<off_t>(size), flag); }

    BurnStatus Status() override
    {
        burn_progress p{};
        const burn_drive_status s = burn_drive_get_status(drive_, &p);
        BurnStatus r;
        // Every stage of writing, lead-in through closing, counts as Writing; any state not listed
        // is reported as Busy.
        switch (s) {
        case BURN_DRIVE_IDLE: r.Activity = BurnActivity::Idle; break;
        case BURN_DRIVE_ERASING: r.Activity = BurnActivity::Erasing; break;
        case BURN_DRIVE_FORMATTING: r.Activity = BurnActivity::Formatting; break;
        case BURN_DRIVE_WRITING:
        case BURN_DRIVE_WRITING_LEADIN:
        case BURN_DRIVE_WRITING_LEADOUT:
        case BURN_DRIVE_WRITING_PREGAP:
        case BURN_DRIVE_CLOSING_TRACK:
        case BURN_DRIVE_CLOSING_SESSION: r.Activity = BurnActivity::Writing; break;
        default: r.Activity = BurnActivity::Busy; break;
        }
        // Done and Total are in sectors, not bytes.
        r.Done = p.sector;
        r.Total = p.sectors;
        r.BufferCapacity = p.buffer_capacity;
        r.BufferFree = p.buffer_available;
        return r;
    }

    void Cancel() override { burn_drive_cancel(drive_); }
    bool WentWell() override { return burn_drive_wrote_well(drive_) != 0; }

    void Reassess() override { burn_drive_re_assess(drive_, 0); }
    void Release(bool eject) override;

    std::int64_t FileSize() override
    {
        struct stat st {};
        const std::string path = StdioPath(address_);
        // 0 for a real drive or for a file that cannot be stat'ed.
        if (path.empty() || ::stat(path.c_str(), &st) != 0)
            return 0;
        return static_cast<std::int64_t>(st.st_size);
    }

    void TruncateFile() override
    {
        const std::string path = StdioPath(address_);
        if (path.empty())
            throw BurnError(EINVAL, Text("TLAPP_EngineNotPseudo"));
        // A missing file is taken as already empty.
        if (::truncate(path.c_str(), 0) != 0 && errno != ENOENT) {
            // errno is saved before Text and Format run.
            const int e = errno;
            throw BurnError(e, Format(Text("TLAPP_EngineCannotEmpty"), {path, std::string(std::strerror(e))}));
        }
    }

private:
    void WaitIdle()
    {
        // Polls every 50 ms with no time limit.
        while (burn_drive_get_status(drive_, nullptr) != BURN_DRIVE_IDLE)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Each pointer is set to null after freeing, so a second call frees nothing twice, for example
    // the destructor's Release after a failed StartWrite.
    void FreeJob()
    {
        if (options_)
            burn_write_opts_free(options_);
        if (fifo_)
            burn_source_free(fifo_);
        if (source_)
            burn_source_free(source_);
        if (track_)
            burn_track_free(track_);
        if (session_)
            burn_session_free(session_);
        if (disc_)
            burn_disc_free(disc_);
        options_ = nullptr;
        fifo_ = source_ = nullptr;
        track_ = nullptr;
        session_ = nullptr;
        disc_ = nullptr;
    }

    // Each unit keeps its library alive, so burn_finish in the library's destructor cannot run
    // while a unit still holds a drive.
    std::shared_ptr<LibburnLibrary> library_;
    // Non-null until Release; Release uses null to mean "already released".
    burn_drive_info* infos_;
    burn_drive* drive_;
    std::string address_;
    burn_source* source_ = nullptr;
    burn_source* fifo_ = nullptr;
    burn_disc* disc_ = nullptr;
    burn_session* session_ = nullptr;
    burn_track* track_ = nullptr;
    burn_write_opts* options_ = nullptr;
};

class LibburnLibrary : public BurnLibrary, public std::enable_shared_from_this<LibburnLibrary> {
public:
    LibburnLibrary()
    {
        // A zero result means the library did not start.
        if (!burn_initialize())
            throw BurnError(0, Text("TLAPP_EngineLibraryNotStarted"));
        // Messages are collected, never printed.
        burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"),
                                 const_cast<char*>("libburn: "));
    }
    ~LibburnLibrary() override { burn_finish(); }
    LibburnLibrary(const LibburnLibrary&) = delete;
    LibburnLibrary& operator=(const LibburnLibrary&) = delete;

    std::vector<BurnDriveInfo> Scan(std::vector<BurnScanProblem>& problems) override
    {
        std::vector<BurnDriveInfo> found;
        {
            std::lock_guard<std::mutex> lock(LibraryMutex());
            burn_drive_clear_whitelist(); // a grab by address leaves its drive whitelisted
            burn_drive_info* infos = nullptr;
            unsigned count = 0;
            int rc = 0;
            // A result of 0 means the scan is still busy, so it is polled every 10 ms with no
            // limit. A negative result leaves found empty.
            while ((rc = burn_drive_scan(&infos, &count)) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (rc > 0 && infos) {
                for (unsigned i = 0; i < count; ++i) {
                    BurnDriveInfo info;
                    FillInfo(infos[i], info);
                    found.push_back(std::move(info));
                }
            }
            if (infos)
                burn_drive_info_free(infos); // lets go of every scanned drive
        }
        // Drives the scan passed over: usually a question of permissions.
        if (DIR* dir = ::opendir("/dev")) {
            while (dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                // Only "sr" followed by one or more digits passes, such as "sr0" or "sr12". "sr"
                // alone and "srx" are skipped.
                if (name.size() < 3 || name.rfind("sr", 0) != 0 ||
                    name.find_first_not_of("0123456789", 2) != std::string::npos)
                    continue;
                const std::string path = "/dev/" + name;
                bool known = false;
                for (const BurnDriveInfo& info : found)
                    known = known || info.Address == path;
                if (known)
                    continue;
                // Opened only to learn why the scan skipped the node. If it opens, the drive is
                // reported busy. O_NONBLOCK keeps an empty tray from making the open wait.
                const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                const int e = fd < 0 ? errno : EBUSY;
                if (fd >= 0)
                    ::close(fd);
                problems.push_back(BurnScanProblem{path, e});
            }
            ::closedir(dir);
        }
        return found;
    }

    std::unique_ptr<BurnUnit> Grab(const std::string& address, bool load, BurnDriveInfo* info) override
    {
        std::lock_guard<std::mutex> lock(LibraryMutex());
        burn_drive_info* infos = nullptr;
        std::string adr = address;
        // Copied because the call takes a non-const char*.
        const int rc = burn_drive_scan_and_grab(&infos, adr.data(), load ? 1 : 0);
        if (rc <= 0 || !infos) {
            if (infos)
                burn_drive_info_free(infos);
            int e = 0;
            // Only a device path is opened to find an errno; a pseudo address leaves e at 0.
            if (StdioPath(address).empty()) {
                const int fd = ::open(address.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                e = fd < 0 ? errno : EBUSY;
                if (fd >= 0)
                    ::close(fd);
            }
            // The library's own message comes first, then the system's text for e, then a
            // catalogue text when there is no errno.
            std::string complaint = TakeComplaintLocked();
            if (complaint.empty())
                complaint = e ? std::strerror(e) : Text("TLAPP_EngineDriveSilent");
            throw BurnError(e, complaint);
        }
        if (info)
            FillInfo(infos[0], *info);
        // shared_from_this needs the library to be owned by a shared_ptr, as SystemBurnLibrary
        // makes it.
        return std::make_unique<LibburnUnit>(shared_from_this(), infos, address);
    }

    std::string TakeComplaint() override
    {
        std::lock_guard<std::mutex> lock(LibraryMutex());
        return TakeComplaintLocked();
    }

private:
    // Drains every queued message of severity SORRY or worse and keeps only the last; empty when
    // none is queued. The caller holds LibraryMutex.
    static std::string TakeComplaintLocked()
    {
        std::string last;
        int code = 0;
        int osErrno = 0;
        char text[BURN_MSGS_MESSAGE_LEN] = {};
        char severity[80] = {};
        while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, text, &osErrno, severity) == 1)
            last = text;
        return last;
    }
};

void LibburnUnit::Release(bool eject)
{
    // A second call, such as the destructor after an explicit Release, stops here.
    if (!infos_)
        return;
    // A running job is cancelled and waited out before the drive is given back.
    if (burn_drive_get_status(drive_, nullptr) != BURN_DRIVE_IDLE) {
        burn_drive_cancel(drive_);
        WaitIdle();
    }
    FreeJob();
    // The lock is taken only after the possibly long wait, so other drives' library calls are not
    // held up by it.
    std::lock_guard<std::mutex> lock(LibraryMutex());
    burn_drive_release(drive_, eject ? 1 : 0);
    burn_drive_info_free(infos_);
    infos_ = nullptr;
    drive_ = nullptr;
}

} // namespace

// One library per process, made on the first call under its own mutex and shared afterwards. If
// initialising throws, library stays null and the next call tries again.
std::shared_ptr<BurnLibrary> SystemBurnLibrary()
{
    static std::mutex mutex;
    static std::shared_ptr<LibburnLibrary> library;
    std::lock_guard<std::mutex> lock(mutex);
    if (!library)
        library = std::make_shared<LibburnLibrary>();
    return library;
}

} // namespace tl::engine
