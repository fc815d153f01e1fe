/*
 * Builds the conversion dialog at fixed places and turns the job's progress reports into its
 * labels and bars. The constructor records the single title's area, and each control below it with
 * its single-title place. SetLaneCount uses these to swap in one row per lane and push the rest
 * down. In JobProgressed, each field of a report touches its label or bar only when it is present
 * or non-negative. A user's close goes through reject and the onCloseRequest hook, while
 * CloseQuietly skips the hook.
 */
#include "ui/ProgressDialog.h"

#include <QApplication>
#include <algorithm>
#include <QEvent>
#include <QFontMetrics>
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

constexpr int kDialogWidth = 534;
constexpr int kDialogHeight = 257;
// Lane rows start where the single title's area does, one below the other.
constexpr int kLaneTop = 12;
constexpr int kLaneRowHeight = 24;
// Where the batch bar begins in the single-title layout.
constexpr int kBatchTop = 60;

// Plain text, so a name with markup characters is shown as typed.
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
    // Only SetLaneCount changes this size later, by adding its shift to the height.
    setFixedSize(kDialogWidth, kDialogHeight);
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
    // Cancel goes through reject, so it asks onCloseRequest just as Esc and the close box do.
    connect(btnCancel_, &QPushButton::clicked, this, [this] { reject(); });

    // Each widget below is stored with the geometry it has here. Every later shift is applied to
    // that stored place, not to the current one, so repeated lane changes never add up.
    titleArea_ = {lblSingleRemainingTime, lblSingleRemainingTimeText_, lblStatus_, prgStatus_};
    for (QWidget* widget : std::initializer_list<QWidget*>{
             prgBatch_, lblBatch_, lblRemainingTime, lblRemainingTimeText_, lblElapsedTime, lblElapsedTimeText_,
             lblEstimatedTime, lblEstimatedTimeText_, lblWorking_, line, btnCancel_})
        below_.emplace_back(widget, widget->geometry());
}

void TfrmProgress::SetLaneCount(int lanes)
{
    // One lane shows in the single-title layout, so 1 or less means no rows. An unchanged count
    // returns early, so a report with the same lanes only updates their texts.
    const int rows = lanes > 1 ? lanes : 0;
    if (rows == LaneCount())
        return;
    // Any count change rebuilds every row from scratch; deleting a widget removes it from the
    // dialog.
    for (const LaneRow& row : laneRows_) {
        delete row.title;
        delete row.bar;
        delete row.figures;
    }
    laneRows_.clear();
    for (int i = 0; i < rows; ++i) {
        // For example, row 2 starts at y = 12 + 2 * 24 = 60.
        const int y = kLaneTop + i * kLaneRowHeight;
        LaneRow row;
        row.title = MakeLabel(this, "lblLaneTitle", QString(), QRect(12, y + 3, 250, 16));
        row.bar = new GradientBar(this);
        row.bar->setObjectName("prgLane");
        row.bar->setGeometry(268, y + 2, 160, 18);
        row.figures =
            MakeLabel(this, "lblLaneFigures", QString(), QRect(432, y + 3, 90, 16), Qt::AlignRight | Qt::AlignVCenter);
        for (QWidget* widget :
             {static_cast<QWidget*>(row.title), static_cast<QWidget*>(row.bar), static_cast<QWidget*>(row.figures)})
            widget->show();
        laneRows_.push_back(row);
    }
    for (QWidget* widget : titleArea_)
        widget->setVisible(rows == 0);
    // Everything below moves down by what the rows need beyond the single
    // title's area, and the dialog grows by as much.
    const int shift = rows == 0 ? 0 : std::max(0, kLaneTop + rows * kLaneRowHeight + 6 - kBatchTop);
    for (const auto& [widget, place] : below_)
        widget->setGeometry(place.translated(0, shift));
    setFixedSize(kDialogWidth, kDialogHeight + shift);
}

void TfrmProgress::ShowLane(int lane, const tl::ItemProgress& item)
{
    // The lane must be below LaneCount; JobProgressed loops only over those.
    const LaneRow& row = laneRows_[static_cast<std::size_t>(lane)];
    // A number of 0 or less marks an idle lane. Its row is blanked rather than hidden, so the
    // layout stays put.
    if (item.number <= 0) {
        row.title->clear();
        row.title->setToolTip(QString());
        row.figures->clear();
        row.bar->setValue(0);
        return;
    }
    const QString title = QString::number(item.number) + ": " + Q(item.name);
    // The label shortens the title in the middle to fit its width; the tooltip keeps the whole
    // text for LaneTitle.
    row.title->setText(QFontMetrics(row.title->font()).elidedText(title, Qt::ElideMiddle, row.title->width()));
    row.title->setToolTip(title);
    // A report of 130 shows 100% and a full bar.
    const int percent = std::clamp(item.percent, 0, 100);
    row.bar->setValue(percent);
    QString figures = QString::number(percent) + "%";
    // With a remaining time, the figures read as the percentage, two spaces, then the formatted
    // time.
    if (item.remaining)
        figures += "  " + Q(FormatDuration(*item.remaining));
    row.figures->setText(figures);
}

QString TfrmProgress::LaneTitle(int lane) const
{
    // the whole title: the label itself may show it shortened
    return laneRows_.at(static_cast<std::size_t>(lane)).title->toolTip();
}

QString TfrmProgress::LaneFigures(int lane) const
{
    // at() throws std::out_of_range for a lane outside the rows.
    return laneRows_.at(static_cast<std::size_t>(lane)).figures->text();
}

int TfrmProgress::LaneBarValue(int lane) const
{
    return laneRows_.at(static_cast<std::size_t>(lane)).bar->value();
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
    // Reached only for a value outside the enumerators, since every case returns.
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

// Any value other than Status sets the batch bar.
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
    SetLaneCount(1); // a run with lanes says so in its first report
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
    // An empty lane list leaves the current lane layout as it is.
    if (!progress.lanes.empty()) {
        SetLaneCount(static_cast<int>(progress.lanes.size()));
        for (int lane = 0; lane < LaneCount(); ++lane)
            ShowLane(lane, progress.lanes[static_cast<std::size_t>(lane)]);
    }
    if (progress.elapsed)
        SetLabel(ConvLabel::ElapsedTime, FormatDuration(*progress.elapsed));
    // A negative value means the report carries no item percentage; 0 is a real value.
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
    // Runs last, so its 100% batch label, bars and caption override what this report set above.
    if (progress.complete)
        ShowFinished();
}

void TfrmProgress::JobInfo(const std::string& text)
{
    SetLabel(ConvLabel::Working, text);
}

void TfrmProgress::CloseQuietly()
{
    // A hidden dialog returns at once, so done() and its finished signal do not run.
    if (!isVisible())
        return;
    // The flag is held only while done() runs; reject skips onCloseRequest while it is set.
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
    // Reached with no hook, with a hook that returns true, or during a quiet close; the result is
    // Rejected.
    QDialog::reject();
}

void TfrmProgress::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Minimising the dialog minimises the whole application.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // Every other visible top-level window that is not yet minimised follows; hidden or
        // already minimised ones are left alone.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != this && window->isVisible() && !window->isMinimized())
                window->showMinimized();
        }
    }
}

} // namespace tl::ui
