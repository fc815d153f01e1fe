// Two clips, no menus, Burn to the Image Writer: a disc image that libdvdread
// opens with two titles, through the production run and through tessaline-cli
// (also "Burn VIDEO_TS" of the run's folder with --burn-folder).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <csignal>
#include <thread>
#include <vector>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include "app/Format.h"
#include "app/RunSettings.h"
#include "app/Globals.h"
#include "burn/Burner.h"
#include "burn/WriterList.h"
#include "engine/DiscEngine.h"
#include "engine/VirtualWriters.h"
#include "lang/Catalogue.h"
#include "production/BurnSession.h"
#include "production/ProductionRun.h"
#include "project/MediaProbe.h"
#include "project/TitleList.h"
#include "support/RunToEnd.h"
#include "support/ChildProgram.h"
#include "support/EngineFixture.h"
#include "support/RunRecorders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "support/TestClips.h"
#include "support/TestLoop.h"
#include "support/VideoTsFixture.h"

using namespace tl;
using namespace std::chrono_literals;
using tl::test::Child;
using tl::test::TempFolder;
using tl::test::TitleCount;
namespace fs = std::filesystem;

namespace {

const TempFolder& Clips()
{
    static const TempFolder clips("tl-burn-clips");
    static const bool made = [] {
        EXPECT_TRUE(test::MakeClip(clips.Dir() + "a.mp4", {.seconds = 1, .codecs = {"-pix_fmt", "yuv420p"}}));
        EXPECT_TRUE(test::MakeClip(clips.Dir() + "b.mp4", {.seconds = 2, .codecs = {"-pix_fmt", "yuv420p"}}));
        return true;
    }();
    (void)made;
    return clips;
}

struct CliResult : test::Finished {
    std::string LastLine() const
    {
        std::string text = out;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        const auto nl = text.rfind('\n');
        return nl == std::string::npos ? text : text.substr(nl + 1);
    }
};

// A copy of the installation folder without what runs leave there (the
// writers' disc state, settings), so that no other test's burns change what
// this test's Image Writer holds.
std::string PrivateInstallation(const TempFolder& where)
{
    const fs::path dist(TESSALINE_DIST_DIR);
    const fs::path copy = where.Path() / "install";
    fs::create_directories(copy);
    for (const auto& entry : fs::directory_iterator(dist)) {
        const std::string name = entry.path().filename().string();
        if (name == "drives-state.ini" || name == "config.ini" || name == "options.ini" ||
            entry.path().extension() == ".log")
            continue;
        fs::copy(entry.path(), copy / name, fs::copy_options::recursive);
    }
    return copy.string() + "/";
}

// tessaline-cli of the installation folder (the build's unless given) with
// HOME pointing at home (where the Image Writer puts its images), started
// and not waited for. Folders in pathFirst come first on PATH.
// With ownSession it runs as if started from a terminal of its own (kill(-pid,
// SIGINT) is then the terminal's Ctrl+C, which reaches the whole foreground
// process group).
Child StartCli(std::vector<std::string> args, const TempFolder& home,
               const std::string& installation = std::string(TESSALINE_DIST_DIR) + "/",
               const std::string& pathFirst = {}, bool ownSession = false)
{
    args.insert(args.begin(), installation + "tessaline-cli");
    return Child(std::move(args), {.logDir = home.Path(),
                                   .env = {"HOME=" + home.Path().string()},
                                   .pathFirst = pathFirst,
                                   .ownSession = ownSession});
}

CliResult RunCli(std::vector<std::string> args, const TempFolder& home,
                 const std::string& installation = std::string(TESSALINE_DIST_DIR) + "/")
{
    return {StartCli(std::move(args), home, installation).Finish()};
}

} // namespace

