// Steps 2 to 4 of a run with menus (menu pages drawn from a template, the
// subpicture and structure files, menu.bat through our interpreter and the
// adapters) for six titles, three pages, against the bare tools run by hand on
// the same pictures: jpeg2yuv | mpeg2enc, mplex and spumux for each page.
// Printed twice: with the workers' fixed progress pauses, and without them.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchLoop.h"
#include "app/Globals.h"
#include "authoring/MenuComposer.h"
#include "authoring/MenuTemplate.h"
#include "authoring/MenuVideosStep.h"
#include "authoring/MenuXml.h"
#include "authoring/Picture.h"
#include "authoring/WorkerStep.h"
#include "lang/LanguageFile.h"
#include "platform/Paths.h"
#include "platform/WholeFile.h"
#include "project/RunContext.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// kPages has to match the number of menu pages steps 2 and 3 make for kTitles titles, because the
// copy for the baseline, the bare-tool loop and the check for menu_final files all walk exactly
// kPages pages.
constexpr int kTitles = 6;
constexpr int kPages = 3;
// Each side keeps its fastest of three rounds. The run with real pauses is made only in the first
// round.
constexpr int kRounds = 3;

// The environment variable takes precedence over the folder fixed at build time. The trailing
// separator lets callers append names such as "resources/" directly.
std::string Dist()
{
    const char* dir = std::getenv("TESSALINE_DIST_DIR");
    return tl::AddTrailingBackslash(dir ? dir : TESSALINE_DIST_DIR);
}

// The thumbnails step 1 would have made: 150 x 114, one colour ramp each.
void MakeThumbnails(const std::string& temp)
{
    for (int k = 0; k < kTitles; ++k) {
        // Each thumbnail is written as <k>.jpg straight into the work folder, which is where the
        // menu steps are run.
        tl::Picture thumb = tl::MakePicture(tl::kThumbnailWidth, tl::kThumbnailHeight, false);
        for (int y = 0; y < thumb.height; ++y)
            for (int x = 0; x < thumb.width; ++x) {
                std::uint8_t* p = thumb.Pixel(x, y);
                // The red byte wraps when the sum passes 255: for k = 5 and x = 100, 40 * 5 + 100
                // = 300 is stored as 44, so each title gets a differently shifted ramp.
                p[0] = static_cast<std::uint8_t>(40 * k + x);
                p[1] = static_cast<std::uint8_t>(2 * y);
                p[2] = static_cast<std::uint8_t>(255 - x);
                p[3] = 255;
            }
        tl::SaveJpeg(temp + std::to_string(k) + ".jpg", thumb, 90);
    }
}

// Blocks by pumping the loop until the finished handler has fired. The handler captures locals by
// reference, and that is sound only because RunUntil does not return before `ended` is set. Any
// outcome other than Succeeded counts as failure.
bool RunJob(tl::bench::Loop& loop, tl::Job& job)
{
    bool ended = false;
    bool ok = false;
    job.SetFinishedHandler([&](const tl::JobResult& result) {
        ended = true;
        ok = result.outcome == tl::JobOutcome::Succeeded;
        if (!ok)
            std::fprintf(stderr, "step %d failed: %s\n", job.Step(), result.reason.c_str());
    });
    job.Start();
    loop.RunUntil([&] { return ended; });
    return ok;
}

// Our steps 2, 3 and 4; before step 4 the pages, masks and subpicture files
// are copied to `keep` for the baseline (with the mask paths pointing there).
double OurSteps(tl::bench::Loop& loop, const tl::RunContext& run, const tl::JobSleep& sleep, const std::string& keep)
{
    const tl::MenuRunInputs inputs = tl::MenuRunInputsFor(run);
    // The thumbnails are remade before the clock starts, so their drawing and encoding are never
    // timed.
    MakeThumbnails(run.workDir);
    const auto start = Clock::now();
    // The first argument is the step number used in messages. `sleep` decides whether the workers'
    // progress pauses really wait.
    tl::WorkerStep<tl::TBulidMenuImageThread> pages(2, loop, inputs, sleep);
    if (!RunJob(loop, pages))
        std::exit(1);
    tl::WorkerStep<tl::TBulidXMLThread> xml(3, loop, inputs, sleep);
    if (!RunJob(loop, xml))
        std::exit(1);
    // The copy for the baseline is bracketed by its own clock so that it can be taken out of the
    // total.
    const auto copyStart = Clock::now();
    // The paused run passes an empty `keep`, so it never overwrites the pictures the bare tools
    // read.
    if (!keep.empty()) {
        for (int p = 0; p < kPages; ++p) {
            const std::string n = std::to_string(p);
            for (const std::string& name :
                 {"menu_" + n + ".jpg", "menu_" + n + "_mask_blue.png", "menu_" + n + "_mask_red.png"})
                fs::copy_file(run.workDir + name, keep + name, fs::copy_options::overwrite_existing);
            std::string text = tl::ReadWholeFile(run.workDir + n + ".xml");
            // Each occurrence of the work folder in the XML is replaced with `keep`. The search
            // restarts after the inserted text, so a `keep` that contains the work path is never
            // matched again.
            for (std::size_t at = 0; (at = text.find(run.workDir, at)) != std::string::npos; at += keep.size())
                text.replace(at, run.workDir.size(), keep);
            tl::WriteWholeFile(keep + n + ".xml", text);
        }
    }
    const auto copyEnd = Clock::now();
    tl::MenuVideosStep videos(loop, run);
    if (!RunJob(loop, videos))
        std::exit(1);
    const auto end = Clock::now();
    // A successful job is not taken as proof: every page must have left its final MPEG file.
    for (int p = 0; p < kPages; ++p)
        if (!fs::exists(run.workDir + "menu_final_" + std::to_string(p) + ".mpg")) {
            std::fprintf(stderr, "menu_final_%d.mpg was not made\n", p);
            std::exit(1);
        }
    // Time of steps 2 to 4 is (end - start) minus the copy window.
    return std::chrono::duration<double>((end - start) - (copyEnd - copyStart)).count();
}

