/*
 * A tree view set up as a flat table of the title list that allows several rows to be selected,
 * with the selection kept in step both ways with the core list, and rows reordered by dragging
 * inside the list. Attach sets the core list's callbacks for reset, selection, rename and scroll,
 * which pull state into the view. It also connects the view's selection signals, which push
 * changes back to the list; syncing_ stops each direction from echoing into the other. Drags from
 * other sources are ignored so the window can take them. On a drop, the list moves its focused
 * row, and the view reports a copy so that it removes no rows itself.
 */
#include "ui/TitleListView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QMimeData>

#include "ui/TitleListModel.h"

namespace tl::ui {

TitleListView::TitleListView(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the name on the menu is edited, in place: a click on the selected
    // row's name. F2 stays the window's Settings key, and a double-click still
    // plays the source.
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setIconSize(QSize(20, 18));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Header captions are not sort buttons, and columns cannot be reordered.
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    // The selection stays visible when the list loses the focus.
    QPalette pal = palette();
    // Inactive highlight colours copy the active ones.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

void TitleListView::Attach(TitleListModel* model)
{
    model_ = model;
    setModel(model);
    // Starting column widths in pixels; the last column does not stretch.
    setColumnWidth(TitleListModel::kFileColumn, 210);
    setColumnWidth(TitleListModel::kFormatColumn, 70);
    setColumnWidth(TitleListModel::kNameColumn, 150);
    tl::TitleList& list = model->List();
    // The rows are shown again before the selection is pulled, since the selection can name rows
    // the model has just gained.
    list.OnReset = [this] {
        model_->RowsReset();
        PullSelection();
        emit listChanged();
    };
    list.OnSelectionChanged = [this] {
        PullSelection();
        emit listChanged();
    };
    list.OnNameChanged = [this](std::size_t row) { model_->NameChanged(row); };
    list.OnScrollTo = [this](std::size_t row, bool fully) {
        const QModelIndex index = model_->index(static_cast<int>(row), 0);
        (void)fully; // partly visible is enough either way
        // Only the row's first column is passed, and scrollTo's default hint is used.
        scrollTo(index);
    };
    // Both signals push, because the current row can move while the selection stays the same.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { PushSelection(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { PushSelection(); });
}

void TitleListView::PullSelection()
{
    // When a list callback fires while PushSelection is writing to the list, this guard keeps the
    // view from being rewritten halfway through the push.
    if (syncing_ || !model_)
        return;
    syncing_ = true;
    const tl::TitleList& list = model_->List();
    QItemSelection selection;
    for (std::size_t row = 0; row < list.Count(); ++row) {
        if (list.IsSelected(row)) {
            const int r = static_cast<int>(row);
            selection.select(model_->index(r, 0), model_->index(r, TitleListModel::kColumnCount - 1));
        }
    }
    // ClearAndSelect makes the view's selection exactly the list's, and Rows extends it across all
    // columns.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const int focused = list.Focused();
    // NoUpdate moves the current row without touching the selection just set; -1 from Focused
    // clears it.
    selectionModel()->setCurrentIndex(focused >= 0 ? model_->index(focused, 0) : QModelIndex(),
                                      QItemSelectionModel::NoUpdate);
    syncing_ = false;
}

void TitleListView::PushSelection()
{
    if (syncing_ || !model_)
        return;
    syncing_ = true;
    tl::TitleList& list = model_->List();
    for (std::size_t row = 0; row < list.Count(); ++row) {
        // Only rows whose state differs are written, so unchanged rows cause no list callbacks.
        const bool selected = selectionModel()->isRowSelected(static_cast<int>(row), QModelIndex());
        if (list.IsSelected(row) != selected)
            list.SetSelected(row, selected);
    }
    const QModelIndex current = selectionModel()->currentIndex();
    const int focused = current.isValid() ? current.row() : -1;
    if (list.Focused() != focused)
        list.SetFocused(focused);
    syncing_ = false;
    // Sent after syncing_ is cleared, so a handler may change the list and have the change pulled
    // back.
    emit listChanged();
}

void TitleListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class runs first, then the window is told, which plays the source.
    QTreeView::mouseDoubleClickEvent(event);
    emit listDoubleClicked();
}

void TitleListView::DragOverRowsAt(const QPoint& point)
{
    const QModelIndex under = indexAt(point);
    // Remembers the last row under the cursor; a position below the rows keeps the previous one.
    if (under.isValid())
        dropTarget_ = under.row();
}

void TitleListView::DropFocusedRowAt(const QPoint& point)
{
    if (!model_)
        return;
    const QModelIndex under = indexAt(point);
    // A row dropped on another row goes before it; dropped below the rows, it
    // goes after the last row highlighted.
    if (under.isValid())
        model_->List().DropFocusedRow(under.row(), false);
    else if (dropTarget_ >= 0)
        model_->List().DropFocusedRow(dropTarget_, true);
    // Cleared so the next drag starts with no remembered row.
    dropTarget_ = -1;
}

void TitleListView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only rows of this list are dragged here; files from outside go to the window.
    if (event->source() != this) {
        // The drag is refused so that it goes on to the window.
        event->ignore();
        return;
    }
    // Starts each drag from this list with no remembered row.
    dropTarget_ = -1;
    QTreeView::dragEnterEvent(event);
}

void TitleListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // The base class runs autoscroll and the drop indicator. The action is then accepted whatever
    // the base decided, so the drop reaches dropEvent.
    QTreeView::dragMoveEvent(event);
    DragOverRowsAt(event->position().toPoint());
    event->acceptProposedAction();
}

void TitleListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Nothing of its own; the remembered row is kept for the drop.
    QTreeView::dragLeaveEvent(event);
}

void TitleListView::dropEvent(QDropEvent* event)
{
    if (event->source() != this || !model_) {
        event->ignore();
        return;
    }
    DropFocusedRowAt(event->position().toPoint());
    // Copy, not move: the rows are already in place, the view must not remove any.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The base drop handler is not called, so the drag state is ended here: autoscroll stops, the
    // state goes back to none and a repaint removes the drop indicator.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    viewport()->update();
}

} // namespace tl::ui
