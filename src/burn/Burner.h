#pragma once
// TsbBurner: the program's handle on one drive. It holds the engine grabber of
// the selected device, the device's identity and disc state, the burn and erase
// settings, the write-speed list and the worker threads, and wraps every engine
// call that is not device discovery. Every engine call is written to the engine
// log; user-visible outcomes go out as events of the burner's own dispatcher.
//
// Use (user-interface thread):
//   TsbBurner burner(ui, prompts);
//   burner.Events().SetOnStatus(…, this);   // whoever wants to hear it
//   burner.StartEngine();
//   … select a device (TsbWriterList::SelectWriter copies it in and calls OpenDevice) …
//   burner.VideoOptions = {…};  burner.BurnOptions.TestMode = …;
//   burner.Lock();
//   burner.BurnVideo([&](std::exception_ptr error) { … burner.OperationOK, burner.LastError … });
// The write runs on a worker thread: BurnVideo returns at once, and the end
// is posted to the user-interface thread, after every event the write raised.
// Cancel() may be called meanwhile.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "burn/BurnTypes.h"
#include "burn/CallBackEventer.h"
#include "burn/SpeedList.h"
#include "engine/DiscEngine.h"

namespace tl {

class UiThread;
class UiTimer;
class UserPrompts;
class TsbDeviceFinder;

class TsbBurner {
public:
    TsbBurner(UiThread& ui, UserPrompts& prompts);
    virtual ~TsbBurner();
    TsbBurner(const TsbBurner&) = delete;
    TsbBurner& operator=(const TsbBurner&) = delete;

    void StartEngine();
    // Opens the device named by the address or DeviceName; raises tl::Error(LastError) on failure.
    void OpenDevice();
    void CloseDevice();
    void Eject();
    void Load();
    void CloseSession();
    void Lock();
    void Release();
    void Cancel();
    // Writes VideoOptions' folder with the BurnOptions; outcome in
    // OperationOK / LastError when done is called. While a write runs,
    // another call only calls its done.
    void BurnVideo(Completion done);
    // Blanks the disc with the EraseOptions, raising the erase events; done
    // is called after OnEraseDone. While an erase runs, another call only
    // calls its done.
    void EraseDisc(Completion done);

    // Blocking waits for a worker thread (the destructor's); its end is then
    // never reported.
    virtual void WaitVideoThread();
    virtual void WaitEraseThread();
    // The worker's end, arrived on the user-interface thread.
    virtual void VideoThreadDone();
    virtual void EraseThreadDone();

    bool VideoThreadRunning() const { return video_.joinable(); }
    bool EraseThreadRunning() const { return erase_.joinable(); }
    UiThread& Ui() { return ui_; }
    // What this burner reports: progress, buffer, status texts, the erase.
    TsbCallBackEventer& Events() { return events_; }
    TsbDeviceFinder& Finder() { return *finder_; }
    // Tick interval of the timed erase progress for a disc of totalBytes at w KB/s.
    static int EraseTickInterval(bool fullErase, std::int64_t totalBytes, std::int32_t discType, std::uint32_t w);

    std::string LastError;
    // What the engine said about drives it found but cannot use when it
    // started (each with its reason and what to do); a front end shows them
    // where they stay until seen, since the status texts move on.
    std::vector<std::string> StartNotices;
    std::uint8_t AddressFirst = 0;
    std::uint8_t PortID = 0;
    std::uint8_t BusID = 0;
    std::uint8_t TargetID = 0;
    std::uint8_t LUN = 0;
    TsbTransportType TransportType = ttAspi;
    TsbEraseOptions EraseOptions;
    TsbBurnOptions BurnOptions;
    TsbDiscSpace DiscSpace;
    std::string DiscLabel = "NEW";
    std::string DriveLetter;
    std::array<std::uint8_t, 4> WriteModes{};
    std::uint8_t MediaFlag = 0;
    std::int32_t DiscType = DISC_TYPE_UNKNOWN;
    std::string DeviceName;
    TsbDiscSpeedList WriteSpeeds;
    bool FromTree = true;
    std::array<std::uint8_t, kTrackInformationSize> TrackInformation{};
    std::atomic<bool> CancelRequested{false};
    std::atomic<bool> OperationOK{false};
    // After a write with BurnOptions.Verify: the disc read back as written;
    // VerifyFailed when it did not (LastError names the sector and its file).
    std::atomic<bool> Verified{false};
    std::atomic<bool> VerifyFailed{false};
    std::int32_t TimerPercent = 0;
    DiscEngineGrabber Grabber = 0;
    EngineErrorArgs Err;
    std::array<std::uint8_t, kDiscInformationSize> DiscInformation{};
    TsbVideoBurnOptions VideoOptions;

private:
    // Runs body on a new worker thread that posts finished to the
    // user-interface thread as the last thing it does.
    void StartWorker(std::thread& worker, std::function<void()> body, std::function<void()> finished);
    void VideoThreadBody(const TsbVideoBurnOptions& options);
    // Writes the tree, then reads it back when asked to.
    void WriteTree(DiscEngineTree tree);
    void VerifyTree(DiscEngineTree tree);
    void VideoFinished(const Completion& done);
    void EraseThreadBody();
    void EraseFinished(const Completion& done);

    UiThread& ui_;
    UserPrompts& prompts_;
    // Declared before everything that raises events through it.
    TsbCallBackEventer events_;
    std::unique_ptr<TsbDeviceFinder> finder_;
    std::thread video_;
    std::thread erase_;
    // The timed progress of an erase: the 80 ms tick.
    std::unique_ptr<UiTimer> eraseTimer_;
    // Posted ends find it false once the burner is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tl
