// The template chooser and the preview on the main window: the grid keeps
// template k at position k - 1 (also past nine), choosing stores the template
// and switches the preview, Cancel and closing keep everything as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/Globals.h"
#include "support/ScriptedPrompts.h"
#include "ui/Main.h"
#include "ui/TemplateDialog.h"
#include "ui/UiTestEnv.h"

namespace {

// A distinct colour per template number.
QColor TemplateColour(int k)
{
    return QColor::fromHsv((k * 37) % 360, 200, 200);
}

class TemplateChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<tl::ui::TfrmMain>(&prompts);
        std::filesystem::create_directories(install.Folder().Path() / "preview");
    }

    // preview/k.jpg for k = 1 .. count, each filled with its colour, and the
    // template folder beside it (the shipped first template).
    void MakePreviews(int count)
    {
        namespace fs = std::filesystem;
        for (int k = 1; k <= count; ++k) {
            QImage picture(144, 108, QImage::Format_RGB32);
            picture.fill(TemplateColour(k));
            ASSERT_TRUE(picture.save(QString::fromStdString(install.Dir() + "preview/" + std::to_string(k) + ".jpg")));
            fs::copy(fs::path(TESSALINE_DIST_DIR) / "template1",
                     install.Folder().Path() / ("template" + std::to_string(k)), fs::copy_options::recursive);
        }
    }

    // Runs the choose command; `answer` acts on the dialog once it is shown.
    void Choose(std::function<void(tl::ui::TfrmTemplate&)> answer)
    {
        tl::ui::TfrmTemplate& dialog = window->TemplateDialog();
        bool answered = false;
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_TRUE(dialog.isVisible());
            answered = true;
            answer(dialog);
        });
        window->actChoosetemplateExecute();
        EXPECT_TRUE(answered);
        EXPECT_FALSE(dialog.isVisible());
    }

    QColor PreviewCentre() const
    {
        const QImage shown = window->findChild<QLabel*>("imgViewer")->pixmap().toImage();
        return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
    }

    static bool Near(const QColor& a, const QColor& b)
    {
        return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
               std::abs(a.blue() - b.blue()) < 12;
    }

    tl::test::InstallFolder install;
    tl::test::ScriptedPrompts prompts;
    std::unique_ptr<tl::ui::TfrmMain> window;
};

TEST_F(TemplateChooserTest, GridKeepsTemplateKAtPositionKMinusOneAlsoPastNine)
{
    MakePreviews(12);
    install.Folder().Write("preview/notes.txt", "not a picture");
    std::filesystem::create_directories(install.Folder().Path() / "preview" / "13.jpg"); // a folder

    tl::ui::TfrmTemplate& dialog = window->TemplateDialog();
    dialog.Fill(install.Dir() + "preview/", 11);
    QListWidget* grid = dialog.View();
    ASSERT_EQ(grid->count(), 12);
    for (int p = 0; p < grid->count(); ++p)
        EXPECT_EQ(grid->item(p)->text().toStdString(), std::to_string(p + 1) + ".jpg") << "position " << p;
    EXPECT_EQ(dialog.SelectedPosition(), 10);

    // A stored template without a preview selects nothing; filling again
    // starts from an empty grid.
    dialog.Fill(install.Dir() + "preview/", 40);
    EXPECT_EQ(grid->count(), 12);
    EXPECT_EQ(dialog.SelectedPosition(), -1);
    dialog.Fill(install.Dir() + "missing/", 1);
    EXPECT_EQ(grid->count(), 0);
}

