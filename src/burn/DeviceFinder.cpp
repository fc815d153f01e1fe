/*
 * Discovers optical drives through the disc engine on a worker thread and fills a device list with
 * each drive's identity, capabilities, inserted disc and region data. SearchDevices either probes
 * the names CDROM0 to CDROM20 or hands the list to the engine's own device search. Each device
 * then goes through DeviceFound or DeviceFoundByName, which open a grabber, append an item, run
 * Examine and close the grabber in Finish. TsbDeviceFinder owns the list being filled, runs one
 * search at a time and queues further requests. On the user-interface thread it moves the results
 * into List and then calls the caller's callback. A SearchCancelled flag, set from the progress
 * form or the destructor, lets each step stop early and drops a half-examined item.
 */
#include "burn/DeviceFinder.h"

#include <cstring>

#include "burn/Burner.h"
#include "burn/CallBackEventer.h"
#include "burn/EngineLog.h"
#include "lang/Catalogue.h"
#include "platform/Text.h"
#include "platform/UiThread.h"

namespace tl {

namespace {

// Takes the text up to the first NUL within size bytes, capped at keep characters. A 1024-byte
// buffer with no NUL yields 1023 characters, and nothing past the buffer is read.
std::string CutText(const char* buffer, std::size_t size, std::size_t keep)
{
    return std::string(buffer, std::min(strnlen(buffer, size), keep));
}

// Status texts go nowhere when the list has no event sink.
void Tell(const TsbDeviceList& list, const std::string& text, std::int32_t kind)
{
    if (list.Events)
        list.Events->Status(text, kind);
}

std::string AfterCreateLine(const DiscEngineAddress& a)
{
    return "DiscEngine_Grabber_Create (after create): PortID:" + std::to_string(a.PortID) + "," +
           "BusID:" + std::to_string(a.BusID) + "," + "TargetID:" + std::to_string(a.TargetID) + "," +
           "LUN:" + std::to_string(a.LUN);
}

// Steps 3 to 8 of the device-found handling, with the grabber opened for the last item.
void Examine(TsbDeviceList& list, DiscEngineGrabber& g, EngineErrorArgs& err)
{
    // Works on the item the caller has just appended. Most fields below change only when their
    // engine call returns 0; otherwise the item's defaults stay.
    TsbDeviceItem& item = list.Items.back();
    // SPTI items are known by device name and ASPI items by address, so the letter is looked up in
    // the matching way.
    item.DriveLetter =
        item.TransportType == ttSpti ? DriveLetterOfName(item.DeviceName) : DriveLetterOfAddress(item.Address);
    LogLine("DiscEngine_Grabber_GetDeviceInformation");
    {
        std::vector<char> vendor(1024), product(1024), revision(1024);
        std::uint32_t bufferSize = 0;
        if (DiscEngine_Grabber_GetDeviceInformation(g, vendor.data(), product.data(), revision.data(), &bufferSize) ==
            0) {
            item.Vendor = CutText(vendor.data(), 1024, 1023);
            item.Product = CutText(product.data(), 1024, 1023);
            item.ProductRevisionLevel = CutText(revision.data(), 1024, 1023);
            item.BufferSize = bufferSize;
        }
    }
    LogLine("DiscEngine_Grabber_GetSupportedMediaFormats");
    {
        std::uint8_t f[10] = {};
        if (DiscEngine_Grabber_GetSupportedMediaFormats(g, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7],
                                                        &f[8], &f[9]) == 0) {
            // Answer 6 moves to the end of Formats and is also kept in MediaFlag. Answers 1 to 5
            // fill Formats[0..4], answers 7 to 10 fill Formats[5..8], and answer 6 fills
            // Formats[9].
            const int order[10] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 5};
            for (int i = 0; i < 10; ++i)
                item.Formats[static_cast<std::size_t>(i)] = f[order[i]];
            item.MediaFlag = f[5];
        }
    }
    LogLine("DiscEngine_Grabber_GetSupportedMediaFormatsExEx");
    {
        std::uint8_t e[6] = {};
        if (DiscEngine_Grabber_GetSupportedMediaFormatsExEx(g, &e[0], &e[1], &e[2], &e[3], &e[4], &e[5]) == 0)
            for (std::size_t i = 0; i < 6; ++i)
                item.FormatsEx[i] = e[i];
    }
    LogLine("DiscEngine_Grabber_ProbeSupportedWriteModes");
    {
        std::uint8_t m[4] = {};
        if (DiscEngine_Grabber_ProbeSupportedWriteModes(g, err.Text.data(), 1024, &err.Status, err.Detail.data(), &m[0],
                                                        &m[1], &m[2], &m[3]) == 0) {
            for (std::size_t i = 0; i < 4; ++i)
                item.WriteModes[i] = m[i];
        }
    }
    LogLine("DiscEngine_Grabber_ProbeSupportedReadModes");
    // A failed probe leaves all six read modes at zero, whatever the engine wrote into the array.
    if (DiscEngine_Grabber_ProbeSupportedReadModes(g, err.Text.data(), 1024, &err.Status, err.Detail.data(),
                                                   item.ReadModes.data()) != 0)
        item.ReadModes.fill(0);

