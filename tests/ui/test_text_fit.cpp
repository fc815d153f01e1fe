// Texts that fit, in every shipped language: each label, check box, button
// and group caption of the main window, the burner panel and the dialogs
// shows its whole text with its font inside its box, inside its parent, and
// no two neighbouring controls overlap.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTextDocument>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"
#include "platform/IniFile.h"
#include "support/ScriptedPrompts.h"
#include "support/ShippedLanguages.h"
#include "ui/AboutDialog.h"
#include "ui/EraseDialog.h"
#include "ui/Main.h"
#include "ui/OperationProgressForm.h"
#include "ui/ProgressDialog.h"
#include "ui/ProgressOtherDialog.h"
#include "ui/QtPrompts.h"
#include "ui/QtUiThread.h"
#include "ui/SettingsDialog.h"
#include "ui/TemplateDialog.h"
#include "ui/UiTestEnv.h"

namespace {

// Pixels between a label's text and the next control on its row.
constexpr int kClearance = 3;

// The widest line of a text with the control's font.
int TextWidth(const QWidget& control, const QString& text)
{
    int width = 0;
    for (const QString& line : text.split('\n'))
        width = std::max(width, control.fontMetrics().horizontalAdvance(line));
    return width;
}

// What a control with a text needs, or -1 for a control without one.
int Needed(const QWidget& control)
{
    const QStyle* style = control.style();
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        if (label->text().isEmpty() || label->wordWrap())
            return -1;
        QString text = label->text();
        if (Qt::mightBeRichText(text)) {
            QTextDocument document;
            document.setHtml(text);
            text = document.toPlainText();
        }
        return TextWidth(control, text) + 2 * label->margin();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        if (button->text().isEmpty())
            return -1;
        int width = TextWidth(control, button->text()) +
                    2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &control) +
                    2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &control);
        if (!button->icon().isNull())
            width += button->iconSize().width() + 4;
        return width;
    }
    if (qobject_cast<const QCheckBox*>(&control) || qobject_cast<const QRadioButton*>(&control)) {
        const auto* button = qobject_cast<const QAbstractButton*>(&control);
        if (button->text().isEmpty())
            return -1;
        const bool check = qobject_cast<const QCheckBox*>(&control) != nullptr;
        return style->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr,
                                  &control) +
               style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, nullptr,
                                  &control) +
               TextWidth(control, button->text());
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(&control))
        return group->title().isEmpty() ? -1 : TextWidth(control, group->title()) + 16;
    return -1;
}

bool IsControl(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return !label->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QComboBox*>(&widget) ||
           qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QSlider*>(&widget) ||
           qobject_cast<const QGroupBox*>(&widget);
}

std::string Name(const QWidget& widget)
{
    return widget.objectName().isEmpty() ? widget.metaObject()->className() : widget.objectName().toStdString();
}

// Every fault of a window, as "name: what".
std::vector<std::string> Faults(QWidget& window)
{
    std::vector<std::string> faults;
    std::vector<QWidget*> controls;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || !IsControl(*widget))
            continue;
        // the combo box's own line edit and the like are the box's business
        if (qobject_cast<QComboBox*>(widget->parentWidget()))
            continue;
        controls.push_back(widget);
        const int needed = Needed(*widget);
        const int room = qobject_cast<const QLabel*>(widget) ? widget->contentsRect().width() : widget->width();
        if (needed > room)
            faults.push_back(Name(*widget) + ": text needs " + std::to_string(needed) + " pixels, has " +
                             std::to_string(room) + " (\"" +
                             qobject_cast<QObject*>(widget)->property("text").toString().toStdString() + "\")");
        if (needed >= 0 && widget->fontMetrics().height() > widget->height() + 2)
            faults.push_back(Name(*widget) + ": text is taller than its box");
        if (!widget->parentWidget()->rect().contains(widget->geometry()))
            faults.push_back(Name(*widget) + ": reaches out of " + Name(*widget->parentWidget()));
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            if (controls[i]->parentWidget() == controls[j]->parentWidget() &&
                controls[i]->geometry().intersects(controls[j]->geometry()))
                faults.push_back(Name(*controls[i]) + " overlaps " + Name(*controls[j]));
    // A label's text keeps clear of the control to its right on its row.
    for (const QWidget* control : controls) {
        const auto* label = qobject_cast<const QLabel*>(control);
        if (!label || Needed(*label) < 0 || !(label->alignment() & Qt::AlignLeft))
            continue;
        const int textEnd = label->x() + label->contentsRect().left() + Needed(*label);
        for (const QWidget* other : controls) {
            const bool sameRow = other->y() < label->y() + label->height() && label->y() < other->y() + other->height();
            if (other != control && other->parentWidget() == label->parentWidget() && sameRow &&
                other->x() >= label->x() + label->width() && other->x() - textEnd < kClearance)
                faults.push_back(Name(*label) + ": text runs into " + Name(*other) + " (" +
                                 std::to_string(other->x() - textEnd) + " pixels apart)");
        }
    }
    return faults;
}

