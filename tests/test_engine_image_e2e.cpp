// A VIDEO_TS folder written by the burner to a virtual writer, and the image
// read back by libdvdread with its titles. Also test mode, a cancelled write,
// a write that fails on the way and a write-once disc after the write.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "app/Format.h"
#include "app/Globals.h"
#include "burn/Burner.h"
#include "burn/EngineLog.h"
#include "burn/WriterList.h"
#include "engine/DiscEngine.h"
#include "engine/VideoTree.h"
#include "engine/VirtualWriters.h"
#include "lang/Catalogue.h"
#include "support/RunToEnd.h"
#include "support/EngineFixture.h"
#include "support/RunRecorders.h"
#include "support/ScriptedPrompts.h"
#include "support/TestLoop.h"
#include "support/VideoTsFixture.h"

using namespace tl;
using tl::test::EngineFolder;
using tl::test::TempFolder;
using tl::test::TitleSeconds;
using tl::test::TwoTitleDisc;
using tl::test::WriterSection;
namespace fs = std::filesystem;

namespace {

struct Rig {
    EngineFolder folder;
    tl::test::TestLoop loop;
    tl::test::ScriptedPrompts prompts;
    test::NullWriterView view;
    TsbBurner burner{loop, prompts};
    TsbWriterList writers{burner, view, prompts};
    std::vector<int> progress;
    std::vector<int> buffer;
    std::vector<std::string> status;

    explicit Rig(const std::string& ini) : folder(ini)
    {
        ResetCatalogue();
        ResetLastEngineProgress();
        burner.Events().SetOnProgress([this](void*, int p) { progress.push_back(p); }, this);
        burner.Events().SetOnBuffer([this](void*, int b) { buffer.push_back(b); }, this);
        burner.Events().SetOnStatus([this](const std::string& t, int) { status.push_back(t); }, this);
        burner.StartEngine();
        test::RefreshWriters(writers, loop);
        burner.VideoOptions.VideoType = 2;
        burner.VideoOptions.VideoTSPath = TwoTitleDisc().Dir() + "DVD/VIDEO_TS";
        burner.VideoOptions.VolumeLabel = "HOLIDAY";
        status.clear();
    }
    ~Rig() { InstallEngineLog(nullptr); }
    // Switches the engine log on, into the installation folder.
    void LogToFolder()
    {
        folder.Folder().Write(kRegistryFileName, "[HKEY_LOCAL_MACHINE\\Software\\Virudi Divariru "
                                                 "Software\\DiscEngineAppSample]\nLogEnabled=1\n");
        InstallEngineLog(std::make_unique<TsbLogger>(folder.Dir() + kRegistryFileName, folder.Dir() + "tessaline"));
    }
    std::string Log() const
    {
        std::error_code ec;
        return fs::exists(folder.Dir() + "tessaline.log", ec) ? TempFolder::Read(folder.Dir() + "tessaline.log")
                                                              : std::string();
    }
    std::string Images() const { return folder.Dir() + "images/"; }
};

// Every file below a folder with its size.
std::map<std::string, std::uintmax_t> Listing(const fs::path& folder)
{
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = entry.file_size();
    return files;
}

// Lowers the limit on the size of files this process and its children
// write, for as long as it lives; a write past it fails instead of killing.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved_;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

} // namespace

