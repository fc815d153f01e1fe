#pragma once
// Device discovery: finds the drives through the engine and records for each
// its identity, capabilities and the state of the inserted disc.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "burn/BurnTypes.h"
#include "burn/OperationProgressView.h"
#include "engine/DiscEngine.h"

namespace tl {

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
};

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
    TsbDeviceFinder(UiThread& ui, TsbTransportType transport);
    virtual ~TsbDeviceFinder();
    TsbDeviceFinder(const TsbDeviceFinder&) = delete;
    TsbDeviceFinder& operator=(const TsbDeviceFinder&) = delete;

    // One search into List; with showProgress the operation progress form shows
    // while it runs and its Cancel stops the search.
    void Find(bool showProgress);
    virtual void WaitThread();
    virtual void ThreadDone();

    TsbDeviceList List;
    TsbTransportType TransportType;
    std::string InfoText;
    // Makes the progress form; none set: no form is shown.
    OperationProgressFactory FormFactory;

private:
    UiThread& ui_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
};

} // namespace tl
