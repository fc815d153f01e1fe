#pragma once
// The writer list: the drives of a search that can write DVDs, offered in a
// device box; choosing one makes it the burner's device. The main window and
// the erase dialog each drive one through a small view of what they show.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "burn/BurnTypes.h"

namespace tl {

class TsbBurner;
class UserPrompts;

class WriterListView {
public:
    virtual ~WriterListView() = default;
    virtual void ClearWriters() = 0;
    virtual void AddWriter(const std::string& text) = 0;
    virtual void SetWriterIndex(int index) = 0;
    // After a refresh: the main window updates its status bar panel 1
    // (StatusBarText()), the erase dialog its three value labels.
    virtual void DiscStateChanged() = 0;
};

class TsbWriterList {
public:
    // forErase: the selection sets the erase speed instead of the write speed.
    // transport: how the search reaches the drives (ttAspi on the old systems
    // that have only that, as the front end knows from the options record).
    TsbWriterList(TsbBurner& burner, WriterListView& view, UserPrompts& prompts, bool forErase = false,
                  TsbTransportType transport = ttSpti);
    ~TsbWriterList();
    TsbWriterList(const TsbWriterList&) = delete;
    TsbWriterList& operator=(const TsbWriterList&) = delete;

    // Searches (with the progress form when asked), lists the writers and
    // selects one. The search runs on: done is called on the user-interface
    // thread once the list is filled, with the tl::Error of a writer that
    // could not be opened (the refresh stopped there). With rescan the
    // engine looks for the machine's drives again first.
    void RefreshWriters(bool showProgress, Completion done, bool rescan = false);
    // The search of a refresh is under way.
    bool Refreshing() const;
    // Makes entry index the burner's device; raises tl::Error when it cannot be opened.
    void SelectWriter(int index);
    // The user picked entry index in the box.
    void WriterChosen(int index);

    // "DVD+R, Used Space:0 MB, Free Space:4482.81 MB"
    std::string StatusBarText() const;
    std::size_t WriterCount() const { return entries_.size(); }
    // The device list item of an entry.
    const struct TsbDeviceItem& Item(int index) const;

    std::int32_t SelectedDeviceNumber = 0; // 1-based, 0 = none chosen yet
    TsbDiscSpace SelectedDiscSpace;
    // Bytes the disc in the selected writer holds in all; 0 without a disc.
    std::int64_t SelectedDiscCapacity() const
    {
        return SelectedDiscType == 14 || SelectedDiscType == 0 ? 0 : SelectedDiscSpace.Total;
    }
    std::int32_t SelectedDiscType = 14; // DISC_TYPE_NO_MEDIA

private:
    void ListWriters();

    TsbBurner& burner_;
    WriterListView& view_;
    UserPrompts& prompts_;
    bool forErase_;
    TsbTransportType transport_;
    std::vector<std::size_t> entries_; // device list index of each entry
    // A search's end finds it false once the list is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tl
