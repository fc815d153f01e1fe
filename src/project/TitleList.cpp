/*
 * Keeps the titles as ordered rows, each owning its TFileItem, with a caption fixed at Append, an
 * editable name and a selected flag, plus one focused index. The view mirrors the user's clicks
 * through the plain setters, which notify no one. The list operations change rows, keep focused_
 * on the same row or set it to -1, and then notify through OnReset, OnSelectionChanged and
 * OnScrollTo, in that order, as far as the change needs. SetName reports only through
 * OnNameChanged.
 */
#include "project/TitleList.h"

#include <filesystem>
#include <utility>

#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace tl {

std::string DefaultTitleName(const std::string& path)
{
    // filename() drops the folder and stem() only the last extension, so "clip.part1.mp4" gives
    // "clip.part1".
    const std::filesystem::path name = std::filesystem::path(path).filename();
    // ".profile": a dot at the start does not begin an extension
    const std::string stem = name.stem().string();
    return TitleNameOnOneLine(stem.empty() ? name.string() : stem);
}

std::string TitleNameOnOneLine(const std::string& name)
{
    return Trim(OneLine(name));
}

std::size_t TitleList::Count() const
{
    return rows_.size();
}

const std::string& TitleList::Caption(std::size_t row) const
{
    // at() throws std::out_of_range for a row past the end, while the selection getters below just
    // answer false.
    return rows_.at(row).caption;
}

const TFileItem& TitleList::Item(std::size_t row) const
{
    return *rows_.at(row).item;
}

const std::string& TitleList::Name(std::size_t row) const
{
    return rows_.at(row).name;
}

void TitleList::SetName(std::size_t row, const std::string& name)
{
    std::string& current = rows_.at(row).name;
    const std::string oneLine = TitleNameOnOneLine(name);
    // The comparison is made after normalising, so a text that normalises to the current name
    // changes nothing and fires no OnNameChanged.
    if (current == oneLine)
        return;
    current = oneLine;
    if (OnNameChanged)
        OnNameChanged(row);
}

void TitleList::Append(std::unique_ptr<TFileItem> item)
{
    if (!item)
        return;
    Row row;
    row.caption = item->Folder + item->FileName;
    // The probe refuses such names with a message; nothing else may slip one in.
    if (HasLineBreak(row.caption))
        throw Error("A title name cannot hold a line break: " + VisibleControls(row.caption));
    row.name = DefaultTitleName(row.caption);
    row.item = std::move(item);
    rows_.push_back(std::move(row));
    // Only OnReset fires; the new row starts unselected, and focus stays where it was.
    Reset();
}

bool TitleList::ContainsExact(const std::string& path) const
{
    for (const Row& row : rows_)
        if (row.caption == path)
            return true;
    return false;
}

bool TitleList::IsSelected(std::size_t row) const
{
    return row < rows_.size() && rows_[row].selected;
}

void TitleList::SetSelected(std::size_t row, bool selected)
{
    if (row < rows_.size())
        rows_[row].selected = selected;
}

void TitleList::ClearSelection()
{
    for (Row& row : rows_)
        row.selected = false;
}

int TitleList::FirstSelected() const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].selected)
            return static_cast<int>(i);
    return -1;
}

std::size_t TitleList::SelectedCount() const
{
    std::size_t n = 0;
    for (const Row& row : rows_)
        if (row.selected)
            ++n;
    return n;
}

int TitleList::Focused() const
{
    return focused_;
}

void TitleList::SetFocused(int row)
{
    // A row outside the list, e.g. 5 in a 3-row list, clears the focus to -1.
    focused_ = (row >= 0 && static_cast<std::size_t>(row) < rows_.size()) ? row : -1;
}

void TitleList::SelectTitleRow(std::size_t index)
{
    if (rows_.empty())
        return;
    ClearSelection();
    // Clamped: index 7 in a 3-row list selects row 2. RemoveSelected relies on this when the
    // deleted rows were at the end.
    std::size_t row = index < rows_.size() ? index : rows_.size() - 1;
    rows_[row].selected = true;
    focused_ = static_cast<int>(row);
    SelectionChanged();
    if (OnScrollTo)
        OnScrollTo(row, false); // partly visible is enough
}

void TitleList::RemoveSelected()
{
    if (SelectedCount() == 0)
        return;
    // From the last row to the first, so the indexes still to visit stay valid;
    // the last deletion made is the lowest deleted index.
    std::size_t lowest = rows_.size();
    // "i-- > 0" runs i from size - 1 down to 0 without the unsigned index wrapping.
    for (std::size_t i = rows_.size(); i-- > 0;) {
        if (!rows_[i].selected)
            continue;
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
        lowest = i;
        if (focused_ == static_cast<int>(i))
            focused_ = -1;
        else if (focused_ > static_cast<int>(i))
            --focused_;
    }
    Reset();
    // Example: of 5 rows, rows 1 and 3 are selected; 3 goes first, then 1, so lowest is 1 and the
    // old row 2, now row 1, is selected and focused. Deleting rows 3 and 4 of 5 gives lowest 3,
    // which clamps to row 2.
    SelectTitleRow(lowest);
    // SelectTitleRow returns at once on an empty list, so the selection change is reported here.
    if (rows_.empty())
        SelectionChanged();
}

void TitleList::Clear()
{
    rows_.clear();
    focused_ = -1;
    Reset();
    SelectionChanged();
}

void TitleList::MoveTitle(bool up)
{
    int first = FirstSelected();
    if (first < 0)
        return;
    std::size_t from = static_cast<std::size_t>(first);
    if (up && from == 0)
        return;
    if (!up && from + 1 >= rows_.size())
        return;
    // The row trades places with its neighbour and carries its record, its
    // selection and its focus with it.
    std::size_t to = up ? from - 1 : from + 1;
    std::swap(rows_[from], rows_[to]);
    if (focused_ == static_cast<int>(from))
        focused_ = static_cast<int>(to);
    else if (focused_ == static_cast<int>(to))
        focused_ = static_cast<int>(from);
    // Only the first selected row moves; any other selected rows keep their places.
    rows_[to].selected = true;
    Reset();
    SelectionChanged();
    if (OnScrollTo)
        OnScrollTo(to, true);
}

void TitleList::DropFocusedRow(int target, bool belowRows)
{
    if (focused_ < 0 || target < 0 || static_cast<std::size_t>(target) >= rows_.size())
        return;
    std::size_t from = static_cast<std::size_t>(focused_);
    // Position of the new row in the list as it is before the focused row goes.
    std::size_t insertAt = static_cast<std::size_t>(target) + (belowRows ? 1 : 0);
    // Erasing the focused row shifts later rows up by one. Example: focus 1 and target 3 give
    // insertAt 3 and to 2, before the old row 3; focus 1 with target 1 and belowRows gives to 1,
    // so nothing moves.
    std::size_t to = insertAt <= from ? insertAt : insertAt - 1;
    if (to == from)
        return;
    Row moving = std::move(rows_[from]);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
    // The whole Row moves, so its selection flag travels with it, and the focus follows it.
    focused_ = static_cast<int>(to);
    Reset();
    SelectionChanged();
}

void TitleList::Reset()
{
    if (OnReset)
        OnReset();
}

void TitleList::SelectionChanged()
{
    if (OnSelectionChanged)
        OnSelectionChanged();
}

} // namespace tl
