// Title list operations: removal and the selection after it, moving a title up
// or down, drag reordering, and that each record travels with its row.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "project/TitleList.h"

namespace {

using tl::TFileItem;
using tl::TitleList;

// A list of n rows with captions "/v/t0.avi" .. and a record per row whose
// Format names the row, so records can be told apart after moves.
void Fill(TitleList& list, int n)
{
    // Rows are appended after any rows already there and numbered from 0 on each call, so filling
    // twice repeats captions.
    for (int i = 0; i < n; ++i) {
        auto item = std::make_unique<TFileItem>();
        item->Folder = "/v/";
        item->FileName = "t" + std::to_string(i) + ".avi";
        item->Format = "F" + std::to_string(i);
        list.Append(std::move(item));
    }
}

// Row order as original row numbers, taken from the captions.
std::vector<int> Order(const TitleList& list)
{
    std::vector<int> order;
    for (std::size_t r = 0; r < list.Count(); ++r) {
        const std::string& c = list.Caption(r);
        // For "/v/t12.avi" this skips the four characters "/v/t" and drops ".avi", taking c.size()
        // - 8 characters, which gives "12".
        order.push_back(std::stoi(c.substr(4, c.size() - 8)));
        // the record still belongs to the same row
        EXPECT_EQ(list.Item(r).Format, "F" + std::to_string(order.back()));
    }
    return order;
}

// Indices of the selected rows, as a set for comparing with an expected selection.
std::set<int> Selected(const TitleList& list)
{
    std::set<int> s;
    for (std::size_t r = 0; r < list.Count(); ++r)
        if (list.IsSelected(r))
            s.insert(static_cast<int>(r));
    return s;
}

// Replaces the selection with exactly the given rows; focus is left as it was.
void Select(TitleList& list, const std::set<int>& rows)
{
    list.ClearSelection();
    for (int r : rows)
        list.SetSelected(static_cast<std::size_t>(r), true);
}

// Counts the list's callbacks: resets, selection changes, and each scroll request with its row and
// whether the row must be fully in view. Attach overwrites whatever callbacks the list had.
struct Events {
    int resets = 0;
    int selections = 0;
    std::vector<std::pair<std::size_t, bool>> scrolls;
    void Attach(TitleList& list)
    {
        list.OnReset = [this] { ++resets; };
        list.OnSelectionChanged = [this] { ++selections; };
        list.OnScrollTo = [this](std::size_t row, bool fully) { scrolls.emplace_back(row, fully); };
    }
};

// FirstSelected and Focused use -1 for "no row".
TEST(TitleList, AppendTakesCaptionFromFolderAndName)
{
    TitleList list;
    Fill(list, 2);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Caption(1), "/v/t1.avi");
    EXPECT_TRUE(list.ContainsExact("/v/t1.avi"));
    EXPECT_FALSE(list.ContainsExact("/v/T1.avi")); // case counts
    EXPECT_FALSE(list.ContainsExact("/v/t1.av"));
    EXPECT_EQ(list.FirstSelected(), -1);
    EXPECT_EQ(list.Focused(), -1);
}

// One removal case: rows in the list, rows selected, the focused row, the original row numbers
// that must remain, and the row selected afterwards.
struct RemoveCase {
    const char* name;
    int rows;
    std::set<int> selected;
    int focused;
    std::vector<int> remaining;
    int selectedAfter; // -1: nothing selected (empty list)
};

