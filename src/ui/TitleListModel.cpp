/*
 * Shows the core title list as a three-column table for a view. Every read goes straight to list_
 * when the view asks and nothing is cached, so the core list's changes reach views only through
 * RowsReset and NameChanged. Only the name column is editable, and setData hands the edited text
 * to list_.SetName. Rows can be dragged and dropped, with move as the only drop action.
 */
#include "ui/TitleListModel.h"

#include <QPainter>
#include <QPixmap>

#include "ui/QtPrompts.h"

namespace tl::ui {
namespace {

// The one row image of the list (20 x 18): a small film strip.
QIcon MakeRowIcon()
{
    // The transparent fill lets the row background show around the strip.
    QPixmap pixmap(20, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(2, 2, 16, 14), QColor(68, 68, 62));
    painter.fillRect(QRect(5, 5, 10, 8), QColor(35, 126, 216));
    // Perforation dots at y 3, 6, 9, 12 and 15 on both edges of the strip.
    for (int y = 3; y < 16; y += 3) {
        painter.fillRect(QRect(3, y, 1, 1), Qt::white);
        painter.fillRect(QRect(16, y, 1, 1), Qt::white);
    }
    return QIcon(pixmap);
}

} // namespace

TitleListModel::TitleListModel(tl::TitleList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list), captions_{"File Name", "Format", "Name on the Menu"},
      rowIcon_(MakeRowIcon())
{}

int TitleListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(list_.Count());
}

int TitleListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TitleListModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the list's count at the moment of the call.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    // The tooltip repeats the cell's text, which shows it in full when the column is too narrow.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::EditRole) {
        switch (index.column()) {
        case kFileColumn: return Q(list_.Caption(row));
        case kFormatColumn: return Q(list_.Item(row).Format);
        // The default branch covers the name column.
        default: return Q(list_.Name(row));
        }
    }
    if (role == Qt::DecorationRole && index.column() == 0)
        return rowIcon_;
    return {};
}

QVariant TitleListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
        return captions_[section];
    return {};
}

bool TitleListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Any cell but a name, any role but edit, and any row past the end are refused with false.
    if (!index.isValid() || index.column() != kNameColumn || role != Qt::EditRole || index.row() >= rowCount())
        return false;
    list_.SetName(static_cast<std::size_t>(index.row()), value.toString().toStdString());
    return true;
}

Qt::ItemFlags TitleListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    const Qt::ItemFlags row = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return index.column() == kNameColumn ? row | Qt::ItemIsEditable : row;
}

Qt::DropActions TitleListModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

void TitleListModel::SetColumnCaptions(const QString& file, const QString& format, const QString& name)
{
    captions_[kFileColumn] = file;
    captions_[kFormatColumn] = format;
    captions_[kNameColumn] = name;
    // Tells views to repaint all three captions.
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

void TitleListModel::RowsReset()
{
    // An empty reset: the rows live in list_, so views only need to be told to ask again for
    // everything.
    beginResetModel();
    endResetModel();
}

void TitleListModel::NameChanged(std::size_t row)
{
    const QModelIndex cell = index(static_cast<int>(row), kNameColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
}

} // namespace tl::ui