TEST(EngineImageE2E, WrittenImageReadsBackWithItsTitles)
{
    ASSERT_TRUE(fs::exists(TwoTitleDisc().Dir() + "DVD/VIDEO_TS/VIDEO_TS.IFO"));
    Rig rig(WriterSection(0, "Image Writer", "DVDPLUSR", "FreshDiscOnLoad=1"));
    rig.burner.Lock();
    test::BurnVideo(rig.burner, rig.loop);
    ASSERT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
    const std::string image = rig.Images() + "Disc 1.iso";
    ASSERT_TRUE(fs::exists(image));
    EXPECT_FALSE(fs::exists(image + ".part"));
    EXPECT_EQ(fs::file_size(image) % 2048, 0u);
    EXPECT_EQ(TitleSeconds(image), (std::vector<int>{2, 3}));

    // events: 0 from the burner, the engine's percents, 100 at the end and 100 for closing the session
    ASSERT_GE(rig.progress.size(), 3u);
    EXPECT_EQ(rig.progress.front(), 0);
    EXPECT_EQ(rig.progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(rig.progress.begin(), rig.progress.end()));
    EXPECT_FALSE(rig.buffer.empty());
    EXPECT_EQ(rig.status, (std::vector<std::string>{"Start to burn...!", "Closing Session!", "Eject!"}));

    // the write-once disc is no longer blank; eject and load bring a fresh one
    test::RefreshWriters(rig.writers, rig.loop); // the tray is open: no disc
    EXPECT_EQ(rig.writers.SelectedDiscType, DISC_TYPE_NO_MEDIA);
    rig.burner.Load();
    test::RefreshWriters(rig.writers, rig.loop);
    EXPECT_EQ(rig.writers.SelectedDiscType, DISC_TYPE_DVDPLUSR);
    EXPECT_EQ(rig.writers.SelectedDiscSpace.Used, 0);
    test::BurnVideo(rig.burner, rig.loop);
    ASSERT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
    EXPECT_TRUE(fs::exists(rig.Images() + "Disc 2.iso"));
}

TEST(EngineImageE2E, NonBlankWriteOnceDiscIsRefused)
{
    Rig rig(WriterSection(0, "W", "DVDR", "DiscUsed=2048"));
    rig.burner.BurnOptions.EjectAfterBurn = false;
    test::BurnVideo(rig.burner, rig.loop);
    EXPECT_FALSE(rig.burner.OperationOK);
    EXPECT_EQ(rig.burner.LastError, "DiscEngine_Grabber_TrackAtOnceFromTree() failed, exception 5, status 12290, "
                                    "text \"The disc is not blank\"");
}

TEST(EngineImageE2E, TestModeWritesNothing)
{
    Rig rig(WriterSection(0, "W", "DVDPLUSR"));
    rig.burner.BurnOptions.TestMode = true;
    test::BurnVideo(rig.burner, rig.loop);
    ASSERT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
    EXPECT_FALSE(fs::exists(rig.Images()) && !fs::is_empty(rig.Images()));
    EXPECT_EQ(rig.status, (std::vector<std::string>{"Start to burn...!"})); // no close, no eject
    test::RefreshWriters(rig.writers, rig.loop);
    EXPECT_EQ(rig.writers.SelectedDiscSpace.Used, 0);
}