TEST(BurnE2E, ProductionRunBurnsTwoTitlesToTheImageWriter)
{
    TempFolder work("tl-burn-work");
    TempFolder drives("tl-burn-drives");
    test::StartAsInstalled(work, work.Dir() + "temp/");
    Options.DVDLabel = "HOLIDAY";
    NoMenuDvd = true;
    // A writer of the test's own: the engine runs on its folder, not the installation's.
    drives.Write("drives.ini", tl::test::WriterSection(0, "Image Writer", "DVDPLUSR", "FreshDiscOnLoad=1"));
    ASSERT_EQ(DiscEngine_UpStartEx(drives.Path().string().c_str()), 0);

    tl::test::TestLoop loop;
    tl::test::ScriptedPrompts prompts;
    test::NullWriterView view;
    TsbBurner burner(loop, prompts);
    TsbWriterList writers(burner, view, prompts);
    test::RefreshWriters(writers, loop);
    BurnStation station(burner, writers);
    test::RecordingFrontEnd front;
    ProductionRun run(loop, prompts, front);
    run.SetBurnStation(&station);

    TitleList titles;
    test::AddTitles(titles, {Clips().Dir() + "a.mp4", Clips().Dir() + "b.mp4"}, prompts, loop);
    ASSERT_EQ(titles.Count(), 2u);
    ASSERT_TRUE(run.Burn(titles, tl::StoredRunSettings()));
    ASSERT_TRUE(loop.RunUntil([&] { return front.ended.has_value(); }, 10min));
    EXPECT_EQ(front.ended->outcome, JobOutcome::Succeeded) << front.ended->reason;
    EXPECT_EQ(front.ended->lastStep, 6);
    std::vector<std::string> texts;
    for (const auto& m : prompts.shown)
        texts.push_back(m.text);
    const std::string image = engine::VirtualDiscImage(drives.Dir(), "CDROM0");
    // the outcome says where the disc went
    EXPECT_EQ(texts, std::vector<std::string>{"Finish burning.\nThe disc image: " + image});
    EXPECT_EQ(image, drives.Dir() + "images/Disc 1.iso");
    EXPECT_EQ(TitleCount(image), 2);
    // the authored folder stays in the working folder
    EXPECT_TRUE(fs::exists(front.ended->discFolder + "/VIDEO_TS/VIDEO_TS.IFO"));
}

TEST(BurnE2E, CommandLineBurnsARunAndAFolder)
{
    TempFolder home("tl-burn-home");
    TempFolder work("tl-burn-cliwork");
    const std::string install = PrivateInstallation(home);
    const CliResult list = RunCli({"--list-writers"}, home, install);
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("1: E:Image WriterTessaline  DVD+R, Used Space:0 MB"), std::string::npos) << list.out;

    const CliResult burn = RunCli(
        {"--no-menus", "--writer", "1", "--workdir", work.Dir(), Clips().Dir() + "a.mp4", Clips().Dir() + "b.mp4"},
        home, install);
    ASSERT_EQ(burn.exitCode, 0) << burn.err;
    const std::string image = burn.LastLine();
    EXPECT_EQ(fs::path(image).parent_path(), home.Path() / "Videos" / "Tessaline") << burn.out;
    EXPECT_EQ(TitleCount(image), 2);
    EXPECT_NE(burn.err.find("Finish burning."), std::string::npos) << burn.err;
    EXPECT_NE(burn.err.find("The disc image: " + image), std::string::npos) << burn.err;

    const std::string videoTs = work.Dir() + "DVD_DISC1/VIDEO_TS";
    ASSERT_TRUE(fs::is_directory(videoTs));
    const CliResult again = RunCli({"--burn-folder", videoTs, "--writer", "image writer"}, home, install);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.LastLine(), image);
    EXPECT_EQ(TitleCount(again.LastLine()), 2);
    EXPECT_TRUE(fs::exists(videoTs + "/VIDEO_TS.IFO"));

    // test mode writes nothing and names the folder; the writer may be named by its device
    const CliResult test = RunCli({"--burn-folder", videoTs, "--test-mode", "--writer", "cdrom0"}, home, install);
    EXPECT_EQ(test.exitCode, 0) << test.err;
    EXPECT_EQ(test.LastLine(), videoTs);
    EXPECT_NE(test.err.find("Testing burning mode is successful."), std::string::npos) << test.err;

    // A folder the disc check finds fault with is burnt only with --burn-anyway:
    // here first play links to a program that does not exist.
    const fs::path damaged = work.Path() / "damaged";
    fs::copy(work.Path() / "DVD_DISC1", damaged, fs::copy_options::recursive);
    test::ChangeIfo(damaged / "VIDEO_TS", "VIDEO_TS", [](std::string& ifo) {
        ifo.replace(test::FirstPreCommand(ifo, test::FirstPlayPgc(ifo)), 8, std::string("\x20\x06\0\0\0\0\0\0", 8));
    });
    const fs::path images = home.Path() / "Videos" / "Tessaline";
    const auto imageCount = [&] { return std::distance(fs::directory_iterator(images), fs::directory_iterator()); };
    const auto imagesBefore = imageCount();
    const std::string finding =
        "The disc check found a problem: first play, pre command 1: links to program 0 of a program chain with 0 "
        "programs";
    const CliResult refused =
        RunCli({"--burn-folder", (damaged / "VIDEO_TS").string(), "--writer", "image writer"}, home, install);
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find(finding), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("-> no (use --burn-anyway"), std::string::npos) << refused.err;
    EXPECT_EQ(imageCount(), imagesBefore);
    const CliResult anyway = RunCli(
        {"--burn-folder", (damaged / "VIDEO_TS").string(), "--writer", "image writer", "--burn-anyway"}, home, install);
    EXPECT_EQ(anyway.exitCode, 3) << anyway.err;
    EXPECT_NE(anyway.err.find("-> yes (--burn-anyway)"), std::string::npos) << anyway.err;
    EXPECT_EQ(imageCount(), imagesBefore + 1);

    struct Bad {
        std::vector<std::string> args;
        std::string says;
    };
    const Bad bad[] = {
        {{"--burn-folder", work.Dir() + "DVD_DISC1"}, "Please select a correct DVD folder (...\\VIDEO_TS)"},
        {{"--burn-folder", videoTs, "--writer", "7"}, "no writer '7'"},
        {{"--burn-folder", videoTs, "--speed", "3x"}, "takes no speed 3x"},
    };
    for (const Bad& b : bad) {
        const CliResult r = RunCli(b.args, home, install);
        EXPECT_EQ(r.exitCode, 2) << b.says;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    }
}

