// The burner, device discovery, the writer list and the speed lists on virtual writers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "app/Globals.h"
#include "burn/Burner.h"
#include "burn/CallBackEventer.h"
#include "burn/DeviceFinder.h"
#include "burn/EngineLog.h"
#include "burn/WriterList.h"
#include "lang/Catalogue.h"
#include "support/RunToEnd.h"
#include "support/EngineFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TestLoop.h"

using namespace tl;
using tl::test::EngineFolder;
using tl::test::ScriptedPrompts;
using tl::test::TestLoop;
using tl::test::WriterSection;

namespace {

// Collects every event the burner raises, in order, so a test can compare whole sequences. Each
// handler is registered with this object as its owner, and the destructor detaches that owner, so
// the eventer stops calling into these vectors once the struct is gone.
struct Events {
    std::vector<int> progress;
    std::vector<std::string> status;
    std::vector<int> eraseProgress;
    std::vector<bool> eraseDone;
    std::vector<std::string> eraseErrors;
    TsbCallBackEventer& e;
    explicit Events(TsbCallBackEventer& events) : e(events)
    {
        e.SetOnProgress([this](void*, int p) { progress.push_back(p); }, this);
        e.SetOnStatus([this](const std::string& t, int) { status.push_back(t); }, this);
        e.SetOnEraseProgress([this](void*, int p) { eraseProgress.push_back(p); }, this);
        e.SetOnEraseDone([this](void*, bool ok) { eraseDone.push_back(ok); }, this);
        e.SetOnEraseError([this](void*, const std::string& t) { eraseErrors.push_back(t); }, this);
    }
    ~Events() { e.Detach(this); }
};

// Records what the writer list pushes to its view: the entry texts, the selected index
// (ClearWriters sets it back to -1 along with the entries) and a count of disc state
// notifications.
struct View : WriterListView {
    std::vector<std::string> entries;
    int index = -1;
    int stateChanges = 0;
    void ClearWriters() override { entries.clear(), index = -1; }
    void AddWriter(const std::string& text) override { entries.push_back(text); }
    void SetWriterIndex(int i) override { index = i; }
    void DiscStateChanged() override { ++stateChanges; }
};

// Records each call of the progress form as a text line in the caller's vector, in call order. It
// keeps the cancel handler so a test can press Cancel itself.
struct Form : OperationProgressView {
    std::vector<std::string>* calls;
    std::function<void()> cancel;
    explicit Form(std::vector<std::string>* c) : calls(c) {}
    void SetCaption(const std::string& t) override { calls->push_back("caption " + t); }
    void SetInfo(const std::string& t) override { calls->push_back("info " + t); }
    void SetCancelVisible(bool v) override { calls->push_back(v ? "cancel shown" : "cancel hidden"); }
    void SetCancelHandler(std::function<void()> h) override { cancel = std::move(h); }
    void ShowForm() override { calls->push_back("show"); }
    void HideForm() override { calls->push_back("hide"); }
};

// An installation folder, a logging engine log, and a burner with its writer list.
struct Rig {
    // Members are built in declaration order, and the code needs that order: the burner takes the
    // loop and prompts, the writer list takes the burner and view, and the recorder subscribes to
    // the burner's eventer. Destruction runs in reverse, so the recorder detaches before the
    // burner is destroyed.
    EngineFolder folder;
    TestLoop loop;
    ScriptedPrompts prompts;
    View view;
    TsbBurner burner{loop, prompts};
    TsbWriterList writers{burner, view, prompts};
    Events events{burner.Events()};

    explicit Rig(const std::string& drivesIni) : folder(drivesIni)
    {
        // The catalogue is reset so the status texts compared below are the English ones, whatever
        // an earlier test set. The file that enables logging is written before the logger is made
        // from it, and the engine starts only once the log is installed.
        ResetCatalogue();
        folder.Folder().Write(kRegistryFileName, "[HKEY_LOCAL_MACHINE\\Software\\Virudi Divariru "
                                                 "Software\\DiscEngineAppSample]\nLogEnabled=1\n");
        InstallEngineLog(std::make_unique<TsbLogger>(folder.Dir() + kRegistryFileName, folder.Dir() + "tessaline"));
        burner.StartEngine();
    }
    // The destructor body runs before any member is destroyed, so the log is uninstalled while the
    // burner still exists.
    ~Rig() { InstallEngineLog(nullptr); }
    // Returns an empty string when no log file was created, so an empty result means nothing was
    // logged at all.
    std::string Log() const
    {
        std::error_code ec;
        return std::filesystem::exists(folder.Dir() + "tessaline.log", ec)
                   ? tl::test::TempFolder::Read(folder.Dir() + "tessaline.log")
                   : std::string();
    }
};

} // namespace