TEST_F(TemplateChooserTest, DialogTextsComeFromTheCatalogue)
{
    tl::ui::TfrmTemplate& dialog = window->TemplateDialog();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Choose another template");
    EXPECT_EQ(dialog.OkButton()->text().toStdString(), "OK");
    EXPECT_EQ(dialog.CancelButton()->text().toStdString(), "Cancel");
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(TemplateChooserTest, ChoosingStoresTheTemplateAndSwitchesThePreview)
{
    MakePreviews(11);
    tl::Options.TemplateIndex = 1;
    window->ShowTemplatePreview();
    EXPECT_TRUE(Near(PreviewCentre(), TemplateColour(1)));

    // the third thumbnail, OK
    Choose([](tl::ui::TfrmTemplate& dialog) {
        EXPECT_EQ(dialog.SelectedPosition(), 0);
        dialog.View()->setCurrentRow(2);
        dialog.OkButton()->click();
    });
    EXPECT_EQ(tl::Options.TemplateIndex, 3);
    EXPECT_EQ(tl::Options.TemplateDir, install.Dir() + "template3/");
    EXPECT_TRUE(Near(PreviewCentre(), TemplateColour(3)));

    // a double-click on the eleventh accepts it
    Choose([](tl::ui::TfrmTemplate& dialog) {
        EXPECT_EQ(dialog.SelectedPosition(), 2);
        QListWidgetItem* item = dialog.View()->item(10);
        dialog.View()->setCurrentItem(item);
        emit dialog.View()->itemDoubleClicked(item);
    });
    EXPECT_EQ(tl::Options.TemplateIndex, 11);
    EXPECT_TRUE(Near(PreviewCentre(), TemplateColour(11)));
}

TEST_F(TemplateChooserTest, CancelClosingOrNoSelection)
{
    MakePreviews(4);
    tl::Options.TemplateIndex = 2;
    tl::Options.TemplateDir = install.Dir() + "template2/";

    struct Case {
        const char* name;
        std::function<void(tl::ui::TfrmTemplate&)> answer;
        int index; // TemplateIndex afterwards
    };
    const Case cases[] = {
        {"Cancel",
         [](tl::ui::TfrmTemplate& d) {
             d.View()->setCurrentRow(3);
             d.CancelButton()->click();
         },
         2},
        {"closed",
         [](tl::ui::TfrmTemplate& d) {
             d.View()->setCurrentRow(3);
             d.close();
         },
         2},
        // OK without a selection would be template 0, which is not there:
        // refused with the reason, and the template stays
        {"OK, nothing selected",
         [](tl::ui::TfrmTemplate& d) {
             d.View()->clearSelection();
             d.OkButton()->click();
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.shown.clear();
        Choose(c.answer);
        EXPECT_EQ(tl::Options.TemplateIndex, c.index);
        EXPECT_EQ(tl::Options.TemplateDir, install.Dir() + "template" + std::to_string(c.index) + "/");
    }
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "The menu template in \"" + install.Dir() +
                                         "template0\" cannot be used: dat.dat is missing or cannot be read. Please "
                                         "choose another template, or make the disc without menus.");
}

// A template whose layout or pictures cannot make menu pages is refused when
// it is chosen, and the one chosen before stays.
TEST_F(TemplateChooserTest, ABrokenTemplateIsRefusedWhenChosen)
{
    MakePreviews(2);
    tl::Options.TemplateIndex = 1;
    tl::Options.TemplateDir = install.Dir() + "template1/";
    install.Folder().Write("template2/dat.dat", "");
    Choose([](tl::ui::TfrmTemplate& dialog) {
        dialog.View()->setCurrentRow(1);
        dialog.OkButton()->click();
    });
    EXPECT_EQ(tl::Options.TemplateIndex, 1);
    EXPECT_EQ(tl::Options.TemplateDir, install.Dir() + "template1/");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "The menu template in \"" + install.Dir() +
                                         "template2\" cannot be used: dat.dat holds no number for x in section "
                                         "[Button1]. Please choose another template, or make the disc without menus.");
}

TEST_F(TemplateChooserTest, TheCommandAndItsButtonOpenTheChooser)
{
    MakePreviews(2);
    tl::Options.TemplateIndex = 1;
    Choose([](tl::ui::TfrmTemplate& dialog) { dialog.CancelButton()->click(); }); // through the command's handler
    bool shown = false;
    QTimer::singleShot(0, &window->TemplateDialog(), [&] {
        shown = window->TemplateDialog().isVisible();
        window->TemplateDialog().View()->setCurrentRow(1);
        window->TemplateDialog().OkButton()->click();
    });
    window->findChild<QPushButton*>("btnChooseAnotherTemplate")->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(tl::Options.TemplateIndex, 2);
}

} // namespace

int main(int argc, char** argv)
{
    return tl::test::RunUiTests(argc, argv);
}
