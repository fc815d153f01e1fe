// The programs a run needs, found (or named as missing, with their packages)
// before any work starts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ToolCheck.h"
#include "lang/Catalogue.h"
#include "support/TempFolder.h"

namespace tl {
namespace {

// PATH pointed at a folder of stand-ins for the tools, restored afterwards.
class ToolFolder {
public:
    ToolFolder() : saved_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "")
    {
        ::setenv("PATH", folder_.Path().c_str(), 1);
    }
    ~ToolFolder() { ::setenv("PATH", saved_.c_str(), 1); }
    // Copying is deleted because each copy's destructor would set PATH again, so the last one
    // destroyed would decide what PATH ends up as.
    ToolFolder(const ToolFolder&) = delete;
    ToolFolder& operator=(const ToolFolder&) = delete;

    // Writes a shell script that echoes `prints`, then sets its mode. The default 0755 makes it
    // runnable, while 0644 gives a file that has the right name but cannot run.
    void Add(const std::string& program, const std::string& prints, mode_t mode = 0755) const
    {
        const std::string path = folder_.Write(program, "#!/bin/sh\necho '" + prints + "'\n");
        ::chmod(path.c_str(), mode);
    }
    // Every catalogued tool except those in `missing` gets a script printing "<program> version
    // 1.2.3"; the table test expects 1.2.3 back.
    void AddAllBut(const std::vector<std::string>& missing) const
    {
        for (const ExternalTool& tool : ExternalTools())
            if (std::find(missing.begin(), missing.end(), tool.program) == missing.end())
                Add(tool.program, tool.program + " version 1.2.3");
    }

private:
    // Declared before saved_, so the folder exists before the constructor body puts its path into
    // PATH.
    test::TempFolder folder_{"tl-tools"};
    std::string saved_;
};

// The expected version is the number after the word "version" (mplex gives 2.1.0, not the
// bracketed 2.2.7). Output with no number there, or no output at all, gives "".
TEST(ToolCheck, VersionIsTakenFromWhatTheProgramPrints)
{
    const struct {
        const char* output;
        const char* version;
    } cases[] = {
        {"ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\n", "5.1.9-0+deb12u1"},
        {"DVDAuthor::dvdauthor, version 0.7.2.\nBuild options: gnugetopt\n", "0.7.2"},
        {"mplex: unrecognized option '--version'\nmjpegtools mplex-2 version 2.1.0 (2.2.7)\n", "2.1.0"},
        {"genisoimage 1.1.11 (Linux)\n", "1.1.11"},
        {"Version 3\n", "3"},
        {"usage: tool [options]\n", ""},
        {"version\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionIn(c.output), c.version) << c.output;
}

TEST(ToolCheck, EachMissingToolIsNamedWithItsPackageAndOnlyWhenTheDiscNeedsIt)
{
    ResetCatalogue();
    for (const ExternalTool& tool : ExternalTools()) {
        SCOPED_TRACE(tool.program);
        // A new folder on each pass means only the current tool is absent, and PATH is restored at
        // the end of every pass.
        ToolFolder folder;
        folder.AddAllBut({tool.program});
        const std::vector<ToolStatus> checked = CheckTools(false);
        ASSERT_EQ(checked.size(), ExternalTools().size());

        // true counts the menu programs as needed, as for a disc with menus; the false call below
        // leaves them out.
        const std::vector<ToolStatus> missing = MissingTools(checked, true);
        ASSERT_EQ(missing.size(), 1u);
        EXPECT_EQ(missing[0].tool.program, tool.program);
        const std::string text = MissingToolsText(missing);
        EXPECT_NE(text.find(tool.program + " (package " + tool.package + ")"), std::string::npos) << text;
        EXPECT_NE(text.find("sudo apt-get install " + tool.package), std::string::npos) << text;

        // the menu programs are not needed for a disc without menus
        EXPECT_EQ(MissingTools(checked, false).empty(), tool.menusOnly);
    }
}

TEST(ToolCheck, AFileThatCannotRunIsNotATool)
{
    ResetCatalogue();
    ToolFolder folder;
    folder.AddAllBut({"ffmpeg"});
    // ffmpeg gets a script that prints a version but has mode 0644. It cannot run, so it must
    // still be the one missing tool.
    folder.Add("ffmpeg", "ffmpeg version 9", 0644);
    const std::vector<ToolStatus> missing = MissingTools(CheckTools(false), true);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].tool.program, "ffmpeg");
}

TEST(ToolCheck, TableShowsWhereEachToolIsAndItsVersion)
{
    ToolFolder folder;
    folder.AddAllBut({"spumux"});
    const std::vector<ToolStatus> checked = CheckTools(true);
    for (const ToolStatus& status : checked) {
        if (status.tool.program == "spumux") {
            EXPECT_FALSE(status.Found());
            continue;
        }
        EXPECT_TRUE(status.Found()) << status.tool.program;
        // a program that cannot tell its version is not asked
        EXPECT_EQ(status.version, status.tool.versionArgs.empty() ? "" : "1.2.3") << status.tool.program;
    }
    const std::string table = ToolTable(checked);
    // A missing row shows the padded name and its package. A found row ends with the full path,
    // which ends in /ffmpeg, then two spaces and the printed version.
    EXPECT_NE(table.find("spumux       missing (package dvdauthor)\n"), std::string::npos) << table;
    EXPECT_NE(table.find("/ffmpeg  1.2.3\n"), std::string::npos) << table;
}

TEST(ToolCheck, ToolsOfOnePackageAreAllNamedAndThePackageOnce)
{
    ResetCatalogue();
    ToolFolder folder;
    folder.AddAllBut({"jpeg2yuv", "mplex", "dvdauthor"});
    const std::string text = MissingToolsText(MissingTools(CheckTools(false), true));
    for (const char* line :
         {"jpeg2yuv (package mjpegtools)", "mplex (package mjpegtools)", "dvdauthor (package dvdauthor)"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Three tools from two packages are missing: each tool is named, but the install line lists
    // mjpegtools once, before dvdauthor.
    EXPECT_NE(text.find("sudo apt-get install mjpegtools dvdauthor"), std::string::npos) << text;
    // No missing tools give empty text.
    EXPECT_EQ(MissingToolsText({}), "");
}

} // namespace
} // namespace tl