TEST(BurnE2E, CtrlCDuringTheWriteStopsItWithoutWaitingForItsEnd)
{
    // A disc to burn again, made once.
    TempFolder home("tl-burn-int-home");
    TempFolder work("tl-burn-int-work");
    const std::string install = PrivateInstallation(home);
    const CliResult made = RunCli({"--no-menus", "--workdir", work.Dir(), Clips().Dir() + "a.mp4"}, home, install);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string videoTs = made.LastLine();

    // An image builder that writes the whole image and then takes its time
    // to end, as a slow disc does: a cancel that waited for the end of the
    // write would wait ten minutes.
    TempFolder bin("tl-slow-builder");
    std::string realBuilder;
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (fs::exists(std::string(folder) + "/genisoimage"))
            realBuilder = std::string(folder) + "/genisoimage";
    ASSERT_FALSE(realBuilder.empty());
    const std::string slow = bin.Write("genisoimage", "#!/bin/sh\n" + realBuilder +
                                                          " \"$@\" || exit $?\ncase \"$*\" in *-print-size*) exit 0;; "
                                                          "esac\nexec sleep 600\n");
    fs::permissions(slow, fs::perms::owner_all);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string says; // on standard error after the interrupt
        // Ctrl+C pressed at a terminal: the signal goes to the whole
        // foreground process group, not to the program alone
        bool atTerminal;
    };
    const Case cases[] = {
        {"a whole run",
         {"--no-menus", "--writer", "1", "--workdir", work.Dir(), Clips().Dir() + "b.mp4"},
         "interrupted: the run was cancelled",
         false},
        {"a folder", {"--burn-folder", videoTs, "--writer", "1"}, "Burning Cancelled!", false},
        {"a whole run, at a terminal",
         {"--no-menus", "--writer", "1", "--workdir", work.Dir(), Clips().Dir() + "b.mp4"},
         "interrupted: the run was cancelled",
         true},
        {"a folder, at a terminal", {"--burn-folder", videoTs, "--writer", "1"}, "Burning Cancelled!", true},
    };
    const fs::path images = home.Path() / "Videos" / "Tessaline";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(images, ec);
        Child child = StartCli(c.args, home, install, bin.Path().string(), c.atTerminal);
        ASSERT_GT(child.Pid(), 0);
        // the write has begun once its image file is there
        bool writing = false;
        for (int i = 0; i < 1200 && !writing; ++i) {
            std::this_thread::sleep_for(100ms);
            for (const auto& entry : fs::directory_iterator(images, ec))
                writing = writing || entry.path().extension() == ".part";
        }
        ASSERT_TRUE(writing) << TempFolder::Read(child.ErrFile());
        ASSERT_EQ(::kill(c.atTerminal ? -child.Pid() : child.Pid(), SIGINT), 0);
        // A hang guard, not a measure: the builder alone would keep the write
        // going for ten minutes. A child still running is killed as it goes.
        const std::optional<test::Finished> ended = child.FinishWithin(60s);
        ASSERT_TRUE(ended) << "Ctrl+C did not stop the write";
        EXPECT_TRUE(ended->signal == 0 && ended->exitCode == 130) << ended->exitCode << " signal " << ended->signal;
        const std::string& err = ended->err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // no image, whole or partial, and the folder burned is still there
        for (const auto& entry : fs::directory_iterator(images, ec))
            ADD_FAILURE() << "left behind: " << entry.path();
        EXPECT_TRUE(fs::exists(videoTs + "/VIDEO_TS.IFO"));
    }
}

