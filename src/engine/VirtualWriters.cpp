#include "engine/VirtualWriters.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/Format.h"
#include "lang/Catalogue.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UniqueFd.h"

namespace fs = std::filesystem;

namespace tl::engine {

namespace {

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        item = Trim(item);
        if (!item.empty())
            items.push_back(AsciiUpper(item));
    }
    return items;
}

std::vector<std::uint32_t> SpeedList(const std::string& text)
{
    std::vector<std::uint32_t> speeds;
    for (const std::string& item : SplitList(text)) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(item.c_str(), &end, 10);
        if (end && *end == '\0' && v > 0 && v < 1000000)
            speeds.push_back(static_cast<std::uint32_t>(v));
    }
    std::sort(speeds.begin(), speeds.end());
    speeds.erase(std::unique(speeds.begin(), speeds.end()), speeds.end());
    return speeds;
}

long long ToInteger(const std::string& text, long long fallback)
{
    const std::string t = Trim(text);
    if (t.empty())
        return fallback;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    return (end && *end == '\0') ? v : fallback;
}

// The token under which drives.ini lists a writable type.
std::string WriteToken(std::int32_t type)
{
    if (type == DISC_TYPE_DVDRWRO || type == DISC_TYPE_DVDRWSR)
        return "DVDRW";
    if (type == DISC_TYPE_DDCDR)
        return "CDR";
    if (type == DISC_TYPE_DDCDRW)
        return "CDRW";
    return DiscTypeSymbol(type);
}

// A folder or file named in drives.ini or the state file; an empty folder is
// the installation folder.
std::string ExpandHome(const std::string& folder, const std::string& installFolder)
{
    return folder.empty() ? installFolder : ExpandUserPath(folder, installFolder);
}

struct Fault {
    std::int32_t code = DE_FAULT;
    std::uint32_t status = 0;
    std::string text;
};

struct DiscState {
    std::int32_t type = DISC_TYPE_NO_MEDIA;
    std::int64_t capacity = 0;
    std::int64_t used = 0;
    std::string label;
    bool trayOpen = false;
    bool closed = false;
    std::string image;
};

// The temporary file of an image being written and the name it is to get.
struct ImageFile {
    std::string name;
    std::string part;
    UniqueFd fd;
};

// An image file as this program wrote it, and the name the disc had before.
struct WrittenImage {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    std::string before;
};

// Images are numbered up to here before the writer gives up looking for a free name.
constexpr int kMaxImageNumber = 100000;

