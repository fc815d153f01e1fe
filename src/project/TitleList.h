#pragma once
// The title list: ordered rows, each owning its title record. Row order is
// title order. Selection and focus live here too, so that the list operations
// can be tested without a window; the front end shows the model in a view.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "project/FileItem.h"

namespace tl {

// A title's name until the user gives another: the file name without its
// folder and its last extension ("/v/Summer 2026.mp4" gives "Summer 2026").
std::string DefaultTitleName(const std::string& path);
// A name as the menu shows it: on one line, without blanks at either end.
std::string TitleNameOnOneLine(const std::string& name);

class TitleList {
public:
    std::size_t Count() const;
    bool Empty() const { return Count() == 0; }
    // Caption: the full path exactly as it was added (Folder + FileName).
    const std::string& Caption(std::size_t row) const;
    const TFileItem& Item(std::size_t row) const;
    // The title's name, shown with its picture on the menu pages. A new row
    // is named after its file (DefaultTitleName); SetName keeps any text on
    // one line. An empty name leaves the picture without a caption.
    const std::string& Name(std::size_t row) const;
    void SetName(std::size_t row, const std::string& name);

    // Appends a row owning item; its caption is item->Folder + item->FileName.
    // A caption holding a line break raises tl::Error and leaves the list as it is.
    void Append(std::unique_ptr<TFileItem> item);
    // Duplicate rule of the probe: true when a row's caption equals path exactly.
    bool ContainsExact(const std::string& path) const;

    // Selection and focus. These setters only record what the view shows
    // (the front end mirrors the user's clicks into them) and notify nobody.
    bool IsSelected(std::size_t row) const;
    void SetSelected(std::size_t row, bool selected);
    void ClearSelection();
    int FirstSelected() const; // -1 when none
    std::size_t SelectedCount() const;
    int Focused() const; // -1 when none
    void SetFocused(int row);

    // List operations (behaviour of the add/remove/up/down/drag commands).
    void SelectTitleRow(std::size_t index); // index past the end selects the last row
    void RemoveSelected();                  // then selects the lowest deleted index
    void Clear();
    void MoveTitle(bool up); // moves the first selected row
    // Drag reorder: moves the focused row to before row `target`, or after it
    // when `belowRows` is set (the drop point lies below the rows).
    void DropFocusedRow(int target, bool belowRows);

    // Observers for the front end, called by the operations above and by
    // Append (after the change; OnReset before OnSelectionChanged before OnScrollTo).
    // OnScrollTo: fully = false means partly visible is enough.
    std::function<void()> OnReset;            // rows changed in any way
    std::function<void()> OnSelectionChanged; // selection or focus changed
    std::function<void(std::size_t row, bool fully)> OnScrollTo;
    // SetName changed the name of one row (nothing else changed).
    std::function<void(std::size_t row)> OnNameChanged;

private:
    struct Row {
        std::string caption;
        std::string name;
        std::unique_ptr<TFileItem> item;
        bool selected = false;
    };
    std::vector<Row> rows_;
    int focused_ = -1;
    void Reset();
    void SelectionChanged();
};

} // namespace tl
