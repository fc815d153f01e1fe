#include "production/BurnSession.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/Format.h"
#include "app/Globals.h"
#include "authoring/DiscCheck.h"
#include "authoring/VideoTsQuestion.h"
#include "burn/Burner.h"
#include "burn/EngineLog.h"
#include "burn/WriterList.h"
#include "engine/DiscEngine.h"
#include "engine/DiscTypes.h"
#include "engine/VideoTree.h"
#include "engine/VirtualWriters.h"
#include "lang/Catalogue.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UiThread.h"
#include "platform/UserPrompts.h"
#include "project/RunContext.h"
#include "transcode/TranscodeParser.h"

namespace fs = std::filesystem;

namespace tl {

std::string StoredWriterChoice()
{
    return IniReadString(ConfigIniPath, "VideoAPP_Form", "Writer", "");
}

void StoreWriterChoice(const std::string& entry)
{
    try {
        IniWriteString(ConfigIniPath, "VideoAPP_Form", "Writer", entry);
    } catch (const std::exception&) {
        // a read-only installation: the choice lasts for this run only
    }
}

std::int64_t FolderSize(const std::string& folder)
{
    std::int64_t total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code sizeEc;
        if (it->is_regular_file(sizeEc)) {
            const auto size = it->file_size(sizeEc);
            if (!sizeEc)
                total += static_cast<std::int64_t>(size);
        }
    }
    return total;
}

std::int64_t DiscSpaceNeeded(const std::string& discFolder, const std::string& label, std::int64_t filesSize)
{
    // The image holds the files and its file system around them; the image
    // builder measures it as it will write it. A folder it cannot measure is
    // left to the write, which says why.
    try {
        return std::max(filesSize, engine::MakeDvdVideoTree(discFolder + "/VIDEO_TS", label)->Size());
    } catch (const std::exception&) {
        return filesSize;
    }
}

bool FolderIsEmpty(const std::string& folder)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    return ec || it == fs::directory_iterator();
}

std::string FailureDetails(const std::string& engineReason)
{
    std::string details;
    if (!Trim(engineReason).empty())
        details += "\n" + VisibleControls(Trim(engineReason));
    const std::string log = KeptEngineLogPath();
    std::error_code ec;
    if (!log.empty() && fs::is_regular_file(log, ec))
        details += "\n\n" + Format(Text("TLAPP_EngineLogAt"), {VisibleControls(log)});
    return details;
}

// ---- the session ----------------------------------------------------------------------

// Everything the session works with. Each step that waits for a search, the
// erase or the write hands the flow on to its continuation, so a job that goes
// away meanwhile leaves it intact; the flow still gives the drive back.
struct BurnSessionJob::Flow : std::enable_shared_from_this<Flow> {
    UiThread& ui;
    UserPrompts& prompts;
    BurnStation& station;
    std::string discFolder;
    std::string discLabel;
    RunContext* run;
    bool createdThisRun;
    // The job's end report, info line and percent; cleared once the job is
    // gone or has finished.
    std::function<void(const JobResult&)> finish;
    std::function<void(const std::string&)> info;
    std::function<void(int)> percent;

    bool started = false;
    bool running = false;
    bool ended = false;
    bool cancelled = false; // the job was cancelled
    bool burning = false;
    bool burnCancelled = false; // the write was stopped by the user
    bool discWritten = false;
    std::string lastError;
    DiscCheckRun check;
    std::int64_t needSpace = 0;
    std::string image; // an image file to burn instead of the folder
    int copies = 1;    // discs to write
    int copy = 1;      // the one being written
    int copiesWritten = 0;

    // What a disc check says: true when the disc will do.
    using Next = std::function<void(bool ok)>;

    Flow(UiThread& u, UserPrompts& p, BurnStation& s, std::string folder, std::string label, RunContext* r)
        : ui(u), prompts(p), station(s), discFolder(std::move(folder)), discLabel(std::move(label)), run(r),
          createdThisRun(r && r->createdDiscFolder), check(u)
    {}