    LogLine("DiscEngine_Grabber_TestUnitReady");
    // NO_MEDIA stays when the unit is not ready or the search was cancelled, and in those cases no
    // disc type, label, disc, track or TOC data is read.
    item.DiscType = DISC_TYPE_NO_MEDIA;
    const bool ready = DiscEngine_Grabber_TestUnitReady(g, err.Text.data(), 1024, &err.Status, err.Detail.data()) == 0;
    if (ready && !list.SearchCancelled) {
        LogLine("DiscEngine_Grabber_GetInsertedDiscType");
        item.DiscType = DiscEngine_Grabber_GetInsertedDiscType(g);
        char label[260] = {};
        // A failed label query leaves DiscLabel empty; at most 255 characters are kept.
        if (GetVolumeLabel((item.DriveLetter + "\\").c_str(), label, sizeof label))
            item.DiscLabel = CutText(label, sizeof label, 255);
        LogLine("DiscEngine_Grabber_GetDiscInformation");
        if (DiscEngine_Grabber_GetDiscInformation(g, err.Text.data(), 1024, &err.Status, err.Detail.data(),
                                                  item.DiscInformation.data()) != 0) {
            // When the disc information cannot be read, a status text is sent and the track and
            // TOC queries are skipped.
            Tell(list, Text("IDS_burn_Info_GetMideaFailed"), skEngineFailure);
        } else {
            LogLine("DiscEngine_Grabber_GetTrackInformation");
            DiscEngine_Grabber_GetTrackInformation(g, err.Text.data(), 1024, &err.Status, err.Detail.data(), 255,
                                                   item.TrackInformation.data());
            DiscEngine_SetFastReadTOC(1);
            LogLine("DiscEngine_Grabber_GetTOCInformation");
            DiscEngine_Grabber_GetTOCInformation(g, err.Text.data(), 1024, &err.Status, err.Detail.data(),
                                                 item.TocInformation.data());
        }
    }
    // Region data is asked for only when the third stored format flag is set.
    if (item.Formats[2]) {
        LogLine("DiscEngine_Grabber_GetRPC");
        // Five 260-byte buffers share one vector. Only the first byte of each is kept, as decimal
        // text, so a first byte of 2 becomes "2".
        std::vector<std::uint8_t> r(std::size_t{5} * 260);
        if (DiscEngine_Grabber_GetRPC(g, err.Text.data(), 1024, &err.Status, err.Detail.data(), &r[0], &r[260], &r[520],
                                      &r[780], &r[1040]) == 0) {
            for (std::size_t i = 0; i < 5; ++i)
                item.DVDRPC.Values[i] = std::to_string(r[i * 260]);
            item.DVDRPC.Valid = 1;
        }
    }
}