// After RemoveSelected one row is selected and focused: the lowest removed index, or the new last
// row when that index is past the end. Removing rows 3 and 4 of five leaves three rows, so row 2
// is chosen. The focus before the removal plays no part, and the chosen row is scrolled into view,
// not necessarily fully.
TEST(TitleList, RemoveSelectedSelectsTheLowestDeletedIndex)
{
    const RemoveCase cases[] = {
        {"rows 2 and 4 of six", 6, {1, 3}, 3, {0, 2, 4, 5}, 1},
        {"last two of five", 5, {3, 4}, 4, {0, 1, 2}, 2},
        {"first row", 3, {0}, 0, {1, 2}, 0},
        {"every row", 3, {0, 1, 2}, 1, {}, -1},
        {"focus elsewhere", 5, {0, 2}, 4, {1, 3, 4}, 0},
    };
    for (const RemoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TitleList list;
        Fill(list, c.rows);
        Select(list, c.selected);
        list.SetFocused(c.focused);
        Events ev;
        // Attached after selecting and focusing, so only what RemoveSelected raises is counted.
        ev.Attach(list);
        list.RemoveSelected();
        EXPECT_EQ(Order(list), c.remaining);
        if (c.selectedAfter < 0) {
            EXPECT_TRUE(Selected(list).empty());
            EXPECT_EQ(list.Focused(), -1);
        } else {
            EXPECT_EQ(Selected(list), std::set<int>{c.selectedAfter});
            EXPECT_EQ(list.Focused(), c.selectedAfter);
            ASSERT_FALSE(ev.scrolls.empty());
            EXPECT_EQ(ev.scrolls.back(), std::make_pair(static_cast<std::size_t>(c.selectedAfter), false));
        }
        EXPECT_GE(ev.resets, 1);
        EXPECT_GE(ev.selections, 1);
    }
}

// With nothing selected no row goes, focus stays and no reset is raised.
TEST(TitleList, RemoveWithoutSelectionChangesNothing)
{
    TitleList list;
    Fill(list, 3);
    list.SetFocused(1);
    Events ev;
    ev.Attach(list);
    list.RemoveSelected();
    EXPECT_EQ(Order(list), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(list.Focused(), 1);
    EXPECT_EQ(ev.resets, 0);
}

// A row past the end selects the last row: 4 on four rows and 1000 both give row 3; on an empty
// list nothing is selected and focus stays -1.
TEST(TitleList, SelectTitleRow)
{
    TitleList empty;
    empty.SelectTitleRow(0); // nothing to select, no crash
    EXPECT_EQ(empty.Focused(), -1);

    TitleList list;
    Fill(list, 4);
    Select(list, {0, 2});
    list.SelectTitleRow(1);
    EXPECT_EQ(Selected(list), std::set<int>{1});
    EXPECT_EQ(list.Focused(), 1);

    // The add command passes the row count: the last row is selected.
    list.SelectTitleRow(list.Count());
    EXPECT_EQ(Selected(list), std::set<int>{3});
    EXPECT_EQ(list.Focused(), 3);
    list.SelectTitleRow(1000);
    EXPECT_EQ(Selected(list), std::set<int>{3});
}

// Clear empties the list, drops focus and selection, and raises exactly one reset.
TEST(TitleList, ClearReleasesEveryRow)
{
    TitleList list;
    Fill(list, 3);
    list.SelectTitleRow(2);
    Events ev;
    ev.Attach(list);
    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Focused(), -1);
    EXPECT_EQ(list.FirstSelected(), -1);
    EXPECT_EQ(ev.resets, 1);
    // Adding the same path again gives a fresh row.
    Fill(list, 1);
    EXPECT_EQ(list.Caption(0), "/v/t0.avi");
}

// One move case: the selection and focus before, the direction, the expected order, selection and
// focus after, and whether anything moved.
struct MoveCase {
    const char* name;
    std::set<int> selected;
    int focused;
    bool up;
    std::vector<int> order;
    std::set<int> selectedAfter;
    int focusedAfter;
    bool moved;
};

