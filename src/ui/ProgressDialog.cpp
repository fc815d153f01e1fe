#include "ui/ProgressDialog.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

#include "lang/Catalogue.h"
#include "transcode/TranscodeParser.h"
#include "ui/GradientBar.h"
#include "ui/Look.h"
#include "ui/QtPrompts.h"
#include "ui/TextFit.h"

namespace tl::ui {
namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(align);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TfrmProgress::TfrmProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName("frmProgress");
    setFont(WindowFont());
    setFixedSize(534, 257);
    setWindowTitle(Q(Text("STR_PROCESS_BurnDVDStep1")));

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    QLabel* lblSingleRemainingTime =
        MakeLabel(this, "lblSingleRemainingTime", Q(Text("STR_PROCESS_RemainingTime")), QRect(12, 12, 110, 16));
    lblSingleRemainingTimeText_ = MakeLabel(this, "lblSingleRemainingTimeText", "0:00:00", QRect(124, 12, 120, 16));
    lblStatus_ = MakeLabel(this, "lblStatus", Q(Text("STR_PROCESS_lblStatus")) + " 0%", QRect(300, 12, 222, 16), right);

    prgStatus_ = new GradientBar(this);
    prgStatus_->setObjectName("prgStatus");
    prgStatus_->setGeometry(12, 32, 510, 22);
    prgBatch_ = new GradientBar(this);
    prgBatch_->setObjectName("prgBatch");
    prgBatch_->setGeometry(12, 60, 510, 22);

    lblBatch_ = MakeLabel(this, "lblBatch", Q(Text("STR_PROCESS_lblBatch")) + " 0%", QRect(300, 86, 222, 16), right);
    QLabel* lblRemainingTime =
        MakeLabel(this, "lblRemainingTime", Q(Text("STR_PROCESS_RemainingTime")), QRect(12, 106, 110, 16));
    lblRemainingTimeText_ = MakeLabel(this, "lblRemainingTimeText", "0:00:00", QRect(124, 106, 120, 16));
    QLabel* lblElapsedTime =
        MakeLabel(this, "lblElapsedTime", Q(Text("STR_PROCESS_ElapsedTime")), QRect(12, 126, 110, 16));
    lblElapsedTimeText_ = MakeLabel(this, "lblElapsedTimeText", "0:00:00", QRect(124, 126, 120, 16));
    QLabel* lblEstimatedTime =
        MakeLabel(this, "lblEstimatedTime", Q(Text("STR_PROCESS_EstimatedTime")), QRect(12, 146, 110, 16));
    lblEstimatedTimeText_ = MakeLabel(this, "lblEstimatedTimeText", "0:00:00", QRect(124, 146, 120, 16));
    // the time texts start after the widest caption of the language
    FitLabelColumn({lblSingleRemainingTime, lblRemainingTime, lblElapsedTime, lblEstimatedTime},
                   {lblSingleRemainingTimeText_, lblRemainingTimeText_, lblElapsedTimeText_, lblEstimatedTimeText_}, 12,
                   110, 2);
    lblWorking_ = MakeLabel(this, "lblWorking", Q(Text("STR_PROCESS_PleaseWait")), QRect(12, 172, 510, 16));

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, 204, 534, 2);
    btnCancel_ = new QPushButton(Q(Text("STR_Cancel")), this);
    btnCancel_->setObjectName("btnCancel");
    btnCancel_->setGeometry(404, 220, 119, 25);
    btnCancel_->setDefault(true);
    btnCancel_->setAutoDefault(true);
    connect(btnCancel_, &QPushButton::clicked, this, [this] { reject(); });
}

TfrmProgress::~TfrmProgress() = default;

void TfrmProgress::SetCaption(const std::string& caption)
{
    setWindowTitle(Q(caption));
}