    TsbBurner& B() { return station.burner; }
    void Status(const std::string& text, std::int32_t kind = skInfo) { B().Events().Status(text, kind); }
    void Lock(bool lock)
    {
        if (station.lockUserInterface)
            station.lockUserInterface(lock);
    }
    void ReadSettings()
    {
        if (station.readBurnSettings)
            station.readBurnSettings();
    }
    bool Blank() const
    {
        const TsbDiscSpace& s = station.writers.SelectedDiscSpace;
        return s.Free == s.Total;
    }
    bool NoDisc() const
    {
        const std::int32_t t = station.writers.SelectedDiscType;
        return t == DISC_TYPE_NO_MEDIA || t == DISC_TYPE_UNKNOWN;
    }

    // The disc check's reader: the station's, else the installation's.
    std::string DiscReader() const
    {
        return station.discReader.empty() ? ToolPathsIn(InstallDir).discReader : station.discReader;
    }
    // What the disc check says as it goes reaches the job's info line.
    std::function<void(const std::string&)> Reporter()
    {
        return [this](const std::string& line) {
            if (info)
                info(line);
        };
    }
    // The disc reader works while the window goes on; the session goes on
    // from its verdict.
    std::function<void(bool)> AfterCheck()
    {
        return [self = shared_from_this()](bool goOn) { self->Guard([&] { self->Checked(goOn); }); };
    }

    void Run();
    void Begin();
    void Checked(bool goOn);
    void CheckImage();
    void NextCopy(const std::string& written);
    void DiscKnown();
    void CheckDisc();
    void DiscRefused();
    void DiscAccepted();
    void Written();
    void CheckDiscPresent(const Next& next);
    void CheckWritable(const Next& next);
    void CheckDiscEmptyAndSpace(const Next& next);
    void CheckSpace(bool result, const Next& next);
    bool PrepareDrive();

    // Searches the writers again (no progress form) and goes on with then.
    void Refresh(std::function<void()> then)
    {
        station.writers.RefreshWriters(
            false, [self = shared_from_this(), then = std::move(then)](const std::exception_ptr& error) {
                if (error)
                    self->Fail(error);
                else
                    self->Guard(then);
            });
    }
    // Runs one step; whatever it raises ends the session there.
    void Guard(const std::function<void()>& step)
    {
        try {
            step();
        } catch (...) {
            Fail(std::current_exception());
        }
    }
    // A drive that could not be opened during a refresh (or a log that could
    // not be written) ends the session; the drive is given back as far as it
    // is held.
    void Fail(const std::exception_ptr& error)
    {
        try {
            B().Release();
        } catch (const std::exception&) {}
        Lock(false);
        Finish(JobResult{JobOutcome::Failed, ErrorMessage(error), false});
    }
    // Ends the session with the drive given back and the tray closed.
    void GiveUp(JobOutcome outcome, std::string reason = {})
    {
        Lock(false);
        B().Release();
        B().Load();
        Finish(JobResult{outcome, std::move(reason), false});
    }
    void Finish(const JobResult& result)
    {
        if (ended)
            return;
        ended = true;
        running = false;
        B().Events().Detach(this);
        info = nullptr;
        percent = nullptr;
        if (finish) {
            auto report = std::move(finish);
            finish = nullptr;
            report(result);
        }
    }
};

void BurnSessionJob::Flow::Run()
{
    running = true;
    // The write's progress reaches the job's observer.
    B().Events().SetOnProgress(
        [flow = weak_from_this()](void*, std::int32_t value) {
            if (const auto self = flow.lock(); self && self->percent)
                self->percent(std::clamp(value, 0, 100));
        },
        this);
    // So does the read-back's, with the time it still needs.
    B().Events().SetOnVerifyProgress(
        [flow = weak_from_this()](std::int32_t value, std::int64_t secondsLeft) {
            const auto self = flow.lock();
            if (!self)
                return;
            const std::int32_t p = std::clamp(value, 0, 100);
            if (self->percent)
                self->percent(p);
            if (self->info)
                self->info(
                    Format(Text("TLAPP_VerifyProgress"),
                           {std::int64_t{p},
                            secondsLeft < 0 ? std::string("?") : FormatDuration(std::chrono::seconds(secondsLeft))}));
        },
        this);
    Guard([this] { Begin(); });
}