// The grabber is destroyed in every case. If Cancel came during Examine, the item being examined
// is removed, so a cancelled search keeps only fully examined items.
void Finish(TsbDeviceList& list, DiscEngineGrabber& g)
{
    LogLine("DiscEngine_Destroy: Grabber");
    DiscEngine_Destroy(&g);
    if (list.SearchCancelled && !list.Items.empty())
        list.Items.pop_back();
}

} // namespace

void DeviceFound(TsbDeviceList& list, const DiscEngineAddress& address)
{
    EngineErrorArgs err;
    err.Status = 31;
    // Once cancelled, further devices are ignored before any engine call is made.
    if (list.SearchCancelled)
        return;
    // With address.First set, the item is appended before the grabber is created; otherwise it is
    // appended only after creation succeeds. Either way, on success the device is the list's last
    // item when Examine runs.
    const bool appended = address.First != 0;
    if (appended) {
        TsbDeviceItem item;
        item.Address = address;
        list.Items.push_back(std::move(item));
    }
    LogLine("DiscEngine_Grabber_Create (before create)");
    DiscEngineGrabber g = 0;
    err.Exception = DiscEngine_Grabber_Create(&g, err.Text.data(), 1024, &err.Status, err.Detail.data(), address.PortID,
                                              address.BusID, address.TargetID, address.LUN, nullptr, nullptr, 1);
    if (err.Exception != 0) {
        const std::string text = EngineFailureText("DiscEngine_Grabber_Create", err);
        LogLine(text);
        Tell(list, text, skUserFailure);
        // A device that cannot be opened is skipped: no item of defaults is left behind.
        if (appended)
            list.Items.pop_back();
        return;
    }
    LogLine(AfterCreateLine(address));
    if (!appended) {
        TsbDeviceItem item;
        item.Address = address;
        list.Items.push_back(std::move(item));
    }
    // Devices found by address are marked ASPI whatever the list's transport type is.
    list.Items.back().TransportType = ttAspi;
    Examine(list, g, err);
    Finish(list, g);
}

void DeviceFoundByName(TsbDeviceList& list, const std::string& deviceName)
{
    EngineErrorArgs err;
    err.Status = 31;
    if (list.SearchCancelled)
        return;
    DiscEngineGrabber g = 0;
    // Unlike DeviceFound, the item is appended only after the grabber has opened, so a failure
    // leaves the list unchanged.
    err.Exception = DiscEngine_Grabber_CreateEx(&g, err.Text.data(), 1024, &err.Status, err.Detail.data(),
                                                deviceName.c_str(), nullptr, nullptr, 1);
    if (err.Exception != 0) {
        const std::string text = EngineFailureText("DiscEngine_Grabber_CreateEx", err);
        LogLine(text);
        Tell(list, text, skUserFailure);
        return;
    }
    TsbDeviceItem item;
    item.DeviceName = deviceName;
    item.TransportType = ttSpti;
    list.Items.push_back(std::move(item));
    Examine(list, g, err);
    Finish(list, g);
}

std::string DriveLetterOfName(const std::string& deviceName)
{
    // Each letter from A to Z is mapped to its DOS device target and compared with "\Device\" plus
    // the name, case ignored. For example, "CDROM1" matches a letter whose target is
    // "\Device\CDROM1".
    const std::string target = "\\Device\\" + deviceName;
    std::string result;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string drive = std::string(1, letter) + ":";
        char answer[512] = {};
        if (!QueryDosDevice(drive.c_str(), answer, 511))
            continue;
        if (SameTextIgnoringCase(answer, target))
            result = drive; // a later letter replaces an earlier match
    }
    return result;
}

std::string DriveLetterOfAddress(const DiscEngineAddress& address)
{
    LogLine("DiscEngine_GetDeviceNameByDeviceAddress");
    char buffer[1024] = {};
    if (DiscEngine_GetDeviceNameByDeviceAddress(address.PortID, address.BusID, address.TargetID, address.LUN, buffer,
                                                sizeof buffer) != 0)
        return {};
    const std::string answer = buffer;
    // The first four characters of the engine's answer are dropped. An answer of four characters
    // or fewer, or a failed call, gives an empty string.
    return answer.size() > 4 ? answer.substr(4) : std::string();
}

