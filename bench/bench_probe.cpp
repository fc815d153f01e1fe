// Media probe speed: probing 200 files with ProbeMedia against the mediainfo
// command-line tool reading the same sixteen values of the same files in one
// run (the tool's start-up is paid once, so the ratio compares the parsing).
// Prints probe_vs_mediainfo_cli_ratio=<probe time per file / tool time per file>.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "project/FileItem.h"
#include "project/MediaProbe.h"

// The spawned tools get this process's environment, including PATH, through environ.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The files cycle through the three clips, which gives 67 .avi, 67 .mpg and 66 .mp4 files.
constexpr int kFiles = 200;

// Runs a program with its output thrown away; true when it exits with 0.
bool Spawn(const std::vector<std::string>& args)
{
    // argv points into the strings of `args`, so `args` must outlive the spawn. The const_cast
    // only satisfies the char* signature of posix_spawn.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error go to /dev/null, so writing output is never part of the
    // timing.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    // waitpid is repeated until it reaps the child, so an interrupted wait cannot leave `status`
    // unread.
    while (waitpid(pid, &status, 0) < 0) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // Using <= instead of < lets a trailing colon produce a last, empty entry; empty entries are
    // then skipped.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Removes the temporary folder on every return from main once it has been made. The error_code
// overload keeps the destructor from throwing.
struct Folder {
    fs::path path;
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

} // namespace

int main()
{
    // A machine without ffmpeg skips the benchmark and returns 0 instead of failing it.
    if (!OnPath("ffmpeg")) {
        std::puts("bench_probe: ffmpeg not found, skipped");
        return 0;
    }
    char pattern[] = "/tmp/tl-bench-probe-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::puts("bench_probe: cannot create a temporary folder");
        return 1;
    }
    Folder folder{pattern};
    const std::string d = folder.path.string() + "/";

    const std::string video = "testsrc=size=720x576:rate=25";
    const std::string audio = "sine=frequency=440:sample_rate=48000";
    // Three ten-second 720x576 clips at 25 frames per second, in AVI, MPEG program stream and MP4
    // containers.
    const std::vector<std::vector<std::string>> makers = {
        {"ffmpeg", "-hide_banner", "-nostdin", "-y", "-f", "lavfi", "-i", video, "-f", "lavfi", "-i", audio, "-t", "10",
         "-c:v", "mpeg4", "-c:a", "mp2", d + "clip.avi"},
        {"ffmpeg", "-hide_banner", "-nostdin", "-y",   "-f",         "lavfi", "-i",  video, "-f",  "lavfi",       "-i",
         audio,    "-t",           "10",       "-c:v", "mpeg2video", "-c:a",  "mp2", "-f",  "vob", d + "clip.mpg"},
        {"ffmpeg", "-hide_banner", "-nostdin", "-y", "-f", "lavfi", "-i", video, "-f", "lavfi", "-i", audio, "-t", "10",
         "-c:v", "mpeg4", "-c:a", "aac", d + "clip.mp4"},
    };
    for (const auto& m : makers) {
        if (!Spawn(m)) {
            std::puts("bench_probe: ffmpeg could not make the clips, skipped");
            return 0;
        }
    }
    const char* clips[] = {"clip.avi", "clip.mpg", "clip.mp4"};
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        const std::string clip = clips[i % 3];
        // The name keeps the clip's extension: i = 4 takes clip.mpg and becomes "4.mpg".
        const std::string name = d + std::to_string(i) + fs::path(clip).extension().string();
        std::error_code ec;
        // A hard link avoids copying ten seconds of video 200 times. A copy is the fallback when
        // the link cannot be made.
        fs::create_hard_link(d + clip, name, ec);
        if (ec)
            fs::copy_file(d + clip, name, ec);
        files.push_back(name);
    }

    // Warm the page cache and the library's tables for both sides alike.
    for (const char* clip : clips) {
        tl::TFileItem item;
        tl::ProbeMedia(d + clip, item);
    }

    auto t0 = Clock::now();
    std::size_t filled = 0;
    for (const std::string& f : files) {
        tl::TFileItem item;
        tl::ProbeMedia(f, item);
        // `filled` counts the files for which the probe produced a play time, so a probe that
        // silently fails shows up in the output.
        filled += item.PlayTime.empty() ? 0 : 1;
    }
    const double probePerFile = Seconds(Clock::now() - t0) / kFiles;
    std::printf("probe_files=%d probe_filled=%zu probe_ms_per_file=%.3f\n", kFiles, filled, probePerFile * 1000);

    if (!OnPath("mediainfo")) {
        std::puts("bench_probe: mediainfo command-line tool not found (Debian package mediainfo), comparison skipped");
        return 0;
    }
    // The same sixteen values, asked through an output template.
    const std::string templ = d + "inform.txt";
    // In C++, "\\n" is a literal backslash-n, which mediainfo expands in its output. The real
    // newline after it separates the General, Video and Audio sections of the template.
    std::ofstream(templ) << "General;%CompleteName%|%FileSize%|%Format%|%Duration/String3%|%AudioCount%|"
                            "%VideoCount%\\n\n"
                            "Video;%Format%|%Width%|%Height%|%BitRate%|%AspectRatio%|%FrameRate%\\n\n"
                            "Audio;%Format%|%BitRate%|%Channel(s)%|%SamplingRate%\\n\n";
    std::vector<std::string> cli = {"mediainfo", "--Inform=file://" + templ};
    // The warm-up call's result is ignored, and its time is not measured.
    Spawn({cli[0], cli[1], d + clips[0]}); // warm-up
    // All 200 files go to a single run, so the tool's start-up cost is paid once and is spread
    // across every file.
    cli.insert(cli.end(), files.begin(), files.end());
    auto t1 = Clock::now();
    if (!Spawn(cli)) {
        std::puts("bench_probe: mediainfo failed, comparison skipped");
        return 0;
    }
    const double cliPerFile = Seconds(Clock::now() - t1) / kFiles;
    std::printf("mediainfo_cli_ms_per_file=%.3f\n", cliPerFile * 1000);
    // A zero tool time prints 0 instead of dividing by zero.
    std::printf("probe_vs_mediainfo_cli_ratio=%.3f\n", cliPerFile > 0 ? probePerFile / cliPerFile : 0.0);
    return 0;
}
