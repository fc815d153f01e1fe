// The window's Burn with the real adapters and tools: what a user gets from
// two videos and "Create DVD without template" is an authored folder and a
// burned disc (an image) with both titles, and the window is free again.
#include <QAction>
#include <QCheckBox>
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

} // namespace

int main(int argc, char** argv)
{
    return tl::test::RunUiTests(argc, argv);
}
