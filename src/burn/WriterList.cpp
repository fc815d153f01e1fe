/*
 * Runs the device finder's search and, when it ends, rebuilds the writer list from the finder's
 * items that write DVDs. entries_ keeps each box entry's item index. Selecting an entry copies its
 * address and disc facts into the burner, opens the device and refills the speed list, whose first
 * speed becomes the erase or write speed. SelectedDeviceNumber, 1-based, carries the choice across
 * refreshes.
 */
#include "burn/WriterList.h"

#include "app/Format.h"
#include "burn/Burner.h"
#include "burn/DeviceFinder.h"
#include "lang/Catalogue.h"
#include "platform/UserPrompts.h"

namespace tl {

TsbWriterList::TsbWriterList(TsbBurner& burner, WriterListView& view, UserPrompts& prompts, bool forErase,
                             TsbTransportType transport)
    : burner_(burner), view_(view), prompts_(prompts), forErase_(forErase), transport_(transport)
{}

TsbWriterList::~TsbWriterList()
{
    *alive_ = false;
}

void TsbWriterList::RefreshWriters(bool showProgress, Completion done, bool rescan)
{
    burner_.Events().Status(Text("IDS_Main_Info_RefreshDevice"), skInfo);
    TsbDeviceFinder& finder = burner_.Finder();
    finder.TransportType = transport_;
    finder.InfoText = Text("IDS_Main_Info_FindDevice");
    finder.Find(
        showProgress,
        [this, alive = alive_, done = std::move(done)] {
            // The list may be destroyed while the search runs; then the completion is skipped and
            // done is never called.
            if (!*alive)
                return;
            std::exception_ptr error;
            // An exception while listing, such as a writer that cannot be opened, goes to done
            // instead of out of the finder's callback.
            try {
                ListWriters();
            } catch (...) {
                error = std::current_exception();
            }
            if (done)
                done(error);
        },
        rescan);
}

bool TsbWriterList::Refreshing() const
{
    return burner_.Finder().Searching();
}

void TsbWriterList::ListWriters()
{
    TsbDeviceFinder& finder = burner_.Finder();
    view_.ClearWriters();
    entries_.clear();
    for (std::size_t i = 0; i < finder.List.Items.size(); ++i) {
        TsbDeviceItem& item = finder.List.Items[i];
        if (!item.WritesDvd())
            continue;
        view_.AddWriter(item.DriveLetter + item.Product + item.Vendor);
        entries_.push_back(i);
        // Disc space is queried only for drives with a disc in.
        if (item.DiscType != DISC_TYPE_NO_MEDIA)
            item.DiscSpace = QueryDiscSpace(item);
    }

    const auto count = static_cast<std::int32_t>(entries_.size());
    // Traced: no choice yet and 3 writers gives number 3, index 2. A remembered 5 with 2 writers
    // becomes 2, index 1. With no writers, the message shows only when nothing had been chosen,
    // because a remembered number stays above 0.
    if (SelectedDeviceNumber <= 0)
        SelectedDeviceNumber = count;
    if (count >= SelectedDeviceNumber && SelectedDeviceNumber > 0) {
        SelectWriter(SelectedDeviceNumber - 1);
    } else if (count > 0) {
        SelectedDeviceNumber = count;
        SelectWriter(count - 1);
    } else if (SelectedDeviceNumber <= 0) {
        prompts_.Message(Text("IDS_Main_MSG_NoFindDevice"), Text("IDS_main_MSG_Hint"), MsgKind::Information,
                         MsgButtons::Ok);
    }
    view_.DiscStateChanged();
}

const TsbDeviceItem& TsbWriterList::Item(int index) const
{
    // Both lookups use at(), so a bad index throws std::out_of_range.
    return burner_.Finder().List.Items.at(entries_.at(static_cast<std::size_t>(index)));
}

void TsbWriterList::SelectWriter(int index)
{
    // An index outside the list is ignored without error.
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
        return;
    view_.SetWriterIndex(index);
    const TsbDeviceItem& item = Item(index);
    burner_.DiscInformation = item.DiscInformation;
    burner_.AddressFirst = item.Address.First;
    burner_.PortID = item.Address.PortID;
    burner_.BusID = item.Address.BusID;
    burner_.TargetID = item.Address.TargetID;
    burner_.LUN = item.Address.LUN;
    burner_.DiscSpace = item.DiscSpace;
    burner_.WriteModes = item.WriteModes;
    burner_.MediaFlag = item.MediaFlag;
    burner_.DiscType = item.DiscType;
    burner_.DeviceName = item.DeviceName;
    burner_.TransportType = item.TransportType;
    burner_.TrackInformation = item.TrackInformation;
    burner_.DiscLabel = item.DiscLabel;
    burner_.DriveLetter = item.DriveLetter;
    // OpenDevice runs after every field of the item is copied and before the speed fill, which
    // probes the drive through the burner.
    burner_.OpenDevice();
    SelectedDiscSpace = item.DiscSpace;
    SelectedDiscType = item.DiscType;
    burner_.WriteSpeeds.Fill(burner_);
    if (!burner_.WriteSpeeds.Items.empty()) {
        const TsbDiscSpeedItem& first = burner_.WriteSpeeds.Items.front();
        // Only one of the two speeds is set, as chosen at construction; with no speeds both stay
        // as they were.
        if (forErase_) {
            burner_.EraseOptions.EraseSpeedX = first.SpeedInPoint;
            burner_.EraseOptions.EraseSpeedKBps = first.SpeedInSize;
        } else {
            burner_.BurnOptions.WriteSpeedX = first.SpeedInPoint;
            burner_.BurnOptions.WriteSpeedKBps = first.SpeedInSize;
        }
    }
}

void TsbWriterList::WriterChosen(int index)
{
    // Stored 1-based so the next refresh selects the same entry again while it exists.
    SelectedDeviceNumber = index + 1;
    SelectWriter(index);
}

std::string TsbWriterList::StatusBarText() const
{
    // Built from the values saved at the last selection, not from the burner.
    return DiscTypeName(SelectedDiscType) + ", " +
           Format(Text("IDS_Main_status_UsedSpace"), {MegabytesText(SelectedDiscSpace.Used)}) + ", " +
           Format(Text("IDS_Main_status_FreeSpace"), {MegabytesText(SelectedDiscSpace.Free)});
}

} // namespace tl
