// The erase dialog on virtual writers: a DVD-RW holding data is erased with
// the bar moving and a box at the end; a DVD+R gets the failure box; in the
// burn session's mode the dialog closes itself with a status message; Escape
// never starts an erase; and the main window's Erase command opens it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <vector>

#include "app/Globals.h"
#include "burn/Burner.h"
#include "platform/IniFile.h"
#include "support/ScriptedPrompts.h"
#include "ui/EraseDialog.h"
#include "ui/Main.h"
#include "ui/QtUiThread.h"
#include "ui/UiTestEnv.h"

// Every window test needs a QApplication before any widget; RunUiTests makes one, drawn off screen
// unless a platform is chosen.
int main(int argc, char** argv)
{
    return tl::test::RunUiTests(argc, argv);
}

namespace {

using tl::ui::TfrmEraseDisc;

// Each writer writes the four DVD kinds at a single DVD speed and keeps its images in the images
// folder; extra adds the disc's own keys.
std::string Writer(int number, const std::string& product, const std::string& disc, const std::string& extra = {})
{
    return "[CDROM" + std::to_string(number) + "]\nVendor=Test\nProduct=" + product +
           "\nWrites=DVDR,DVDRW,DVDPLUSR,DVDPLUSRW\nDvdWriteSpeeds=200000\nDisc=" + disc + "\nImageFolder=images\n" +
           extra + "\n";
}

class EraseDialogTest : public ::testing::Test {
protected:
    // CDROM0 is a DVD-RW SR holding 734003200 bytes, 734003200 / 1048576 = 700 MB, whose blank
    // takes 800 ms so the bar has time to move; CDROM1 is a write-once DVD+R holding 1 MiB.
    EraseDialogTest()
    {
        install.Folder().Write("drives.ini",
                               Writer(0, "Rewriter", "DVDRWSR", "DiscUsed=734003200\nBlankMilliseconds=800") +
                                   Writer(1, "Once", "DVDPLUSR", "DiscUsed=1048576"));
    }

    // Reads the Used key of the writer's section in the state file; "(none)" means the engine
    // never wrote state for that writer.
    std::string Used(const std::string& writer) const
    {
        return tl::IniReadString(install.Dir() + "drives-state.ini", writer, "Used", "(none)");
    }
    template <class T>
    static T* Child(QWidget& dialog, const char* name)
    {
        // A missing widget is recorded as a failure, and null is returned.
        T* child = dialog.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static void WaitFor(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        // Gives up silently after 30 seconds; the checks that follow then fail instead of the test
        // hanging.
        while (!done() && timer.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Declared first so the language, paths and drives.ini are in place before the prompts and the
    // UI thread are made.
    tl::test::InstallFolder install;
    tl::test::ScriptedPrompts prompts;
    tl::ui::QtUiThread ui;
};

TEST_F(EraseDialogTest, ErasesAUsedDvdRwWithTheBarMovingAndRefusesADvdPlusR)
{
    TfrmEraseDisc dialog(ui, prompts);
    dialog.show();
    // The writers are searched after show; the checks below need the list filled.
    WaitFor([&] { return !dialog.Searching(); });
    EXPECT_EQ(dialog.windowTitle(), "Erase Disc");
    auto* device = Child<QComboBox>(dialog, "cmbDevice");
    ASSERT_EQ(device->count(), 2);
    EXPECT_EQ(device->currentIndex(), 1); // the last writer, as the window chooses
    EXPECT_EQ(Child<QLabel>(dialog, "lblDiscSyteSource1")->text(), "DVD+R");
    EXPECT_EQ(Child<QLabel>(dialog, "lblDevice")->text(), "Driver:");
    EXPECT_TRUE(Child<QCheckBox>(dialog, "chkQuickErase")->isChecked());
    EXPECT_EQ(Child<QComboBox>(dialog, "cmbEraseSpeed")->count(), 1);

    // The DVD+R: the failure box, the bar stays where it was, the dialog stays open.
    auto* erase = Child<QPushButton>(dialog, "btnErase");
    auto* bar = Child<QProgressBar>(dialog, "prgTotal");
    // The first erase uses the preselected DVD+R, which cannot be blanked.
    erase->click();
    WaitFor([&] { return !dialog.Erasing(); });
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "An error occurred when erasing disc!");
    EXPECT_EQ(prompts.shown[0].caption, "Error");
    EXPECT_EQ(prompts.shown[0].kind, tl::MsgKind::Error);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(erase->isEnabled());
    // The failed erase wrote no state for CDROM1.
    EXPECT_EQ(Used("CDROM1"), "(none)");

    // The DVD-RW holding data.
    emit device->activated(0);
    EXPECT_EQ(Child<QLabel>(dialog, "lblDiscSyteSource1")->text(), "DVD-RW SR");
    EXPECT_EQ(Child<QLabel>(dialog, "lblOnDiscSource1")->text(), "700 MB");
    std::vector<int> values;
    bool sawErasing = false;
    auto* status = Child<QLabel>(dialog, "lblStatus");
    // Records every bar value and the status line shown when it changed, to prove the erase went
    // through its Erasing step.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
        values.push_back(v);
        // the status line of the step before
        sawErasing = sawErasing || status->text() == "Erasing disc, please wait...";
    });
    erase->click();
    // The controls are disabled as soon as the click returns, while the erase still runs.
    EXPECT_FALSE(erase->isEnabled());
    EXPECT_FALSE(device->isEnabled());
    EXPECT_EQ(status->text(), "Start erasing, please wait...");
    WaitFor([&] { return !dialog.Erasing(); });
    EXPECT_TRUE(sawErasing);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 100);
    // The bar never moves back, and at least five values between 0 and 100 show it moved in steps.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_GE(std::count_if(values.begin(), values.end(), [](int v) { return v > 0 && v < 100; }), 5)
        << "the bar did not move";
    EXPECT_EQ(Child<QLabel>(dialog, "lblPencent")->text(), "100%");
    EXPECT_EQ(Child<QLabel>(dialog, "lblStatus")->text(), "It may take few minutes to close disc, please wait....");
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].text, "Erasing completely!");
    EXPECT_EQ(prompts.shown[1].caption, "Hint");
    EXPECT_EQ(prompts.shown[1].kind, tl::MsgKind::Information);
    EXPECT_TRUE(erase->isEnabled());
    // The state file now records the rewriter as empty.
    EXPECT_EQ(Used("CDROM0"), "0");

    // Escape leaves the dialog and starts nothing.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape hides the dialog without showing a prompt, so nothing was started.
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(prompts.shown.size(), 2u);
}