TEST(Burner, OperationsWithNoDeviceOpen)
{
    Rig rig(WriterSection(0, "W", "DVDPLUSR"));
    TsbBurner& b = rig.burner;
    // Grabber 0 means no device is open. The calls that follow must then show no prompt and write
    // no log line.
    ASSERT_EQ(b.Grabber, 0u);
    b.Eject();
    b.Load();
    b.Lock();
    b.Release();
    b.CloseDevice();
    EXPECT_TRUE(rig.prompts.shown.empty());
    EXPECT_EQ(rig.Log(), "");
    b.CloseSession(); // still raises its progress of 100
    EXPECT_EQ(rig.events.progress, (std::vector<int>{100}));
    EXPECT_TRUE(rig.events.status.empty());
    b.Cancel(); // still marks the cancel
    EXPECT_TRUE(b.CancelRequested);
    EXPECT_EQ(rig.Log(), "");

    // A video type beyond DVD-Video does nothing at all.
    b.CancelRequested = false;
    rig.events.progress.clear();
    b.VideoOptions.VideoType = 3;
    tl::test::BurnVideo(b, rig.loop);
    EXPECT_TRUE(rig.events.progress.empty());
    EXPECT_TRUE(rig.events.status.empty());

    // A burn without a device fails on the missing folder and reports it.
    b.VideoOptions.VideoType = 2;
    // Points at a folder that does not exist, so the create call fails. LastError is checked with
    // rfind at position 0, which is a starts-with test, because the quoted text after the prefix
    // is not fixed.
    b.VideoOptions.VideoTSPath = rig.folder.Dir() + "nowhere/VIDEO_TS";
    tl::test::BurnVideo(b, rig.loop);
    EXPECT_FALSE(b.OperationOK);
    EXPECT_EQ(b.LastError.rfind("DiscEngine_DVDVideo_Create() failed, exception 8, status 0, text \"", 0), 0u)
        << b.LastError;
    // The failed burn raises progress 0 at its start and then 100 twice, with the start status
    // given once.
    EXPECT_EQ(rig.events.progress, (std::vector<int>{0, 100, 100}));
    EXPECT_EQ(rig.events.status, (std::vector<std::string>{"Start to burn...!"}));

    // An erase without a device fails and says so.
    b.EraseOptions.ShowEraseProgress = false;
    // With ShowEraseProgress off, the failed erase reports only progress 0, then one done event
    // with false and one error text.
    tl::test::EraseDisc(b, rig.loop);
    EXPECT_FALSE(b.OperationOK);
    EXPECT_EQ(rig.events.eraseDone, (std::vector<bool>{false}));
    ASSERT_EQ(rig.events.eraseErrors.size(), 1u);
    EXPECT_EQ(rig.events.eraseErrors[0].rfind("DiscEngine_Grabber_Blank failed, exception 2", 0), 0u);
    EXPECT_EQ(rig.events.eraseProgress, (std::vector<int>{0}));
}

TEST(Burner, OpenDeviceFailureStopsTheCallerWithItsText)
{
    // The Fault.Create entry makes the device's create call fail with exception 3, status 17 and
    // the given text, and the thrown Error carries them word for word.
    Rig rig(WriterSection(0, "W", "DVDPLUSR", "Fault.Create=3,17,Gone away"));
    rig.burner.TransportType = ttSpti;
    rig.burner.DeviceName = "CDROM0";
    try {
        rig.burner.OpenDevice();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "DiscEngine_Grabber_Create() failed, exception 3, status 17, text \"Gone away\"");
    }
    // After the failure no grabber is kept, and the log still shows that the create was attempted.
    EXPECT_EQ(rig.burner.Grabber, 0u);
    EXPECT_NE(rig.Log().find(": DiscEngine_Grabber_Create (before create)\r\n"), std::string::npos);
}

TEST(Burner, LockAndReleaseFailureTextsEndInBackslashN)
{
    // Two fault entries, one per line of the section, make Lock and Release fail in the same way.
    Rig rig(WriterSection(0, "W", "DVDPLUSR", "Fault.Lock=9,2,Busy\nFault.Release=9,2,Busy"));
    tl::test::RefreshWriters(rig.writers, rig.loop);
    ASSERT_NE(rig.burner.Grabber, 0u);
    rig.burner.Lock();
    // The expected text ends with a backslash followed by an n: two characters, not a newline.
    EXPECT_EQ(rig.burner.LastError, "DiscEngine_Grabber_Lock() failed, exception 9, status 2, text \"Busy\"\\n");
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].text, rig.burner.LastError);
    EXPECT_EQ(rig.prompts.shown[0].kind, MsgKind::Error);
    // Release sets the same kind of LastError but shows no dialog, so the prompt count stays at
    // one.
    rig.burner.Release();
    EXPECT_EQ(rig.burner.LastError, "DiscEngine_Grabber_Release() failed, exception 9, status 2, text \"Busy\"\\n");
    EXPECT_EQ(rig.prompts.shown.size(), 1u); // no dialog for Release
}