// Only the first selected row swaps with its neighbour; other selected rows keep their indices.
// With rows 0 and 2 selected, moving down swaps rows 0 and 1, leaving rows 1 and 2 selected. Focus
// stays with its row, whether that row moved or was the swapped neighbour; at either end nothing
// moves and nothing is raised.
TEST(TitleList, MoveTitleMovesTheFirstSelectedRowOnly)
{
    const MoveCase cases[] = {
        {"up on the first row", {0}, 0, true, {0, 1, 2, 3}, {0}, 0, false},
        {"down on the last row", {3}, 3, false, {0, 1, 2, 3}, {3}, 3, false},
        {"nothing selected", {}, 2, true, {0, 1, 2, 3}, {}, 2, false},
        {"second row up", {1}, 1, true, {1, 0, 2, 3}, {0}, 0, true},
        {"second row down", {1}, 1, false, {0, 2, 1, 3}, {2}, 2, true},
        {"rows 1 and 3 selected, down", {0, 2}, 0, false, {1, 0, 2, 3}, {1, 2}, 1, true},
        {"rows 2 and 4 selected, up", {1, 3}, 3, true, {1, 0, 2, 3}, {0, 3}, 3, true},
        {"focus on the neighbour follows it", {2}, 1, true, {0, 2, 1, 3}, {1}, 2, true},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TitleList list;
        Fill(list, 4);
        Select(list, c.selected);
        list.SetFocused(c.focused);
        Events ev;
        ev.Attach(list);
        list.MoveTitle(c.up);
        EXPECT_EQ(Order(list), c.order);
        EXPECT_EQ(Selected(list), c.selectedAfter);
        EXPECT_EQ(list.Focused(), c.focusedAfter);
        if (c.moved) {
            // the moved row is scrolled fully into view
            ASSERT_EQ(ev.scrolls.size(), 1u);
            // The scroll goes to the moved row's new index, the lowest index of the expected
            // selection.
            EXPECT_EQ(ev.scrolls[0].first, static_cast<std::size_t>(*c.selectedAfter.begin()));
            EXPECT_TRUE(ev.scrolls[0].second);
            EXPECT_EQ(ev.resets, 1);
        } else {
            EXPECT_TRUE(ev.scrolls.empty());
            EXPECT_EQ(ev.resets, 0);
        }
    }
}

TEST(TitleList, MovedRowKeepsItsRecord)
{
    TitleList list;
    Fill(list, 3);
    // The record's address is kept, so the check below shows the same object moved with the row.
    const TFileItem* second = &list.Item(1);
    list.SelectTitleRow(1);
    list.MoveTitle(true);
    // The former second row is now title 0, with the very same record.
    EXPECT_EQ(&list.Item(0), second);
    EXPECT_EQ(list.Caption(0), "/v/t1.avi");
    EXPECT_EQ(list.Item(0).Format, "F1");
}

// One drag case: the focused row, the row dropped on, whether it was dropped below the rows, and
// the expected order.
struct DropCase {
    const char* name;
    int focused;
    int target;
    bool below;
    std::vector<int> order;
};

// The focused row is taken out and put before the target row, or after it when dropped below: row
// 0 dropped on row 3 of five gives 1, 2, 0, 3, 4. Dropping on itself, below itself or on the next
// row leaves the order; so do no focus and a target past the end.
TEST(TitleList, DropFocusedRowReorders)
{
    const DropCase cases[] = {
        {"last row dropped on row 2", 4, 1, false, {0, 4, 1, 2, 3}},
        {"first row dropped on row 4: placed before it", 0, 3, false, {1, 2, 0, 3, 4}},
        {"first row dropped on the last row", 0, 4, false, {1, 2, 3, 0, 4}},
        {"below the rows, last highlighted is the last row", 1, 4, true, {0, 2, 3, 4, 1}},
        {"below the rows, last highlighted is row 3", 0, 2, true, {1, 2, 0, 3, 4}},
        {"dropped on itself", 2, 2, false, {0, 1, 2, 3, 4}},
        {"dropped below itself", 2, 2, true, {0, 1, 2, 3, 4}},
        {"dropped on the next row", 2, 3, false, {0, 1, 2, 3, 4}},
        {"no focused row", -1, 0, false, {0, 1, 2, 3, 4}},
        {"target outside the list", 1, 9, false, {0, 1, 2, 3, 4}},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        TitleList list;
        Fill(list, 5);
        list.SetFocused(c.focused);
        // Address of the dragged record, to find where it ended up.
        const TFileItem* dragged = c.focused >= 0 ? &list.Item(static_cast<std::size_t>(c.focused)) : nullptr;
        list.DropFocusedRow(c.target, c.below);
        EXPECT_EQ(Order(list), c.order);
        if (dragged) {
            // Focus and record follow the dragged row.
            ASSERT_GE(list.Focused(), 0);
            EXPECT_EQ(&list.Item(static_cast<std::size_t>(list.Focused())), dragged);
        }
    }
}

