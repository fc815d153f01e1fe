#pragma once
// Room for translated texts: the windows place their controls where their
// layout puts them and widen a control (moving its neighbours along) only
// where the text of the current language needs more room.
#include <vector>

class QWidget;

namespace tl::ui {

// The width a label, check box, radio button or push button needs to show
// its whole text (and icon) with the font it uses.
int NeededWidth(const QWidget& control);

// Labels in one column at x = left, at least minWidth wide and as wide as the
// widest text; the fields beside them start after the column and keep their
// right edges. Returns how far the fields moved.
int FitLabelColumn(const std::vector<QWidget*>& labels, const std::vector<QWidget*>& fields, int left, int minWidth,
                   int gap);

// Columns of controls (rows given top to bottom, each row left to right, all
// rows of the same length): a column is as wide as its designed width or its
// widest text, and starts no earlier than its designed place nor before the
// column to its left ends.
void FitColumns(const std::vector<std::vector<QWidget*>>& rows, int gap);

// Widens a control to its text, keeping its left edge, at most to maxRight.
void FitWidth(QWidget& control, int maxRight);

} // namespace tl::ui
