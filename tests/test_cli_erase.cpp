// tessaline-cli --erase: the flags, and the installed program run as a child
// on an installation folder of the test's own with virtual writers: a DVD-RW
// holding data becomes blank with its progress shown; writers and discs that
// cannot be erased are refused and keep what they hold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "platform/IniFile.h"
#include "support/ChildProgram.h"
#include "support/TempFolder.h"

using tl::test::Finished;
using tl::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Each case parses only its own arguments. Cases with an error text check only that this text
// appears in the error line. The other cases must parse and give the expected erase, full and
// writer values. A writer given as "--writer 2" or "--writer=Image Writer" is kept as the text
// typed, and "--writer=" with nothing after the sign is refused rather than taken as an empty
// name.
TEST(CliEraseOptions, FlagsOfTheErase)
{
    struct Case {
        std::vector<std::string> args;
        bool erase;
        bool full;
        std::optional<std::string> writer;
        std::string error;
    } cases[] = {
        {{"--erase"}, true, false, {}, ""},
        {{"--erase", "--full"}, true, true, {}, ""},
        {{"--erase", "--writer", "2"}, true, false, "2", ""},
        {{"--writer=Image Writer", "--erase"}, true, false, "Image Writer", ""},
        {{"--erase", "a.mp4"}, false, false, {}, "--erase takes no video files"},
        {{"--full", "a.mp4"}, false, false, {}, "--full goes with --erase"},
        {{"--erase", "--writer"}, false, false, {}, "--writer needs a value"},
        {{"--erase", "--writer="}, false, false, {}, "--writer needs a writer's name or number"},
        {{"--erase=1"}, false, false, {}, "option --erase takes no value"},
    };
    for (const Case& c : cases) {
        const tl::cli::ParseResult r = tl::cli::ParseCommandLine(c.args);
        SCOPED_TRACE(c.args.front());
        if (!c.error.empty()) {
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
            continue;
        }
        ASSERT_TRUE(r.Ok()) << r.error;
        EXPECT_EQ(r.options.erase, c.erase);
        EXPECT_EQ(r.options.fullErase, c.full);
        EXPECT_EQ(r.options.writer, c.writer);
    }
    // The usage text must show the erase form with its optional parts in brackets, exactly as
    // written here.
    EXPECT_NE(tl::cli::UsageText("tessaline-cli").find("--erase [--full] [--writer NAME|NUMBER]"), std::string::npos);
}

// Splits with getline, so a trailing newline adds no empty last element: "a\nb\n" gives two lines,
// not three.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An installation folder of its own: the program, the languages and a drives.ini.
// The program finds drives.ini beside itself, so it is copied, not linked.
class Installation {
public:
    // folder_ and logs_ are already made by their member initializers when this body runs, so the
    // copies have somewhere to go. The langs folder is copied with all its contents.
    explicit Installation(const std::string& drivesIni)
    {
        const fs::path dist(TESSALINE_DIST_DIR);
        fs::copy_file(dist / "tessaline-cli", folder_.Path() / "tessaline-cli");
        fs::copy(dist / "langs", folder_.Path() / "langs", fs::copy_options::recursive);
        folder_.Write("drives.ini", drivesIni);
    }
    // The copied program's own path becomes argv[0], ahead of the flags. The child's logs go to
    // logs_, so they stay out of the installation folder.
    Finished Run(const std::vector<std::string>& flags) const
    {
        std::vector<std::string> args{(folder_.Path() / "tessaline-cli").string()};
        args.insert(args.end(), flags.begin(), flags.end());
        return tl::test::RunChild(std::move(args), {.logDir = logs_.Path()});
    }
    // What the writers' state file says of a writer's disc.
    std::string DiscState(const std::string& writer, const std::string& key) const
    {
        // A writer or key missing from drives-state.ini reads as "(none)". This tells a disc that
        // was never changed apart from one whose used space was set to 0.
        return tl::IniReadString(folder_.Dir() + "drives-state.ini", writer, key, "(none)");
    }
    const TempFolder& Folder() const { return folder_; }

private:
    TempFolder folder_{"tl-cli-erase"};
    TempFolder logs_{"tl-cli-erase-logs"};
};

// Builds one drives.ini section named CDROM followed by the number. Any extra lines go in just
// before the closing newline, so a writer with no extra ends its section with an empty line.
std::string Writer(int number, const std::string& product, const std::string& disc, const std::string& extra = {})
{
    return "[CDROM" + std::to_string(number) + "]\nVendor=Test\nProduct=" + product +
           "\nWrites=DVDR,DVDRW,DVDPLUSR,DVDPLUSRW\nDvdWriteSpeeds=200000\nDisc=" + disc + "\nImageFolder=images\n" +
           extra + "\n";
}

} // namespace

