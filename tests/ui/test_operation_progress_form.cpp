// The search window: its Cancel button and the strip's place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "ui/OperationProgressForm.h"
#include "ui/UiTestEnv.h"

// Every test here builds widgets, so the run goes through the shared UI test runner instead of a
// plain gtest main.
int main(int argc, char** argv)
{
    return tl::test::RunUiTests(argc, argv);
}

TEST(OperationProgressForm, CancelCallsTheHandlerOnceAndDisablesTheButton)
{
    tl::ui::OperationProgressForm form;
    // no handler: nothing happens, the button stays enabled
    form.CancelButton()->click();
    EXPECT_TRUE(form.CancelButton()->isEnabled());
    EXPECT_TRUE(form.CancellingLabel()->isHidden());

    int calls = 0;
    form.SetCancelHandler([&] { ++calls; });
    form.ShowForm();
    EXPECT_TRUE(form.Shown());
    // Two clicks call the handler once: the first click disables the button and shows the
    // cancelling label, so the second click reaches nothing.
    form.CancelButton()->click();
    form.CancelButton()->click();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(form.CancelButton()->isEnabled());
    EXPECT_FALSE(form.CancellingLabel()->isHidden());
    form.HideForm();
    EXPECT_FALSE(form.Shown());
}

TEST(OperationProgressForm, StripIsCentredLeftOfCancelOrInTheWholeWidth)
{
    tl::ui::OperationProgressForm form;
    form.SetInfo("Finding DVD device to burn DVD!");
    EXPECT_EQ(form.InfoLabel()->text(), "Finding DVD device to burn DVD!");
    form.SetCancelVisible(true);
    form.ShowForm();
    // The strip is 217 pixels wide. With Cancel shown, it is centred in the span left of the
    // button. Without Cancel, it is centred in the form's 298 pixels: (298 - 217) / 2 = 40 by
    // integer division.
    EXPECT_EQ(form.Strip()->x(), (form.CancelButton()->x() - 217) / 2);
    form.SetCancelVisible(false);
    EXPECT_EQ(form.Strip()->x(), (298 - 217) / 2);
}