TEST(BurnE2E, CopiesAreVerifiedAndImagesAreBurntAsTheyAre)
{
    TempFolder home("tl-burn-copies");
    TempFolder work("tl-burn-copies-work");
    const std::string install = PrivateInstallation(home);
    const fs::path images = home.Path() / "Videos" / "Tessaline";
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };

    // Three copies of a run's disc: three images that all play, each one read back.
    const CliResult copies = RunCli({"--no-menus", "--writer", "1", "--copies", "3", "--verify", "--workdir",
                                     work.Dir(), Clips().Dir() + "a.mp4", Clips().Dir() + "b.mp4"},
                                    home, install);
    ASSERT_EQ(copies.exitCode, 0) << copies.err;
    for (const char* name : {"Disc 1.iso", "Disc 2.iso", "Disc 3.iso"})
        EXPECT_EQ(TitleCount((images / name).string()), 2) << name;
    EXPECT_FALSE(fs::exists(images / "Disc 4.iso"));
    EXPECT_EQ(count(copies.err, Text("TLAPP_VerifyPassed")), 3u) << copies.err;
    EXPECT_EQ(count(copies.err, "-> ok"), 2u) << copies.err; // the next disc asked for twice
    EXPECT_NE(copies.err.find("3 of 3 copies are written."), std::string::npos) << copies.err;
    EXPECT_NE(copies.err.find(Text("TLAPP_FinishedVerified")), std::string::npos) << copies.err;

    // A DVD-Video image is walked and written byte for byte; so is a data image.
    const TempFolder data("tl-burn-data");
    data.Write("files/notes.txt", "not a video\n");
    const test::Finished made =
        test::RunChild({"genisoimage", "-quiet", "-V", "NOTES", "-o", data.Dir() + "notes.iso", data.Dir() + "files"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    for (const std::string& image : {(images / "Disc 1.iso").string(), data.Dir() + "notes.iso"}) {
        SCOPED_TRACE(image);
        const CliResult burnt = RunCli({"--burn-image", image, "--writer", "1", "--verify"}, home, install);
        ASSERT_EQ(burnt.exitCode, 0) << burnt.err;
        EXPECT_NE(burnt.LastLine(), image);
        EXPECT_EQ(TempFolder::Read(burnt.LastLine()), TempFolder::Read(image));
        EXPECT_NE(burnt.err.find(Text("TLAPP_VerifyPassed")), std::string::npos) << burnt.err;
    }

    // An image larger than the disc, and a file that is no image, are refused.
    const std::string big = data.Dir() + "big.iso";
    {
        std::ofstream(big).flush();
    }
    fs::resize_file(big, std::uintmax_t{5} << 30);
    const auto before = std::distance(fs::directory_iterator(images), fs::directory_iterator());
    const CliResult tooBig = RunCli({"--burn-image", big, "--writer", "1"}, home, install);
    EXPECT_EQ(tooBig.exitCode, 1) << tooBig.err;
    EXPECT_NE(tooBig.err.find(Text("IDS_Main_MSG_DiscSpaceNotEnough")), std::string::npos) << tooBig.err;
    const CliResult notImage = RunCli({"--burn-image", data.Dir() + "files/notes.txt", "--writer", "1"}, home, install);
    EXPECT_EQ(notImage.exitCode, 2) << notImage.err;
    EXPECT_NE(notImage.err.find("is not a disc image"), std::string::npos) << notImage.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(images), fs::directory_iterator()), before);
}

