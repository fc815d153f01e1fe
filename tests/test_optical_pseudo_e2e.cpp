// The optical-drive backend end to end on the burning library's pseudo-drives
// (a regular file acting as a writable disc): the drive found from drives.ini,
// a two-title VIDEO_TS burnt and read back with libdvdread, test mode, a
// cancel half-way, a disc too small, and an erase.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "burn/Burner.h"
#include "burn/DeviceFinder.h"
#include "burn/WriterList.h"
#include "engine/DiscEngine.h"
#include "engine/OpticalDrives.h"
#include "engine/VideoTree.h"
#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"
#include "support/RunToEnd.h"
#include "support/EngineFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/ShippedLanguages.h"
#include "support/TestLoop.h"
#include "support/VideoTsFixture.h"

using namespace tl;
using tl::test::EngineFolder;
using tl::test::TempFolder;
using tl::test::TitleSeconds;
using tl::test::TwoTitleDisc;
namespace fs = std::filesystem;

namespace {

// Gives drives.ini text with scanning off and one pseudo-drive on disc.iso; the relative path is
// joined to the engine folder, as the expected notices show. Tests append more keys through extra.
std::string PseudoIni(const std::string& extra = {})
{
    return "[OpticalDrives]\nScan=0\nPseudo1=disc.iso\n" + extra;
}

// Members are built in declaration order, so loop and prompts must come before burner, and burner
// and view before writers, which are built from them.
struct Rig {
    EngineFolder folder;
    tl::test::TestLoop loop;
    tl::test::ScriptedPrompts prompts;
    // Keeps only the texts handed to AddWriter, so a test can compare what the list would show;
    // the other view calls are ignored.
    struct NullView : WriterListView {
        void ClearWriters() override {}
        void AddWriter(const std::string& text) override { entries.push_back(text); }
        void SetWriterIndex(int) override {}
        void DiscStateChanged() override {}
        std::vector<std::string> entries;
    } view;
    TsbBurner burner{loop, prompts};
    TsbWriterList writers{burner, view, prompts};
    std::vector<int> progress;
    std::vector<int> eraseProgress;
    std::vector<std::string> status;
    std::vector<std::string> startStatus; // what the user heard when the engine started

    // beforeStart: what the program does before the engine starts (such as loading a language)
    explicit Rig(const std::string& ini, const std::function<void()>& beforeStart = {}) : folder(ini)
    {
        // The catalogue is reset before beforeStart runs, so a language it loads is the one in
        // force when the engine starts and reports.
        ResetCatalogue();
        if (beforeStart)
            beforeStart();
        ResetLastEngineProgress();
        // The handlers are attached before StartEngine so that notices given while the engine
        // starts and first searches for writers are caught.
        burner.Events().SetOnProgress([this](void*, int p) { progress.push_back(p); }, this);
        burner.Events().SetOnStatus([this](const std::string& t, int) { status.push_back(t); }, this);
        burner.Events().SetOnEraseProgress([this](void*, int p) { eraseProgress.push_back(p); }, this);
        burner.StartEngine();
        test::RefreshWriters(writers, loop);
        // The video options point at the two-title fixture's VIDEO_TS and set the label HOLIDAY,
        // which the burn test later reads back from the disc.
        burner.VideoOptions.VideoType = 2;
        burner.VideoOptions.VideoTSPath = TwoTitleDisc().Dir() + "DVD/VIDEO_TS";
        burner.VideoOptions.VolumeLabel = "HOLIDAY";
        burner.BurnOptions.EjectAfterBurn = false;
        // What was said during start and the first refresh moves to startStatus; status is cleared
        // so each test sees only the messages of its own operations.
        startStatus = status;
        status.clear();
    }
    // The file behind the pseudo-drive, inside the engine folder; it does not exist until
    // something writes it.
    std::string Image() const { return folder.Dir() + "disc.iso"; }
};

} // namespace

TEST(OpticalPseudoE2E, ConfiguredPseudoDriveIsListedAsAWriter)
{
    Rig rig(PseudoIni());
    ASSERT_EQ(rig.writers.WriterCount(), 1u);
    const TsbDeviceItem& item = rig.writers.Item(0);
    EXPECT_EQ(item.DeviceName, "CDROM0");
    EXPECT_EQ(item.DriveLetter, "E:");
    EXPECT_FALSE(item.Vendor.empty());
    EXPECT_FALSE(item.Product.empty());
    // The view's text is the drive letter, product and vendor run together with no separator.
    EXPECT_EQ(rig.view.entries, (std::vector<std::string>{"E:" + item.Product + item.Vendor}));
    EXPECT_EQ(rig.writers.SelectedDiscType, DISC_TYPE_DVDRAM);
    EXPECT_EQ(rig.writers.SelectedDiscSpace.Used, 0);
    EXPECT_EQ(rig.writers.SelectedDiscSpace.Total, 4700372992LL);
    EXPECT_GT(rig.burner.WriteSpeeds.Count(), 0u);
    // A usable drive gives no notice, so nothing is left in status after start.
    EXPECT_TRUE(rig.status.empty());
}