// std::system returns a wait status. A child that did not exit normally, for example one killed by
// a signal, is reported as 1.
int Shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

std::string Quoted(const std::string& path)
{
    // Single quotes keep the shell from splitting paths that contain spaces.
    return "'" + path + "'";
}

// The bare tools on the kept pictures, page by page.
double BareTools(const std::string& keep, const std::string& resources)
{
    const auto start = Clock::now();
    for (int p = 0; p < kPages; ++p) {
        const std::string n = std::to_string(p);
        const std::string page = keep + "menu_" + n;
        // jpeg2yuv repeats the page for 50 frames at 25 per second, which gives two seconds of
        // video. The && chain stops at the first tool that fails, so one status covers the whole
        // page.
        const std::string cmd = "jpeg2yuv -v 0 -n 50 -I p -f 25 -j " + Quoted(page + ".jpg") +
                                " | mpeg2enc -v 0 -n p -f 8 -o " + Quoted(keep + "menu_back_" + n + ".m2v") +
                                " && mplex -v 0 -f 8 -o " + Quoted(page + ".mpg") + " " +
                                Quoted(keep + "menu_back_" + n + ".m2v") + " " + Quoted(resources + "silence.mp2") +
                                " && spumux -v 0 " + Quoted(keep + n + ".xml") + " < " + Quoted(page + ".mpg") + " > " +
                                Quoted(keep + "menu_final_" + n + ".mpg") + " 2>/dev/null";
        if (Shell(cmd) != 0) {
            std::fprintf(stderr, "the bare tools failed on page %d\n", p);
            std::exit(1);
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main()
{
    const std::string dist = Dist();
    tl::InitPaths(dist);
    tl::LoadOptions();
    // A missing or broken language file is ignored, and the benchmark runs with the built-in
    // texts.
    try {
        tl::LoadLanguage(tl::LanguageFilePath);
    } catch (...) {}
    char pattern[] = "/tmp/tl-bench-menus-XXXXXX";
    // mkdtemp fills in the XXXXXX of `pattern` in place, and `made` points into that array.
    const char* made = ::mkdtemp(pattern);
    if (!made)
        return 1;
    // The work folder and the baseline folder both live under `root`, so a single remove_all
    // clears everything.
    const std::string root = tl::AddTrailingBackslash(made);
    const std::string keep = root + "bare/";
    fs::create_directories(keep);

    tl::RunContext run;
    run.installDir = dist;
    run.workDir = root + "work/";
    run.resourcesDir = dist + "resources/";
    // Template folder 2 and templateIndex 2 must agree, because the printed header names template
    // 2.
    run.templateDir = tl::TemplateFolder(dist, 2);
    run.tools = tl::ToolPathsIn(dist);
    run.settings.templateIndex = 2;
    for (int k = 0; k < kTitles; ++k)
        run.titles.push_back({"/titles/" + std::to_string(k) + ".mp4", 0});
    fs::create_directories(run.workDir);

    tl::bench::Loop loop;
    const tl::JobSleep noPause = [](std::chrono::milliseconds) {};
    // Only realPause actually waits, so the difference between the two runs of ours is the cost of
    // the fixed pauses.
    const tl::JobSleep realPause = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };

    // Turns, keeping each side's fastest (the machine is shared).
    double bare = 1e9, ours = 1e9, oursPaused = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        // Ours runs first in every round, because it is what fills `keep` before BareTools reads
        // it.
        ours = std::min(ours, OurSteps(loop, run, noPause, keep));
        bare = std::min(bare, BareTools(keep, run.resourcesDir));
        if (round == 0) // sixteen half-second pauses: once is enough
            oursPaused = OurSteps(loop, run, realPause, {});
    }
    fs::remove_all(root);

    std::printf("six titles, three menu pages (template 2, PAL), fastest of %d\n", kRounds);
    std::printf("  bare tools by hand:            %.2f s\n", bare);
    std::printf("  steps 2-4 without the pauses:  %.2f s\n", ours);
    std::printf("  steps 2-4 with the pauses:     %.2f s (16 x 500 ms)\n", oursPaused);
    // A ratio above 1 means steps 2 to 4 took longer than the bare tools on the same pages.
    std::printf("menus_steps2to4_ratio=%.2f\n", ours / bare);
    std::printf("menus_steps2to4_with_pauses_ratio=%.2f\n", oursPaused / bare);
    return 0;
}
