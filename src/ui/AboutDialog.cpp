/*
 * Builds the fixed-size, modal About box, with each widget placed by an absolute rectangle, and
 * fills in its texts from the language catalogue and the product constants. The constructor lays
 * the widgets out and fills them once. showEvent fills them again, refits the label column, and
 * centres the box on its parent's window each time it is shown. The two link labels call the
 * dialog's click handlers, which forward to free functions that open the online resources or a
 * support mail through the desktop. Pressing on the background moves the whole window.
 */
#include "ui/AboutDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QWindow>

#include "app/Globals.h"
#include "app/ProductInfo.h"
#include "lang/Catalogue.h"
#include "ui/Look.h"
#include "ui/QtPrompts.h"
#include "ui/TextFit.h"

namespace tl::ui {
namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

// Navy and underlined, with a hand over it; a click calls the handler.
class LinkLabel : public QLabel {
public:
    LinkLabel(QWidget* parent, const char* name, const QRect& geometry, std::function<void()> onClick)
        : QLabel(parent), onClick_(std::move(onClick))
    {
        setObjectName(name);
        setGeometry(geometry);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet("color: navy; text-decoration: underline;");
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The handler runs on release, and only for the left button with the pointer still inside
        // the label, so dragging off the label before letting go cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_)
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

} // namespace

void OpenOnlineResources()
{
    // the desktop's answer is not ours to report
    QDesktopServices::openUrl(QUrl(Q(kOnlineResourcesAddress)));
}

void ContactTechnicalSupport()
{
    // Prefixing "mailto:" makes the desktop open its mail program with the support address, not a
    // browser; as above, the result is not checked.
    QDesktopServices::openUrl(QUrl(Q(std::string("mailto:") + kTechnicalSupportAddress)));
}

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("frmAbout");
    setFont(WindowFont());
    setFixedSize(459, 316);
    setModal(true);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    imgIcon_ = MakeLabel(this, "imgIcon", QRect(24, 24, 64, 64));

    lblApplicationTitle_ = MakeLabel(this, "lblApplicationTitle", QRect(110, 30, 330, 24));
    QFont bold = WindowFont(16);
    bold.setBold(true);
    lblApplicationTitle_->setFont(bold);

    lblVersion_ = MakeLabel(this, "lblVersion", QRect(110, 80, 110, 18));
    lblVersionText_ = MakeLabel(this, "lblVersionText", QRect(224, 80, 220, 18));
    lblCopyright_ = MakeLabel(this, "lblCopyright", QRect(110, 106, 110, 18));
    lblCopyrightText_ = MakeLabel(this, "lblCopyrightText", QRect(224, 106, 230, 36));
    lblCopyrightText_->setWordWrap(true);
    lblCopyrightText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The handlers capture this; the labels are children of the dialog and are destroyed together
    // with it.
    lblOnlineResources_ =
        new LinkLabel(this, "lblOnlineResources", QRect(110, 164, 330, 18), [this] { lblOnlineResourcesClick(); });
    lblTechnicalSupport_ =
        new LinkLabel(this, "lblTechnicalSupport", QRect(110, 190, 330, 18), [this] { lblTechnicalSupportClick(); });

    btnOK_ = new QPushButton(this);
    btnOK_->setObjectName("btnOK");
    btnOK_->setGeometry(364, 272, 80, 28);
    btnOK_->setDefault(true);
    connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
    // Filling the texts here means the box has them before it is first shown; showEvent fills them
    // again.
    FormShow();
}

void TfrmAbout::FormShow()
{
    setWindowTitle(Q(Text("STR_ABOUT_Title")));
    imgIcon_->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    lblApplicationTitle_->setText(Q(ApplicationTitle));
    lblVersion_->setText(Q(Text("STR_ABOUT_lblVersion")));
    lblVersionText_->setText(Q(kProductVersion));
    lblCopyright_->setText(Q(Text("STR_ABOUT_lblCopyright")));
    lblCopyrightText_->setText(Q(kProductCopyright));
    lblOnlineResources_->setText(Q(kOnlineResourcesAddress));
    lblTechnicalSupport_->setText(Q(kTechnicalSupportAddress));
    btnOK_->setText(Q(Text("STR_ABOUT_btnOK")));
    FitLabelColumn({lblVersion_, lblCopyright_}, {lblVersionText_, lblCopyrightText_}, 110, 110, 4);
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    FormShow();
    // For example, a parent window at (100,100) sized 800×600 has its centre at (499,399), and
    // this box's own centre is (229,157), so the box moves to (270,242). Without a parent, the
    // default placement is kept.
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TfrmAbout::mousePressEvent(QMouseEvent* event)
{
    // pressing on the background drags the whole box
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    QDialog::mousePressEvent(event);
}

void TfrmAbout::lblOnlineResourcesClick()
{
    OpenOnlineResources();
}

void TfrmAbout::lblTechnicalSupportClick()
{
    ContactTechnicalSupport();
}

} // namespace tl::ui
