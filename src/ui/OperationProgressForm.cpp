/*
 * Implements the progress view as a fixed-size dialog that stays on top: an info label across the
 * top, a progress strip that stays still until ShowForm starts its busy animation, and a Cancel
 * button. Pressing Cancel shows a "Cancelling..." label over the strip and runs the registered
 * handler once. PlaceStrip centres the strip and that label again whenever the button's visibility
 * changes or the form is shown. While shown, losing activation brings the form back to the front,
 * and dragging on the info label moves it.
 */
#include "ui/OperationProgressForm.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace tl::ui {

OperationProgressForm::OperationProgressForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("OperationProgress"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(298, 73);

    lblInfo_ = new QLabel(this);
    lblInfo_->setGeometry(0, 0, 298, 41);
    lblInfo_->setAlignment(Qt::AlignCenter);
    lblInfo_->setText(QString()); // "Find CD/DVD Device" at design time, cleared when made

    gifPregress_ = new QProgressBar(this);
    gifPregress_->setTextVisible(false);
    gifPregress_->setRange(0, 1); // still until shown
    gifPregress_->setFixedSize(217, 13);

    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Right-aligned with an 8-pixel margin: x = 298 - 8 - 64 = 226.
    btnCancel_->setGeometry(298 - 8 - 64, 44, 64, 24);
    connect(btnCancel_, &QPushButton::clicked, this, [this] { CancelPressed(); });

    lblCancelling_ = new QLabel(QStringLiteral("Cancelling..."), this);
    lblCancelling_->setAlignment(Qt::AlignCenter);
    lblCancelling_->hide();
    PlaceStrip();
}

void OperationProgressForm::SetCaption(const std::string& text)
{
    setWindowTitle(QString::fromStdString(text));
}

void OperationProgressForm::SetInfo(const std::string& text)
{
    lblInfo_->setText(QString::fromStdString(text));
}

void OperationProgressForm::SetCancelVisible(bool visible)
{
    btnCancel_->setVisible(visible);
    PlaceStrip();
}

void OperationProgressForm::SetCancelHandler(std::function<void()> handler)
{
    onCancel_ = std::move(handler);
}

void OperationProgressForm::ShowForm()
{
    // A range of 0 to 0 makes the bar an endless busy indicator; HideForm's 0 to 1 stops it again.
    gifPregress_->setRange(0, 0); // the busy animation
    shown_ = true;
    PlaceStrip();
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
}

void OperationProgressForm::HideForm()
{
    gifPregress_->setRange(0, 1);
    shown_ = false;
    hide();
}

void OperationProgressForm::PlaceStrip()
{
    // Centred in the space left of the Cancel button, or in the whole width.
    const int space = btnCancel_->isVisibleTo(this) ? btnCancel_->x() : width();
    // isVisibleTo gives the answer even before the form itself is shown. With Cancel at x 226 and
    // a 217-wide strip, left = (226 - 217) / 2 = 4; with Cancel hidden, left = (298 - 217) / 2 =
    // 40.
    const int left = (space - gifPregress_->width()) / 2;
    gifPregress_->move(left, 50);
    lblCancelling_->setGeometry(left, 44, gifPregress_->width(), 24);
}

void OperationProgressForm::CancelPressed()
{
    if (!onCancel_)
        return;
    lblCancelling_->show();
    lblCancelling_->raise();
    btnCancel_->setEnabled(false);
    // The handler is moved out and set to null before it runs, because a moved-from std::function
    // is left unspecified; a second press then finds no handler and returns.
    auto handler = std::move(onCancel_);
    onCancel_ = nullptr;
    handler();
}

void OperationProgressForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Losing activation while shown: back to the front.
    if (event->type() == QEvent::ActivationChange && shown_ && !isActiveWindow())
        raise();
}

void OperationProgressForm::mousePressEvent(QMouseEvent* event)
{
    // Pressing on the info text moves the window with the mouse.
    if (event->button() == Qt::LeftButton && lblInfo_->geometry().contains(event->position().toPoint())) {
        dragging_ = true;
        // The offset is measured from the frame's top-left, so each move keeps the same point of
        // the window under the cursor.
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void OperationProgressForm::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragOffset_);
    else
        dragging_ = false;
    QDialog::mouseMoveEvent(event);
}

} // namespace tl::ui
