// How far the disc size estimate lies from the authored VIDEO_TS folder over a
// set of generated clips: static and detailed pictures, short and long, PAL
// and NTSC. Each clip goes through tessaline-cli with the real tools; the
// estimate comes from the probed play time, as the size bar computes it.
// Prints one line per clip and estimate_largest_error_percent=<x>.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "project/MediaProbe.h"
#include "project/SizeBudget.h"
#include "project/TitleList.h"

// Passed to posix_spawnp so each child sees this process's environment.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// Runs a program found by name, with stdin from /dev/null and stdout and stderr appended to the
// log; returns its exit code, or -1 if it could not start, could not be waited for, or ended by a
// signal.
int Run(std::vector<std::string> args, const fs::path& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty stdin keeps the child from waiting for input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_APPEND lets every run in the bench add to the same log file.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // args is taken by value, so the char pointers into its strings stay valid until the child has
    // been spawned and waited for.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int code = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    return code;
}

// One test case; kbps is the video rate given both to the estimate and to the cli's --bitrate.
struct Clip {
    const char* name;
    const char* picture; // lavfi source, {S} and {R} replaced by size and rate
    int seconds;
    bool ntsc;
    std::int32_t kbps;
};

// Replaces every occurrence, resuming after the inserted text; for example Replace("s={S}", "{S}",
// "720x576") gives "s=720x576".
std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Sums only the regular files directly in the folder, not in subfolders; a folder that cannot be
// opened gives 0.
std::int64_t FolderBytes(const fs::path& folder)
{
    std::int64_t bytes = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file())
            bytes += static_cast<std::int64_t>(entry.file_size());
    return bytes;
}

} // namespace

int main()
{
    // The environment variable, when set, overrides the built-in installation folder.
    const char* dist = std::getenv("TESSALINE_DIST_DIR");
    const std::string cli = std::string(dist ? dist : TESSALINE_DIST_DIR) + "/tessaline-cli";
    tl::EnsureUtf8Locale();

    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/tl-bench-estimate.XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    const fs::path log = work / "log.txt";

    const char* detailed = "testsrc2=s={S}:r={R},noise=alls=40:allf=t+u";
    const char* moving = "testsrc2=s={S}:r={R}";
    const char* still = "color=c=0x336699:s={S}:r={R}";
    const Clip clips[] = {
        {"detailed_short_pal", detailed, 8, false, 6400},     {"detailed_long_pal", detailed, 40, false, 6400},
        {"detailed_short_ntsc_low", detailed, 8, true, 3000}, {"detailed_long_ntsc_max", detailed, 40, true, 9000},
        {"moving_long_pal", moving, 40, false, 6400},         {"static_short_pal", still, 8, false, 6400},
        {"static_long_ntsc", still, 40, true, 6400},
    };

    double largest = 0.0;
    // Kept as a positive number: the largest amount by which the written size exceeded the
    // estimate.
    double under = 0.0; // the dangerous side: more written than estimated
    int failures = 0;
    for (const Clip& clip : clips) {
        // NTSC clips are 720x480 at 30000/1001 frames a second, PAL clips 720x576 at 25.
        const std::string size = clip.ntsc ? "720x480" : "720x576";
        const std::string rate = clip.ntsc ? "30000/1001" : "25";
        const std::string source = (work / (std::string(clip.name) + ".avi")).string();
        const std::string picture = Replace(Replace(clip.picture, "{S}", size), "{R}", rate);
        // The source is MPEG-4 video with PCM audio in AVI, so the run must re-encode it; -t cuts
        // the endless sine source to the clip's length.
        if (Run({"ffmpeg",       "-nostdin",
                 "-hide_banner", "-loglevel",
                 "error",        "-y",
                 "-f",           "lavfi",
                 "-i",           picture,
                 "-f",           "lavfi",
                 "-i",           "sine=f=440:r=48000",
                 "-t",           std::to_string(clip.seconds),
                 "-c:v",         "mpeg4",
                 "-q:v",         "3",
                 "-c:a",         "pcm_s16le",
                 source},
                log) != 0) {
            std::printf("%s: could not make the clip\n", clip.name);
            ++failures;
            continue;
        }
        // The clip is probed and put alone in a title list, so the estimate comes from its probed
        // play time as for a one-title disc.
        auto item = std::make_unique<tl::TFileItem>();
        tl::ProbeMedia(source, *item);
        tl::TitleList list;
        list.Append(std::move(item));
        const std::int64_t estimate = tl::EstimateBytes(tl::BudgetInputOf(list, true), clip.kbps);

        const fs::path runDir = work / clip.name;
        // The run gets the same bitrate as the estimate; only NTSC clips add --ntsc.
        std::vector<std::string> args{cli, "--workdir", runDir.string(), "--bitrate", std::to_string(clip.kbps)};
        if (clip.ntsc)
            args.push_back("--ntsc");
        args.push_back(source);
        if (Run(args, log) != 0) {
            std::printf("%s: the run failed (see %s)\n", clip.name, log.c_str());
            ++failures;
            continue;
        }
        // Only the files in VIDEO_TS count as written.
        const std::int64_t written = FolderBytes(runDir / "DVD_DISC1" / "VIDEO_TS");
        // Positive means an overestimate: an estimate of 105 MB against 100 MB written gives
        // +5.00; 95 MB gives -5.00, which sets under to 5.
        const double error = 100.0 * static_cast<double>(estimate - written) / static_cast<double>(written);
        std::printf("%-26s %2d s %4d kbit/s  estimate %11lld  written %11lld  error %+6.2f %%\n", clip.name,
                    clip.seconds, clip.kbps, static_cast<long long>(estimate), static_cast<long long>(written), error);
        largest = std::max(largest, std::abs(error));
        // under only grows when the estimate is below what was written.
        under = std::max(under, -error);
    }
    std::printf("estimate_largest_error_percent=%.2f\n", largest);
    // Still pictures cost the encoder far less than its rate, so there the
    // estimate is an upper bound; what must stay small is the shortfall.
    std::printf("estimate_largest_shortfall_percent=%.2f\n", under);
    // On any failure the work folder, with its log, is left in place.
    if (failures == 0) {
        std::error_code ec;
        fs::remove_all(work, ec);
    }
    // The exit status is 1 if any clip could not be made or authored.
    return failures == 0 ? 0 : 1;
}