// The selection goes with the dragged row: row 3 dropped on row 0 becomes row 0 and stays selected
// and focused.
TEST(TitleList, DroppedRowKeepsItsSelection)
{
    TitleList list;
    Fill(list, 4);
    Select(list, {3});
    list.SetFocused(3);
    list.DropFocusedRow(0, false);
    EXPECT_EQ(Order(list), (std::vector<int>{3, 0, 1, 2}));
    EXPECT_EQ(Selected(list), std::set<int>{0});
    EXPECT_EQ(list.Focused(), 0);
}

// ---- title names -------------------------------------------------------------------

TEST(TitleList, DefaultNameIsTheFileNameWithoutFolderAndExtension)
{
    struct Case {
        const char* path;
        const char* name;
    };
    // Besides the marked cases, spaces around the name are trimmed, a tab becomes a space, and
    // UTF-8 bytes pass through unchanged.
    const Case cases[] = {
        {"/v/Summer holiday 2026.mp4", "Summer holiday 2026"},
        {"/v/archive.tar.gz", "archive.tar"}, // only the last extension goes
        {"/v/.hidden", ".hidden"},            // a leading dot starts no extension
        {"/v/no extension", "no extension"},
        {"/v/Grand-m\xc3\xa8re \xd0\x92\xd0\xb8\xd0\xba.avi", "Grand-m\xc3\xa8re \xd0\x92\xd0\xb8\xd0\xba"},
        {"/v/  padded  .mkv", "padded"},
        {"/v/tab\there.avi", "tab here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(tl::DefaultTitleName(c.path), c.name);
    }
}

// Names start as the default name of the file. SetName trims, turns a line break into one space,
// reports each real change with its row and raises no reset; a name is kept per record, so it
// moves with its row, and a row past the end throws std::out_of_range.
TEST(TitleList, NamesTravelWithTheirRowsAndStayOnOneLine)
{
    TitleList list;
    Fill(list, 3);
    EXPECT_EQ(list.Name(0), "t0");
    std::vector<std::size_t> changed;
    int resets = 0;
    list.OnNameChanged = [&changed](std::size_t row) { changed.push_back(row); };
    list.OnReset = [&resets] { ++resets; };

    list.SetName(1, "  Grandma's\r\nbirthday  ");
    EXPECT_EQ(list.Name(1), "Grandma's birthday");
    list.SetName(1, "Grandma's birthday"); // unchanged: nobody is told
    list.SetName(2, "");                   // no caption for this one
    EXPECT_EQ(changed, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(resets, 0);

    Select(list, {1});
    list.MoveTitle(true);
    EXPECT_EQ(list.Name(0), "Grandma's birthday");
    EXPECT_EQ(list.Name(1), "t0");
    list.SetFocused(0);
    // Row 0 dropped below row 2 goes to the end, so the renamed row is last and the row with an
    // empty name moves up to 1.
    list.DropFocusedRow(2, true);
    EXPECT_EQ(list.Name(2), "Grandma's birthday");
    EXPECT_EQ(list.Name(1), "");
    EXPECT_THROW(list.SetName(3, "x"), std::out_of_range);
}

} // namespace
