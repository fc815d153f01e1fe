// The conversion dialog: its texts, what it shows of step 1's reports, and
// who decides when it closes.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "project/Job.h"
#include "ui/ProgressDialog.h"
#include "ui/UiTestEnv.h"

namespace {

using tl::ui::ConvBar;
using tl::ui::ConvLabel;

using namespace std::chrono_literals;

class ProgressDialogTest : public ::testing::Test {
protected:
    // Reads a label's text by object name, so each check names the control it expects.
    QString Text(const char* name) { return dialog.findChild<QLabel*>(name)->text(); }

    // Declared before the dialog, so the installation folder is built first and is destroyed after
    // the dialog.
    tl::test::InstallFolder install;
    tl::ui::TfrmProgress dialog;
};

TEST_F(ProgressDialogTest, StartsWithTheCatalogueTexts)
{
    // The constructor alone sets the step 1 caption, the catalogue label texts and the fixed 534 x
    // 257 size, before any ShowForRun.
    EXPECT_EQ(dialog.windowTitle(), "Burn DVD Step 1 - Converting files ...");
    EXPECT_EQ(Text("lblSingleRemainingTime"), "Remaining time:");
    EXPECT_EQ(Text("lblRemainingTime"), "Remaining time:");
    EXPECT_EQ(Text("lblElapsedTime"), "Elapsed time:");
    EXPECT_EQ(Text("lblEstimatedTime"), "Estimated time:");
    EXPECT_EQ(dialog.findChild<QPushButton*>("btnCancel")->text(), "Cancel");
    EXPECT_EQ(dialog.size(), QSize(534, 257));
}

TEST_F(ProgressDialogTest, LabelsAndBarsReachTheirControls)
{
    // Each ConvLabel value must reach the QLabel of that object name. The text written contains
    // the name, so a label wired to the wrong control shows up as a readable mismatch.
    const std::pair<ConvLabel, const char*> labels[] = {
        {ConvLabel::SingleRemainingTime, "lblSingleRemainingTimeText"},
        {ConvLabel::Status, "lblStatus"},
        {ConvLabel::Batch, "lblBatch"},
        {ConvLabel::RemainingTime, "lblRemainingTimeText"},
        {ConvLabel::ElapsedTime, "lblElapsedTimeText"},
        {ConvLabel::EstimatedTime, "lblEstimatedTimeText"},
        {ConvLabel::Working, "lblWorking"},
    };
    for (const auto& [label, name] : labels) {
        dialog.SetLabel(label, std::string("text of ") + name);
        EXPECT_EQ(Text(name), QString("text of ") + name);
    }
    dialog.SetBar(ConvBar::Status, 50);
    dialog.SetBar(ConvBar::Batch, 20);
    EXPECT_EQ(dialog.BarValue(ConvBar::Status), 50);
    EXPECT_EQ(dialog.BarValue(ConvBar::Batch), 20);
    // "&" is shown as it is, not as an accelerator
    dialog.SetLabel(ConvLabel::Working, "Working on file 1 of 2: Tom & Jerry.avi");
    // The check is on textFormat because text() returns the string as set in either format; only
    // plain text keeps "&" from becoming an accelerator.
    EXPECT_EQ(dialog.findChild<QLabel*>("lblWorking")->textFormat(), Qt::PlainText);
}

TEST_F(ProgressDialogTest, ShowForRunStartsFromZero)
{
    // Values left over from an earlier run are set first, so the checks below prove that
    // ShowForRun resets them. The reset texts have a space after "=", and the reported texts do
    // not.
    dialog.SetLabel(ConvLabel::Status, "Status =70%");
    dialog.SetLabel(ConvLabel::ElapsedTime, "1:00:00");
    dialog.SetBar(ConvBar::Batch, 70);
    dialog.SetCaption("Encoding finished");
    dialog.ShowForRun();
    EXPECT_TRUE(dialog.IsShowing());
    EXPECT_TRUE(dialog.isModal());
    // The caption set just before is replaced by the step 1 caption.
    EXPECT_EQ(dialog.windowTitle(), "Burn DVD Step 1 - Converting files ...");
    EXPECT_EQ(Text("lblStatus"), "Status = 0%");
    EXPECT_EQ(Text("lblBatch"), "Batch = 0%");
    EXPECT_EQ(Text("lblWorking"), "Please wait...");
    for (const char* name :
         {"lblSingleRemainingTimeText", "lblRemainingTimeText", "lblElapsedTimeText", "lblEstimatedTimeText"})
        EXPECT_EQ(Text(name), "0:00:00") << name;
    EXPECT_EQ(dialog.BarValue(ConvBar::Status), 0);
    EXPECT_EQ(dialog.BarValue(ConvBar::Batch), 0);
    // Ends the modal showing without asking onCloseRequest.
    dialog.CloseQuietly();
}

TEST_F(ProgressDialogTest, JobReportsFillTheLabelsAndKeepWhatTheyDoNotCarry)
{
    // A report line with a position: every value.
    tl::JobProgress p;
    // Times are shown as h:mm:ss. For example, 62 s gives 0:01:02, 45 s gives 0:00:45, 312 s gives
    // 0:05:12 and 250 s gives 0:04:10.
    p.itemPercent = 50;
    p.percent = 20;
    p.elapsed = 62s;
    p.itemRemaining = 45s;
    p.total = 312s;
    p.remaining = 250s;
    dialog.JobProgressed(p);
    EXPECT_EQ(Text("lblStatus"), "Status =50%");
    EXPECT_EQ(Text("lblBatch"), "Batch =20%");
    EXPECT_EQ(dialog.BarValue(ConvBar::Status), 50);
    EXPECT_EQ(dialog.BarValue(ConvBar::Batch), 20);
    EXPECT_EQ(Text("lblElapsedTimeText"), "0:01:02");
    EXPECT_EQ(Text("lblSingleRemainingTimeText"), "0:00:45");
    EXPECT_EQ(Text("lblEstimatedTimeText"), "0:05:12");
    EXPECT_EQ(Text("lblRemainingTimeText"), "0:04:10");

    // A line without a position only moves the elapsed time.
    tl::JobProgress elapsedOnly;
    // A default JobProgress carries only what is set here. The dialog tells an unset field apart
    // from a zero one, so the earlier percentages and estimates stay on screen.
    elapsedOnly.elapsed = 63s;
    dialog.JobProgressed(elapsedOnly);
    EXPECT_EQ(Text("lblElapsedTimeText"), "0:01:03");
    EXPECT_EQ(Text("lblStatus"), "Status =50%");
    EXPECT_EQ(Text("lblBatch"), "Batch =20%");
    EXPECT_EQ(Text("lblEstimatedTimeText"), "0:05:12");
    EXPECT_EQ(dialog.windowTitle(), "Burn DVD Step 1 - Converting files ...");

    // JobInfo writes the working label as plain text, so "&" stays visible.
    dialog.JobInfo("Working on file 1 of 3: Tom & Jerry.avi");
    EXPECT_EQ(Text("lblWorking"), "Working on file 1 of 3: Tom & Jerry.avi");

    // A full batch does not say that every title is converted: the last
    // title at its end, with a failed title before it.
    tl::JobProgress batch;
    // Percentages of 100 without complete leave the caption as it was. Only complete = true
    // switches it to "Encoding finished".
    batch.percent = 100;
    batch.itemPercent = 100;
    dialog.JobProgressed(batch);
    EXPECT_EQ(Text("lblBatch"), "Batch =100%");
    EXPECT_NE(dialog.windowTitle(), "Encoding finished");

    // Every title converted.
    tl::JobProgress full;
    full.percent = 100;
    full.itemPercent = 100;
    full.complete = true;
    dialog.JobProgressed(full);
    EXPECT_EQ(Text("lblBatch"), "Batch =100%");
    EXPECT_EQ(dialog.BarValue(ConvBar::Status), 100);
    EXPECT_EQ(dialog.BarValue(ConvBar::Batch), 100);
    EXPECT_EQ(dialog.windowTitle(), "Encoding finished");

    // Runs only with the variable set. The first report is replayed under the step 1 caption. The
    // dialog is then shown, events are processed so it paints, and it is grabbed into that file.
    if (const char* shot = std::getenv("TESSALINE_SCREENSHOT_PROGRESS")) {
        dialog.SetCaption("Burn DVD Step 1 - Converting files ...");
        dialog.JobProgressed(p);
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(shot));
        dialog.hide();
    }
}