// With TESSALINE_SCREENSHOT_DIR set, every window checked is also saved
// there as "<language> - <window>.png", to be looked at.
void ExpectFits(QWidget& window, const std::string& language, const std::string& what)
{
    window.show();
    QApplication::processEvents();
    for (const std::string& fault : Faults(window))
        ADD_FAILURE() << language << ", " << what << ": " << fault;
    if (const char* folder = std::getenv("TESSALINE_SCREENSHOT_DIR"))
        window.grab().save(QString::fromStdString(std::string(folder) + "/" + language + " - " + what + ".png"));
    window.hide();
}

class TextFitTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // the language of this run, chosen as the Languages menu would
        tl::IniWriteString(tl::ConfigIniPath, "VideoAPP_Form", "LanguageFile", GetParam() + ".ini");
        tl::ResetCatalogue();
        tl::InitPaths(install.Dir());
        tl::LoadLanguage(tl::LanguageFilePath);
        window = std::make_unique<tl::ui::TfrmMain>(&prompts);
    }
    void TearDown() override
    {
        window.reset();
        tl::ResetCatalogue();
    }

    tl::test::InstallFolder install;
    tl::test::ScriptedPrompts prompts;
    std::unique_ptr<tl::ui::TfrmMain> window;
};

TEST_P(TextFitTest, MainWindowAndBurnerPanel)
{
    ASSERT_EQ(tl::LanguageFilePath, install.Dir() + "langs/" + GetParam() + ".ini");
    ExpectFits(*window, GetParam(), "main window");
}

TEST_P(TextFitTest, Dialogs)
{
    window->SettingsDialog().LoadSettingsDialog();
    ExpectFits(window->SettingsDialog(), GetParam(), "settings");
    ExpectFits(window->AboutDialog(), GetParam(), "about");
    ExpectFits(window->TemplateDialog(), GetParam(), "template chooser");
    window->ProgressDialog().ShowForRun();
    ExpectFits(window->ProgressDialog(), GetParam(), "conversion");
    for (int step = 2; step <= 6; ++step) {
        window->ProgressOtherDialog().SetupStep(step);
        ExpectFits(window->ProgressOtherDialog(), GetParam(), "authoring step " + std::to_string(step));
    }
    tl::ui::OperationProgressForm form(window.get());
    form.SetInfo(tl::Text("IDS_Main_Info_FindDevice"));
    ExpectFits(form, GetParam(), "device search");
    tl::ui::QtUiThread ui;
    tl::ui::TfrmEraseDisc erase(ui, prompts, window.get());
    ExpectFits(erase, GetParam(), "erase");
}

// A switch at run time lays the main window out for the new language, and a
// switch back gives the shorter texts their designed places again.
TEST_P(TextFitTest, SwitchingLanguagesKeepsTheMainWindowFitting)
{
    for (const std::string& other : tl::test::ShippedLanguages()) {
        for (QAction* item : window->LanguagesMenu()->actions())
            if (item->text().toStdString() == other)
                item->trigger();
        ExpectFits(*window, other, "main window after a switch from " + GetParam());
    }
    for (QAction* item : window->LanguagesMenu()->actions())
        if (item->text().toStdString() == "English")
            item->trigger();
    // English fits the places the window was designed with
    EXPECT_EQ(window->findChild<QWidget*>("cmbDevice")->geometry(), QRect(79, 14, 282, 21));
    EXPECT_EQ(window->findChild<QWidget*>("chkEjectAfter")->geometry(), QRect(251, 118, 185, 17));
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, TextFitTest, ::testing::ValuesIn(tl::test::ShippedLanguages()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             // test names are ASCII: the index keeps them apart
                             return "Language" + std::to_string(param.index);
                         });

} // namespace

int main(int argc, char** argv)
{
    return tl::test::RunUiTests(argc, argv);
}