TEST(Burner, EjectReportsItsOutcome)
{
    // Only the second writer fails to eject, so choosing each in turn shows both outcomes.
    Rig rig(WriterSection(0, "W", "DVDPLUSR") + WriterSection(1, "V", "DVDPLUSR", "Fault.Eject=5,1,Stuck"));
    tl::test::RefreshWriters(rig.writers, rig.loop);
    rig.writers.WriterChosen(0);
    // Clears the statuses raised by the refresh, so only the two eject texts remain.
    rig.events.status.clear();
    rig.burner.Eject();
    rig.writers.WriterChosen(1);
    rig.burner.Eject();
    EXPECT_EQ(rig.events.status, (std::vector<std::string>{"Eject!", "Eject failed!"}));
    EXPECT_EQ(rig.burner.LastError, "DiscEngine_Grabber_Eject() failed, exception 5, status 1, text \"Stuck\"");
}

TEST(Discovery, LastWriterIsChosenFirstAndAPickIsKept)
{
    Rig rig(WriterSection(0, "Alpha", "DVDPLUSR") + WriterSection(1, "Beta", "NO_MEDIA"));
    tl::test::RefreshWriters(rig.writers, rig.loop);
    // Each entry is the drive letter, then the product, then the vendor. The letter follows the
    // device number from E:, so device 1 is F: here and device 4 is I: in a later test.
    EXPECT_EQ(rig.view.entries, (std::vector<std::string>{"E:AlphaTestVendor", "F:BetaTestVendor"}));
    // The last writer is preselected: view index 1 is device number 2, with the name CDROM1.
    EXPECT_EQ(rig.view.index, 1);
    EXPECT_EQ(rig.writers.SelectedDeviceNumber, 2);
    EXPECT_EQ(rig.burner.DeviceName, "CDROM1");
    EXPECT_EQ(rig.writers.SelectedDiscType, DISC_TYPE_NO_MEDIA);
    EXPECT_EQ(rig.writers.Item(1).DiscSpace.Total, 0); // no disc: no space query

    // After a writer is picked, the next refresh keeps that pick instead of moving back to the
    // last writer.
    rig.writers.WriterChosen(0);
    tl::test::RefreshWriters(rig.writers, rig.loop);
    EXPECT_EQ(rig.view.index, 0);
    EXPECT_EQ(rig.burner.DeviceName, "CDROM0");
    EXPECT_EQ(rig.writers.SelectedDiscType, DISC_TYPE_DVDPLUSR);
    // Status bar sizes are bytes divided by 1048576: 4700372992 / 1048576 = 4482.625, shown as
    // 4482.63.
    EXPECT_EQ(rig.writers.SelectedDiscSpace.Free, 4700372992LL);
    EXPECT_EQ(rig.writers.SelectedDiscSpace.Total, 4700372992LL);
    EXPECT_EQ(rig.writers.StatusBarText(), "DVD+R, Used Space:0 MB, Free Space:4482.63 MB");
    EXPECT_EQ(rig.view.stateChanges, 2);
    EXPECT_TRUE(rig.prompts.shown.empty());

    // The log shows the calls of the search.
    const std::string log = rig.Log();
    // Each engine call is logged as ": " plus its name with a CRLF ending, so the search is
    // matched on whole call names.
    for (const char* call : {"DiscEngine_Grabber_GetDeviceInformation", "DiscEngine_Grabber_GetSupportedMediaFormats",
                             "DiscEngine_Grabber_TestUnitReady", "DiscEngine_Grabber_GetInsertedDiscType",
                             "DiscEngine_Grabber_GetRPC", "DiscEngine_Destroy: Grabber"})
        EXPECT_NE(log.find(std::string(": ") + call + "\r\n"), std::string::npos) << call;
}

