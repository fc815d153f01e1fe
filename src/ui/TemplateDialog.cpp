/*
 * Builds the modal template chooser: a fixed-size icon grid whose items a local delegate draws as
 * framed thumbnails with captions, plus OK and Cancel. Fill reads the preview folder, keeps the
 * files Qt can read as pictures, orders them by the number in their names and loads each one
 * shrunk to thumbnail size. SelectedPosition reports the chosen grid row. ChooseTemplate runs the
 * whole command: texts, fill, centring over the owner, the modal run, then a check of the chosen
 * template folder before TemplateIndex and TemplateDir are written to Options. Grid row p stands
 * for template p + 1, both when preselecting and when storing.
 */
#include "ui/TemplateDialog.h"

#include <QImageReader>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "app/Globals.h"
#include "lang/Catalogue.h"
#include "authoring/MenuTemplate.h"
#include "platform/UserPrompts.h"
#include "ui/QtPrompts.h"

namespace tl::ui {

namespace {

// Thumbnail area in pixels; kFrame is the border drawn around it and kCaption the height of the
// text strip below it.
constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 120;
constexpr int kFrame = 3;
constexpr int kCaption = 18;

// A thumbnail in a frame, white when unselected and teal when selected, its
// caption below without a background.
class ThumbnailDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Frame and caption plus 8 pixels of margin: with these constants each cell is 174 x 152
        // (160 + 6 + 8, 120 + 6 + 18 + 8).
        return {kThumbWidth + 2 * kFrame + 8, kThumbHeight + 2 * kFrame + kCaption + 8};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        // Takes 4 pixels off every side, which is the 8 pixels added in sizeHint.
        const QRect cell = option.rect.adjusted(4, 4, -4, -4);
        const QRect frame(cell.left(), cell.top(), kThumbWidth + 2 * kFrame, kThumbHeight + 2 * kFrame);
        // The colour fills the whole frame, so wherever the picture does not cover the inner area
        // (the border, and the bands left by a picture of another aspect ratio) it shows white or
        // teal.
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(frame, selected ? QColor(0, 128, 128) : QColor(255, 255, 255));
        const QPixmap thumb = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!thumb.isNull()) {
            const QRect inner = frame.adjusted(kFrame, kFrame, -kFrame, -kFrame);
            // Aspect ratio is kept. A picture whose size the reader could not tell in advance was
            // loaded at full size and is shrunk here.
            const QPixmap fitted = thumb.scaled(inner.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // Centres the fitted picture: a 160 x 90 picture in the 160 x 120 inner area starts 15
            // pixels below its top.
            painter->drawPixmap(inner.left() + (inner.width() - fitted.width()) / 2,
                                inner.top() + (inner.height() - fitted.height()) / 2, fitted);
        }
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(QRect(cell.left(), frame.bottom() + 1, frame.width(), kCaption), Qt::AlignCenter,
                          index.data(Qt::DisplayRole).toString());
        // Pairs with save() so the pen set for the caption does not carry over to the next item.
        painter->restore();
    }
};

// The number a preview is named by ("12.jpg" -> 12), if any.
std::optional<long> NameNumber(const std::string& stem)
{
    // from_chars skips no spaces and must use up the whole stem: "12" gives 12, while "12a" and "
    // 12" give nothing.
    long value = 0;
    const auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), value);
    if (stem.empty() || ec != std::errc() || end != stem.data() + stem.size())
        return std::nullopt;
    return value;
}

bool ReadablePicture(const std::filesystem::path& file)
{
    // The format is taken from the file itself; an empty format name means Qt cannot read it, and
    // Fill skips the file.
    return !QImageReader::imageFormat(Q(file.string())).isEmpty();
}

} // namespace

