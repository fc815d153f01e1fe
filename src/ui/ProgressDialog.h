#pragma once
// The conversion dialog of step 1: the current title's and the batch's
// progress, times and the file being worked on, with a Cancel button.
#include <QDialog>
#include <QRect>
#include <functional>
#include <utility>
#include <vector>

#include "project/Job.h"

class QLabel;
class QPushButton;

namespace tl::ui {

class GradientBar;

// The dialog's labels and bars, for the window's own use and its tests.
enum class ConvLabel {
    SingleRemainingTime, // lblSingleRemainingTimeText
    Status,              // lblStatus
    Batch,               // lblBatch
    RemainingTime,       // lblRemainingTimeText
    ElapsedTime,         // lblElapsedTimeText
    EstimatedTime,       // lblEstimatedTimeText
    Working,             // lblWorking
};
enum class ConvBar { Status, Batch }; // prgStatus, prgBatch

class TfrmProgress : public QDialog, public tl::JobObserver {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);
    ~TfrmProgress() override;

    // Asked whenever the user wants the dialog closed (Cancel, Esc, close box);
    // true lets it close with result Cancel. Without a hook it always closes.
    std::function<bool()> onCloseRequest;

    // tl::JobObserver: step 1's progress into the labels and bars.
    void JobProgressed(const tl::JobProgress& progress) override;
    void JobInfo(const std::string& text) override;

    // Resets the labels and bars for a new run and shows the dialog, modal for
    // the application, without waiting for it.
    void ShowForRun();
    // Step 1 has converted everything: the caption says so.
    void ShowFinished();
    // Closes without asking: the program has decided.
    void CloseQuietly();
    bool IsShowing() const;

    void SetCaption(const std::string& caption);
    void SetLabel(ConvLabel label, const std::string& text);
    void SetBar(ConvBar bar, int percent);
    QString LabelText(ConvLabel label) const;
    int BarValue(ConvBar bar) const;

    // Titles converted side by side: one row per lane (its title, a bar, the
    // title's percentage and remaining time) in place of the single title's
    // area; the dialog grows to hold them. 1 (or less) shows the single title.
    void SetLaneCount(int lanes);
    int LaneCount() const { return static_cast<int>(laneRows_.size()); }
    // What a lane row shows, for tests: the whole title ("3: name"), the
    // figures and the bar.
    QString LaneTitle(int lane) const;
    QString LaneFigures(int lane) const;
    int LaneBarValue(int lane) const;

protected:
    void reject() override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* Label(ConvLabel label) const;
    void ShowLane(int lane, const tl::ItemProgress& item);

    struct LaneRow {
        QLabel* title = nullptr;
        GradientBar* bar = nullptr;
        QLabel* figures = nullptr;
    };
    std::vector<LaneRow> laneRows_;
    // The single title's area, hidden while lane rows show.
    std::vector<QWidget*> titleArea_;
    // What lies below the title area, with its place in the single-title layout.
    std::vector<std::pair<QWidget*, QRect>> below_;

    QLabel* lblSingleRemainingTimeText_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QLabel* lblBatch_ = nullptr;
    QLabel* lblRemainingTimeText_ = nullptr;
    QLabel* lblElapsedTimeText_ = nullptr;
    QLabel* lblEstimatedTimeText_ = nullptr;
    QLabel* lblWorking_ = nullptr;
    GradientBar* prgStatus_ = nullptr;
    GradientBar* prgBatch_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    bool closingQuietly_ = false;
};

} // namespace tl::ui
