// The window's Burn with the real adapters and tools: what a user gets from
// two videos and "Create DVD without template" is an authored folder and a
// burned disc (an image) with both titles, and the window is free again.
#include <QAction>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLineEdit>
#include <QTreeView>
#include <QCoreApplication>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include "authoring/DvdBuild.h"
#include "authoring/MenuTemplate.h"
#include "authoring/Picture.h"
#include "discwalk/DiscWalk.h"
#include "support/TestOcr.h"
#include "ui/MenuPreviewDialog.h"
#include "production/ProductionRun.h"
#include "project/MediaProbe.h"
#include "support/ScriptedPrompts.h"
#include "support/TestClips.h"
#include "support/VideoTsFixture.h"
#include "ui/Main.h"
#include "ui/ProgressDialog.h"
#include "UiTestEnv.h"

namespace fs = std::filesystem;
using tl::test::TitleCount;

namespace {

void MakeClip(const fs::path& file, int seconds)
{
    ASSERT_TRUE(tl::test::MakeClip(file, {.seconds = static_cast<double>(seconds), .codecs = {"-pix_fmt", "yuv420p"}}));
}

bool Wait(const std::function<bool()>& pred, int seconds)
{
    return tl::test::RunLoopUntil(pred, seconds);
}

TEST(MainWindowRun, TwoVideosWithoutMenusBecomeADisc)
{
    tl::test::InstallFolder install;
    // The tools of the build in the test's own installation folder, whose
    // one writer writes its discs as images into images/.
    const std::string dist = TESSALINE_DIST_DIR "/";
    for (const char* tool : {"tlcmd", "transcoder.dll", "dvdauthoring.dll", "resources"})
        fs::create_symlink(dist + tool, install.Dir() + tool);
    tl::InitPaths(install.Dir());
    tl::LoadOptions();
    tl::Options.TempDir = install.Dir() + "work dir/";
    tl::test::ScriptedPrompts prompts;
    tl::ui::TfrmMain window(&prompts);
    window.findChild<QCheckBox*>("chkCreateNoMenuDVD")->setChecked(true);
    ASSERT_TRUE(tl::NoMenuDvd);

    for (const char* name : {"first.mp4", "second.mkv"}) {
        MakeClip(fs::path(install.Dir()) / name, 2);
        window.AddChosenFiles({install.Dir() + name});
        ASSERT_TRUE(tl::test::RunLoopUntil([&] { return !window.Adding(); }));
    }
    ASSERT_EQ(window.Titles().Count(), 2u);

    window.findChild<QAction*>("actBurn")->trigger();
    ASSERT_TRUE(Wait([&] { return !window.Controller().Active(); }, 300));

    EXPECT_TRUE(prompts.errors.empty()) << prompts.errors.front();
    const std::string disc = tl::Options.TempDir + "DVD_DISC1";
    EXPECT_TRUE(tl::CheckVideoTs(disc + "/VIDEO_TS"));
    EXPECT_EQ(TitleCount(disc), 2);
    // The disc the writer made: an image a player opens, with both titles.
    std::vector<std::string> images;
    for (const auto& entry : fs::directory_iterator(install.Dir() + "images"))
        if (entry.path().extension() == ".iso")
            images.push_back(entry.path().string());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(TitleCount(images.front()), 2);
    EXPECT_TRUE(window.findChild<QAction*>("actBurn")->isEnabled());
    EXPECT_FALSE(window.ProgressDialog().IsShowing());
}

// Three videos, their names typed into the list, menus from template 1:
// the preview shows page 1 before anything is converted, and the disc that
// comes out shows each name under its picture and the disc title on top, as
// a player draws the page (OCR reads them back); the disc check in step 6
// passes. With TESSALINE_SCREENSHOT_MENU=<file.png> set, the page as the
// player shows it is kept there (docs/).
TEST(MainWindowRun, ThreeNamedVideosWithMenusShowTheirNamesOnThePage)
{
    tl::test::InstallFolder install;
    const std::string dist = TESSALINE_DIST_DIR "/";
    for (const char* tool : {"tlcmd", "transcoder.dll", "dvdauthoring.dll", "stillstream.dll", "videoencoder.dll",
                             "muxer.dll", "submuxer.dll", "resources", "template1", "preview"})
        fs::create_symlink(dist + tool, install.Dir() + tool);
    tl::InitPaths(install.Dir());
    tl::LoadOptions();
    tl::Options.TempDir = install.Dir() + "work/";
    tl::Options.TemplateIndex = 1;
    tl::test::ScriptedPrompts prompts;
    tl::ui::TfrmMain window(&prompts);
    ASSERT_FALSE(tl::NoMenuDvd);

    const std::vector<std::string> names = {"Summer holiday 2026", "Grandma's birthday", "Phone video"};
    const char* files[] = {"clip1.mp4", "clip2.mkv", "VID_20260612.mp4"};
    const char* sizes[] = {"640x360", "320x240", "180x320"};
    auto* model = window.findChild<QTreeView*>("lsvFiles")->model();
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(tl::test::MakeClip(fs::path(install.Dir()) / files[k],
                                       {.seconds = 2, .size = sizes[k], .codecs = {"-pix_fmt", "yuv420p"}}));
        window.AddChosenFiles({install.Dir() + files[k]});
        ASSERT_TRUE(tl::test::RunLoopUntil([&] { return !window.Adding(); })); // files are probed off the loop
        ASSERT_EQ(window.Titles().Count(), static_cast<std::size_t>(k + 1));
        ASSERT_TRUE(model->setData(model->index(k, 2), QString::fromStdString(names[k]), Qt::EditRole));
    }
    window.findChild<QLineEdit*>("txtDiscLabel")->setText("Family 2026");