void BurnSessionJob::Flow::Begin()
{
    TsbBurner& b = B();
    // 1-2: the label as it stands now; no cancel is left over from before.
    ReadSettings();
    b.CancelRequested = false;
    copies = std::max(1, b.BurnOptions.Copies);
    if (cancelled)
        return Finish(JobResult{JobOutcome::Cancelled, {}, false});

    // 3: the folder, and whether the disc plays: a run's own disc as planned
    // (the same check the run makes when nothing is burned), a chosen folder
    // by the rules of any disc.
    if (!image.empty())
        return CheckImage();
    if (!ConfirmAuthoredVideoTs(discFolder, createdThisRun, prompts,
                                run ? run->toolReport : std::vector<std::string>{}))
        return Checked(false);
    if (run)
        check.CheckAuthored(*run, prompts, Reporter(), AfterCheck());
    else
        check.CheckChosen(discFolder, DiscReader(), prompts, Reporter(), AfterCheck());
}

// An image to burn: its size, whole sectors, is what the disc must hold; a
// DVD-Video image is walked as a chosen folder is, a data image is not.
void BurnSessionJob::Flow::CheckImage()
{
    std::error_code ec;
    const auto bytes = fs::file_size(image, ec);
    needSpace = ec ? 0 : (static_cast<std::int64_t>(bytes) + 2047) / 2048 * 2048;
    if (needSpace <= 0) {
        prompts.Message(Format(Text("IDS_Main_MSG_FolderSize0"), {needSpace}), Text("IDS_main_MSG_Hint"), MsgKind::None,
                        MsgButtons::Ok);
        Lock(false);
        return Finish(JobResult{JobOutcome::Stopped, {}, false});
    }
    if (!engine::IsoHasVideoTs(image))
        return Checked(true);
    check.CheckImage(image, DiscReader(), prompts, Reporter(), AfterCheck());
}

void BurnSessionJob::Flow::Checked(bool goOn)
{
    if (!goOn || cancelled) {
        Lock(false);
        if (station.closeProgress)
            station.closeProgress();
        if (run && createdThisRun)
            run->discFolder.clear();
        return Finish(JobResult{cancelled ? JobOutcome::Cancelled : JobOutcome::Stopped, {}, false});
    }
    TsbBurner& b = B();

    // 4: what it needs on the disc (everything below the disc output folder).
    const std::string folder = discFolder.empty() ? std::string("/") : discFolder;
    if (image.empty()) {
        needSpace = FolderSize(folder);
        if (needSpace > 0 && !FolderIsEmpty(folder))
            needSpace = DiscSpaceNeeded(discFolder, discLabel, needSpace);
    }
    if (image.empty() && (needSpace <= 0 || FolderIsEmpty(folder))) {
        prompts.Message(Format(Text("IDS_Main_MSG_FolderSize0"), {needSpace}), Text("IDS_main_MSG_Hint"), MsgKind::None,
                        MsgButtons::Ok);
        Lock(false);
        return Finish(JobResult{JobOutcome::Stopped, {}, false});
    }

    // 5: what the burn thread writes.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    b.VideoOptions = TsbVideoBurnOptions{};
    b.VideoOptions.VideoType = 2;
    b.VideoOptions.VideoTSPath = discFolder + "/VIDEO_TS";
    b.VideoOptions.ImagePath = image;
    b.VideoOptions.VolumeLabel = discLabel;
    b.VideoOptions.Year = static_cast<std::uint16_t>(local.tm_year + 1900);
    b.VideoOptions.Month = static_cast<std::uint16_t>(local.tm_mon + 1);
    b.VideoOptions.Day = static_cast<std::uint16_t>(local.tm_mday);
    b.VideoOptions.Hour = static_cast<std::uint16_t>(local.tm_hour);
    b.VideoOptions.Minute = static_cast<std::uint16_t>(local.tm_min);
    b.VideoOptions.Second = static_cast<std::uint16_t>(local.tm_sec);
    b.VideoOptions.Millisecond = static_cast<std::uint16_t>(millis);

    // 6: the disc as it is now.
    b.Load();
    Refresh([this] { DiscKnown(); });
}