TEST(OpticalPseudoE2E, VirtualWritersKeepTheirNamesBesideIt)
{
    // The image writer section comes first and takes CDROM0; the pseudo-drive gets the next name,
    // CDROM1, and the next letter, F:.
    Rig rig(tl::test::WriterSection(0, "Image Writer", "DVDPLUSR") + PseudoIni());
    ASSERT_EQ(rig.writers.WriterCount(), 2u);
    EXPECT_EQ(rig.writers.Item(0).DeviceName, "CDROM0");
    EXPECT_EQ(rig.writers.Item(0).Product, "Image Writer");
    EXPECT_EQ(rig.writers.Item(1).DeviceName, "CDROM1");
    EXPECT_EQ(rig.writers.Item(1).DriveLetter, "F:");
}

TEST(OpticalPseudoE2E, AnUnusablePseudoDriveIsReportedNotListed)
{
    // "." is the engine folder itself, a folder and not a file; the second path has no existing
    // parent folder.
    const std::vector<std::pair<std::string, std::string>> table = {
        {".", "it is not a file that can be written and read back."}, // a folder
        {"no/such/folder/disc.iso", "Neither stdio-path nor its directory exist"},
    };
    for (const auto& [path, reason] : table) {
        // Each row starts its own engine so the notices of one path cannot mix with another's.
        Rig rig("[OpticalDrives]\nScan=0\nPseudo1=" + path + "\n");
        EXPECT_EQ(rig.writers.WriterCount(), 0u) << path;
        // the notice, then the writer search's own "Refresh Device!"
        ASSERT_EQ(rig.startStatus.size(), 2u) << path;
        EXPECT_EQ(rig.startStatus[1], "Refresh Device!");
        EXPECT_EQ(rig.startStatus[0],
                  "The pseudo-drive stdio:" + rig.folder.Dir() + path + " cannot be used: " + reason);
    }
}

// The engine names what is wrong; the user reads it in the language chosen.
TEST(OpticalPseudoE2E, AnUnusablePseudoDriveIsReportedInTheChosenLanguage)
{
    // These lists are saved here and put back after the catalogue reset below, so later tests see
    // them as they were before the language was loaded.
    const std::vector<std::string> filters = OpenFilterList;
    const std::vector<std::string> extensions = AviSynthExtList;
    {
        // The language is loaded through beforeStart, so it is already in force when the engine
        // reports the unusable drive.
        Rig rig("[OpticalDrives]\nScan=0\nPseudo1=.\n",
                [] { LoadLanguage(tl::test::ShippedLangsDir() + "Deutsch.ini"); });
        EXPECT_EQ(rig.writers.WriterCount(), 0u);
        ASSERT_FALSE(rig.startStatus.empty());
        EXPECT_EQ(rig.startStatus[0], "Das Pseudo-Laufwerk stdio:" + rig.folder.Dir() +
                                          ". kann nicht benutzt werden: es ist keine Datei, die geschrieben und "
                                          "wieder gelesen werden kann.");
    }
    ResetCatalogue();
    OpenFilterList = filters;
    AviSynthExtList = extensions;
}

TEST(OpticalPseudoE2E, TheUsersRefreshFindsADriveAddedAfterTheStart)
{
    Rig rig("[OpticalDrives]\nScan=0\n");
    ASSERT_EQ(rig.writers.WriterCount(), 0u);
    {
        // The inner block closes the stream, so drives.ini is fully written before any refresh
        // reads it.
        std::ofstream ini(rig.folder.Dir() + "drives.ini", std::ios::trunc);
        ini << PseudoIni("Pseudo2=no/such/folder/disc.iso\n");
    }
    // the session's own refreshes look at the drives the engine knows
    test::RefreshWriters(rig.writers, rig.loop);
    EXPECT_EQ(rig.writers.WriterCount(), 0u);
    // the user's Refresh looks for them again, off the loop's thread
    rig.status.clear();
    test::RefreshWriters(rig.writers, rig.loop, false, true);
    ASSERT_EQ(rig.writers.WriterCount(), 1u);
    EXPECT_EQ(rig.writers.Item(0).DeviceName, "CDROM0");
    EXPECT_EQ(rig.writers.SelectedDiscType, DISC_TYPE_DVDRAM);
    // and tells what it found but cannot use
    const std::string notice = "The pseudo-drive stdio:" + rig.folder.Dir() +
                               "no/such/folder/disc.iso cannot be used: Neither stdio-path nor its directory exist";
    // The notice is looked for anywhere in status, since the refresh may add other messages around
    // it.
    EXPECT_NE(std::find(rig.status.begin(), rig.status.end(), notice), rig.status.end())
        << ::testing::PrintToString(rig.status);
    // a burn to the drive found late works
    rig.burner.Lock();
    test::BurnVideo(rig.burner, rig.loop);
    EXPECT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
    EXPECT_EQ(TitleSeconds(rig.Image()), (std::vector<int>{2, 3}));
}