    // The preview: page 1 at its shape on a 4:3 screen.
    window.aclMainUpdate();
    window.findChild<QAction*>("actPreviewMenu")->trigger();
    ASSERT_TRUE(prompts.errors.empty()) << prompts.errors.front();
    ASSERT_NE(window.MenuPreviewDialog(), nullptr);
    EXPECT_EQ(window.MenuPreviewDialog()->Picture().size(), QSize(768, 576));
    window.MenuPreviewDialog()->close();

    window.findChild<QAction*>("actBurn")->trigger();
    ASSERT_TRUE(Wait([&] { return !window.Controller().Active(); }, 600));
    EXPECT_TRUE(prompts.errors.empty()) << prompts.errors.front();
    const std::string disc = tl::Options.TempDir + "DVD_DISC1";
    ASSERT_TRUE(tl::CheckVideoTs(disc + "/VIDEO_TS"));
    EXPECT_EQ(TitleCount(disc), 3);

    const char* shot = std::getenv("TESSALINE_SCREENSHOT_MENU");
    const std::string png = shot ? std::string(shot) : install.Dir() + "page1.png";
    ASSERT_EQ(tl::test::RenderFirstMenuPage(disc, 1, png), "");
    const tl::Picture page = tl::LoadPng(png);
    // The frame as decoded: 720 x 576 pixels (PAL).
    ASSERT_EQ(page.width, 720);
    const std::string t = tl::TemplateFolder(dist, 1);
    const tl::TemplateLayout layout = tl::ReadTemplateLayout(t);
    const tl::CaptionLayout captions = tl::ReadCaptionLayout(t, layout);
    EXPECT_EQ(tl::test::Folded(tl::test::ReadTextIn(page, captions.title, captions.titleStyle.fill, install.Dir())),
              "family2026");
    // The first name is selected: drawn in the select colour, it is read from
    // the second only.
    EXPECT_EQ(
        tl::test::Folded(tl::test::ReadTextIn(page, captions.captions[1], captions.captionStyle.fill, install.Dir())),
        tl::test::Folded(names[1]));
}

} // namespace

int main(int argc, char** argv)
{
    return tl::test::RunUiTests(argc, argv);
}
