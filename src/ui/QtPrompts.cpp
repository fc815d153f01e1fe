/*
 * Implements the core's UserPrompts interface with modal QMessageBox windows, and adds the folder
 * picker, the lookup of a box's owner window and the busy cursor hook. Message and
 * ButtonCaptionDialog map the kind to an icon and the button set to OK or OK plus Cancel. They
 * parent the box to MessageOwner and count every result other than OK as Cancel, so closing with
 * Esc reads as Cancel. Standard button texts come from the catalogue, or from the caller's
 * captions.
 */
#include "ui/QtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "app/Globals.h"
#include "lang/Catalogue.h"
#include "platform/Desktop.h"
#include "platform/Paths.h"

namespace tl::ui {
namespace {

// MsgKind::None, and any value outside the listed cases, ends at the return below with no icon.
QMessageBox::Icon IconOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Information: return QMessageBox::Information;
    case MsgKind::Warning: return QMessageBox::Warning;
    case MsgKind::Error: return QMessageBox::Critical;
    case MsgKind::Confirmation: return QMessageBox::Question;
    case MsgKind::None: break;
    }
    return QMessageBox::NoIcon;
}

// Only OkCancel adds a Cancel button; every other value gives OK alone.
QMessageBox::StandardButtons ButtonsOf(MsgButtons buttons)
{
    return buttons == MsgButtons::OkCancel ? (QMessageBox::Ok | QMessageBox::Cancel)
                                           : QMessageBox::StandardButtons(QMessageBox::Ok);
}

// The box's own OK and Cancel in the language of the catalogue.
void CaptionStandardButtons(QMessageBox& box)
{
    // button() returns null for a button the box lacks, so an OK-only box skips the Cancel
    // caption.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(Q(Text("STR_OK")));
    if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
        cancel->setText(Q(Text("STR_Cancel")));
}

} // namespace

// Can return null when the application has no active window; the box then opens without a parent.
QWidget* MessageOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

MsgResult QtPrompts::Message(const std::string& text, const std::string& caption, MsgKind kind, MsgButtons buttons)
{
    QMessageBox box(IconOf(kind), Q(caption), Q(text), ButtonsOf(buttons), MessageOwner());
    // OK is the default, so Enter confirms.
    box.setDefaultButton(QMessageBox::Ok);
    CaptionStandardButtons(box);
    return box.exec() == QMessageBox::Ok ? MsgResult::Ok : MsgResult::Cancel;
}

// Captions are applied in button order, OK then Cancel; extra captions are ignored and a button
// without one keeps Qt's own text. Example: captions measuring 20 and 50 pixels give width 66,
// raised to 88, and a minimum box width of (88+12)*2+32 = 232.
MsgResult QtPrompts::ButtonCaptionDialog(const std::string& text, const std::string& caption, MsgKind kind,
                                         const std::vector<std::string>& captions, MsgButtons buttons)
{
    QMessageBox box(IconOf(kind), Q(caption), Q(text), ButtonsOf(buttons), MessageOwner());
    box.setDefaultButton(QMessageBox::Ok);
    // The standard buttons in their order, each with the caller's caption.
    std::vector<QAbstractButton*> order{box.button(QMessageBox::Ok)};
    if (buttons == MsgButtons::OkCancel)
        order.push_back(box.button(QMessageBox::Cancel));
    const QFontMetrics metrics(box.font());
    int width = 0;
    for (std::size_t i = 0; i < order.size() && i < captions.size(); ++i) {
        order[i]->setText(Q(captions[i]));
        width = std::max(width, metrics.horizontalAdvance(Q(captions[i])));
    }
    // One width for every button: the widest caption plus 16 pixels, at least 88.
    width = std::max(width + 16, 88);
    for (QAbstractButton* button : order)
        button->setFixedWidth(width);
    const int count = static_cast<int>(order.size());
    box.setMinimumWidth((width + 12) * count + 32);
    // Every kind sounds; the platform offers one sound only.
    QApplication::beep();
    return box.exec() == QMessageBox::Ok ? MsgResult::Ok : MsgResult::Cancel;
}

void QtPrompts::ShowError(const std::string& text)
{
    // An empty ApplicationTitle falls back to kDefaultAppTitle as the caption.
    QMessageBox box(QMessageBox::Critical, Q(ApplicationTitle.empty() ? kDefaultAppTitle : ApplicationTitle), Q(text),
                    QMessageBox::Ok, MessageOwner());
    CaptionStandardButtons(box);
    box.exec();
}

// An empty answer from the picker counts as Cancel, and folder stays untouched.
bool BrowseForFolder(QWidget* owner, std::string& folder, const std::string& title)
{
    const QString chosen = QFileDialog::getExistingDirectory(owner, Q(title), Q(folder));
    if (chosen.isEmpty())
        return false;
    folder = AddTrailingBackslash(S(chosen));
    return true;
}

// setOverrideCursor stacks, so each busy call must be matched by one not-busy call to pop it
// again.
void InstallBusyCursorHook()
{
    SetBusyCursorHook([](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

} // namespace tl::ui