TEST(OpticalPseudoE2E, BurntDiscReadsBackWithItsTitlesAndErases)
{
    ASSERT_TRUE(fs::exists(TwoTitleDisc().Dir() + "DVD/VIDEO_TS/VIDEO_TS.IFO"));
    Rig rig(PseudoIni());
    rig.burner.Lock();
    test::BurnVideo(rig.burner, rig.loop);
    ASSERT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
    ASSERT_TRUE(fs::exists(rig.Image()));
    // The image is a whole number of 2048-byte blocks.
    EXPECT_EQ(fs::file_size(rig.Image()) % 2048, 0u);
    EXPECT_EQ(TitleSeconds(rig.Image()), (std::vector<int>{2, 3}));
    EXPECT_TRUE(fs::exists(TwoTitleDisc().Dir() + "DVD/notes.txt")); // the source is untouched

    ASSERT_GE(rig.progress.size(), 2u);
    EXPECT_EQ(rig.progress.front(), 0);
    EXPECT_EQ(rig.progress.back(), 100);
    // Progress never goes back: it starts at 0, ends at 100 and is sorted in between.
    EXPECT_TRUE(std::is_sorted(rig.progress.begin(), rig.progress.end()));
    EXPECT_EQ(rig.status, (std::vector<std::string>{"Start to burn...!", "Closing Session!"}));

    // the disc is no longer blank and carries its label
    test::RefreshWriters(rig.writers, rig.loop);
    // After a refresh the disc counts as used by exactly the bytes in the image.
    EXPECT_EQ(rig.writers.SelectedDiscSpace.Used, static_cast<std::int64_t>(fs::file_size(rig.Image())));
    EXPECT_EQ(rig.writers.Item(0).DiscLabel, "HOLIDAY");

    // erase through the engine: progress arrives as callback 14
    DiscEngineGrabber g = 0;
    char text[1024] = {};
    std::uint32_t status = 0;
    std::uint8_t detail[kFailureDetailSize] = {};
    // The callback captures nothing so it can be handed over as a plain function; its results go
    // through this static vector, cleared first.
    static std::vector<std::int64_t> steps;
    steps.clear();
    auto callback = [](std::int32_t number, void*, void* p1, void* p2) {
        if (number == 14)
            steps.push_back(*static_cast<std::int64_t*>(p2) * 100 / *static_cast<std::int64_t*>(p1));
    };
    // The grabber is opened by the device name the writer list reported for the pseudo-drive.
    ASSERT_EQ(DiscEngine_Grabber_CreateEx(&g, text, 1024, &status, detail, "CDROM0", callback, nullptr, 0), 0);
    EXPECT_EQ(DiscEngine_Grabber_Blank(g, text, 1024, &status, detail, ERASE_TYPE_BLANK_DISC_FAST), 0) << text;
    DiscEngine_Destroy(&g);
    EXPECT_EQ(steps, (std::vector<std::int64_t>{0, 100}));
    // A fast blank leaves the image file empty.
    EXPECT_EQ(fs::file_size(rig.Image()), 0u);

    // and through the burner's erase, as the erase dialog runs it
    test::BurnVideo(rig.burner, rig.loop);
    ASSERT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
    test::RefreshWriters(rig.writers, rig.loop);
    rig.burner.EraseOptions.FullErase = true;
    test::EraseDisc(rig.burner, rig.loop);
    EXPECT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
    EXPECT_EQ(rig.eraseProgress.back(), 100);
    test::RefreshWriters(rig.writers, rig.loop);
    EXPECT_EQ(rig.writers.SelectedDiscSpace.Used, 0);
}

