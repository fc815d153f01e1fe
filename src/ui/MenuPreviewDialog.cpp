/*
 * Shows one menu page picture in a modal dialog that sizes itself to the picture, with a default
 * button that closes it by accepting. ShowPicture turns the picture's RGBA bytes into a kept
 * image, puts it on the label at exactly that size and shrinks the dialog around it.
 */
#include "ui/MenuPreviewDialog.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "authoring/Picture.h"
#include "lang/Catalogue.h"
#include "ui/Look.h"
#include "ui/QtPrompts.h"

namespace tl::ui {

TfrmMenuPreview::TfrmMenuPreview(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("frmMenuPreview");
    setFont(WindowFont());
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    imgPage_ = new QLabel(this);
    imgPage_->setObjectName("imgPage");
    imgPage_->setAlignment(Qt::AlignCenter);
    layout->addWidget(imgPage_);
    btnClose_ = new QPushButton(this);
    btnClose_->setObjectName("btnClose");
    btnClose_->setDefault(true);
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(btnClose_, 0, Qt::AlignRight);
    // Called only after btnClose_ exists, since ApplyTexts sets its text.
    ApplyTexts();
}

void TfrmMenuPreview::ShowPicture(const tl::Picture& picture)
{
    // Rows are read as packed, width times four bytes each; the conversion to RGB32 gives the
    // image its own pixels and drops the alpha.
    image_ = QImage(picture.rgba.data(), picture.width, picture.height, static_cast<qsizetype>(picture.width) * 4,
                    QImage::Format_RGBA8888)
                 .convertToFormat(QImage::Format_RGB32);
    imgPage_->setPixmap(QPixmap::fromImage(image_));
    imgPage_->setFixedSize(image_.size());
    adjustSize();
}

void TfrmMenuPreview::ApplyTexts()
{
    setWindowTitle(Q(Text("TLAPP_MenuPreviewTitle")));
    btnClose_->setText(Q(Text("STR_OK")));
}

} // namespace tl::ui