TEST_F(ProgressDialogTest, LanesShowEveryTitleInWorkAndGoBackToOneTitleForTheNextRun)
{
    // The single-title size and the batch bar's place are taken before any lanes exist, so that
    // the state after the next ShowForRun can be compared exactly.
    const QSize single = dialog.size();
    const QRect batchBar = dialog.findChild<QWidget*>("prgBatch")->geometry();
    // The first report of a run with lanes lays out a row per lane.
    tl::JobProgress first;
    first.percent = 0;
    // Three default lanes are enough to lay out three rows. The row count follows lanes.size(),
    // not what the lanes hold.
    first.lanes.resize(3);
    dialog.JobProgressed(first);
    ASSERT_EQ(dialog.LaneCount(), 3);
    EXPECT_FALSE(dialog.findChild<QWidget*>("prgStatus")->isVisibleTo(&dialog)); // the single title's bar goes
    EXPECT_GT(dialog.size().height(), single.height());
    EXPECT_GT(dialog.findChild<QWidget*>("prgBatch")->geometry().top(), batchBar.top());
    // The last lane row stays above the batch bar.
    const auto rows = dialog.findChildren<QWidget*>("prgLane");
    ASSERT_EQ(rows.size(), 3);
    for (const QWidget* row : rows)
        EXPECT_LT(row->geometry().bottom(), dialog.findChild<QWidget*>("prgBatch")->geometry().top());

    tl::JobProgress p;
    p.percent = 41;
    p.remaining = 90s;
    // As the checks below show, a lane is given as number, file name, percent and remaining time.
    // A percent of -1 with no time shows "0%", and a default lane stays blank.
    p.lanes = {{7, "Tom & Jerry.avi", 55, 12s}, {8, "b.mp4", -1, std::nullopt}, {}};
    dialog.JobProgressed(p);
    EXPECT_EQ(dialog.LaneTitle(0), "7: Tom & Jerry.avi");
    EXPECT_EQ(dialog.LaneFigures(0), "55%  0:00:12");
    EXPECT_EQ(dialog.LaneBarValue(0), 55);
    EXPECT_EQ(dialog.LaneTitle(1), "8: b.mp4");
    EXPECT_EQ(dialog.LaneFigures(1), "0%"); // started, nothing reported yet
    EXPECT_EQ(dialog.LaneTitle(2), "");     // a free lane
    EXPECT_EQ(dialog.LaneFigures(2), "");
    // The batch percentage and total remaining time still come from the report's own fields while
    // lanes are shown: 90 s gives 0:01:30.
    EXPECT_EQ(Text("lblBatch"), "Batch =41%");
    EXPECT_EQ(Text("lblRemainingTimeText"), "0:01:30");

    if (const char* shot = std::getenv("TESSALINE_SCREENSHOT_LANES")) {
        dialog.JobInfo("Working on files 7, 8 of 40: Tom & Jerry.avi, b.mp4");
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(shot));
        dialog.hide();
    }

    // The next run starts with the single title's area again.
    dialog.ShowForRun();
    // ShowForRun drops the lane rows, restores the first size, puts prgBatch back in its place and
    // shows prgStatus again.
    EXPECT_EQ(dialog.LaneCount(), 0);
    EXPECT_EQ(dialog.size(), single);
    EXPECT_EQ(dialog.findChild<QWidget*>("prgBatch")->geometry(), batchBar);
    EXPECT_TRUE(dialog.findChild<QWidget*>("prgStatus")->isVisibleTo(&dialog));
    dialog.CloseQuietly();
}

