// Writing a VIDEO_TS folder to the Image Writer against genisoimage writing the
// same image straight to a file, in the same go. The folder is about
// TESSALINE_BENCH_MB megabytes (1024 unless set): one clip authored many times.
// Both are timed TESSALINE_BENCH_ROUNDS times (5 unless set), in turns; the
// ratios compare the best times, which the machine's other work disturbs
// least, and the medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchLoop.h"
#include "app/Globals.h"
#include "burn/Burner.h"
#include "burn/WriterList.h"
#include "platform/UserPrompts.h"
#include "support/RunRecorders.h"
#include "support/ChildProgram.h"

namespace fs = std::filesystem;

namespace {

using tl::test::ChildOptions;
using tl::test::RunChild;

// Tools run with their output thrown away; dvdauthor with the PAL system.
const ChildOptions kQuiet{.discardOutput = true};
const ChildOptions kQuietPal{.discardOutput = true, .env = {"VIDEO_FORMAT=PAL"}};

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

struct Prompts : tl::UserPrompts {
    tl::MsgResult Message(const std::string& t, const std::string&, tl::MsgKind, tl::MsgButtons) override
    {
        std::fprintf(stderr, "box: %s\n", t.c_str());
        return tl::MsgResult::Ok;
    }
    tl::MsgResult ButtonCaptionDialog(const std::string&, const std::string&, tl::MsgKind,
                                      const std::vector<std::string>&, tl::MsgButtons) override
    {
        return tl::MsgResult::Ok;
    }
    void ShowError(const std::string& t) override { std::fprintf(stderr, "error: %s\n", t.c_str()); }
};

} // namespace