void BurnSessionJob::Flow::DiscKnown()
{
    // 7: what is needed and what the disc offers.
    const auto mb = [](std::int64_t bytes) { return static_cast<double>(bytes) / 1024.0 / 1024.0; };
    const TsbDiscSpace& space = station.writers.SelectedDiscSpace;
    Status(Format(Text("IDS_Main_MSG_DVDSize"), {mb(needSpace)}));
    Status(Format(Text("IDS_Main_MSG_DVDDiscTotalSize"), {mb(space.Total)}));
    Status(Format(Text("IDS_Main_MSG_DVDDiscFreeSize"), {mb(space.Free)}));
    Status(Format(Text("IDS_Main_MSG_DVDDiscUsedSize"), {mb(space.Used)}));

    // 8: hold the drive.
    ReadSettings();
    B().Lock();
    CheckDisc();
}

// 9: until the disc in the writer will do.
void BurnSessionJob::Flow::CheckDisc()
{
    CheckDiscPresent([this](bool ok) {
        if (ok)
            DiscAccepted();
        else
            DiscRefused();
    });
}

void BurnSessionJob::Flow::DiscRefused()
{
    if (cancelled)
        return GiveUp(JobOutcome::Cancelled);
    const std::string text = Text("IDS_main_MSG_PleaseCheckWriteDevice");
    Status(text);
    if (prompts.Message(text, Text("IDS_main_MSG_Hint"), MsgKind::Information, MsgButtons::OkCancel) != MsgResult::Ok) {
        Status(Text("IDS_Main_BurnCancel"), skUserFailure);
        return GiveUp(JobOutcome::Stopped);
    }
    B().Load();
    Refresh([this] { CheckDisc(); });
}

void BurnSessionJob::Flow::DiscAccepted()
{
    if (cancelled)
        return GiveUp(JobOutcome::Cancelled);

    // 10: the drive's settings.
    TsbBurner& b = B();
    Lock(true);
    ReadSettings();
    if (!PrepareDrive()) {
        lastError = b.LastError;
        return GiveUp(JobOutcome::Failed, Text("IDS_Main_MSG_Faile") + FailureDetails(lastError));
    }
    if (cancelled)
        return GiveUp(JobOutcome::Cancelled);

    // 11: the write.
    b.Lock();
    if (station.startElapsedTimer)
        station.startElapsedTimer();
    burning = true;
    b.BurnVideo([self = shared_from_this()](const std::exception_ptr& error) {
        self->burning = false;
        if (error)
            self->Fail(error);
        else
            self->Guard([&self] { self->Written(); });
    });
}