TEST_F(ProgressDialogTest, RefusedCloseRequestKeepsTheDialogOpen)
{
    int asked = 0;
    // Each user close asks this handler: the Cancel button, Escape and the close box count one
    // request each. The first two are refused, and the third closes the dialog as Rejected.
    dialog.onCloseRequest = [&] {
        ++asked;
        return asked >= 3; // the third request is granted
    };
    dialog.ShowForRun();
    QCoreApplication::processEvents();
    dialog.findChild<QPushButton*>("btnCancel")->click();
    EXPECT_TRUE(dialog.IsShowing());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(dialog.IsShowing());
    dialog.close(); // the close box
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(dialog.IsShowing());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(ProgressDialogTest, ProgramCloseNeedsNoPermission)
{
    bool asked = false;
    dialog.onCloseRequest = [&] {
        asked = true;
        return false;
    };
    dialog.ShowForRun();
    QCoreApplication::processEvents();
    // CloseQuietly skips onCloseRequest and ends the dialog as Accepted, unlike a user close.
    dialog.CloseQuietly();
    EXPECT_FALSE(dialog.IsShowing());
    EXPECT_FALSE(asked);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    dialog.CloseQuietly(); // closing a closed dialog does nothing
    EXPECT_FALSE(asked);
}

} // namespace

int main(int argc, char** argv)
{
    return tl::test::RunUiTests(argc, argv);
}
