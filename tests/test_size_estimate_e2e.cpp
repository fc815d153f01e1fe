// The size estimate against what the run really writes: detailed (noisy)
// clips, PAL and NTSC, with sound and without (the transcoder then writes
// silence at the same rate), converted and authored by tessaline-cli with the
// real tools. The estimate from the probed play time must lie within 5 % of
// the authored VIDEO_TS folder, and --estimate must print the same figure the
// core computes.
#include <gtest/gtest.h>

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
#include "support/ChildProgram.h"
#include "support/TempFolder.h"
#include "support/TestClips.h"

using tl::test::Finished;
using tl::test::RunChild;
using tl::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Path of the command-line program under test, built from the folder the build passes in as
// TESSALINE_DIST_DIR; every test here runs it as a child process.
const std::string kCli = std::string(TESSALINE_DIST_DIR) + "/tessaline-cli";

// One test source: its file stem, whether it is NTSC (720x480 at 30000/1001) rather than PAL
// (720x576 at 25), and whether it carries a sound track.
struct Clip {
    const char* name;
    bool ntsc;
    bool sound;
};

// 10 seconds of moving test picture under strong noise: the encoder has to
// spend every bit it is given.
std::string MakeClip(const Clip& clip, const fs::path& dir)
{
    // The clip is an .avi named after the clip, inside the given folder.
    const std::string path = (dir / (std::string(clip.name) + ".avi")).string();
    // mpeg4 at the fixed quantiser 3 keeps the noisy picture detailed in the source; sound, when
    // asked for, is uncompressed 16-bit PCM.
    std::vector<std::string> codecs{"-c:v", "mpeg4", "-q:v", "3"};
    if (clip.sound)
        codecs.insert(codecs.end(), {"-c:a", "pcm_s16le"});
    // EXPECT rather than ASSERT, so a failed generation is recorded but the path is still
    // returned; a sample rate of 0 goes with a clip without sound.
    EXPECT_TRUE(tl::test::MakeClip(path, {.seconds = 10,
                                          .size = clip.ntsc ? "720x480" : "720x576",
                                          .rate = clip.ntsc ? "30000/1001" : "25",
                                          .codecs = codecs,
                                          .sampleRate = clip.sound ? 48000 : 0,
                                          .picture = "testsrc2",
                                          .pictureFilters = ",noise=alls=40:allf=t+u"}));
    return path;
}

// Sums the sizes of the regular files directly inside the folder; subfolders are neither descended
// into nor counted.
std::int64_t FolderBytes(const fs::path& folder)
{
    std::int64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            bytes += static_cast<std::int64_t>(entry.file_size());
    return bytes;
}

// The estimate is computed in this process from the probed clip, then the CLI converts and authors
// the same clip at the same rate. The error is (estimate - written) / written in percent: an
// estimate of 1,050,000 bytes against 1,000,000 written gives +5 %, which fails, since the bound
// is strict.
TEST(SizeEstimateEndToEnd, EstimateWithinFivePercentOfTheAuthoredFolder)
{
    tl::EnsureUtf8Locale();
    const Clip clips[] = {
        {"pal_sound", false, true},
        {"pal_silent", false, false},
        {"ntsc_sound", true, true},
        {"ntsc_silent", true, false},
    };
    // One video rate for both the in-process estimate and the run's --bitrate, so both figures
    // price the same stream.
    constexpr std::int32_t kbps = 6000;
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.name);
        const TempFolder work("tl-estimate-e2e");
        const std::string source = MakeClip(clip, work.Path());

        auto item = std::make_unique<tl::TFileItem>();
        tl::ProbeMedia(source, *item);
        // Without a known play time there is nothing to price, so the case stops here.
        ASSERT_TRUE(tl::PlayTimeKnown(item->PlayTime));
        tl::TitleList list;
        list.Append(std::move(item));
        const std::int64_t estimate = tl::EstimateBytes(tl::BudgetInputOf(list, true), kbps);

        const fs::path workDir = work.Path() / "run";
        // The run gets the same rate and, for NTSC clips only, --ntsc; the source path comes last.
        std::vector<std::string> args{kCli, "--workdir", workDir.string(), "--bitrate", std::to_string(kbps)};
        if (clip.ntsc)
            args.push_back("--ntsc");
        args.push_back(source);
        const Finished run = RunChild(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The authored folder is expected at DVD_DISC1/VIDEO_TS under the working folder; if it is
        // missing, the run's output is shown.
        const fs::path videoTs = workDir / "DVD_DISC1" / "VIDEO_TS";
        ASSERT_TRUE(fs::is_directory(videoTs)) << run.out;
        const std::int64_t written = FolderBytes(videoTs);

        // Positive when the estimate is too large, negative when too small.
        const double error = 100.0 * static_cast<double>(estimate - written) / static_cast<double>(written);
        std::cout << clip.name << ": estimate " << estimate << " bytes, written " << written << " bytes (" << error
                  << " %)\n";
        // The bound is on the magnitude, so overestimates and underestimates count alike.
        EXPECT_LT(std::abs(error), 5.0);
    }
}