TEST_F(EraseDialogTest, CalledFromBurnClosesItselfWithAStatusMessage)
{
    std::vector<std::string> status;
    // The fourth argument receives the status messages that take the place of prompt boxes in the
    // burn session's mode.
    TfrmEraseDisc dialog(ui, prompts, nullptr, [&](const std::string& text, int) { status.push_back(text); });
    WaitFor([&] { return !dialog.Searching(); });
    auto* eject = Child<QCheckBox>(dialog, "chkEjectAfterErase");
    eject->setChecked(true);
    // Entering this mode clears and disables the eject box; choosing a writer afterwards must not
    // enable it again.
    dialog.SetCalledFromBurn(true);
    EXPECT_FALSE(eject->isChecked());
    EXPECT_FALSE(eject->isEnabled());
    emit Child<QComboBox>(dialog, "cmbDevice")->activated(0);
    EXPECT_FALSE(eject->isEnabled());

    int result = -1;
    // exec blocks in its own loop, so the click is queued to run once that loop has started.
    QTimer::singleShot(0, &dialog, [&] { Child<QPushButton>(dialog, "btnErase")->click(); });
    // On timeout the dialog is rejected, so exec returns and the result check fails.
    QTimer::singleShot(30000, &dialog, [&] { dialog.reject(); }); // a hung erase fails the test, not the run
    result = dialog.exec();
    EXPECT_EQ(result, QDialog::Accepted);
    // In this mode the closing message goes to the status callback, not to a box.
    EXPECT_TRUE(prompts.shown.empty());
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "Erasing completely!");
    EXPECT_FALSE(eject->isEnabled());
    EXPECT_EQ(Used("CDROM0"), "0");
    EXPECT_EQ(dialog.Burner().EraseOptions.EjectAfterErase, false);
}

TEST_F(EraseDialogTest, TheMainWindowsEraseCommandOpensTheDialogAndSaysWhenItClosed)
{
    tl::ui::TfrmMain window(&prompts);
    int closed = 0;
    window.onEraseDialogClosed = [&] { ++closed; };
    bool erased = false;
    // Wait until the dialog is the modal window and has found the writers.
    QTimer poll;
    poll.setInterval(20);
    // Triggering the command runs the dialog modally and blocks, so this timer does the dialog's
    // work from inside that loop once the dialog is modal and done searching.
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        auto* erase = dynamic_cast<TfrmEraseDisc*>(QApplication::activeModalWidget());
        if (!erase || !erase->isVisible() || erase->Searching())
            return;
        poll.stop();
        emit Child<QComboBox>(*erase, "cmbDevice")->activated(0);
        Child<QPushButton>(*erase, "btnErase")->click();
        WaitFor([&] { return !erase->Erasing(); });
        erased = erase->LastResult().outcome == tl::JobOutcome::Succeeded;
        erase->reject();
    });
    poll.start();
    // If the erase hangs, the modal dialog is closed so the trigger returns and the checks fail.
    QTimer::singleShot(30000, &window, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->done(QDialog::Rejected);
    });
    // Returns only after the dialog has closed, so closed has already been counted once.
    window.findChild<QAction*>("ActErase")->trigger();
    EXPECT_TRUE(erased);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Used("CDROM0"), "0");
}

} // namespace