// A cancel ends the write as a cancel, wherever in the write it lands, and
// leaves no image, whole or partial, and a blank disc that names none.
TEST(EngineImageE2E, CancelledWriteLeavesNoImage)
{
    TempFolder bin("tl-slow-builder");
    // hangs after its output, so the cancel lands mid-write
    const std::string hanging =
        bin.Write("hanging-builder",
                  "#!/bin/sh\ngenisoimage \"$@\"\ncase \"$*\" in *-print-size*) exit 0;; esac\nexec sleep 20\n");
    // takes its time to measure the image, so the cancel lands before the write begins
    const std::string measuring = bin.Write(
        "measuring-builder", "#!/bin/sh\ncase \"$*\" in *-print-size*) sleep 1;; esac\nexec genisoimage \"$@\"\n");
    for (const std::string& program : {hanging, measuring})
        fs::permissions(program, fs::perms::owner_all);
    struct Restore {
        ~Restore() { engine::SetImageBuilderProgram("genisoimage"); }
    } restore;

    struct Case {
        const char* name;
        std::string builder;
        // when the cancel comes: at this status text, or at the engine's
        // progress of this percent
        std::string atStatus;
        int atPercent;
    };
    const Case cases[] = {
        {"in the middle of the write", hanging, "", 100},
        {"while the image is still being measured", measuring, "Start to burn...!", -1},
        {"as the last byte is written", "genisoimage", "", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::SetImageBuilderProgram(c.builder);
        Rig rig(WriterSection(0, "W", "DVDPLUSR"));
        bool cancelled = false;
        const auto cancel = [&] {
            if (!cancelled) {
                cancelled = true;
                rig.burner.Cancel();
            }
        };
        rig.burner.Events().SetOnProgress(
            [&](void* sender, int p) {
                rig.progress.push_back(p);
                if (!sender && p == c.atPercent)
                    cancel();
            },
            &rig);
        rig.burner.Events().SetOnStatus(
            [&](const std::string& text, int) {
                rig.status.push_back(text);
                if (text == c.atStatus)
                    cancel();
            },
            &rig);
        test::BurnVideo(rig.burner, rig.loop);
        ASSERT_TRUE(cancelled);
        EXPECT_FALSE(rig.burner.OperationOK);
        EXPECT_FALSE(rig.burner.CancelRequested);
        EXPECT_EQ(rig.burner.LastError, "");
        EXPECT_EQ(rig.status.back(), "Burning Cancelled!");
        EXPECT_TRUE(!fs::exists(rig.Images()) || fs::is_empty(rig.Images())) << rig.Images();
        test::RefreshWriters(rig.writers, rig.loop);
        EXPECT_EQ(rig.writers.SelectedDiscSpace.Used, 0);
        EXPECT_EQ(engine::VirtualDiscImage(rig.folder.Dir(), "CDROM0"), "");

        // the cancel is over with the write: the next one goes through
        engine::SetImageBuilderProgram("genisoimage");
        test::BurnVideo(rig.burner, rig.loop);
        EXPECT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
        EXPECT_TRUE(fs::exists(rig.Images() + "Disc 1.iso"));
    }
}

TEST(EngineImageE2E, FailedWriteLeavesNoImageAndTheFolderUntouched)
{
    // The image goes where the case says; each case makes that place fail in
    // its own way, before the write or on the way.
    TempFolder out("tl-failing-image");
    const fs::path videoTs = TwoTitleDisc().Path() / "DVD" / "VIDEO_TS";
    const auto before = Listing(videoTs);
    struct Case {
        const char* name;
        std::string extra;                 // drives.ini lines of the writer
        std::function<void(Rig&)> arrange; // makes the place fail
        bool limitFileSize;                // files may not grow past 256 KiB meanwhile
        std::string expected;              // in the failure text
        std::vector<fs::path> absent;      // no image, whole or partial, here
    };
    const Case cases[] = {
        {"a disk that fills up while the builder writes",
         "",
         [](Rig&) {},
         true,
         "Writing the disc image failed: genisoimage: File too large",
         {}},
        {"an image folder that cannot be made",
         "",
         [](Rig& rig) { rig.folder.Folder().Write("images", "a file where the folder should be"); },
         false,
         "Cannot create the disc image",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(WriterSection(0, "W", "DVDPLUSR", c.extra));
        rig.LogToFolder();
        rig.burner.BurnOptions.EjectAfterBurn = false;
        c.arrange(rig);
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.limitFileSize)
                limit = std::make_unique<FileSizeLimit>(256 * 1024);
            test::BurnVideo(rig.burner, rig.loop);
        }
        EXPECT_FALSE(rig.burner.OperationOK);
        EXPECT_NE(rig.burner.LastError.find(c.expected), std::string::npos) << rig.burner.LastError;
        EXPECT_NE(rig.Log().find(rig.burner.LastError), std::string::npos) << rig.Log();
        std::vector<fs::path> absent = c.absent;
        if (fs::is_directory(rig.Images()))
            for (const auto& entry : fs::directory_iterator(rig.Images()))
                absent.push_back(entry.path()); // anything at all in the image folder is a leftover
        for (const fs::path& leftover : absent)
            EXPECT_FALSE(fs::exists(fs::symlink_status(leftover))) << leftover;
        test::RefreshWriters(rig.writers, rig.loop);
        EXPECT_EQ(rig.writers.SelectedDiscType, DISC_TYPE_DVDPLUSR);
        EXPECT_EQ(rig.writers.SelectedDiscSpace.Used, 0);
        EXPECT_EQ(Listing(videoTs), before);
    }
}

// Every file below a folder, and every link there with where it points: what
// a write must leave as it was.
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        contents[name] =
            entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string() : TempFolder::Read(entry.path());
    }
    return contents;
}

// The engine started again on a rig's installation folder with a new
// drives.ini, as the next program run of that installation would.
void Reinstall(Rig& rig, const std::string& drivesIni)
{
    rig.folder.Folder().Write("drives.ini", drivesIni);
    InitPaths(rig.folder.Dir());
    rig.folder.Restart();
    rig.burner.StartEngine();
    test::RefreshWriters(rig.writers, rig.loop);
}