void BurnSessionJob::Flow::Written()
{
    TsbBurner& b = B();
    const bool ok = b.OperationOK;
    lastError = b.LastError;
    const bool test = b.BurnOptions.TestMode;
    if (ok && !test)
        ++copiesWritten;
    if (ok && !test && copy < copies && !cancelled && !burnCancelled)
        return NextCopy(Text(b.Verified ? "TLAPP_FinishedVerified" : "IDS_Main_MSG_Finished"));

    // 12-13: give the drive back.
    if (b.BurnOptions.EjectAfterBurn && ok)
        b.Eject();
    else
        b.Release();
    Lock(false);
    if (station.closeProgress)
        station.closeProgress();

    // 14: the outcome, with what the user needs to act on it: the engine's
    // reason for a failure, and where a virtual writer put the disc.
    discWritten = ok && !test;
    if (copies > 1)
        Status(Format(Text("TLAPP_CopiesDone"), {std::int64_t{copiesWritten}, std::int64_t{copies}}),
               copiesWritten == copies ? skInfo : skUserFailure);
    std::string text;
    std::string discImage;
    if (ok) {
        text = Text(test ? "IDS_Main_MSG_TestModeFinished"
                         : (b.Verified ? "TLAPP_FinishedVerified" : "IDS_Main_MSG_Finished"));
        Status(text, skInfo);
        if (discWritten)
            discImage = engine::VirtualDiscImage(RunningEngineFolder(), b.DeviceName);
        if (!discImage.empty())
            text += "\n" + Format(Text("TLAPP_DiscImageAt"), {VisibleControls(discImage)});
    } else if (b.VerifyFailed) {
        // The disc was written but does not read back as written: the
        // failure names the first bad sector and its file.
        b.Events().Progress(&b, 0);
        text = Text("IDS_Main_MSG_Faile");
        Status(text, skUserFailure);
        text += FailureDetails(lastError);
    } else {
        b.Events().Progress(&b, 0);
        b.Events().Buffer(&b, 0);
        text = Text(test ? "IDS_Main_MSG_TestModeFaile" : "IDS_Main_MSG_Faile");
        Status(text, skUserFailure);
        text += FailureDetails(lastError);
    }
    const std::string hint = Text("IDS_main_MSG_Hint");
    if (!discImage.empty() && station.openImageFolder) {
        if (prompts.ButtonCaptionDialog(text, hint, MsgKind::None, {Text("TLAPP_OpenImageFolder"), Text("STR_OK")},
                                        MsgButtons::OkCancel) == MsgResult::Ok)
            station.openImageFolder(discImage);
    } else {
        prompts.Message(text, hint, MsgKind::None, MsgButtons::Ok);
    }
    if (ok)
        return Finish(JobResult{JobOutcome::Succeeded, {}, false});
    Finish(JobResult{burnCancelled || cancelled ? JobOutcome::Cancelled : JobOutcome::Failed, {}, false});
}

// One copy of several is written: out with it, and in with the next blank
// disc (a virtual writer that is set up for it brings a fresh one when its
// tray closes); the user may stop here.
void BurnSessionJob::Flow::NextCopy(const std::string& written)
{
    TsbBurner& b = B();
    b.Eject();
    Status(written, skInfo);
    const std::string text =
        Format(Text("TLAPP_NextCopy"), {std::int64_t{copy}, std::int64_t{copies}, std::int64_t{copy + 1}});
    if (prompts.Message(text, Text("IDS_main_MSG_Hint"), MsgKind::Information, MsgButtons::OkCancel) != MsgResult::Ok) {
        Status(Format(Text("TLAPP_CopiesDone"), {std::int64_t{copiesWritten}, std::int64_t{copies}}), skUserFailure);
        discWritten = true;
        return GiveUp(JobOutcome::Stopped);
    }
    ++copy;
    b.Load();
    Refresh([this] { DiscKnown(); });
}

void BurnSessionJob::Flow::CheckDiscPresent(const Next& next)
{
    if (!NoDisc())
        return CheckWritable(next);
    B().Eject();
    const std::string text = Text("IDS_Main_MSG_InsertDesDisc");
    Status(text);
    prompts.Message(text, Text("IDS_main_MSG_Hint"), MsgKind::Error, MsgButtons::Ok);
    B().Load();
    Refresh([this, next] {
        if (NoDisc())
            next(false);
        else
            CheckWritable(next);
    });
}

void BurnSessionJob::Flow::CheckWritable(const Next& next)
{
    if (IsWritableDisc(station.writers.SelectedDiscType))
        return CheckDiscEmptyAndSpace(next);
    const std::string text = Text("IDS_Main_MSG_NoWriteMedia");
    Status(text);
    B().Eject();
    prompts.Message(text, Text("IDS_main_MSG_Hint"), MsgKind::None, MsgButtons::Ok);
    B().Load();
    Refresh([this, next] {
        if (!IsWritableDisc(station.writers.SelectedDiscType))
            next(false);
        else
            CheckDiscEmptyAndSpace(next);
    });
}