QLabel* TfrmProgress::Label(ConvLabel label) const
{
    switch (label) {
    case ConvLabel::SingleRemainingTime: return lblSingleRemainingTimeText_;
    case ConvLabel::Status: return lblStatus_;
    case ConvLabel::Batch: return lblBatch_;
    case ConvLabel::RemainingTime: return lblRemainingTimeText_;
    case ConvLabel::ElapsedTime: return lblElapsedTimeText_;
    case ConvLabel::EstimatedTime: return lblEstimatedTimeText_;
    case ConvLabel::Working: return lblWorking_;
    }
    return lblWorking_;
}

void TfrmProgress::SetLabel(ConvLabel label, const std::string& text)
{
    Label(label)->setText(Q(text));
}

QString TfrmProgress::LabelText(ConvLabel label) const
{
    return Label(label)->text();
}

void TfrmProgress::SetBar(ConvBar bar, int percent)
{
    (bar == ConvBar::Status ? prgStatus_ : prgBatch_)->setValue(percent);
}

int TfrmProgress::BarValue(ConvBar bar) const
{
    return (bar == ConvBar::Status ? prgStatus_ : prgBatch_)->value();
}

void TfrmProgress::ShowForRun()
{
    const std::string caption = Text("STR_PROCESS_BurnDVDStep1");
    SetCaption(caption);
    for (ConvLabel label :
         {ConvLabel::RemainingTime, ConvLabel::SingleRemainingTime, ConvLabel::ElapsedTime, ConvLabel::EstimatedTime})
        SetLabel(label, "0:00:00");
    SetLabel(ConvLabel::Status, Text("STR_PROCESS_lblStatus") + " 0%");
    SetLabel(ConvLabel::Batch, Text("STR_PROCESS_lblBatch") + " 0%");
    SetLabel(ConvLabel::Working, Text("STR_PROCESS_PleaseWait"));
    SetBar(ConvBar::Status, 0);
    SetBar(ConvBar::Batch, 0);
    setWindowModality(Qt::ApplicationModal);
    open();
}

void TfrmProgress::ShowFinished()
{
    SetLabel(ConvLabel::Batch, Text("STR_PROCESS_lblBatch") + "100%");
    SetBar(ConvBar::Status, 100);
    SetBar(ConvBar::Batch, 100);
    SetCaption(Text("STR_MAIN_EncodingFinished"));
}

void TfrmProgress::JobProgressed(const tl::JobProgress& progress)
{
    const auto percentText = [](int value) { return std::to_string(value) + "%"; };
    if (progress.elapsed)
        SetLabel(ConvLabel::ElapsedTime, FormatDuration(*progress.elapsed));
    if (progress.itemPercent >= 0) {
        SetLabel(ConvLabel::Status, Text("STR_PROCESS_lblStatus") + percentText(progress.itemPercent));
        SetBar(ConvBar::Status, progress.itemPercent);
    }
    if (progress.itemRemaining)
        SetLabel(ConvLabel::SingleRemainingTime, FormatDuration(*progress.itemRemaining));
    if (progress.percent >= 0) {
        SetLabel(ConvLabel::Batch, Text("STR_PROCESS_lblBatch") + percentText(progress.percent));
        SetBar(ConvBar::Batch, progress.percent);
    }
    if (progress.total)
        SetLabel(ConvLabel::EstimatedTime, FormatDuration(*progress.total));
    if (progress.remaining)
        SetLabel(ConvLabel::RemainingTime, FormatDuration(*progress.remaining));
    if (progress.complete)
        ShowFinished();
}

void TfrmProgress::JobInfo(const std::string& text)
{
    SetLabel(ConvLabel::Working, text);
}

void TfrmProgress::CloseQuietly()
{
    if (!isVisible())
        return;
    closingQuietly_ = true;
    done(QDialog::Accepted);
    closingQuietly_ = false;
}

bool TfrmProgress::IsShowing() const
{
    return isVisible();
}

void TfrmProgress::reject()
{
    // Cancel, Esc and the close box all end here.
    if (!closingQuietly_ && onCloseRequest && !onCloseRequest())
        return;
    QDialog::reject();
}

void TfrmProgress::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Minimising the dialog minimises the whole application.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != this && window->isVisible() && !window->isMinimized())
                window->showMinimized();
        }
    }
}

} // namespace tl::ui