TEST(OpticalPseudoE2E, TestModeWritesNothing)
{
    Rig rig(PseudoIni());
    rig.burner.BurnOptions.TestMode = true;
    test::BurnVideo(rig.burner, rig.loop);
    ASSERT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
    // Test mode may leave the image missing or empty but must not write data, while still
    // reporting success and 100.
    EXPECT_TRUE(!fs::exists(rig.Image()) || fs::file_size(rig.Image()) == 0);
    EXPECT_EQ(rig.progress.back(), 100);
}

TEST(OpticalPseudoE2E, DiscTooSmallIsRefusedAndTheFileUntouched)
{
    // The pseudo-disc is given a capacity of 1048576 bytes, less than the two-title image needs.
    Rig rig(PseudoIni("PseudoCapacity=1048576\n"));
    test::BurnVideo(rig.burner, rig.loop);
    EXPECT_FALSE(rig.burner.OperationOK);
    EXPECT_NE(rig.burner.LastError.find("exception 5,"), std::string::npos) << rig.burner.LastError;
    EXPECT_NE(rig.burner.LastError.find("The disc is too small"), std::string::npos) << rig.burner.LastError;
    // The burn is refused before any writing, so the image is missing or still empty.
    EXPECT_TRUE(!fs::exists(rig.Image()) || fs::file_size(rig.Image()) == 0);
}

TEST(OpticalPseudoE2E, CancelHalfWayEndsCancelledAndTheDriveStaysUsable)
{
    // A builder that gives the first megabyte at once and then hangs, so the
    // cancel lands while the drive waits for data.
    TempFolder bin("tl-slow-builder");
    // The builder passes any size query straight to genisoimage; otherwise it writes the whole
    // image to a side file, sends only its first 1048576 bytes and then sleeps 20 seconds.
    const std::string slow =
        bin.Write("slow-builder", "#!/bin/sh\ncase \"$*\" in *-print-size*) exec genisoimage \"$@\";; esac\n"
                                  "genisoimage \"$@\" > \"$0.iso\" || exit 1\n"
                                  "dd if=\"$0.iso\" bs=1048576 count=1 2>/dev/null\nexec sleep 20\n");
    // The script must be executable to be run as the builder program.
    fs::permissions(slow, fs::perms::owner_all);
    engine::SetImageBuilderProgram(slow);
    Rig rig(PseudoIni());
    std::atomic<bool> cancelled{false};
    // Polls every 50 ms, up to 300 times, and cancels once the image has at least 512 KiB, that is
    // while the drive waits for the rest of the data.
    std::thread canceller([&] {
        // wait until the drive has taken the first megabyte
        for (int i = 0; i < 300 && !cancelled; ++i) {
            std::error_code ec;
            // The error_code overloads keep the thread from throwing while the file is still being
            // made.
            if (fs::exists(rig.Image(), ec) && fs::file_size(rig.Image(), ec) >= std::uintmax_t{512} * 1024) {
                rig.burner.Cancel();
                cancelled = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    test::BurnVideo(rig.burner, rig.loop);
    canceller.join();
    // The normal builder is put back before the later burns in this test.
    engine::SetImageBuilderProgram("genisoimage");
    EXPECT_TRUE(cancelled);
    // Finishing in under 15 seconds shows the cancel did not wait for the builder's 20-second
    // sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_FALSE(rig.burner.OperationOK);
    // After the run the cancel flag is cleared again, so a later burn is not cancelled at once.
    EXPECT_FALSE(rig.burner.CancelRequested);
    EXPECT_EQ(rig.status.back(), "Burning Cancelled!");
    EXPECT_LT(fs::file_size(rig.Image()), 4u << 20);

    // the drive is free again: a plain burn after an erase works
    test::EraseDisc(rig.burner, rig.loop);
    EXPECT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
    test::BurnVideo(rig.burner, rig.loop);
    ASSERT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
    EXPECT_EQ(TitleSeconds(rig.Image()), (std::vector<int>{2, 3}));
}

TEST(OpticalPseudoE2E, WrittenDiscIsVerifiedThroughTheLibrary)
{
    Rig rig(PseudoIni());
    rig.burner.BurnOptions.Verify = true;
    rig.burner.Lock();
    test::BurnVideo(rig.burner, rig.loop);
    ASSERT_TRUE(rig.burner.OperationOK) << rig.burner.LastError;
    EXPECT_TRUE(rig.burner.Verified);
    // With Verify on, the verify start and pass texts come between the start of the burn and the
    // closing of the session.
    EXPECT_EQ(rig.status, (std::vector<std::string>{"Start to burn...!", Text("TLAPP_VerifyStarted"),
                                                    Text("TLAPP_VerifyPassed"), "Closing Session!"}));
}