// Two installations writing into one image folder, a disc state that names a
// file the user has, and files that turn up while the image is written: the
// write takes the next free name and leaves every file it did not make as it
// was, byte for byte.
TEST(EngineImageE2E, AnImageNeverReplacesAFileTheWriteDidNotMake)
{
    // A builder that waits a moment after writing, so that a name can be
    // taken while the image still has its temporary name.
    TempFolder bin("tl-pausing-builder");
    const std::string pausing =
        bin.Write("pausing-builder", "#!/bin/sh\ngenisoimage \"$@\" || exit $?\n"
                                     "case \"$*\" in *-print-size*) exit 0;; esac\nexec sleep 1\n");
    fs::permissions(pausing, fs::perms::owner_all);
    struct Restore {
        ~Restore() { engine::SetImageBuilderProgram("genisoimage"); }
    } restore;
    const std::string ini = WriterSection(0, "Image Writer", "DVDPLUSR", "FreshDiscOnLoad=1");
    const std::string mine = "a file of the user's\n";

    struct Case {
        const char* name;
        // Puts things into the shared image folder before the write.
        std::function<void(Rig& a, const fs::path& shared)> arrange;
        std::string expected; // the name the image gets
        // files that turn up during the write, with what they hold
        std::map<std::string, std::string> turnUp = {};
    };
    const Case cases[] = {
        {"another installation wrote the name a failed write had chosen",
         [&](Rig& a, const fs::path& shared) {
             Reinstall(a, ini + "FailWriteAt=50\n");
             test::BurnVideo(a.burner, a.loop); // fails, and ejects the disc
             ASSERT_FALSE(a.burner.OperationOK);
             // the blank disc names no image
             EXPECT_EQ(engine::VirtualDiscImage(a.folder.Dir(), "CDROM0"), "");
             {
                 Rig b(ini);
                 fs::create_directory_symlink(shared, fs::path(b.folder.Dir()) / "images");
                 test::BurnVideo(b.burner, b.loop);
                 ASSERT_TRUE(b.burner.OperationOK) << b.burner.LastError;
                 ASSERT_TRUE(fs::exists(shared / "Disc 1.iso"));
             }
             Reinstall(a, ini);
             a.burner.Load();
         },
         "Disc 2.iso"},
        {"the disc state names a file of the user",
         [&](Rig& a, const fs::path& shared) {
             std::ofstream(shared / "Disc 1.iso", std::ios::binary) << mine;
             a.folder.Folder().Write("drives-state.ini", "[CDROM0]\nDisc=DVDPLUSR\nUsed=0\nTray=Closed\nImage=" +
                                                             (shared / "Disc 1.iso").string() + "\n");
             Reinstall(a, ini);
         },
         "Disc 2.iso"},
        {"a link to a file of the user under the temporary name",
         [&](Rig&, const fs::path& shared) {
             std::ofstream(shared / "Mine.txt", std::ios::binary) << mine;
             fs::create_symlink(shared / "Mine.txt", shared / "Disc 1.iso.part");
         },
         "Disc 2.iso"},
        {"a file of the user turns up under the name while the image is written",
         [&](Rig& a, const fs::path& shared) {
             engine::SetImageBuilderProgram(pausing);
             a.burner.Events().SetOnProgress(
                 [&a, shared, mine](void* sender, int p) {
                     a.progress.push_back(p);
                     if (!sender && !fs::exists(shared / "Disc 1.iso"))
                         std::ofstream(shared / "Disc 1.iso", std::ios::binary) << mine;
                 },
                 &a);
         },
         "Disc 2.iso",
         {{"Disc 1.iso", mine}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder shared("tl-shared-images");
        Rig a(ini);
        fs::create_directory_symlink(shared.Path(), fs::path(a.folder.Dir()) / "images");
        c.arrange(a, shared.Path());
        if (HasFatalFailure())
            return;
        auto before = Contents(shared.Path());
        before.insert(c.turnUp.begin(), c.turnUp.end());

        test::BurnVideo(a.burner, a.loop);
        engine::SetImageBuilderProgram("genisoimage");
        ASSERT_TRUE(a.burner.OperationOK) << a.burner.LastError;
        const fs::path image = shared.Path() / c.expected;
        EXPECT_EQ(engine::VirtualDiscImage(a.folder.Dir(), "CDROM0"), a.Images() + c.expected);
        EXPECT_EQ(TitleSeconds(image.string()), (std::vector<int>{2, 3}));
        auto after = Contents(shared.Path());
        after.erase(c.expected);
        for (const auto& [name, bytes] : before) {
            EXPECT_TRUE(after.count(name)) << name << " is gone";
            EXPECT_TRUE(after[name] == bytes) << name << " was changed";
        }
        EXPECT_EQ(after.size(), before.size()) << "a file was left over";
    }
}

TEST(EngineImageE2E, ReadOnlyInstallationKeepsTheDiscStateWithTheUsersSettings)
{
    TempFolder config("tl-user-config");
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    Rig rig(WriterSection(0, "W", "DVDPLUSR"));
    struct Restore {
        const Rig& rig;
        bool had;
        std::string value;
        ~Restore()
        {
            if (had)
                ::setenv("XDG_CONFIG_HOME", value.c_str(), 1);
            else
                ::unsetenv("XDG_CONFIG_HOME");
            engine::SetDriveStateFolder({});
            InitPaths(rig.folder.Dir());
            DiscEngine_UpStartEx("");
        }
    } restore{rig, saved != nullptr, savedValue};

    // the next program run finds its installation folder read-only
    InitPaths(rig.folder.Dir(), false);
    DiscEngine_UpStartEx("");
    rig.burner.StartEngine();
    test::RefreshWriters(rig.writers, rig.loop);
    rig.burner.BurnOptions.EjectAfterBurn = false;
    test::BurnVideo(rig.burner, rig.loop);
    ASSERT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
    EXPECT_FALSE(fs::exists(rig.folder.Folder().Path() / "drives-state.ini"));
    const fs::path state = config.Path() / "Tessaline" / "drives-state.ini";
    ASSERT_TRUE(fs::exists(state));
    EXPECT_NE(TempFolder::Read(state).find("Used="), std::string::npos);

    // and the run after it still sees the written disc
    DiscEngine_UpStartEx("");
    rig.burner.StartEngine();
    test::RefreshWriters(rig.writers, rig.loop);
    EXPECT_GT(rig.writers.SelectedDiscSpace.Used, 0);
}

namespace {

// The first sector of a file in an ISO 9660 image, found by its name in the
// root directory's folder VIDEO_TS.
std::int64_t FirstSectorOf(const std::string& image, const std::string& name)
{
    const std::string bytes = TempFolder::Read(image);
    auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    auto find = [&](std::size_t dir, std::size_t size, const std::string& wanted) -> std::int64_t {
        for (std::size_t at = dir; at < dir + size;) {
            const std::size_t length = static_cast<unsigned char>(bytes[at]);
            if (length == 0) {
                at = (at / 2048 + 1) * 2048;
                continue;
            }
            const std::string record = bytes.substr(at + 33, static_cast<unsigned char>(bytes[at + 32]));
            if (record.rfind(wanted, 0) == 0)
                return le32(at + 2);
            at += length;
        }
        return -1;
    };
    const std::size_t root = 16 * 2048 + 156;
    const std::int64_t videoTs = find(std::size_t{le32(root + 2)} * 2048, le32(root + 10), "VIDEO_TS");
    if (videoTs < 0)
        return -1;
    return find(static_cast<std::size_t>(videoTs) * 2048, 2048, name);
}

} // namespace

TEST(EngineImageE2E, VerifyAfterTheWriteReadsTheImageBack)
{
    // A good write verifies, and says so.
    {
        Rig rig(WriterSection(0, "Image Writer", "DVDPLUSR"));
        std::vector<int> verifyPercents;
        rig.burner.Events().SetOnVerifyProgress([&](int p, std::int64_t) { verifyPercents.push_back(p); }, &rig);
        rig.burner.BurnOptions.Verify = true;
        rig.burner.Lock();
        test::BurnVideo(rig.burner, rig.loop);
        ASSERT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
        EXPECT_TRUE(rig.burner.Verified);
        EXPECT_FALSE(rig.burner.VerifyFailed);
        ASSERT_FALSE(verifyPercents.empty());
        EXPECT_EQ(verifyPercents.front(), 0);
        EXPECT_EQ(verifyPercents.back(), 100);
        EXPECT_EQ(rig.status, (std::vector<std::string>{"Start to burn...!", Text("TLAPP_VerifyStarted"),
                                                        Text("TLAPP_VerifyPassed"), "Closing Session!", "Eject!"}));
    }

    // One byte changed after the write: the failure names the sector and
    // the file it belongs to, or says that it is in no file.
    const std::int64_t vobSector = [] {
        Rig probe(WriterSection(0, "Image Writer", "DVDPLUSR"));
        probe.burner.Lock();
        test::BurnVideo(probe.burner, probe.loop);
        return FirstSectorOf(probe.Images() + "Disc 1.iso", "VTS_01_1.VOB");
    }();
    ASSERT_GT(vobSector, 16);
    struct Case {
        std::int64_t byte;
        std::int64_t sector;
        std::string file;
    };
    for (const Case& c : {Case{(vobSector + 3) * 2048 + 100, vobSector + 3, "VIDEO_TS/VTS_01_1.VOB"},
                          Case{16 * 2048 + 900, 16, Text("TLAPP_VerifyNoFile")}}) {
        SCOPED_TRACE(c.file);
        Rig rig(WriterSection(0, "Image Writer", "DVDPLUSR", "FlipByteAfterWrite=" + std::to_string(c.byte)));
        rig.burner.BurnOptions.Verify = true;
        rig.burner.Lock();
        test::BurnVideo(rig.burner, rig.loop);
        EXPECT_FALSE(rig.burner.OperationOK);
        EXPECT_FALSE(rig.burner.Verified);
        EXPECT_TRUE(rig.burner.VerifyFailed);
        EXPECT_EQ(rig.burner.LastError, Format(Text("TLAPP_VerifyMismatch"), {c.sector, c.file}));
    }

    // Without the option nothing is read back; in test mode there is nothing to read.
    for (const bool testMode : {false, true}) {
        Rig rig(WriterSection(0, "Image Writer", "DVDPLUSR", "FlipByteAfterWrite=40000"));
        rig.burner.BurnOptions.Verify = testMode;
        rig.burner.BurnOptions.TestMode = testMode;
        rig.burner.Lock();
        test::BurnVideo(rig.burner, rig.loop);
        EXPECT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
        EXPECT_FALSE(rig.burner.Verified);
    }
}

TEST(EngineImageE2E, AnImageFileIsWrittenAsItIs)
{
    // An image made by an earlier write is burnt again byte for byte, and verifies.
    const TempFolder source("tl-image-src");
    {
        Rig first(WriterSection(0, "Image Writer", "DVDPLUSR"));
        first.burner.Lock();
        test::BurnVideo(first.burner, first.loop);
        ASSERT_TRUE(first.burner.OperationOK) << first.burner.LastError;
        fs::copy_file(first.Images() + "Disc 1.iso", source.Dir() + "holiday.iso");
    }
    Rig rig(WriterSection(0, "Image Writer", "DVDR"));
    rig.burner.VideoOptions.ImagePath = source.Dir() + "holiday.iso";
    rig.burner.BurnOptions.Verify = true;
    rig.burner.Lock();
    test::BurnVideo(rig.burner, rig.loop);
    ASSERT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
    EXPECT_TRUE(rig.burner.Verified);
    EXPECT_EQ(TempFolder::Read(rig.Images() + "Disc 1.iso"), TempFolder::Read(source.Dir() + "holiday.iso"));
    EXPECT_EQ(engine::IsoVolumeLabel(rig.Images() + "Disc 1.iso"), "HOLIDAY");

    // A file that is not there fails before anything is written.
    Rig missing(WriterSection(0, "Image Writer", "DVDR"));
    missing.burner.VideoOptions.ImagePath = source.Dir() + "gone.iso";
    missing.burner.Lock();
    test::BurnVideo(missing.burner, missing.loop);
    EXPECT_FALSE(missing.burner.OperationOK);
    EXPECT_NE(missing.burner.LastError.find("DiscEngine_Image_Create() failed"), std::string::npos)
        << missing.burner.LastError;
    EXPECT_FALSE(fs::exists(missing.Images() + "Disc 1.iso"));
}