TsbDiscSpace QueryDiscSpace(const TsbDeviceItem& item)
{
    // Opens a grabber of its own, chosen by the item's transport type just as the search did. If
    // that fails, every field keeps the default of TsbDiscSpace.
    TsbDiscSpace space;
    EngineErrorArgs err;
    DiscEngineGrabber g = 0;
    if (item.TransportType == ttAspi) {
        err.Exception =
            DiscEngine_Grabber_Create(&g, err.Text.data(), 1024, &err.Status, err.Detail.data(), item.Address.PortID,
                                      item.Address.BusID, item.Address.TargetID, item.Address.LUN, nullptr, nullptr, 1);
        if (err.Exception != 0)
            LogLine(EngineFailureText("DiscEngine_Grabber_Create", err));
    } else {
        err.Exception = DiscEngine_Grabber_CreateEx(&g, err.Text.data(), 1024, &err.Status, err.Detail.data(),
                                                    item.DeviceName.c_str(), nullptr, nullptr, 1);
        if (err.Exception != 0)
            LogLine(EngineFailureText("DiscEngine_Grabber_CreateEx", err));
    }
    if (err.Exception != 0 || g == 0)
        return space;
    std::uint32_t extra = 0;
    std::int64_t free = 0;
    std::int64_t used = 0;
    // A failed free-space or used-space call is only logged; its value stays 0 and still enters
    // the sums. With free 100 and used 400, Total is 500, and a failed used query makes Total
    // equal Free.
    const std::int32_t code = DiscEngine_Grabber_GetDiscFreeSpace(g, 3, &extra, &free);
    if (code != 0)
        LogLine("DiscEngine_Grabber_GetDiscFreeSpace() failed, exception " + std::to_string(code) + "\"");
    err.Exception =
        DiscEngine_Grabber_GetDiscUsedSpace(g, err.Text.data(), 1024, &err.Status, err.Detail.data(), &used);
    if (err.Exception != 0)
        LogLine(EngineFailureText("DiscEngine_Grabber_GetDiscUsedSpace", err));
    space.Free = free;
    space.Total = free + used;
    space.Used = used;
    space.FreeExtra = extra;
    space.Reserved = 0;
    DiscEngine_Destroy(&g);
    return space;
}

// ---- the search --------------------------------------------------------------------------

void SearchDevices(TsbDeviceList& list)
{
    try {
        if (list.Rescan) {
            LogLine("DiscEngine_RescanDrives");
            DiscEngine_RescanDrives();
            list.Notices = TakeEngineNotices();
            for (const EngineNotice& notice : list.Notices)
                LogLine(EngineNoticeText(notice));
        }
        if (list.TransportType == ttSpti) {
            // Each name from CDROM0 to CDROM20 is opened once only to see whether it exists and
            // closed again. DeviceFoundByName then opens it anew for the examination.
            for (int n = 0; n <= 20; ++n) {
                const std::string name = "CDROM" + std::to_string(n);
                EngineErrorArgs err;
                DiscEngineGrabber g = 0;
                if (DiscEngine_Grabber_CreateEx(&g, err.Text.data(), 1024, &err.Status, err.Detail.data(), name.c_str(),
                                                nullptr, nullptr, 1) == 0) {
                    DiscEngine_Destroy(&g);
                    DeviceFoundByName(list, name);
                }
            }
        } else {
            LogLine("DiscEngine_FindDevice");
            // The engine's search reports devices through EngineCallback, with this list passed as
            // its context.
            DiscEngine_FindDevice(5, 0, EngineCallback, &list);
        }
    } catch (const std::exception& e) {
        list.ErrorText = e.what(); // the engine log could not be written
    }
}

// ---- the finder -------------------------------------------------------------------------