TEST(Discovery, OnlyDvdWritersAreListed)
{
    // a DVD-RW holding data, a CD-ROM reader, a DVD+R
    Rig rig(WriterSection(0, "Rewriter", "DVDRWSR", "DiscUsed=100000000") +
            "[CDROM1]\nVendor=V\nProduct=Reader\nReads=CD\nDisc=CDROM\n" + WriterSection(2, "Plus", "DVDPLUSR"));
    tl::test::RefreshWriters(rig.writers, rig.loop);
    // The finder keeps all three drives, but the view lists only the DVD writers. The reader's
    // letter F: is skipped rather than reused, so Plus stays on G:.
    EXPECT_EQ(rig.burner.Finder().List.Items.size(), 3u);
    EXPECT_EQ(rig.view.entries, (std::vector<std::string>{"E:RewriterTestVendor", "G:PlusTestVendor"}));
    rig.writers.WriterChosen(0);
    EXPECT_EQ(rig.writers.SelectedDiscSpace.Used, 100000000);
    // Used space is 100000000 / 1048576 = 95.37 MB. Free is the rest of the disc, 4600372992 /
    // 1048576 = 4387.26 MB.
    EXPECT_EQ(rig.writers.StatusBarText(), "DVD-RW SR, Used Space:95.37 MB, Free Space:4387.26 MB");
}

TEST(Discovery, NoWriterShowsTheHintOnlyBeforeAnyChoice)
{
    Rig rig("");
    tl::test::RefreshWriters(rig.writers, rig.loop);
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].text, "Find no writable device!");
    EXPECT_EQ(rig.prompts.shown[0].caption, "Hint");
    EXPECT_EQ(rig.burner.Grabber, 0u);

    // Setting a device number stands for an earlier choice, and with one set the hint is not shown
    // again.
    rig.writers.SelectedDeviceNumber = 1; // a device had been chosen before
    tl::test::RefreshWriters(rig.writers, rig.loop);
    EXPECT_EQ(rig.prompts.shown.size(), 1u);
}

TEST(Discovery, CancelledSearchFindsNothingAndTheNextStartsAfresh)
{
    Rig rig(WriterSection(0, "Alpha", "DVDPLUSR") + WriterSection(1, "Beta", "DVDPLUSR"));
    std::vector<std::string> calls;
    Form* form = nullptr;
    // Swaps in a form factory that keeps a pointer to the form it makes, so the posted task can
    // call that form's cancel handler.
    rig.burner.Finder().FormFactory = [&] {
        auto f = std::make_unique<Form>(&calls);
        form = f.get();
        return f;
    };
    // The user presses Cancel as soon as the form is up.
    rig.loop.Post([&] { form->cancel(); });
    rig.burner.Finder().InfoText = "Looking";
    tl::test::Find(rig.burner.Finder(), rig.loop, true);
    // A cancelled search leaves the list empty. The second search, called without the flag, finds
    // both writers, so the cancel does not carry over.
    EXPECT_TRUE(rig.burner.Finder().List.Items.empty());
    EXPECT_EQ(calls,
              (std::vector<std::string>{"caption Scanning Devices!", "cancel shown", "info Looking", "show", "hide"}));
    tl::test::Find(rig.burner.Finder(), rig.loop);
    EXPECT_EQ(rig.burner.Finder().List.Items.size(), 2u);
}

TEST(Discovery, AspiSearchFindsTheSameWriters)
{
    Rig rig(WriterSection(0, "Alpha", "DVDPLUSR") + WriterSection(4, "Beta", "DVDR"));
    TsbDeviceFinder& finder = rig.burner.Finder();
    // With the transport set to ttAspi, drives are found by address. The log shows TargetID 4,
    // taken from the section number.
    finder.TransportType = ttAspi;
    tl::test::Find(finder, rig.loop);
    ASSERT_EQ(finder.List.Items.size(), 2u);
    EXPECT_EQ(finder.List.Items[1].Product, "Beta");
    EXPECT_EQ(finder.List.Items[1].Address.TargetID, 4);
    EXPECT_EQ(finder.List.Items[1].DriveLetter, "I:");
    EXPECT_EQ(finder.List.Items[1].DiscType, DISC_TYPE_DVDR);
    EXPECT_NE(rig.Log().find("DiscEngine_Grabber_Create (after create): PortID:0,BusID:0,TargetID:4,LUN:0\r\n"),
              std::string::npos);
}