TEST(CliErase, ADvdRwHoldingDataBecomesBlankWithItsProgressShown)
{
    // The writer picked by "--writer 1" is CDROM0, so writer numbers count from 1 along the list.
    // DiscUsed 734003200 is 700 × 1048576 bytes, which is why the first line shows "Used Space:700
    // MB".
    const Installation install(
        Writer(0, "Rewriter", "DVDRWSR", "DiscUsed=734003200\nDiscImage=images/old.iso\nBlankMilliseconds=1200") +
        Writer(1, "Once", "DVDPLUSR", "DiscUsed=1048576"));
    // The disc's image file is really there, so the erase can be seen to remove it.
    install.Folder().Write("images/old.iso", std::string(4096, 'x'));

    const Finished o = install.Run({"--erase", "--writer", "1"});
    ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_GE(lines.size(), 3u) << o.out;
    // CDROM0 shows as drive letter E:, with product and vendor run together.
    EXPECT_EQ(lines.front(), "Writer: E:RewriterTest (DVD-RW SR, Used Space:700 MB)");
    EXPECT_EQ(lines.back(), "Erasing completely!");
    // One line per percent, in order, with the timer's steps before the end.
    std::vector<int> percents;
    // A progress line ends in '%', and its number is the text after the last blank: "... 37%"
    // gives 37.
    for (const std::string& line : lines)
        if (!line.empty() && line.back() == '%')
            percents.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    // is_sorted allows repeats, so the same percent twice still passes. Asking for at least six
    // lines proves the steps between 0 and 100 were printed too.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_GE(percents.size(), 6u) << o.out;
    EXPECT_NE(o.out.find("Erasing disc, please wait... "), std::string::npos);

    EXPECT_EQ(install.DiscState("CDROM0", "Used"), "0");
    EXPECT_FALSE(fs::exists(install.Folder().Path() / "images/old.iso"));
    // the other writer's disc is untouched
    EXPECT_EQ(install.DiscState("CDROM1", "Used"), "(none)");
}

TEST(CliErase, WithoutAWriterFlagTheLastWriterIsErasedAsInTheWindow)
{
    // No --writer flag here, so the second and last writer is taken. As CDROM1 it shows letter F:,
    // and its 1048576 bytes show as 1 MB.
    const Installation install(Writer(0, "Once", "DVDPLUSR", "DiscUsed=1048576") +
                               Writer(1, "Rewriter", "DVDPLUSRW", "DiscUsed=1048576"));
    const Finished o = install.Run({"--erase", "--full"});
    ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
    EXPECT_EQ(Lines(o.out).front(), "Writer: F:RewriterTest (DVD+RW, Used Space:1 MB)");
    EXPECT_EQ(install.DiscState("CDROM1", "Used"), "0");
}

TEST(CliErase, WhatCannotBeErasedIsRefusedAndKeepsItsData)
{
    // One shared list of four writers: CDROM0 is rewritable, CDROM1 is write-once, CDROM2 has no
    // disc, and CDROM3's blank is set to fail. Its exception 5, status 17 and "Medium error" come
    // back in the expected error line.
    const std::string drives = Writer(0, "Rewriter", "DVDRWSR", "DiscUsed=1048576") +
                               Writer(1, "Once", "DVDPLUSR", "DiscUsed=1048576") + Writer(2, "Empty", "NO_MEDIA") +
                               Writer(3, "Failing", "DVDRWRO", "DiscUsed=1048576\nFault.Blank=5,17,Medium error");
    // The writer is chosen in each way the flag allows: "Once" by product name, "3" by position
    // (the third writer, CDROM2, which has no disc) and "CDROM3" by section name. Exit code 2
    // means the erase was refused before it began; 1 means it was tried and failed. Error lines
    // are compared as prefixes.
    struct Case {
        const char* what;
        std::vector<std::string> flags;
        std::string drives;
        int exitCode;
        std::string err;
    } cases[] = {
        {"a write-once disc",
         {"--erase", "--writer", "Once"},
         drives,
         2,
         "tessaline-cli: error: An error occurred when erasing disc! (a DVD+R disc is not rewritable and cannot be "
         "erased)\n"},
        {"no disc",
         {"--erase", "--writer", "3"},
         drives,
         2,
         "tessaline-cli: error: There is no disc in the drive! (insert a rewritable disc)\n"},
        {"a blank that fails",
         {"--erase", "--writer", "CDROM3"},
         drives,
         1,
         "tessaline-cli: error: An error occurred when erasing disc! (DiscEngine_Grabber_Blank failed, exception 5, "
         "status 17, text \"Medium error\")\n"},
        {"no such writer number",
         {"--erase", "--writer", "7"},
         drives,
         2,
         "tessaline-cli: there is no writer number 7 (the list has 4 writers)\n"},
        {"no such writer name",
         {"--erase", "--writer", "Plotter"},
         drives,
         2,
         "tessaline-cli: no writer is named 'Plotter'\n"},
        {"no writers at all", {"--erase"}, "", 2, "tessaline-cli: Find no writable device!\n"},
        {"video files with --erase", {"--erase", "a.mp4"}, drives, 2, "tessaline-cli: --erase takes no video files\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh installation, so a refused or failed erase cannot leave state
        // behind for the next case.
        const Installation install(c.drives);
        const Finished o = install.Run(c.flags);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.out << o.err;
        EXPECT_EQ(o.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(o.out.find("Erasing completely!"), std::string::npos);
        // CDROM2 is skipped because it holds no disc. Every other writer's used space must still
        // be unset or the 1048576 it started with.
        for (const char* writer : {"CDROM0", "CDROM1", "CDROM3"}) {
            const std::string used = install.DiscState(writer, "Used");
            EXPECT_TRUE(used == "(none)" || used == "1048576") << writer << " " << used;
        }
    }
}
