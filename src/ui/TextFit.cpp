/*
 * Measures the width a control's text needs and refits controls from the geometry they had when
 * first fitted. Designed stores that first geometry in a dynamic property of the control. Every
 * later fit starts from it, not from the previous result, so switching languages back and forth
 * does not make controls grow step by step. NeededWidth picks a measure for each kind of control;
 * FitLabelColumn, FitColumns and FitWidth use it to widen controls and to shift the ones beside
 * them.
 */
#include "ui/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVariant>
#include <algorithm>

namespace tl::ui {

namespace {

// A push button's own need: its text and icon with the style's margins,
// without the style's minimum width for dialog buttons.
int PushButtonWidth(const QPushButton& button)
{
    const QStyle* style = button.style();
    int width = button.fontMetrics().horizontalAdvance(button.text());
    if (!button.icon().isNull())
        width += button.iconSize().width() + 4;
    // Margin and frame are counted on both sides of the text.
    width += 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
    width += 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
    return width;
}

// The place the window gave the control when it was made: every fit starts
// from there, so a switch back to a shorter language restores it.
QRect Designed(QWidget& control)
{
    // A dynamic Qt property on the widget itself, so no separate table of geometries is needed.
    constexpr const char* kKey = "tlDesignedGeometry";
    const QVariant stored = control.property(kKey);
    if (stored.isValid())
        return stored.toRect();
    // The first call records the current geometry as the designed one; later calls return it
    // unchanged.
    control.setProperty(kKey, control.geometry());
    return control.geometry();
}

} // namespace

int NeededWidth(const QWidget& control)
{
    // Push buttons are measured by hand because their size hint includes the style's minimum width
    // for dialog buttons.
    if (const auto* button = qobject_cast<const QPushButton*>(&control))
        return PushButtonWidth(*button);
    if (qobject_cast<const QCheckBox*>(&control) || qobject_cast<const QRadioButton*>(&control) ||
        qobject_cast<const QLabel*>(&control))
        return control.sizeHint().width();
    // Any other control reports its current width, so fitting never widens it.
    return control.width();
}

int FitLabelColumn(const std::vector<QWidget*>& labels, const std::vector<QWidget*>& fields, int left, int minWidth,
                   int gap)
{
    int column = minWidth;
    for (QWidget* label : labels) {
        // Records every designed geometry before the second loop starts moving controls.
        Designed(*label);
        column = std::max(column, NeededWidth(*label));
    }
    for (QWidget* label : labels) {
        const QRect designed = Designed(*label);
        label->setGeometry(left, designed.y(), column, designed.height());
    }
    const int fieldsLeft = left + column + gap;
    int moved = 0;
    for (QWidget* field : fields) {
        // designed places are the least: a field only moves right
        const QRect designed = Designed(*field);
        // Example: a field designed at x 100, with left 8, a column of 90 and a gap of 6, gives
        // fieldsLeft 104. The field moves to 104 and loses 4 pixels of width, and 4 is returned.
        const int x = std::max(designed.x(), fieldsLeft);
        moved = std::max(moved, x - designed.x());
        // The designed right edge is kept, and the width never drops below 1 pixel.
        field->setGeometry(x, designed.y(), std::max(designed.right() + 1 - x, 1), designed.height());
    }
    return moved;
}

void FitColumns(const std::vector<std::vector<QWidget*>>& rows, int gap)
{
    if (rows.empty())
        return;
    int end = 0;
    // The first row gives the column count, so every row must be at least that long.
    for (std::size_t c = 0; c < rows.front().size(); ++c) {
        int x = 0;
        int width = 0;
        for (const auto& row : rows) {
            const QRect designed = Designed(*row[c]);
            x = std::max(x, designed.x());
            width = std::max({width, designed.width(), NeededWidth(*row[c])});
        }
        if (c > 0)
            x = std::max(x, end + gap);
        for (const auto& row : rows)
            row[c]->setGeometry(x, Designed(*row[c]).y(), width, Designed(*row[c]).height());
        end = x + width;
    }
}

void FitWidth(QWidget& control, int maxRight)
{
    const QRect designed = Designed(control);
    const int width = std::max(designed.width(), NeededWidth(control));
    // Capped at maxRight, which can also make the control narrower than designed.
    control.setGeometry(designed.x(), designed.y(), std::min(width, maxRight - designed.x()), designed.height());
}

} // namespace tl::ui
