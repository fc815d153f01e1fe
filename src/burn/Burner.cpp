/*
 * Drives one optical drive through the disc engine: starting the engine, opening and closing the
 * grabber handle, locking and ejecting, writing a DVD-Video, an image or a (Super) Video CD, and
 * erasing a disc. Writes and erases run on a worker thread started by StartWorker. Their finishing
 * step (VideoFinished, EraseFinished) is posted back to the user-interface thread, where it closes
 * or releases the drive and calls the caller's Completion once. Each engine call here fills the
 * shared Err record; a failure is written to LastError, logged, and shown through events_ or
 * prompts_. Eject, Load, CloseSession, Lock and Release make no engine call while Grabber is 0.
 */
#include "burn/Burner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>

#include "app/Format.h"
#include "app/Globals.h"
#include "burn/DeviceFinder.h"
#include "burn/EngineLog.h"
#include "engine/EngineNotice.h"
#include "engine/VirtualWriters.h"
#include "lang/Catalogue.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UiThread.h"
#include "platform/UserPrompts.h"

namespace tl {

namespace {

// Supplies the four error arguments of a grabber call from Err; 1024 is the size of Err.Text.
#define TL_ERR_ARGS Err.Text.data(), 1024, &Err.Status, Err.Detail.data()

// How often the timed progress of an erase looks at the clock.
constexpr std::chrono::milliseconds kEraseTick{80};

} // namespace

TsbBurner::TsbBurner(UiThread& ui, UserPrompts& prompts)
    : ui_(ui), prompts_(prompts), events_(&ui), finder_(std::make_unique<TsbDeviceFinder>(ui, TransportType, events_))
{
    WriteModes.fill(0);
}

// Clears the shared alive flag first, so completions already posted to the user-interface thread
// find it false and do nothing. Then it stops the erase timer, waits for both workers and closes
// the drive.
TsbBurner::~TsbBurner()
{
    *alive_ = false;
    eraseTimer_.reset();
    WaitVideoThread();
    WaitEraseThread();
    try {
        CloseDevice();
    } catch (const std::exception&) {
        // a log that cannot be written must not stop the burner going
    }
}

void TsbBurner::StartEngine()
{
    // The virtual writers' disc state is kept with the settings: beside
    // drives.ini, or in the user's folder when the installation is read-only.
    engine::SetDriveStateFolder(SettingsDir == InstallDir ? std::string() : RemoveTrailingBackslash(SettingsDir));
    DiscEngine_UpStartEx(RemoveTrailingBackslash(InstallDir).c_str());
    // Drives that are there but cannot be used: the reason goes to the log
    // and to the user, in the user's language; the user's words are kept
    // for a front end to show where they stay until seen.
    StartNotices.clear();
    // StartNotices was cleared just above, so a repeated start lists only its own notices. Each
    // notice is logged, kept and raised as a user-failure status.
    for (const EngineNotice& notice : TakeEngineNotices()) {
        LogLine(EngineNoticeText(notice));
        StartNotices.push_back(NoticeForUser(notice));
        events_.Status(StartNotices.back(), skUserFailure);
    }
}

void TsbBurner::OpenDevice()
{
    // Any handle already open is destroyed first, so a second OpenDevice does not leave two.
    CloseDevice();
    LogLine("DiscEngine_Grabber_Create (before create)");
    // Cleared so a failure that writes no text does not report the text of an earlier call.
    Err.Text[0] = '\0';
    // ASPI addresses the drive by port, bus, target and LUN; SPTI addresses it by DeviceName. In
    // both cases events_ is the context handed to the engine callback.
    if (TransportType == ttAspi)
        Err.Exception =
            DiscEngine_Grabber_Create(&Grabber, TL_ERR_ARGS, PortID, BusID, TargetID, LUN, EngineCallback, &events_, 0);
    else
        Err.Exception =
            DiscEngine_Grabber_CreateEx(&Grabber, TL_ERR_ARGS, DeviceName.c_str(), EngineCallback, &events_, 0);
    if (Err.Exception != 0) {
        // Reset so that later checks of Grabber treat the drive as not open; the failure is then
        // thrown as Error.
        Grabber = 0;
        LastError = EngineFailureText("DiscEngine_Grabber_Create", Err);
        LogLine(LastError);
        throw Error(LastError);
    }
    LogLine("DiscEngine_Grabber_Create (after create): PortID:" + std::to_string(PortID) + "," + "BusID:" +
            std::to_string(BusID) + "," + "TargetID:" + std::to_string(TargetID) + "," + "LUN:" + std::to_string(LUN));
}

void TsbBurner::CloseDevice()
{
    if (Grabber == 0)
        return;
    LogLine("DiscEngine_Destroy: Grabber");
    DiscEngine_Destroy(&Grabber);
    Grabber = 0;
}

void TsbBurner::Eject()
{
    if (Grabber == 0)
        return;
    // The drive is released before the eject. An eject failure becomes a status, not an exception.
    Release();
    LogLine("DiscEngine_Grabber_Eject");
    Err.Exception = DiscEngine_Grabber_Eject(Grabber, TL_ERR_ARGS);
    if (Err.Exception != 0) {
        LastError = EngineFailureText("DiscEngine_Grabber_Eject", Err);
        LogLine(LastError);
        events_.Status(Text("IDS_Burn_Ejectfaile"), skEngineFailure);
    } else {
        events_.Status(Text("IDS_Burn_Eject"), skInfo);
    }
}

void TsbBurner::Load()
{
    if (Grabber == 0)
        return;
    LogLine("DiscEngine_Grabber_Load");
    Err.Exception = DiscEngine_Grabber_Load(Grabber, TL_ERR_ARGS);
    // A load failure is only logged.
    if (Err.Exception != 0) {
        LastError = EngineFailureText("DiscEngine_Grabber_Load", Err);
        LogLine(LastError);
    }
}

void TsbBurner::CloseSession()
{
    // Reports 100 percent even when no drive is open.
    events_.Progress(this, 100);
    if (Grabber == 0)
        return;
    LogLine("DiscEngine_Grabber_CloseSession");
    Err.Exception = DiscEngine_Grabber_CloseSession(Grabber, TL_ERR_ARGS);
    if (Err.Exception != 0)
        events_.Status(Text("IDS_Burn_CloseSessionFaile"), skEngineFailure);
    else
        events_.Status("Closing Session!", skInfo);
}

void TsbBurner::Lock()
{
    // Zeroed so that, with no drive open, the check below sees no error.
    Err.Exception = 0;
    if (Grabber != 0) {
        LogLine("DiscEngine_Grabber_Lock");
        Err.Exception = DiscEngine_Grabber_Lock(Grabber, TL_ERR_ARGS);
    }
    if (Err.Exception != 0) {
        // The text ends in a backslash and the letter n, as the engine log has always shown it.
        LastError = EngineFailureText("DiscEngine_Grabber_Lock", Err) + "\\n";
        LogLine(LastError);
        // Unlike Release, a lock failure is also shown to the user in a message box.
        prompts_.Message(LastError, "", MsgKind::Error, MsgButtons::Ok);
    }
}

void TsbBurner::Release()
{
    Err.Exception = 0;
    if (Grabber != 0) {
        LogLine("DiscEngine_Grabber_Release");
        Err.Exception = DiscEngine_Grabber_Release(Grabber, TL_ERR_ARGS);
    }
    if (Err.Exception != 0) {
        LastError = EngineFailureText("DiscEngine_Grabber_Release", Err) + "\\n";
        LogLine(LastError);
    }
}

void TsbBurner::Cancel()
{
    // Except in write mode 4, the engine is asked to stop the current grabber call.
    // CancelRequested is set in every case, and it is what the worker and the finishing steps
    // read.
    if (BurnOptions.WriteMode != 4 && Grabber != 0) {
        LogLine("DiscEngine_Grabber_Cancel");
        DiscEngine_Grabber_Cancel(Grabber);
    }
    CancelRequested = true;
}

// ---- workers -----------------------------------------------------------------------------

void TsbBurner::StartWorker(std::thread& worker, std::function<void()> body, std::function<void()> finished)
{
    // The thread holds a copy of alive_, and the posted finish checks it on the user-interface
    // thread, so finished runs only while the burner's flag is still true.
    worker = std::thread([this, body = std::move(body), finished = std::move(finished), alive = alive_]() mutable {
        body();
        // The last thing the thread does: its end comes after every event it raised.
        ui_.Post([alive = std::move(alive), finished = std::move(finished)] {
            if (*alive)
                finished();
        });
    });
}

void TsbBurner::WaitVideoThread()
{
    if (video_.joinable())
        video_.join();
}

void TsbBurner::VideoThreadDone()
{
    // the thread object is joined and empty again; nothing else to clear
}

void TsbBurner::WaitEraseThread()
{
    if (erase_.joinable())
        erase_.join();
}

void TsbBurner::EraseThreadDone() {}

// ---- DVD-Video burn --------------------------------------------------------------------------

void TsbBurner::BurnVideo(Completion done)
{
    // A video type of 3 or more, or a write already running, starts nothing; done is still called
    // once, later, on the user-interface thread with no error.
    if (VideoOptions.VideoType >= 3 || VideoThreadRunning()) {
        ui_.Post([alive = alive_, done = std::move(done)] {
            if (*alive && done)
                done(nullptr);
        });
        return;
    }
    events_.Progress(this, 0);
    // VideoOptions is copied into the worker, so changes made to it during the write do not reach
    // this burn.
    StartWorker(
        video_, [this, options = VideoOptions] { VideoThreadBody(options); },
        [this, done = std::move(done)] { VideoFinished(done); });
}

void TsbBurner::VideoFinished(const Completion& done)
{
    // The thread's last act was posting this call, so the join does not wait on any engine work.
    WaitVideoThread();
    VideoThreadDone();
    std::exception_ptr error;
    try {
        events_.Progress(this, 100);
        // A cancel resets CancelRequested here so the next burn starts without it; the drive is
        // released and no session is closed.
        if (CancelRequested) {
            events_.Status(Text("IDS_Burn_BurnCancel"), skInfo);
            OperationOK = false;
            CancelRequested = false;
            Release();
        } else {
            // A test write closes no session and never ejects.
            if (!BurnOptions.TestMode)
                CloseSession();
            if (BurnOptions.EjectAfterBurn && !BurnOptions.TestMode)
                Eject();
            else
                Release();
        }
    } catch (...) {
        // Anything thrown while finishing is handed to done rather than escaping the posted task.
        error = std::current_exception();
    }
    if (done)
        done(error);
}

void TsbBurner::VideoThreadBody(const TsbVideoBurnOptions& options)
{
    try {
        // Runs on the worker thread. The result flags are reset first so an earlier burn's outcome
        // does not carry over.
        OperationOK = true;
        LastError.clear();
        events_.Status(Text("IDS_Burn_BurningStarted"), skInfo);
        Verified = false;
        VerifyFailed = false;
        // A cancel that came before the thread started writes nothing and counts as failed.
        if (CancelRequested) {
            OperationOK = false;
        } else if (options.VideoType == 2) {
            // With ImagePath set, the image file is written as it is, and VideoTSPath, the label
            // and the time stamp are not passed.
            const bool image = !options.ImagePath.empty();
            const char* create = image ? "DiscEngine_Image_Create" : "DiscEngine_DVDVideo_Create";
            LogLine(create);
            DiscEngineDVDVideo handle = 0;
            Err.Exception =
                image ? DiscEngine_Image_Create(&handle, options.ImagePath.c_str(), Err.Text.data(), 1024, &Err.Status)
                      : DiscEngine_DVDVideo_Create(&handle, options.VideoTSPath.c_str(), 1, Err.Text.data(), 1024,
                                                   &Err.Status, options.VolumeLabel.c_str(), options.ExtraText.c_str(),
                                                   ProgramPath().c_str(), options.Year, options.Month, options.Day,
                                                   options.Hour, options.Minute, options.Second, options.Millisecond);
            if (Err.Exception != 0) {
                LastError = EngineFailureText(create, Err);
                OperationOK = false;
                LogLine(LastError);
            } else {
                LogLine("DiscEngine_DVDVideo_GetTreePointer");
                DiscEngineTree tree = 0;
                DiscEngine_DVDVideo_GetTreePointer(handle, &tree);
                WriteTree(tree);
                // The DVD-Video handle is destroyed once WriteTree returns, whatever its outcome.
                DiscEngine_DVDVideo_Destroy(handle);
            }
        } else {
            // Types 0 and 1 write a Video CD or Super Video CD straight from CDSource through the
            // grabber.
            const bool super = options.VideoType == 1;
            const std::string name = super ? "DiscEngine_Grabber_SuperVideoCD" : "DiscEngine_Grabber_VideoCD";
            LogLine(name);
            Err.Exception = super ? DiscEngine_Grabber_SuperVideoCD(Grabber, TL_ERR_ARGS, options.CDSource.c_str(),
                                                                    options.VolumeLabel.c_str(), 1, 1,
                                                                    BurnOptions.TestMode ? 1 : 0, 1, 5)
                                  : DiscEngine_Grabber_VideoCD(Grabber, TL_ERR_ARGS, options.CDSource.c_str(),
                                                               options.VolumeLabel.c_str(), 1, 1,
                                                               BurnOptions.TestMode ? 1 : 0, 1, 5);
            if (Err.Exception != 0) {
                LastError = EngineFailureText(name, Err);
                OperationOK = false;
                LogLine(LastError);
            }
        }
    } catch (const std::exception& e) {
        // the engine log could not be written: the write counts as failed
        OperationOK = false;
        if (LastError.empty())
            LastError = e.what();
    }
    // A cancelled write ends with no error text, so the cancel is not shown as a failure.
    if (CancelRequested)
        LastError.clear();
}

void TsbBurner::WriteTree(DiscEngineTree tree)
{
    // Verification needs the sums kept before writing, and it is skipped for a test write.
    const bool verify = BurnOptions.Verify && !BurnOptions.TestMode;
    if (verify)
        DiscEngine_Tree_KeepSums(tree);
    Err.Exception = DiscEngine_Grabber_TrackAtOnceFromTree(Grabber, TL_ERR_ARGS, tree, BurnOptions.CDROMXA ? 1 : 0,
                                                           BurnOptions.TestMode ? 1 : 0,
                                                           BurnOptions.NextSessionAllowed ? 1 : 0, 1, 5);
    if (Err.Exception != 0) {
        LastError = EngineFailureText("DiscEngine_Grabber_TrackAtOnceFromTree", Err);
        OperationOK = false;
        LogLine(LastError);
        return;
    }
    // A test write leaves nothing to read back.
    if (verify && !CancelRequested)
        VerifyTree(tree);
}

void TsbBurner::VerifyTree(DiscEngineTree tree)
{
    events_.Status(Text("TLAPP_VerifyStarted"), skInfo);
    LogLine("DiscEngine_Grabber_VerifyTree");
    Err.Exception = DiscEngine_Grabber_VerifyTree(Grabber, TL_ERR_ARGS, tree);
    if (Err.Exception == 0) {
        Verified = true;
        events_.Status(Text("TLAPP_VerifyPassed"), skInfo);
        return;
    }
    // A failed verify always clears OperationOK. Only when no cancel was asked is it marked
    // VerifyFailed and shown to the user.
    OperationOK = false;
    if (CancelRequested)
        return;
    VerifyFailed = true;
    LogLine(EngineFailureText("DiscEngine_Grabber_VerifyTree", Err));
    // For DE_VERIFY the message uses Err.Status as a number and Err.Text as the file name, with a
    // placeholder when the text is empty. Any other error uses the unreadable message with the
    // engine's text.
    if (Err.Exception == DE_VERIFY) {
        const std::string file(Err.Text.data());
        LastError = Format(Text("TLAPP_VerifyMismatch"),
                           {std::int64_t{Err.Status}, file.empty() ? Text("TLAPP_VerifyNoFile") : file});
    } else {
        LastError = Format(Text("TLAPP_VerifyUnreadable"), {std::string(Err.Text.data())});
    }
    events_.Status(LastError, skUserFailure);
}

// ---- erase -------------------------------------------------------------------------------------

int TsbBurner::EraseTickInterval(bool fullErase, std::int64_t totalBytes, std::int32_t discType, std::uint32_t w)
{
    // The bytes to cover are the whole disc for a full erase, otherwise a fixed amount that is
    // larger for DVD-class discs. For example, a full erase of 1,024,000,000 bytes at w = 1000
    // KB/s takes 1,000,000 KB / 1000 = 1000 s; a hundredth of that is 10 s, so the interval is
    // 10000 ms.
    const double bytes =
        fullErase ? static_cast<double>(totalBytes) : (IsDvdClassDisc(discType) ? 471859200.0 : 47185920.0);
    // A drive reporting 0 KB/s: one percent a second.
    if (w == 0)
        return 1000;
    const double ms = std::floor(bytes / 1024.0 / w / 100.0 * 1000.0);
    // The interval is kept between 1 ms and one hour.
    return static_cast<int>(std::clamp(ms, 1.0, 3600000.0));
}

void TsbBurner::EraseDisc(Completion done)
{
    // A second erase while one runs starts nothing; done is still called later with no error.
    if (EraseThreadRunning()) {
        ui_.Post([alive = alive_, done = std::move(done)] {
            if (*alive && done)
                done(nullptr);
        });
        return;
    }
    OperationOK = true;
    // A speed that cannot be set is only logged and the erase goes on. The speeds read back next
    // supply the write speed w used for the progress interval.
    Err.Exception = DiscEngine_Grabber_SetSpeeds(Grabber, TL_ERR_ARGS, 0xFFFF,
                                                 static_cast<std::uint32_t>(EraseOptions.EraseSpeedKBps));
    if (Err.Exception != 0) {
        LastError = EngineFailureText("DiscEngine_Grabber_SetSpeeds", Err);
        LogLine(LastError);
    }
    std::uint32_t cr = 0, mr = 0, w = 0, mw = 0;
    DiscEngine_Grabber_GetSpeeds(Grabber, TL_ERR_ARGS, &cr, &mr, &w, &mw);

    if (EraseOptions.ShowEraseProgress) {
        // One percent per interval of the disc's time, counted from now; the
        // tick looks at the clock, so a late tick makes up what it missed.
        const auto interval =
            std::chrono::milliseconds(EraseTickInterval(EraseOptions.FullErase, DiscSpace.Total, DiscType, w));
        TimerPercent = 0;
        // For example, with a 250 ms interval, a tick arriving 800 ms after last adds three
        // percent and moves last on by 750 ms, so the remaining 50 ms count toward the next
        // percent. The percent stops at 100 however long the erase takes.
        eraseTimer_ = ui_.StartTimer(kEraseTick, [this, interval, last = std::chrono::steady_clock::now()]() mutable {
            const auto now = std::chrono::steady_clock::now();
            while (now - last >= interval) {
                last += interval;
                TimerPercent = std::clamp(TimerPercent + 1, 0, 100);
                events_.EraseProgress(this, TimerPercent);
            }
        });
    }
    events_.EraseProgress(this, 0);
    StartWorker(
        erase_, [this] { EraseThreadBody(); }, [this, done = std::move(done)] { EraseFinished(done); });
}

void TsbBurner::EraseFinished(const Completion& done)
{
    WaitEraseThread();
    EraseThreadDone();
    // The timer is stopped before the final progress, so no tick follows the 100 percent.
    eraseTimer_.reset();
    std::exception_ptr error;
    try {
        // A failed erase ends without the 100 percent step, but EraseDone still reports the
        // outcome.
        if (OperationOK)
            events_.EraseProgress(this, 100);
        if (EraseOptions.EjectAfterErase)
            Eject();
        events_.EraseDone(this, OperationOK);
    } catch (...) {
        error = std::current_exception();
    }
    if (done)
        done(error);
}

void TsbBurner::EraseThreadBody()
{
    try {
        LastError.clear();
        const bool full = EraseOptions.FullErase;
        const std::int32_t type = full ? ERASE_TYPE_BLANK_DISC_FULL : ERASE_TYPE_BLANK_DISC_FAST;
        OperationOK = true;
        LogLine(std::string("DiscEngine_Grabber_Blank: EraseType: ") +
                (full ? "ERASE_TYPE_BLANK_DISC_FULL" : "ERASE_TYPE_BLANK_DISC_FAST"));
        Err.Exception = DiscEngine_Grabber_Blank(Grabber, TL_ERR_ARGS, type);
        if (Err.Exception != 0) {
            // This one text has no parentheses after the name.
            LastError = EngineFailureText("DiscEngine_Grabber_Blank", Err, false);
            LogLine(LastError);
            OperationOK = false;
            // Raised from the worker thread, before the finish is posted to the user-interface
            // thread.
            events_.EraseError(this, LastError);
        }
    } catch (const std::exception& e) {
        // A log that cannot be written fails the erase too, and its text is used unless the engine
        // already gave one.
        OperationOK = false;
        if (LastError.empty())
            LastError = e.what();
        events_.EraseError(this, LastError);
    }
}

} // namespace tl
