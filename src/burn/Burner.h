#pragma once
// TsbBurner: the program's handle on one drive. It holds the engine grabber of
// the selected device, the device's identity and disc state, the burn and erase
// settings, the write-speed list and the worker threads, and wraps every engine
// call that is not device discovery. Every engine call is written to the engine
// log; user-visible outcomes go out as status events of the event dispatcher.
//
// Use (user-interface thread):
//   TsbBurner burner(ui, prompts);
//   burner.StartEngine();
//   … select a device (TsbWriterList::SelectWriter copies it in and calls OpenDevice) …
//   burner.VideoOptions = {…};  burner.BurnOptions.TestMode = …;
//   burner.Lock();  burner.BurnVideo();   // waits, pumping ui.ProcessMessages() every 80 ms
//   if (!burner.OperationOK) show(burner.LastError);
// Cancel() may be called from a handler that runs while BurnVideo waits.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "burn/BurnTypes.h"
#include "burn/SpeedList.h"
#include "engine/DiscEngine.h"

namespace tl {

class UiThread;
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
    // Writes VideoOptions' folder with the BurnOptions; outcome in OperationOK / LastError.
    void BurnVideo();
    // Blanks the disc with the EraseOptions; raises the erase events.
    void EraseDisc();

    virtual void WaitVideoThread();
    virtual void VideoThreadDone();
    virtual void WaitEraseThread();
    virtual void EraseThreadDone();

    bool VideoThreadRunning() const { return video_.thread.joinable(); }
    bool EraseThreadRunning() const { return erase_.thread.joinable(); }
    UiThread& Ui() { return ui_; }
    TsbDeviceFinder& Finder() { return *finder_; }
    // Tick interval of the timed erase progress for a disc of totalBytes at w KB/s.
    static int EraseTickInterval(bool fullErase, std::int64_t totalBytes, std::int32_t discType, std::uint32_t w);

    std::string LastError;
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
    std::int32_t TimerPercent = 0;
    DiscEngineGrabber Grabber = 0;
    EngineErrorArgs Err;
    std::array<std::uint8_t, kDiscInformationSize> DiscInformation{};
    TsbVideoBurnOptions VideoOptions;

private:
    struct Worker {
        std::thread thread;
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    void RunWorker(Worker& worker, std::function<void()> body, void (TsbBurner::*wait)());
    // Waits for the worker, processing messages every 80 ms; tick runs on each round.
    void WaitWorker(Worker& worker, void (TsbBurner::*doneHandler)(), const std::function<void()>& tick);
    void VideoThreadBody(TsbVideoBurnOptions options);
    void EraseThreadBody();

    UiThread& ui_;
    UserPrompts& prompts_;
    std::unique_ptr<TsbDeviceFinder> finder_;
    Worker video_;
    Worker erase_;
    std::function<void()> eraseTick_;
};

} // namespace tl