class VirtualWriter : public Drive {
public:
    // NOLINTNEXTLINE(readability-function-size): longer than the limit before it came; to be split
    VirtualWriter(const IniDocument& ini, const std::string& section, int number, const std::string& installFolder,
                  std::string stateFile)
        : name_(section), number_(number), stateFile_(std::move(stateFile))
    {
        auto get = [&](const char* key, const std::string& fallback = {}) {
            return ini.ReadString(section, key, fallback);
        };
        identity_.Vendor = get("Vendor");
        identity_.Product = get("Product");
        identity_.Revision = get("Revision");
        identity_.BufferSize =
            static_cast<std::uint32_t>(std::clamp(ToInteger(get("BufferSize"), 2097152), 0LL, 0x7fffffffLL));
        letter_ = get("DriveLetter", std::string(1, static_cast<char>('E' + number)) + ":");
        const std::vector<std::string> reads = SplitList(get("Reads", "CD,DVD"));
        readsCd_ = std::count(reads.begin(), reads.end(), "CD") > 0;
        readsDvd_ = std::count(reads.begin(), reads.end(), "DVD") > 0;
        writes_ = SplitList(get("Writes"));
        const std::vector<std::string> modes = SplitList(get("WriteModes", "TAO"));
        const char* modeNames[4] = {"TAO", "SAO", "DAO", "RAW"};
        for (int i = 0; i < 4; ++i)
            writeModes_[static_cast<std::size_t>(i)] = std::count(modes.begin(), modes.end(), modeNames[i]) > 0;
        dvdSpeeds_ = SpeedList(get("DvdWriteSpeeds", "2770,5540,11080,16620,22160"));
        cdSpeeds_ = SpeedList(get("CdWriteSpeeds", "706,1412,2822,4234,5645,7056"));
        maxRead_ = static_cast<std::uint32_t>(std::clamp(ToInteger(get("MaxReadSpeed"), 22160), 0LL, 1000000LL));
        bupSupported_ = ToInteger(get("BufferProtect"), 1) != 0;
        imageFolder_ = ExpandHome(get("ImageFolder"), installFolder);
        imageName_ = get("ImageName", "Disc %n.iso");
        freshOnLoad_ = ToInteger(get("FreshDiscOnLoad"), 0) != 0;
        blankMs_ = static_cast<int>(std::clamp(ToInteger(get("BlankMilliseconds"), 0), 0LL, 3600000LL));
        failWriteAt_ = static_cast<int>(std::clamp(ToInteger(get("FailWriteAt"), -1), -1LL, 100LL));
        flipByteAt_ = ToInteger(get("FlipByteAfterWrite"), -1);
        for (const std::string& line : ini.ReadSectionLines(section)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = Trim(line.substr(0, eq));
            if (AsciiUpper(key).rfind("FAULT.", 0) != 0)
                continue;
            const std::string call = AsciiUpper(key.substr(6));
            std::stringstream in(line.substr(eq + 1));
            std::string code, status, text;
            std::getline(in, code, ',');
            std::getline(in, status, ',');
            std::getline(in, text);
            Fault f;
            f.code = static_cast<std::int32_t>(ToInteger(code, DE_FAULT));
            if (f.code == 0)
                f.code = DE_FAULT;
            f.status = static_cast<std::uint32_t>(ToInteger(status, 0));
            f.text = Trim(text);
            if (f.text.empty())
                f.text = Format(Text("TLAPP_EngineConfiguredFault"), {key.substr(6)});
            faults_[call] = f;
        }

        // The disc: the configured one, unless the state file knows better.
        configuredType_ = DiscTypeFromSymbol(Trim(get("Disc", "NO_MEDIA")).c_str());
        if (configuredType_ < 0)
            configuredType_ = DISC_TYPE_NO_MEDIA;
        configuredCapacity_ = ToInteger(get("DiscCapacity"), DefaultCapacity(configuredType_));
        const IniDocument state(stateFile_);
        const bool haveState = !state.ReadString(name_, "Disc", "").empty();
        auto disc = [&](const char* key, const std::string& fallback) {
            return haveState ? state.ReadString(name_, key, fallback)
                             : get((std::string("Disc") + key).c_str(), fallback);
        };
        if (haveState) {
            disc_.type = DiscTypeFromSymbol(state.ReadString(name_, "Disc", "NO_MEDIA").c_str());
            if (disc_.type < 0)
                disc_.type = DISC_TYPE_NO_MEDIA;
            disc_.capacity = ToInteger(disc("Capacity", ""), DefaultCapacity(disc_.type));
            disc_.trayOpen = AsciiUpper(state.ReadString(name_, "Tray", "Closed")) == "OPEN";
        } else {
            disc_.type = configuredType_;
            disc_.capacity = configuredCapacity_;
            disc_.trayOpen = AsciiUpper(get("Tray", "Closed")) == "OPEN";
        }
        disc_.used = std::clamp<std::int64_t>(ToInteger(disc("Used", ""), 0), 0, disc_.capacity);
        disc_.label = disc("Label", "");
        disc_.closed = ToInteger(disc("Closed", ""), 0) != 0;
        disc_.image = disc("Image", "");
        if (!disc_.image.empty())
            disc_.image = ExpandHome(disc_.image, installFolder);
        currentWrite_ = MaxWriteLocked();
        currentRead_ = maxRead_;
    }

    bool Valid() const { return !identity_.Product.empty(); }

    const std::string& DeviceName() const override { return name_; }
    DiscEngineAddress Address() const override
    {
        return DiscEngineAddress{1, 0, 0, static_cast<std::uint8_t>(number_), 0};
    }
    DeviceIdentity Identity() const override { return identity_; }
    std::string DriveLetter() const override { return letter_; }