// A disc that does not read back as written fails the burn: the outcome names
// the first bad sector, nothing says "verified", and no further copy is asked for.
TEST(BurnE2E, ADiscThatDoesNotReadBackFailsTheBurnNamingTheSector)
{
    TempFolder home("tl-burn-badverify");
    const std::string install = PrivateInstallation(home);
    {
        std::ofstream ini(install + "drives.ini", std::ios::trunc);
        ini << "[CDROM0]\nVendor=Tessaline\nProduct=Image Writer\nWrites=DVDPLUSR\nDisc=DVDPLUSR\n"
               "ImageFolder=~/Videos/Tessaline\nImageName=Disc %n.iso\nFreshDiscOnLoad=1\n"
               "FlipByteAfterWrite="
            << 16 * 2048 + 900 << "\n\n[OpticalDrives]\nScan=0\n";
    }
    const TempFolder data("tl-burn-badverify-data");
    data.Write("files/notes.txt", "not a video\n");
    const test::Finished made =
        test::RunChild({"genisoimage", "-quiet", "-V", "NOTES", "-o", data.Dir() + "notes.iso", data.Dir() + "files"});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    const CliResult burnt =
        RunCli({"--burn-image", data.Dir() + "notes.iso", "--writer", "1", "--verify", "--copies", "2"}, home, install);
    EXPECT_EQ(burnt.exitCode, 1) << burnt.err;
    EXPECT_NE(burnt.err.find(Text("IDS_Main_MSG_Faile")), std::string::npos) << burnt.err;
    EXPECT_NE(burnt.err.find(Format(Text("TLAPP_VerifyMismatch"), {std::int64_t{16}, Text("TLAPP_VerifyNoFile")})),
              std::string::npos)
        << burnt.err;
    EXPECT_EQ(burnt.err.find(Text("TLAPP_FinishedVerified")), std::string::npos) << burnt.err;
    EXPECT_EQ(burnt.err.find("-> ok"), std::string::npos) << burnt.err;
    const fs::path images = home.Path() / "Videos" / "Tessaline";
    EXPECT_TRUE(fs::exists(images / "Disc 1.iso"));
    EXPECT_FALSE(fs::exists(images / "Disc 2.iso"));
}

TEST(BurnE2E, TheDiscInTheWriterSetsTheEstimateAndTheFittedRate)
{
    TempFolder home("tl-burn-capacity");
    const std::string install = PrivateInstallation(home);
    {
        std::ofstream ini(install + "drives.ini", std::ios::trunc);
        ini << "[CDROM0]\nVendor=Tessaline\nProduct=Image Writer\nWrites=DVDPLUSR\nDisc=DVDPLUSR\n\n"
               "[CDROM1]\nVendor=Tessaline\nProduct=Double Layer Writer\nWrites=DVDPLUSR_DL\nDisc=DVDPLUSR_DL\n\n"
               "[OpticalDrives]\nScan=0\n";
    }
    // Two hours that cost nothing to make: a tiny grey picture at one frame a second.
    const std::string twoHours = home.Dir() + "two_hours.avi";
    ASSERT_TRUE(test::MakeClip(twoHours, {.seconds = 7200,
                                          .size = "64x48",
                                          .rate = "1",
                                          .codecs = {"-c:v", "mpeg4"},
                                          .sampleRate = 0,
                                          .picture = "color=c=gray"}));
    const auto rate = [](const std::string& out) {
        const auto at = out.find(" MiB at ");
        return at == std::string::npos ? -1 : std::stoi(out.substr(at + 8));
    };
    const CliResult single = RunCli({"--estimate", "--fit", "--no-menus", "--writer", "1", twoHours}, home, install);
    const CliResult dual = RunCli({"--estimate", "--fit", "--no-menus", "--writer", "2", twoHours}, home, install);
    const CliResult target = RunCli({"--estimate", "--fit", "--no-menus", "--target", "dvd9", twoHours}, home, install);
    for (const CliResult* r : {&single, &dual, &target})
        ASSERT_EQ(r->exitCode, 0) << r->err << r->out;
    EXPECT_NE(single.out.find("the DVD-5 disc holds 4482 MiB: fits"), std::string::npos) << single.out;
    EXPECT_NE(dual.out.find("the DVD-9 disc holds 8152 MiB: fits"), std::string::npos) << dual.out;
    EXPECT_GT(rate(dual.out), rate(single.out)) << single.out << dual.out;
    EXPECT_EQ(rate(target.out), rate(dual.out)) << target.out;
}
