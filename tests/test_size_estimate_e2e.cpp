// The size estimate against what the run really writes: detailed (noisy)
// clips, PAL and NTSC, with sound and without (the transcoder then writes
// silence at the same rate), converted and authored by tessaline-cli with the
// real tools. The estimate from the probed play time must lie within 5 % of
// the authored VIDEO_TS folder, and --estimate must print the same figure the
// core computes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "project/MediaProbe.h"
#include "project/SizeBudget.h"
#include "project/TitleList.h"
#include "support/TempFolder.h"

extern char** environ;

using tl::test::TempFolder;
namespace fs = std::filesystem;

namespace {

const std::string kCli = std::string(TESSALINE_DIST_DIR) + "/tessaline-cli";

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program directly (no shell), output and errors to files.
Outcome RunProgram(std::vector<std::string> args, const fs::path& logDir)
{
    static int counter = 0;
    const std::string tag = std::to_string(++counter);
    const fs::path out = logDir / ("out" + tag + ".txt");
    const fs::path err = logDir / ("err" + tag + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Outcome outcome;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid)
            outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = ReadText(out);
    outcome.err = ReadText(err);
    return outcome;
}

struct Clip {
    const char* name;
    bool ntsc;
    bool sound;
};

// 10 seconds of moving test picture under strong noise: the encoder has to
// spend every bit it is given.
std::string MakeClip(const Clip& clip, const fs::path& dir)
{
    const std::string size = clip.ntsc ? "720x480" : "720x576";
    const std::string rate = clip.ntsc ? "30000/1001" : "25";
    const std::string path = (dir / (std::string(clip.name) + ".avi")).string();
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                  "-i", "testsrc2=s=" + size + ":r=" + rate + ",noise=alls=40:allf=t+u"};
    if (clip.sound)
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=f=440:r=48000"});
    args.insert(args.end(), {"-t", "10", "-c:v", "mpeg4", "-q:v", "3"});
    if (clip.sound)
        args.insert(args.end(), {"-c:a", "pcm_s16le"});
    args.push_back(path);
    const Outcome made = RunProgram(args, dir);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return path;
}

std::int64_t FolderBytes(const fs::path& folder)
{
    std::int64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            bytes += static_cast<std::int64_t>(entry.file_size());
    return bytes;
}

TEST(SizeEstimateEndToEnd, EstimateWithinFivePercentOfTheAuthoredFolder)
{
    tl::EnsureUtf8Locale();
    const Clip clips[] = {
        {"pal_sound", false, true},
        {"pal_silent", false, false},
        {"ntsc_sound", true, true},
        {"ntsc_silent", true, false},
    };
    constexpr std::int32_t kbps = 6000;
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.name);
        const TempFolder work("tl-estimate-e2e");
        const std::string source = MakeClip(clip, work.Path());

        auto item = std::make_unique<tl::TFileItem>();
        tl::ProbeMedia(source, *item);
        ASSERT_TRUE(tl::PlayTimeKnown(item->PlayTime));
        tl::TitleList list;
        list.Append(std::move(item));
        const std::int64_t estimate = tl::EstimateBytes(tl::BudgetInputOf(list, true), kbps);

        const fs::path workDir = work.Path() / "run";
        std::vector<std::string> args{kCli, "--workdir", workDir.string(), "--bitrate", std::to_string(kbps)};
        if (clip.ntsc)
            args.push_back("--ntsc");
        args.push_back(source);
        const Outcome run = RunProgram(args, work.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const fs::path videoTs = workDir / "DVD_DISC1" / "VIDEO_TS";
        ASSERT_TRUE(fs::is_directory(videoTs)) << run.out;
        const std::int64_t written = FolderBytes(videoTs);

        const double error = 100.0 * static_cast<double>(estimate - written) / static_cast<double>(written);
        std::cout << clip.name << ": estimate " << estimate << " bytes, written " << written << " bytes ("
                  << error << " %)\n";
        EXPECT_LT(std::abs(error), 5.0);
    }
}

TEST(SizeEstimateEndToEnd, EstimateOptionConvertsNothingAndSaysWhetherItFits)
{
    tl::EnsureUtf8Locale();
    const TempFolder work("tl-estimate-cli");
    const std::string source = MakeClip({"short", false, true}, work.Path());
    const fs::path workDir = work.Path() / "never";
    const Outcome r = RunProgram({kCli, "--estimate", "--workdir", workDir.string(), "--bitrate", "6400", source},
                          work.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("MiB at 6400 kbit/s video"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": fits"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(workDir)) << "--estimate made the working folder";
}

// A long clip that costs nothing to make: a tiny grey picture at one frame a
// second. The estimate counts only its play time.
std::string MakeLongClip(const std::string& name, int seconds, const fs::path& dir)
{
    const std::string path = (dir / (name + ".avi")).string();
    const Outcome made = RunProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                     "-i", "color=c=gray:s=64x48:r=1", "-t", std::to_string(seconds), "-c:v", "mpeg4",
                                     path},
                                    dir);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return path;
}

TEST(SizeEstimateEndToEnd, NinetyMinutesAtTheDefaultRateDoNotFitAndFittingFillsTheDisc)
{
    tl::EnsureUtf8Locale();
    const TempFolder work("tl-estimate-long");
    const std::string ninety = MakeLongClip("ninety", 90 * 60, work.Path());
    const std::string twoHours = MakeLongClip("two_hours", 120 * 60, work.Path());

    const Outcome over = RunProgram({kCli, "--no-menus", "--estimate", "--bitrate", "6400", ninety}, work.Path());
    EXPECT_EQ(over.exitCode, 4) << over.err;
    EXPECT_EQ(over.out, "Estimated size 4491 MiB at 6400 kbit/s video; the DVD-5 disc holds 4482 MiB: does not fit\n");

    const Outcome fit = RunProgram({kCli, "--estimate", "--fit", twoHours}, work.Path());
    EXPECT_EQ(fit.exitCode, 0) << fit.err;
    const std::size_t at = fit.out.find("Estimated size ");
    ASSERT_NE(at, std::string::npos) << fit.out;
    const double mib = std::stod(fit.out.substr(at + 15));
    const double disc = static_cast<double>(tl::kDvd5Bytes) / (1024.0 * 1024.0);
    EXPECT_GE(mib, 0.95 * disc) << fit.out;
    EXPECT_LE(mib, disc) << fit.out;
}

} // namespace
