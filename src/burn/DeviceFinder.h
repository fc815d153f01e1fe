#pragma once
// Device discovery: finds the drives through the engine and records for each
// its identity, capabilities and the state of the inserted disc.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "burn/BurnTypes.h"
#include "burn/OperationProgressView.h"
#include "engine/DiscEngine.h"

namespace tl {

class TsbCallBackEventer;
class UiThread;

struct TsbDVDRPC {
    std::uint8_t Valid = 0;
    std::array<std::string, 5> Values;
};

struct TsbDeviceItem {
    std::string Vendor;
    std::string Product;
    std::string ProductRevisionLevel;
    std::string DiscLabel;
    std::uint32_t BufferSize = 0;
    DiscEngineAddress Address;
    std::string DeviceName;
    TsbTransportType TransportType = ttAspi;
    // Answers of _GetSupportedMediaFormats in the order 1,2,3,4,5,7,8,9,10,6,
    // then the six of _GetSupportedMediaFormatsExEx.
    std::array<std::uint8_t, 10> Formats{};
    std::array<std::uint8_t, 6> FormatsEx{};
    std::int32_t DiscType = DISC_TYPE_NO_MEDIA;
    std::string DriveLetter;
    std::array<std::uint8_t, kDiscInformationSize> DiscInformation{};
    std::array<std::uint8_t, kTrackInformationSize> TrackInformation{};
    std::vector<std::uint8_t> TocInformation = std::vector<std::uint8_t>(kTocInformationSize);
    TsbDiscSpace DiscSpace;
    std::array<std::uint8_t, 6> ReadModes{};
    std::array<std::uint8_t, 4> WriteModes{1, 1, 1, 1};
    std::uint8_t MediaFlag = 0;
    TsbDVDRPC DVDRPC;
    bool Audio = false;

    // The sixth stored flag: the drive writes DVDs (the writer-list filter).
    bool WritesDvd() const { return Formats[5] != 0; }
};

struct TsbDeviceList {
    std::vector<TsbDeviceItem> Items;
    std::string ErrorText;
    TsbTransportType TransportType = ttAspi;
    std::atomic<bool> SearchCancelled{false};
    // Where the search's status texts go (its burner's dispatcher); none: nowhere.
    TsbCallBackEventer* Events = nullptr;
    // Ask the engine to look for the drives again first; what that rescan
    // found unusable (each with its reason).
    bool Rescan = false;
    std::vector<EngineNotice> Notices;
};

// The search itself, as the search thread runs it: every drive of the list's
// transport type into the list. A failure to write the engine log ends it,
// with the reason in ErrorText.
void SearchDevices(TsbDeviceList& list);

// The device-found handling (engine callback number 10, and each name of an
// SPTI search): examines one device into the list.
void DeviceFound(TsbDeviceList& list, const DiscEngineAddress& address);
void DeviceFoundByName(TsbDeviceList& list, const std::string& deviceName);

// "E:" for the device, or empty.
std::string DriveLetterOfName(const std::string& deviceName);
std::string DriveLetterOfAddress(const DiscEngineAddress& address);

// Free, total and used bytes of the disc in the item's drive (zeros when it cannot be opened).
TsbDiscSpace QueryDiscSpace(const TsbDeviceItem& item);

class TsbDeviceFinder {
public:
    // events: the owning burner's dispatcher, for the search's status texts.
    TsbDeviceFinder(UiThread& ui, TsbTransportType transport, TsbCallBackEventer& events);
    virtual ~TsbDeviceFinder();
    TsbDeviceFinder(const TsbDeviceFinder&) = delete;
    TsbDeviceFinder& operator=(const TsbDeviceFinder&) = delete;

    // One search into List. The drives are asked on a worker thread: Find
    // returns at once, and done runs on the user-interface thread when List
    // holds what the search found. With showProgress the operation progress
    // form shows meanwhile and its Cancel stops the search. A Find while a
    // search runs starts when that one has ended.
    // With rescan the engine first looks for the machine's drives again
    // (the Refresh button: a drive plugged in since the start); what it finds
    // unusable is told as status texts once the search has ended.
    void Find(bool showProgress, std::function<void()> done, bool rescan = false);
    bool Searching() const { return running_; }
    // Blocking wait for the search thread (the destructor's).
    virtual void WaitThread();
    // The search's end, arrived on the user-interface thread.
    virtual void ThreadDone();

    // What the last search found. A search fills a list of its own and puts
    // it here when it ends, so this one stays as it was while a search runs.
    TsbDeviceList List;
    TsbTransportType TransportType;
    std::string InfoText;
    // Makes the progress form; none set: no form is shown.
    OperationProgressFactory FormFactory;

private:
    struct Request {
        bool showProgress = false;
        std::function<void()> done;
        bool rescan = false;
    };
    void StartSearch(Request request);
    void SearchEnded();

    UiThread& ui_;
    TsbCallBackEventer& events_;
    bool running_ = false;
    Request current_;
    std::deque<Request> waiting_;
    // The list the running search fills, and the form shown meanwhile.
    std::unique_ptr<TsbDeviceList> searching_;
    std::unique_ptr<OperationProgressView> form_;
    std::thread thread_;
    // Posted ends find it false once the finder is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tl