void BurnSessionJob::Flow::CheckDiscEmptyAndSpace(const Next& next)
{
    TsbBurner& b = B();
    const std::string hint = Text("IDS_main_MSG_Hint");
    const std::string nonEmpty = Text("IDS_Main_MSG_NonemptyDisc");
    if (!Blank() && IsRewritableDisc(station.writers.SelectedDiscType)) {
        if (prompts.Message(Text("IDS_Main_NoEnoughSpaceToErase"), hint, MsgKind::None, MsgButtons::OkCancel) !=
            MsgResult::Ok) {
            b.Eject();
            Status(nonEmpty);
            return next(false);
        }
        Status(Text("IDS_Main_NoEnoughSpaceYesErase"));
        Status(Text("IDS_Main_Info_EraseDisc"));
        auto erased = [this, next] {
            B().Load();
            Refresh([this, next] {
                bool result = true;
                if (!Blank()) {
                    const std::string text = Text("IDS_Main_EreaseDiscNotEmpty");
                    Status(text);
                    prompts.Message(text, Text("IDS_main_MSG_Hint"), MsgKind::None, MsgButtons::Ok);
                    B().Eject();
                    result = false;
                }
                CheckSpace(result, next);
            });
        };
        if (!station.offerErase)
            return erased();
        station.offerErase([self = shared_from_this(), erased = std::move(erased)] { self->Guard(erased); });
        return;
    }
    if (!Blank()) {
        b.Eject();
        prompts.Message(nonEmpty, Text("IDS_main_MSG_Error"), MsgKind::Error, MsgButtons::Ok);
        b.Load();
        Refresh([this, next, nonEmpty] {
            if (Blank())
                return CheckSpace(true, next);
            Status(nonEmpty);
            next(false);
        });
        return;
    }
    CheckSpace(true, next);
}

void BurnSessionJob::Flow::CheckSpace(bool result, const Next& next)
{
    // Free space equal to the need counts as too little.
    if (needSpace < station.writers.SelectedDiscSpace.Free)
        return next(result);
    B().Eject();
    const std::string text = Text("IDS_Main_MSG_DiscSpaceNotEnough");
    Status(text);
    prompts.Message(text, Text("IDS_main_MSG_Error"), MsgKind::Error, MsgButtons::Ok);
    B().Load();
    Refresh([this, next, result] { next(needSpace < station.writers.SelectedDiscSpace.Free && result); });
}

bool BurnSessionJob::Flow::PrepareDrive()
{
    TsbBurner& b = B();
    EngineErrorArgs& err = b.Err;
    const auto failed = [&](const char* exportName) {
        b.LastError = EngineFailureText(exportName, err);
        LogLine(b.LastError);
    };
    bool result = true;

    err.Exception = DiscEngine_Grabber_TestUnitReady(b.Grabber, err.Text.data(), 1024, &err.Status, err.Detail.data());
    if (err.Exception != 0) {
        failed("DiscEngine_Grabber_TestUnitReady");
        Status(Text("IDS_Main_deviceReadyfaile"), skEngineFailure);
        result = false;
    }

    std::uint8_t enabled = 0;
    std::uint8_t supported = 0;
    err.Exception = DiscEngine_Grabber_GetBUP(b.Grabber, err.Text.data(), 1024, &err.Status, err.Detail.data(),
                                              &enabled, &supported);
    if (err.Exception != 0) {
        failed("DiscEngine_Grabber_GetBUP");
        Status(Text("IDS_Main_GetBUPfaile"), skEngineFailure);
    } else if (supported != 0 && b.BurnOptions.BufferProtect) {
        LogLine("DiscEngine_Grabber_SetBUP");
        err.Exception = DiscEngine_Grabber_SetBUP(b.Grabber, err.Text.data(), 1024, &err.Status, err.Detail.data(), 1);
        if (err.Exception != 0) {
            failed("DiscEngine_Grabber_SetBUP");
            Status(Text("IDS_Main_SetBUPfaile"), skEngineFailure);
        } else {
            Status(Text("IDS_Main_SetBUPSuccess"));
        }
    }

    err.Exception = DiscEngine_Grabber_SetSpeeds(b.Grabber, err.Text.data(), 1024, &err.Status, err.Detail.data(),
                                                 0xFFFF, static_cast<std::uint32_t>(b.BurnOptions.WriteSpeedKBps));
    if (err.Exception != 0) {
        failed("DiscEngine_Grabber_SetSpeeds");
        Status(Text("IDS_Main_SetSpeedFaile"), skEngineFailure);
        result = false;
    } else {
        Status(Format(Text("IDS_Main_SetSpeedSuccess"), {std::int64_t{b.BurnOptions.WriteSpeedKBps}}));
    }

    if (b.BurnOptions.SendOPC) {
        LogLine("DiscEngine_Grabber_SendOPC");
        err.Exception = DiscEngine_Grabber_SendOPC(b.Grabber, err.Text.data(), 1024, &err.Status, err.Detail.data());
        if (err.Exception != 0) {
            // this one failure sets the text but is not written to the log
            b.LastError = EngineFailureText("DiscEngine_Grabber_SendOPC", err);
            Status(Text("IDS_Main_SendOPCFalie"), skEngineFailure);
        } else {
            Status(Text("IDS_Main_SendOPCSuccess"));
        }
    }
    return result;
}

