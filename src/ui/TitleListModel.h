#pragma once
// The title list as a table for the list view: the file, its format and the
// title's name on the menu, which the user edits in place. The core list owns
// the rows, their names, the selection and the focus; this adapter only shows
// them and hands an edited name to the list.
#include <QAbstractTableModel>
#include <QIcon>
#include <QString>

#include "project/TitleList.h"

namespace tl::ui {

class TitleListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TitleListModel(tl::TitleList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;

    // The columns: the file, its format, the name on the menu.
    enum Column { kFileColumn = 0, kFormatColumn = 1, kNameColumn = 2, kColumnCount = 3 };
    void SetColumnCaptions(const QString& file, const QString& format, const QString& name);
    // The core list changed its rows: show them again.
    void RowsReset();
    // The core list renamed a row.
    void NameChanged(std::size_t row);
    tl::TitleList& List() { return list_; }

private:
    tl::TitleList& list_;
    QString captions_[kColumnCount];
    QIcon rowIcon_;
};

} // namespace tl::ui