TsbDeviceFinder::TsbDeviceFinder(UiThread& ui, TsbTransportType transport, TsbCallBackEventer& events)
    : TransportType(transport), ui_(ui), events_(events)
{}

// alive_ is cleared first so that ends still queued on the user-interface thread do nothing. The
// cancel flag makes the worker stop early, and the join waits for it, so searching_ outlives the
// thread that writes into it.
TsbDeviceFinder::~TsbDeviceFinder()
{
    *alive_ = false;
    if (searching_)
        searching_->SearchCancelled = true;
    WaitThread();
}

void TsbDeviceFinder::Find(bool showProgress, std::function<void()> done, bool rescan)
{
    Request request{showProgress, std::move(done), rescan};
    // Requests made while a search runs wait in arrival order, and SearchEnded starts the next
    // one.
    if (running_)
        waiting_.push_back(std::move(request));
    else
        StartSearch(std::move(request));
}

void TsbDeviceFinder::StartSearch(Request request)
{
    running_ = true;
    // Each search fills a fresh list, so List stays unchanged until the end. The worker holds a
    // raw pointer to this list, which stays valid because searching_ is released only in
    // SearchEnded, after the join.
    searching_ = std::make_unique<TsbDeviceList>();
    searching_->TransportType = TransportType;
    searching_->Events = &events_;
    searching_->Rescan = request.rescan;
    if (request.showProgress && FormFactory) {
        form_ = FormFactory();
        if (form_) {
            form_->SetCaption(Text("IDS_burn_Info_ScanningDevices"));
            form_->SetCancelVisible(true);
            form_->SetInfo(InfoText);
            form_->ShowForm();
            // The handler runs on the user-interface thread and only sets the atomic flag that the
            // worker reads in DeviceFound, Examine and Finish.
            form_->SetCancelHandler([this] {
                if (searching_)
                    searching_->SearchCancelled = true;
            });
        }
    }
    current_ = std::move(request);
    // The drives are asked once the loop has shown the form and handled what
    // was pending (a Cancel pressed at once stops the search before it begins).
    ui_.Post([this, alive = alive_] {
        // The captured shared flag stays readable after the finder is destroyed; if the finder is
        // already gone when this post runs, no thread is started.
        if (!*alive)
            return;
        thread_ = std::thread([this, list = searching_.get(), alive] {
            SearchDevices(*list);
            // The end is posted back, so SearchEnded, the move into List and done all run on the
            // user-interface thread.
            ui_.Post([this, alive] {
                if (*alive)
                    SearchEnded();
            });
        });
    });
}

void TsbDeviceFinder::SearchEnded()
{
    // The worker has already posted its end, so this join only waits for its last statements to
    // return.
    WaitThread();
    ThreadDone();
    List.Items = std::move(searching_->Items);
    List.ErrorText = std::move(searching_->ErrorText);
    List.TransportType = searching_->TransportType;
    List.SearchCancelled = searching_->SearchCancelled.load();
    const std::vector<EngineNotice> notices = std::move(searching_->Notices);
    searching_.reset();
    for (const EngineNotice& notice : notices)
        events_.Status(NoticeForUser(notice), skUserFailure); // in the user's words, on this thread
    if (form_) {
        form_->HideForm();
        form_.reset();
    }
    // running_ is cleared before done runs, so done may call Find, which then starts a search at
    // once. In that case the check below sees running_ set and leaves the queue alone.
    running_ = false;
    const std::function<void()> done = std::move(current_.done);
    current_ = {};
    // done may destroy the finder, so the flag is copied first and checked before any member is
    // touched again.
    const std::shared_ptr<bool> alive = alive_;
    if (done)
        done();
    if (*alive && !running_ && !waiting_.empty()) {
        Request next = std::move(waiting_.front());
        waiting_.pop_front();
        StartSearch(std::move(next));
    }
}

void TsbDeviceFinder::WaitThread()
{
    if (thread_.joinable())
        thread_.join();
}

void TsbDeviceFinder::ThreadDone() {}

} // namespace tl
