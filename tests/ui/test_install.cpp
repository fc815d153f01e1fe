// The installation into a prefix: the programs in bin/ start from there and
// find their data, the help files, the desktop entry and the icons are in
// place, and nothing a run leaves in the build folder is installed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/FolderListing.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Runs a command; its standard output and exit status.
std::pair<std::string, int> RunCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {out, -1};
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe))
        out += buffer.data();
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(Install, PrefixHoldsRunnableProgramsDataDesktopEntryAndIcons)
{
    tl::test::TempFolder prefix("tl-prefix");
    const fs::path build = fs::path(TESSALINE_DIST_DIR).parent_path();
    // a file a run leaves in the installation folder is not installed
    const bool hadOptions = fs::exists(fs::path(TESSALINE_DIST_DIR) / "options.ini");
    const auto [log, status] = RunCommand(std::string("'") + TESSALINE_CMAKE_COMMAND + "' --install '" +
                                          build.string() + "' --prefix '" + prefix.Path().string() + "' 2>&1");
    ASSERT_EQ(status, 0) << log;

    const fs::path p = prefix.Path();
    const auto [version, versionStatus] = RunCommand("'" + (p / "bin/tessaline-cli").string() + "' --version");
    EXPECT_EQ(versionStatus, 0);
    EXPECT_NE(version.find(TESSALINE_VERSION), std::string::npos) << version;
    EXPECT_TRUE(fs::is_symlink(p / "bin/tessaline"));

    // the program finds its data beside its real location
    for (const char* item :
         {"tessaline", "tessaline-cli", "tlcmd", "tlwalk", "transcoder.dll", "dvdauthoring.dll", "langs/English.ini",
          "langs/Deutsch.ini", "langs/English_help.chm", "langs/Deutsch_help.chm", "langs/Français.ini",
          "langs/Français_help.chm", "langs/Español_Profile/DirectShow.avs", "langs/Español_help.chm",
          "template1/dat.dat", "preview/1.jpg", "resources/silence.mp2", "drives.ini", "icons/tessaline-48.png"})
        EXPECT_TRUE(fs::exists(p / "lib/tessaline" / item)) << item;
    EXPECT_FALSE(fs::exists(p / "lib/tessaline/options.ini")) << hadOptions;
    EXPECT_FALSE(fs::exists(p / "lib/tessaline/config.ini"));

    for (const char* size : {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
        EXPECT_TRUE(fs::exists(p / "share/icons/hicolor" / size / "apps/tessaline.png")) << size;

    const std::string entry = tl::test::TempFolder::Read(p / "share/applications/tessaline.desktop");
    EXPECT_NE(entry.find("Exec=" + (p / "bin/tessaline").string() + " %F\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Icon=tessaline\n"), std::string::npos);
    for (const char* mime : {"video/mp4;", "video/x-matroska;", "video/x-msvideo;", "video/mpeg;"})
        EXPECT_NE(entry.find(mime), std::string::npos) << mime;
    // an installed copy keeps its settings in the user's folders, whoever runs it
    EXPECT_TRUE(fs::exists(p / "lib/tessaline/installation.ini"));
    const std::vector<std::string> installed = tl::test::FilesBelow(p);
    tl::test::TempFolder user("tl-user");
    const auto [writers, writersStatus] =
        RunCommand("env TESSALINE_DRIVE_SCAN=0 HOME='" + user.Path().string() + "' XDG_CONFIG_HOME='" +
                   (user.Path() / "cfg").string() + "' XDG_DATA_HOME='" + (user.Path() / "data").string() + "' '" +
                   (p / "bin/tessaline-cli").string() + "' --list-writers 2>&1");
    EXPECT_EQ(writersStatus, 0) << writers;
    EXPECT_NE(writers.find("Image Writer"), std::string::npos) << writers;
    EXPECT_TRUE(fs::exists(user.Path() / "cfg/Tessaline/config.ini"));
    EXPECT_EQ(tl::test::FilesBelow(p), installed);

    if (fs::exists("/usr/bin/desktop-file-validate")) {
        const auto [check, checkStatus] =
            RunCommand("desktop-file-validate '" + (p / "share/applications/tessaline.desktop").string() + "' 2>&1");
        EXPECT_EQ(checkStatus, 0) << check;
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