    MediaFormats SupportedMediaFormats() const override
    {
        MediaFormats m;
        auto w = [&](const char* token) { return std::count(writes_.begin(), writes_.end(), token) > 0; };
        const bool anyDvd = w("DVDR") || w("DVDRW") || w("DVDRAM") || w("DVDPLUSR") || w("DVDPLUSRW") ||
                            w("DVDPLUSR_DL") || w("DVDR_DL");
        m.Formats = {readsCd_,    w("CDR"), readsDvd_,  w("CDRW"),     w("DVDR"),
                     w("DVDRAM"), anyDvd,   w("DVDRW"), w("DVDPLUSR"), w("DVDPLUSRW")};
        m.FormatsEx = {w("DVDPLUSR_DL"), w("DVDR_DL"), w("BDR"), w("BDRE"), w("HDDVDR"), w("HDDVDRW")};
        return m;
    }
    std::array<bool, 4> WriteModes() override { return writeModes_; }
    std::array<bool, 6> ReadModes() override { return {readsCd_, readsCd_, readsCd_, readsDvd_, readsDvd_, false}; }
    std::array<std::uint8_t, 5> Rpc() override { return {2, 1, 5, 4, 0}; }

    void CheckCall(const char* call) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = faults_.find(AsciiUpper(call));
        if (it != faults_.end())
            throw EngineFailure(it->second.code, it->second.status, it->second.text);
    }

    void TestUnitReady() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ReadyLocked();
    }

    DiscReport Disc() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        DiscReport r;
        if (disc_.trayOpen || disc_.type == DISC_TYPE_NO_MEDIA)
            return r;
        r.Type = disc_.type;
        r.Capacity = disc_.capacity;
        r.Used = disc_.used;
        r.Closed = disc_.closed;
        r.Label = disc_.label;
        return r;
    }

    void Eject() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (locked_)
            throw EngineFailure(DE_LOCKED, 0x5302, Text("TLAPP_EngineRemovalPrevented"));
        if (busy_)
            throw EngineFailure(DE_NOT_READY, 0x0407, Text("TLAPP_EngineBusyWriting"));
        TakeBackUnclosedLocked();
        disc_.trayOpen = true;
        ejected_ = true;
        SaveLocked();
    }

    void Load() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!disc_.trayOpen)
            return;
        disc_.trayOpen = false;
        if (freshOnLoad_ && ejected_ && disc_.type != DISC_TYPE_NO_MEDIA && disc_.used > 0) {
            disc_ = DiscState{};
            disc_.type = configuredType_;
            disc_.capacity = configuredCapacity_;
        }
        ejected_ = false;
        SaveLocked();
    }

    void Lock() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        locked_ = true;
    }
    void Release() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        locked_ = false;
        cancel_ = false;
        TakeBackUnclosedLocked();
    }
    void Cancel() override { cancel_ = true; }

    void CloseSession() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ReadyLocked();
        unclosed_.reset();
        if (!IsRewritableDisc(disc_.type) && disc_.used > 0) {
            disc_.closed = true;
            SaveLocked();
        }
    }

    std::array<bool, 2> BufferProtection() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return {bupEnabled_ && bupSupported_, bupSupported_};
    }
    void SetBufferProtection(bool enable) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!bupSupported_ && enable)
            throw EngineFailure(DE_INVALID_ARGUMENT, 0x2400, Text("TLAPP_EngineNoBufferProtection"));
        bupEnabled_ = enable;
    }

    SpeedReport Speeds() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return SpeedReport{currentRead_, maxRead_, currentWrite_, MaxWriteLocked()};
    }

    // A drive takes the fastest speed of its table that does not exceed the
    // request, and its slowest when the request is below all of them.
    void SetSpeeds(std::uint32_t readKBps, std::uint32_t writeKBps) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        currentRead_ = std::min(readKBps, maxRead_);
        currentWrite_ = QuantisedSpeed(TableLocked(), writeKBps);
    }

    void SendOpc() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ReadyLocked();
    }

    void Blank(bool full, const WriteObserver& observer) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ReadyLocked();
            if (!IsRewritableDisc(disc_.type) || !CanWriteLocked())
                throw EngineFailure(DE_MEDIUM, 0x3000, Text("TLAPP_EngineNotRewritable"));
            if (busy_)
                throw EngineFailure(DE_NOT_READY, 0x0407, Text("TLAPP_EngineBusyWriting"));
            busy_ = true;
        }
        // A real blank takes a while and cannot be interrupted; the disc
        // changes only once it is over.
        if (blankMs_ > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(blankMs_));
        std::string image;
        std::int64_t held = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
            image = disc_.image;
            held = disc_.used;
            unclosed_.reset();
            disc_.used = 0;
            disc_.closed = false;
            disc_.label.clear();
            SaveLocked();
        }
        // A blanked image file is simply gone, quick or full. A blank disc
        // holds no image, whatever its state still names (the name a failed
        // write had chosen, which another installation may have taken since):
        // that file is not the disc's to remove.
        (void)full;
        if (held > 0 && !image.empty())
            ::unlink(image.c_str());
        if (observer.Progress)
            observer.Progress(100, 100);
    }

    void WriteTree(const ImageTree& tree, bool testMode, const WriteObserver& observer) override
    {
        std::string preferred;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ReadyLocked();
            if (!IsWritableDisc(disc_.type) || !CanWriteLocked())
                throw EngineFailure(DE_MEDIUM, 0x3001, Text("TLAPP_EngineCannotWriteDisc"));
            if (disc_.used > 0 || disc_.closed)
                throw EngineFailure(DE_MEDIUM, 0x3002, Text("TLAPP_EngineNotBlank"));
            if (tree.Size() > disc_.capacity)
                throw EngineFailure(DE_MEDIUM, 0x3003,
                                    Format(Text("TLAPP_EngineTooSmall"), {tree.Size(), disc_.capacity}));
            if (busy_)
                throw EngineFailure(DE_NOT_READY, 0x0407, Text("TLAPP_EngineBusyWriting"));
            // A cancel that came while the drive was held (the image was
            // still being measured) stops this write before it begins.
            if (cancel_)
                throw EngineFailure(DE_CANCELLED, 0, Text("TLAPP_EngineCancelled"));
            preferred = disc_.image;
            busy_ = true;
        }
        struct BusyEnd {
            VirtualWriter& w;
            ~BusyEnd()
            {
                std::lock_guard<std::mutex> lock(w.mutex_);
                w.busy_ = false;
            }
        } busyEnd{*this};

        WriteObserver watched = observer;
        if (failWriteAt_ >= 0) {
            watched.Progress = [this, progress = observer.Progress](std::int64_t total, std::int64_t done) {
                if (progress)
                    progress(total, done);
                if (done > 0 && total > 0 && done * 100 / total >= failWriteAt_)
                    throw EngineFailure(DE_IO, 0x0C00, Format(Text("TLAPP_EngineWriteErrorAt"), {done}));
            };
        }
        if (testMode) {
            tree.Stream(-1, watched, cancel_);
            return;
        }
        // The image is written under a temporary name that this write made
        // for itself, and gets its real name only when whole, and only a
        // name that nothing holds: a cancelled or failed write never leaves a
        // file that looks finished, and no file is ever written over.
        ImageFile file;
        try {
            file = ReserveImage(preferred);
            tree.Stream(file.fd.Get(), watched, cancel_);
            // A full disk often shows only when the file is closed.
            if (::close(file.fd.Release()) != 0) {
                const int e = errno;
                throw EngineFailure(DE_IO, static_cast<std::uint32_t>(e),
                                    Format(Text("TLAPP_EngineImageWriteFailed"), {std::string(std::strerror(e))}));
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (cancel_)
                throw EngineFailure(DE_CANCELLED, 0, Text("TLAPP_EngineCancelled"));
            const std::string image = PublishImage(file);
            struct stat written {};
            ::lstat(image.c_str(), &written);
            unclosed_ = WrittenImage{image, written.st_dev, written.st_ino, disc_.image};
            disc_.used = tree.Size();
            disc_.label = tree.VolumeLabel();
            disc_.image = image;
            SaveLocked();
            if (flipByteAt_ >= 0 && flipByteAt_ < disc_.used)
                FlipByte(image, flipByteAt_);
        } catch (...) {
            // The disc is as it was: nothing of this write is left.
            file.fd.Reset();
            if (!file.part.empty())
                ::unlink(file.part.c_str()); // made by this write, so ours to remove
            throw;
        }
    }

    void ReadBack(std::int64_t offset, unsigned char* data, std::int64_t size) override
    {
        std::string image;
        std::int64_t used = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ReadyLocked();
            if (cancel_)
                throw EngineFailure(DE_CANCELLED, 0, Text("TLAPP_EngineVerifyCancelled"));
            image = disc_.image;
            used = disc_.used;
        }
        if (used <= 0 || image.empty())
            throw EngineFailure(DE_MEDIUM, 0x3007, Text("TLAPP_EngineNothingToRead"));
        if (offset < 0 || size < 0 || offset + size > used)
            throw EngineFailure(DE_IO, 0x0B00, Format(Text("TLAPP_EngineReadBeyond"), {offset + size, used}));
        UniqueFd fd(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
        std::int64_t done = 0;
        while (fd.Valid() && done < size) {
            const ssize_t n = ::pread(fd.Get(), data + done, static_cast<std::size_t>(size - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        if (done < size) {
            const int e = fd.Valid() ? 0 : errno;
            throw EngineFailure(DE_IO, static_cast<std::uint32_t>(e),
                                e ? Format(Text("TLAPP_EngineImageUnreadableWhy"),
                                           {image, offset + done, std::string(std::strerror(e))})
                                  : Format(Text("TLAPP_EngineImageUnreadable"), {image, offset + done}));
        }
    }

private:
    // The fault FlipByteAfterWrite asks for: the disc changes after the
    // write, as a disc that was burnt badly reads back.
    static void FlipByte(const std::string& image, std::int64_t at)
    {
        UniqueFd fd(::open(image.c_str(), O_RDWR | O_CLOEXEC));
        unsigned char byte = 0;
        if (fd.Valid() && ::pread(fd.Get(), &byte, 1, at) == 1) {
            byte ^= 0xff;
            if (::pwrite(fd.Get(), &byte, 1, at) != 1)
                return;
        }
    }

    void ReadyLocked() const
    {
        if (disc_.trayOpen)
            throw EngineFailure(DE_NOT_READY, 0x023A02, Text("TLAPP_EngineNoMediumTrayOpen"));
        if (disc_.type == DISC_TYPE_NO_MEDIA)
            throw EngineFailure(DE_NOT_READY, 0x023A01, Text("TLAPP_EngineNoMediumTrayClosed"));
    }

    bool CanWriteLocked() const
    {
        const std::string token = WriteToken(disc_.type);
        return std::count(writes_.begin(), writes_.end(), token) > 0;
    }

    const std::vector<std::uint32_t>& TableLocked() const
    {
        const bool cdDisc = !disc_.trayOpen && disc_.type != DISC_TYPE_NO_MEDIA && !IsDvdClassDisc(disc_.type) &&
                            disc_.type != DISC_TYPE_DVDR_DL;
        return cdDisc ? cdSpeeds_ : dvdSpeeds_;
    }

    std::uint32_t MaxWriteLocked() const
    {
        const std::vector<std::uint32_t>& table = TableLocked();
        return table.empty() ? 0 : table.back();
    }

    // The name of new images with number n in it (the first free number
    // makes the name of a new image).
    std::string NumberedImageName(int n) const
    {
        std::string name = imageName_;
        const auto pos = name.find("%n");
        if (pos != std::string::npos)
            name.replace(pos, 2, std::to_string(n));
        else if (n > 1)
            name = std::to_string(n) + " " + name;
        return (fs::path(imageFolder_) / name).string();
    }

    // Whether a file (or a link, or anything) has the name; a name that cannot
    // be looked at (its folder is a file, say) fails the write.
    static bool Taken(const std::string& path)
    {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0)
            return true;
        const int e = errno;
        if (e == ENOENT)
            return false;
        throw EngineFailure(DE_IO, static_cast<std::uint32_t>(e),
                            Format(Text("TLAPP_EngineImageNotCreated"), {path, std::string(std::strerror(e))}));
    }

    // The first numbered name that neither a file nor another write's
    // temporary file holds.
    std::string FreeImageName() const
    {
        for (int n = 1; n <= kMaxImageNumber; ++n) {
            std::string name = NumberedImageName(n);
            if (!Taken(name) && !Taken(name + ".part"))
                return name;
        }
        throw EngineFailure(DE_IO, EEXIST, Format(Text("TLAPP_EngineNoImageName"), {imageFolder_}));
    }

    // Creates the temporary file of a new image: for the disc's own name if
    // it has one and that name is free, else for the first free number. The
    // temporary file is made exclusively, so a file of that name that is
    // there already (another installation writing the same name, a link
    // someone put there) is never opened, let alone written.
    ImageFile ReserveImage(const std::string& preferred) const
    {
        std::string name = preferred;
        for (int attempt = 0; attempt <= kMaxImageNumber; ++attempt) {
            if (name.empty() || Taken(name))
                name = FreeImageName();
            std::error_code ec;
            fs::create_directories(fs::path(name).parent_path(), ec);
            ImageFile file;
            file.name = name;
            file.part = name + ".part";
            file.fd.Reset(::open(file.part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (!file.fd.Valid()) {
                const int e = errno;
                if (e != EEXIST)
                    throw EngineFailure(
                        DE_IO, static_cast<std::uint32_t>(e),
                        Format(Text("TLAPP_EngineImageNotCreated"), {file.part, std::string(std::strerror(e))}));
                name.clear(); // someone else's temporary file: the next free name
                continue;
            }
            if (!Taken(name))
                return file;
            // The name itself was taken meanwhile.
            file.fd.Reset();
            ::unlink(file.part.c_str());
            name.clear();
        }
        throw EngineFailure(DE_IO, EEXIST, Format(Text("TLAPP_EngineNoImageName"), {imageFolder_}));
    }

    // Gives the whole image its name, never replacing a file: a name taken
    // since the write began gives way to the next free number. The name it
    // got is returned.
    std::string PublishImage(const ImageFile& file) const
    {
        std::string name = file.name;
        for (int attempt = 0; attempt <= kMaxImageNumber; ++attempt) {
            if (::renameat2(AT_FDCWD, file.part.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
                return name;
            int e = errno;
            if (e == EINVAL || e == ENOSYS || e == ENOTSUP) {
                // A file system without a no-replace rename: a hard link
                // refuses a taken name just as well.
                if (::link(file.part.c_str(), name.c_str()) == 0) {
                    ::unlink(file.part.c_str());
                    return name;
                }
                e = errno;
            }
            if (e != EEXIST)
                throw EngineFailure(DE_IO, static_cast<std::uint32_t>(e),
                                    Format(Text("TLAPP_EngineImageNotNamed"), {name, std::string(std::strerror(e))}));
            name = FreeImageName();
        }
        throw EngineFailure(DE_IO, EEXIST, Format(Text("TLAPP_EngineNoImageName"), {imageFolder_}));
    }

    // A write whose session was never closed (it was cancelled just as its
    // last byte went out) is taken back: its image goes, if it is still the
    // file this write made, and the disc is blank again.
    void TakeBackUnclosedLocked()
    {
        if (!unclosed_)
            return;
        struct stat now {};
        if (::lstat(unclosed_->path.c_str(), &now) == 0 && now.st_dev == unclosed_->device &&
            now.st_ino == unclosed_->inode)
            ::unlink(unclosed_->path.c_str());
        disc_.image = unclosed_->before;
        unclosed_.reset();
        disc_.used = 0;
        disc_.label.clear();
        SaveLocked();
    }

    void SaveLocked() const
    {
        try {
            IniDocument doc(stateFile_);
            doc.WriteString(name_, "Disc", DiscTypeSymbol(disc_.type));
            doc.WriteString(name_, "Capacity", std::to_string(disc_.capacity));
            doc.WriteString(name_, "Used", std::to_string(disc_.used));
            doc.WriteString(name_, "Label", disc_.label);
            doc.WriteString(name_, "Tray", disc_.trayOpen ? "Open" : "Closed");
            doc.WriteString(name_, "Closed", disc_.closed ? "1" : "0");
            doc.WriteString(name_, "Image", disc_.image);
            doc.Save();
        } catch (const std::exception&) {
            // A read-only installation folder: the disc state lives on in memory.
        }
    }

    std::string name_;
    int number_;
    std::string stateFile_;
    DeviceIdentity identity_;
    std::string letter_;
    bool readsCd_ = true;
    bool readsDvd_ = true;
    std::vector<std::string> writes_;
    std::array<bool, 4> writeModes_{};
    std::vector<std::uint32_t> dvdSpeeds_;
    std::vector<std::uint32_t> cdSpeeds_;
    std::uint32_t maxRead_ = 0;
    bool bupSupported_ = true;
    std::string imageFolder_;
    std::string imageName_;
    bool freshOnLoad_ = false;
    int failWriteAt_ = -1;         // percent at which a write fails; -1 never
    std::int64_t flipByteAt_ = -1; // byte of the image changed after a write; -1 none
    std::map<std::string, Fault> faults_;
    std::int32_t configuredType_ = DISC_TYPE_NO_MEDIA;
    std::int64_t configuredCapacity_ = 0;

    mutable std::mutex mutex_;
    DiscState disc_;
    bool locked_ = false;
    bool ejected_ = false;
    bool busy_ = false;
    int blankMs_ = 0; // how long a blank takes
    bool bupEnabled_ = true;
    std::uint32_t currentRead_ = 0;
    std::uint32_t currentWrite_ = 0;
    std::atomic<bool> cancel_{false};      // kept until the drive is released
    std::optional<WrittenImage> unclosed_; // the image of a write whose session is still open
};

std::mutex stateFolderMutex;
std::string stateFolder;

// drives-state.ini of the drives described in folder.
std::string StatePath(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(stateFolderMutex);
    return (fs::path(stateFolder.empty() ? folder : stateFolder) / "drives-state.ini").string();
}

class VirtualBackend : public Backend {
public:
    explicit VirtualBackend(const std::string& installFolder)
    {
        const std::string folder = installFolder.empty() ? std::string(".") : installFolder;
        const std::string iniPath = (fs::path(folder) / "drives.ini").string();
        const std::string statePath = StatePath(folder);
        const IniDocument ini(iniPath);
        for (int n = 0; n <= 20; ++n) {
            const std::string section = "CDROM" + std::to_string(n);
            if (ini.ReadSectionLines(section).empty())
                continue;
            auto drive = std::make_shared<VirtualWriter>(ini, section, n, folder, statePath);
            if (drive->Valid())
                drives_.push_back(std::move(drive));
        }
    }
    std::vector<std::shared_ptr<Drive>> Drives() override { return drives_; }

private:
    std::vector<std::shared_ptr<Drive>> drives_;
};

} // namespace

std::int64_t DefaultCapacity(std::int32_t t)
{
    switch (t) {
    case DISC_TYPE_CDROM:
    case DISC_TYPE_CDR:
    case DISC_TYPE_CDRW:
    case DISC_TYPE_DDCDROM:
    case DISC_TYPE_DDCDR:
    case DISC_TYPE_DDCDRW: return 737280000LL;
    case DISC_TYPE_DVDPLUSR_DL:
    case DISC_TYPE_DVDR_DL: return 8547991552LL;
    case DISC_TYPE_BDR:
    case DISC_TYPE_BDRE: return 25025314816LL;
    case DISC_TYPE_HDDVDROM:
    case DISC_TYPE_HDDVDR:
    case DISC_TYPE_HDDVDRW: return 15076180992LL;
    case DISC_TYPE_DVDRAM: return 4700372992LL;
    case DISC_TYPE_NO_MEDIA:
    case DISC_TYPE_UNKNOWN: return 0;
    default: return 4700372992LL;
    }
}

std::string VirtualDiscImage(const std::string& installFolder, const std::string& deviceName)
{
    const std::string folder = installFolder.empty() ? std::string(".") : installFolder;
    const std::string image = IniReadString(StatePath(folder), deviceName, "Image", "");
    return image.empty() ? image : ExpandHome(image, folder);
}

void SetDriveStateFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(stateFolderMutex);
    stateFolder = folder;
}

std::unique_ptr<Backend> MakeVirtualWriters(const std::string& installFolder)
{
    return std::make_unique<VirtualBackend>(installFolder);
}

} // namespace tl::engine