TfrmTemplate::TfrmTemplate(QWidget* parent) : QDialog(parent)
{
    setObjectName("TfrmTemplate");
    setWindowTitle(QStringLiteral("Choose another template"));
    // Keeps the chooser above other windows while it is open.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(560, 420);

    imvView_ = new QListWidget(this);
    imvView_->setObjectName("imvView");
    imvView_->setGeometry(8, 8, 544, 364);
    imvView_->setViewMode(QListView::IconMode);
    imvView_->setMovement(QListView::Static);
    imvView_->setResizeMode(QListView::Adjust);
    imvView_->setSelectionMode(QAbstractItemView::SingleSelection);
    imvView_->setFrameShape(QFrame::NoFrame);
    imvView_->setStyleSheet("QListWidget#imvView { background: white; }");
    imvView_->setItemDelegate(new ThumbnailDelegate(imvView_));
    imvView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A double-click on a picture ends the dialog as OK would.
    connect(imvView_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

    btnOK_ = new QPushButton(QStringLiteral("OK"), this);
    btnOK_->setObjectName("btnOK");
    // OK goes left of Cancel: 560 - 8 - 160 - 8 = 384, so OK spans 384 to 463 and Cancel 472 to
    // 551, with 8 pixels between them and 8 to the right edge.
    btnOK_->setGeometry(560 - 8 - 2 * 80 - 8, 384, 80, 26);
    btnOK_->setDefault(true);
    connect(btnOK_, &QPushButton::clicked, this, [this] { accept(); });

    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel_->setObjectName("btnCancel");
    btnCancel_->setGeometry(560 - 8 - 80, 384, 80, 26);
    connect(btnCancel_, &QPushButton::clicked, this, [this] { reject(); });

    // Replaces the built-in English texts with those of the language catalogue.
    ApplyTexts();
}

void TfrmTemplate::ApplyTexts()
{
    setWindowTitle(Q(Text("STR_TEMPLATE_Title")));
    btnOK_->setText(Q(Text("STR_OK")));
    btnCancel_->setText(Q(Text("STR_Cancel")));
}

void TfrmTemplate::Fill(const std::string& previewDir, int templateIndex)
{
    namespace fs = std::filesystem;
    imvView_->clear();

    struct Entry {
        std::optional<long> number;
        fs::path file;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    // The error-code form of the iterator never throws. A missing or unreadable folder, or an
    // error while iterating, ends the loop and leaves the grid with what was read so far.
    for (fs::directory_iterator it(previewDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // With typeError, is_directory does not throw; when the type cannot be read, it returns
        // false and the entry goes on to the picture test.
        if (it->is_directory(typeError) || !ReadablePicture(it->path()))
            continue;
        entries.push_back({NameNumber(it->path().stem().string()), it->path()});
    }
    // Numbered pictures come first, ascending, then the others by file name. For "10.jpg", "2.jpg"
    // and "a.jpg" the order is 2, 10, a, where a plain name sort would put 10 before 2.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.number.has_value() != b.number.has_value())
            return a.number.has_value();
        // Reaching here with a.number set means b.number is set too, because of the test above.
        if (a.number && *a.number != *b.number)
            return *a.number < *b.number;
        // Also breaks ties between equal numbers, such as "2.jpg" and "2.png".
        return a.file.filename() < b.file.filename();
    });

    for (const Entry& entry : entries) {
        auto* item = new QListWidgetItem(Q(entry.file.filename().string()), imvView_);
        QImageReader reader(Q(entry.file.string()));
        // Applies the orientation stored in the picture, so rotated photos show upright.
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid())
            reader.setScaledSize(size.scaled(kThumbWidth, kThumbHeight, Qt::KeepAspectRatio));
        // A failed read gives a null pixmap; the delegate then draws only the frame and the
        // caption.
        item->setData(Qt::DecorationRole, QPixmap::fromImage(reader.read()));
        item->setToolTip(Q(entry.file.string()));
    }

    // Templates are numbered from 1. An index of 0, or one past the pictures found, selects
    // nothing.
    const int position = templateIndex - 1;
    if (position >= 0 && position < imvView_->count()) {
        imvView_->setCurrentRow(position);
        imvView_->scrollToItem(imvView_->item(position));
    } else {
        // Clears both the current row and the selection, so SelectedPosition returns -1.
        imvView_->setCurrentRow(-1);
        imvView_->clearSelection();
    }
}

int TfrmTemplate::SelectedPosition() const
{
    const QList<QListWidgetItem*> selected = imvView_->selectedItems();
    // The grid allows a single selection, so the first selected item is the only one.
    return selected.isEmpty() ? -1 : imvView_->row(selected.front());
}

bool ChooseTemplate(TfrmTemplate& dialog, UserPrompts& prompts)
{
    dialog.ApplyTexts();
    dialog.Fill(InstallDir + "preview/", Options.TemplateIndex);
    // Centres the dialog over its owner's geometry when it has one.
    if (QWidget* owner = dialog.parentWidget())
        dialog.move(owner->geometry().center() - dialog.rect().center());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Turns the grid position back into a template number.
    const int chosen = dialog.SelectedPosition() + 1;
    const std::string folder = TemplateFolder(InstallDir, chosen);
    // A template that cannot make menu pages is refused here, with what is wrong.
    if (const std::string problem = MenuTemplateProblem(folder, Options.VideoFormat); !problem.empty()) {
        // Options are not touched on this path, so the previous template and folder stay.
        prompts.Message(problem, Text("STR_Hint"), MsgKind::Warning, MsgButtons::Ok);
        return false;
    }
    // Both fields are written together, and only after the folder passed the check.
    Options.TemplateIndex = chosen;
    Options.TemplateDir = folder;
    return true;
}

} // namespace tl::ui