// NOLINTNEXTLINE(readability-function-size): longer than the limit before it came; to be split
int main()
{
    const char* mbText = std::getenv("TESSALINE_BENCH_MB");
    const long long megabytes = mbText ? std::atoll(mbText) : 1024;
    const fs::path work = fs::temp_directory_path() / ("tl-bench-engine-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const std::string clip = (work / "clip.mpg").string();
    // About 25 MB of DVD MPEG-2 per clip.
    if (RunChild({"ffmpeg",
                  "-nostdin",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  "testsrc=s=720x576:r=25:d=20",
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=r=48000:d=20",
                  "-vf",
                  "noise=alls=60:allf=t",
                  "-target",
                  "pal-dvd",
                  "-b:v",
                  "8000k",
                  "-minrate",
                  "8000k",
                  "-maxrate",
                  "8000k",
                  "-bufsize",
                  "1835k",
                  "-aspect",
                  "4:3",
                  clip},
                 kQuiet)
            .exitCode != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    const long long clipMb = std::max<long long>(1, static_cast<long long>(fs::file_size(clip) >> 20));
    std::vector<std::string> author{"dvdauthor", "-o", (work / "DVD").string(), "-t"};
    // dvdauthor takes a file once: each copy gets a name (a hard link) of its own.
    for (long long n = 0; n < std::max<long long>(1, megabytes / clipMb); ++n) {
        const std::string copy = (work / ("clip" + std::to_string(n) + ".mpg")).string();
        fs::create_hard_link(clip, copy);
        author.insert(author.end(), {"-f", copy});
    }
    if (RunChild(author, kQuietPal).exitCode != 0 ||
        RunChild({"dvdauthor", "-o", (work / "DVD").string(), "-T"}, kQuietPal).exitCode != 0) {
        std::fprintf(stderr, "dvdauthor failed\n");
        return 1;
    }
    for (const auto& entry : fs::directory_iterator(work))
        if (entry.path().extension() == ".mpg")
            fs::remove(entry.path());
    const std::string videoTs = (work / "DVD" / "VIDEO_TS").string();

    // The installation folder: one Image Writer whose images go to the work folder.
    const fs::path install = work / "install";
    fs::create_directories(install);
    {
        std::FILE* f = std::fopen((install / "drives.ini").c_str(), "w");
        std::fprintf(f,
                     "[CDROM0]\nVendor=Tessaline\nProduct=Image Writer\nWrites=DVDPLUSR\nDisc=DVDPLUSR\n"
                     "DiscCapacity=100000000000\nImageFolder=%s\nFreshDiscOnLoad=1\n",
                     (work / "images").c_str());
        std::fclose(f);
    }
    tl::InitPaths(install.string());
    tl::bench::Loop loop;
    Prompts prompts;
    tl::test::NullWriterView view;
    tl::TsbBurner burner(loop, prompts);
    tl::TsbWriterList writers(burner, view, prompts);
    burner.StartEngine();
    // The search and the write run on; their ends come through the loop.
    auto refresh = [&] {
        bool found = false;
        writers.RefreshWriters(false, [&](const std::exception_ptr&) { found = true; });
        loop.RunUntil([&] { return found; });
    };
    refresh();
    burner.VideoOptions.VideoType = 2;
    burner.VideoOptions.VideoTSPath = videoTs;
    burner.VideoOptions.VolumeLabel = "BENCH";
    burner.BurnOptions.EjectAfterBurn = false;

    // The baseline: genisoimage straight to a file, same tree, same file system.
    const fs::path stage = work / "stage";
    fs::create_directories(stage);
    fs::create_directory_symlink(videoTs, stage / "VIDEO_TS");
    const fs::path engineImages = work / "images";
    const fs::path directImage = work / "direct.iso";

    // Each round times both, in turns, each starting with no image of the
    // last round left and nothing of it waiting to reach the disk.
    const char* roundsText = std::getenv("TESSALINE_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 5);
    std::vector<double> engineTimes;
    std::vector<double> directTimes;
    bool same = true;
    std::uintmax_t engineBytes = 0;
    std::uintmax_t imageBytes = 0;
    auto fresh = [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(engineImages, ec))
            fs::remove(entry.path(), ec);
        fs::remove(directImage, ec);
        ::sync();
    };
    auto timeEngine = [&] {
        fresh();
        const auto start = std::chrono::steady_clock::now();
        bool written = false;
        burner.BurnVideo([&](const std::exception_ptr&) { written = true; });
        loop.RunUntil([&] { return written; });
        engineTimes.push_back(Seconds(std::chrono::steady_clock::now() - start));
        if (!burner.OperationOK) {
            std::fprintf(stderr, "engine write failed: %s\n", burner.LastError.c_str());
            return false;
        }
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(engineImages, ec))
            engineBytes = entry.file_size(ec);
        // A write-once disc: the next round needs a fresh one in the tray.
        burner.Eject();
        burner.Load();
        refresh();
        return true;
    };
    auto timeDirect = [&] {
        fresh();
        const auto start = std::chrono::steady_clock::now();
        const int rc = RunChild({"genisoimage", "-quiet", "-follow-links", "-dvd-video", "-udf", "-V", "BENCH", "-o",
                                 directImage.string(), stage.string()},
                                kQuiet)
                           .exitCode;
        directTimes.push_back(Seconds(std::chrono::steady_clock::now() - start));
        std::error_code ec;
        imageBytes = fs::file_size(directImage, ec);
        return rc == 0 && !ec;
    };
    for (int round = 0; round < rounds; ++round) {
        const bool engineFirst = round % 2 == 0;
        if (!(engineFirst ? timeEngine() : timeDirect()) || !(engineFirst ? timeDirect() : timeEngine())) {
            std::fprintf(stderr, "a write failed\n");
            return 1;
        }
        same = same && imageBytes == engineBytes;
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    if (!same) {
        std::fprintf(stderr, "the two images differ in size (%ju, %ju)\n", engineBytes, imageBytes);
        return 1;
    }
    auto best = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double engineBest = best(engineTimes);
    const double directBest = best(directTimes);
    std::printf("image_mb=%.0f rounds=%d\n", static_cast<double>(imageBytes) / 1048576.0, rounds);
    std::printf("engine_seconds best=%.3f median=%.3f\n", engineBest, median(engineTimes));
    std::printf("genisoimage_seconds best=%.3f median=%.3f\n", directBest, median(directTimes));
    // Time ratios (lower is better); the throughput ratio is their inverse.
    std::printf("engine_vs_genisoimage_ratio=%.2f\n", engineBest / directBest);
    std::printf("engine_vs_genisoimage_median_ratio=%.2f\n", median(engineTimes) / median(directTimes));
    std::printf("engine_throughput_vs_genisoimage=%.2f\n", directBest / engineBest);
    return 0;
}