// The working folder given to --estimate does not exist yet; the run must succeed, print the size
// line at the given rate and ": fits" for a 10-second clip, and leave that folder uncreated.
TEST(SizeEstimateEndToEnd, EstimateOptionConvertsNothingAndSaysWhetherItFits)
{
    tl::EnsureUtf8Locale();
    const TempFolder work("tl-estimate-cli");
    const std::string source = MakeClip({"short", false, true}, work.Path());
    const fs::path workDir = work.Path() / "never";
    const Finished r = RunChild({kCli, "--estimate", "--workdir", workDir.string(), "--bitrate", "6400", source});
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
    EXPECT_TRUE(tl::test::MakeClip(path, {.seconds = static_cast<double>(seconds),
                                          .size = "64x48",
                                          .rate = "1",
                                          .codecs = {"-c:v", "mpeg4"},
                                          .sampleRate = 0,
                                          .picture = "color=c=gray"}));
    return path;
}

// Ninety minutes at 6400 kbit/s without menus comes to 4491 MiB against a 4482 MiB disc, so the
// run exits with 4; two hours with --fit must print an estimate between 95 % of the disc and the
// whole disc, and exit with 0.
TEST(SizeEstimateEndToEnd, NinetyMinutesAtTheDefaultRateDoNotFitAndFittingFillsTheDisc)
{
    tl::EnsureUtf8Locale();
    const TempFolder work("tl-estimate-long");
    const std::string ninety = MakeLongClip("ninety", 90 * 60, work.Path());
    const std::string twoHours = MakeLongClip("two_hours", 120 * 60, work.Path());

    const Finished over = RunChild({kCli, "--no-menus", "--estimate", "--bitrate", "6400", ninety});
    EXPECT_EQ(over.exitCode, 4) << over.err;
    // The whole output line is compared, so any change in wording or rounding fails here.
    EXPECT_EQ(over.out, "Estimated size 4491 MiB at 6400 kbit/s video; the DVD-5 disc holds 4482 MiB: does not fit\n");

    const Finished fit = RunChild({kCli, "--estimate", "--fit", twoHours});
    EXPECT_EQ(fit.exitCode, 0) << fit.err;
    const std::size_t at = fit.out.find("Estimated size ");
    ASSERT_NE(at, std::string::npos) << fit.out;
    // The 15 characters of "Estimated size " are skipped; stod reads the number and stops at the
    // first character that cannot continue it, here the space before the unit.
    const double mib = std::stod(fit.out.substr(at + 15));
    // The disc size in bytes turned into MiB, the unit the output prints.
    const double disc = static_cast<double>(tl::kDvd5Bytes) / (1024.0 * 1024.0);
    EXPECT_GE(mib, 0.95 * disc) << fit.out;
    EXPECT_LE(mib, disc) << fit.out;
}

} // namespace