// ---- the job ---------------------------------------------------------------------------

BurnSessionJob::BurnSessionJob(UiThread& ui, UserPrompts& prompts, BurnStation& station, std::string discFolder,
                               std::string discLabel, RunContext* run)
    : flow_(std::make_shared<Flow>(ui, prompts, station, std::move(discFolder), std::move(discLabel), run)), ui_(ui),
      step_(run ? 6 : 0)
{
    flow_->finish = [this](const JobResult& result) { ReportFinished(result); };
    flow_->info = [this](const std::string& line) { ReportInfo(line); };
    flow_->percent = [this](int percent) { ReportPercent(percent); };
}

BurnSessionJob::~BurnSessionJob()
{
    flow_->finish = nullptr;
    flow_->info = nullptr;
    flow_->percent = nullptr;
    flow_->run = nullptr;
    if (flow_->burning)
        flow_->station.burner.Cancel();
    flow_->cancelled = true;
    flow_->check.Stop();
}

void BurnSessionJob::Start()
{
    if (flow_->started)
        return;
    flow_->started = true;
    ui_.Post([flow = flow_] {
        if (flow->finish)
            flow->Run();
    });
}

void BurnSessionJob::Cancel()
{
    if (HasFinished())
        return;
    flow_->cancelled = true;
    if (flow_->burning)
        flow_->station.burner.Cancel();
    // The flow goes on to give the drive back; the job ends now.
    flow_->finish = nullptr;
    flow_->info = nullptr;
    flow_->percent = nullptr;
    // A disc reader still at work is ended; the flow lets the window go.
    const bool checking = flow_->check.Running();
    flow_->check.Stop();
    if (checking)
        flow_->Checked(false);
    flow_->run = nullptr;
    ReportFinished(JobOutcome::Cancelled);
}

bool BurnSessionJob::Running() const
{
    return flow_->started && !HasFinished();
}

bool BurnSessionJob::CancelBurn()
{
    if (!flow_->burning)
        return false;
    flow_->burnCancelled = true;
    flow_->station.burner.CancelRequested = true;
    flow_->station.burner.Cancel();
    return true;
}

bool BurnSessionJob::DiscWritten() const
{
    return flow_->discWritten;
}

void BurnSessionJob::SetImage(const std::string& imagePath)
{
    flow_->image = imagePath;
}

int BurnSessionJob::CopiesWritten() const
{
    return flow_->copiesWritten;
}

std::string BurnSessionJob::LastError() const
{
    return flow_->lastError;
}

} // namespace tl