TEST(SpeedLists, TheDrivesSpeedsBecomeEntries)
{
    struct Case {
        const char* disc;
        std::vector<std::pair<int, int>> entries; // x, KB/s
    };
    // Drive tables: DVD 2770, 3324, 5540, 11080; CD 706, 1412, 2822.
    const Case cases[] = {
        // 2.4x (3324) folds into 2x: only the first of the two is listed
        {"DVDPLUSR", {{2, 2770}, {4, 5540}, {8, 11080}}},
        // DVD-R DL is not in the DVD class: the CD table and the CD 1x rate
        {"DVDR_DL", {{15, 2770}, {18, 3324}, {31, 5540}}},
        {"CDR", {{4, 706}, {8, 1412}, {16, 2822}}},
    };
    // Each case builds its own rig with one writer, so the speed list comes from that disc alone.
    for (const Case& c : cases) {
        Rig rig(WriterSection(0, "W", c.disc));
        tl::test::RefreshWriters(rig.writers, rig.loop);
        std::vector<std::pair<int, int>> got;
        for (const auto& item : rig.burner.WriteSpeeds.Items)
            got.emplace_back(item.SpeedInPoint, item.SpeedInSize);
        EXPECT_EQ(got, c.entries) << c.disc;
        // The first entry of the list becomes the default write speed, both in x and in KB/s.
        EXPECT_EQ(rig.burner.BurnOptions.WriteSpeedX, c.entries.front().first) << c.disc;
        EXPECT_EQ(rig.burner.BurnOptions.WriteSpeedKBps, c.entries.front().second) << c.disc;
    }
    Rig rig(WriterSection(0, "W", "DVDPLUSR"));
    tl::test::RefreshWriters(rig.writers, rig.loop);
    // StrSpeed prints the x value with one decimal place, followed by the KB/s in brackets.
    EXPECT_EQ(rig.burner.WriteSpeeds.Items[2].StrSpeed, "8.0x (11080 KB/sec)");
    // The log records both the speed set call and the speeds the drive reports back.
    EXPECT_NE(rig.Log().find(": DiscEngine_Grabber_SetSpeeds: ReadSpeed: 65535,WriteSpeed: 65535\r\n"),
              std::string::npos);
    EXPECT_NE(rig.Log().find(": DiscEngine_Grabber_GetSpeeds: CurrentReadSpeed: 22160,MaximumReadSpeed: "
                             "22160,CurrentWriteSpeed: 11080,MaximumWriteSpeed: 11080\r\n"),
              std::string::npos);
}

TEST(SpeedLists, BoxIndexAfterARefill)
{
    // SpeedBoxIndex keeps an index that is still inside the refilled list and turns an
    // out-of-range or negative one into 0. For an empty list it gives -1.
    EXPECT_EQ(SpeedBoxIndex(2, 3), 2);
    EXPECT_EQ(SpeedBoxIndex(3, 3), 0);
    EXPECT_EQ(SpeedBoxIndex(-1, 3), 0);
    EXPECT_EQ(SpeedBoxIndex(0, 0), -1);
}

TEST(Erase, TickIntervalOfTheTimedProgress)
{
    // In the last case a speed of 0 gives 1000, so the interval is not taken from the speed.
    EXPECT_EQ(TsbBurner::EraseTickInterval(false, 0, DISC_TYPE_DVDPLUSRW, 2770), 1663);
    EXPECT_EQ(TsbBurner::EraseTickInterval(false, 0, DISC_TYPE_CDRW, 1412), 326);
    EXPECT_EQ(TsbBurner::EraseTickInterval(true, 4700372992LL, DISC_TYPE_DVDPLUSRW, 11080), 4142);
    EXPECT_EQ(TsbBurner::EraseTickInterval(true, 4700372992LL, DISC_TYPE_DVDPLUSRW, 0), 1000);
}

TEST(Erase, BlanksARewritableDiscAndEjects)
{
    // DiscUsed makes the disc hold data, so the final check shows that the erase emptied it.
    Rig rig(WriterSection(0, "W", "DVDPLUSRW", "DiscUsed=123456"));
    tl::test::RefreshWriters(rig.writers, rig.loop);
    rig.burner.EraseOptions.EjectAfterErase = true;
    tl::test::EraseDisc(rig.burner, rig.loop);
    EXPECT_TRUE(rig.burner.OperationOK);
    EXPECT_EQ(rig.events.eraseDone, (std::vector<bool>{true}));
    EXPECT_EQ(rig.events.eraseProgress.front(), 0);
    EXPECT_EQ(rig.events.eraseProgress.back(), 100);
    EXPECT_NE(rig.Log().find(": DiscEngine_Grabber_Blank: EraseType: ERASE_TYPE_BLANK_DISC_FAST\r\n"),
              std::string::npos);
    // The erase ejected the disc, so it is loaded again before the refresh reads its used space.
    rig.burner.Load();
    tl::test::RefreshWriters(rig.writers, rig.loop);
    EXPECT_EQ(rig.writers.SelectedDiscSpace.Used, 0);
}
