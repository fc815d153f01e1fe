/*
 * Runs step 5 of the production run. Start picks a fresh DVD_DISC<n> folder, records it in the run
 * context and launches the author tool through a TRedirector, whose output and error callbacks
 * both lead to HandleOutput. Each chunk goes to an OutputTail kept for the report and to an
 * AuthoringOutputParser, which assembles lines and turns matching ones into progress percents.
 * HandleEnd or Cancel finishes the job, and a second call does nothing. The helpers around the
 * step remove the run's intermediate files and folders and check an authored VIDEO_TS folder
 * before burning.
 */
#include "authoring/DvdBuild.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/Paths.h"
#include "authoring/DvdXmlWriter.h"
#include "platform/ProcessList.h"
#include "platform/UiThread.h"
#include "project/RunContext.h"
#include "project/FileItem.h"
#include "platform/CommandLine.h"
#include "platform/OutputCarry.h"
#include "platform/Redirector.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace tl {

namespace {

void RemoveQuietly(const std::string& path)
{
    // The error_code overload keeps a missing or locked file from throwing; the failure is simply
    // ignored.
    std::error_code ec;
    fs::remove(path, ec);
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    // An error while checking, such as an unreadable path, counts as absent instead of throwing.
    return fs::exists(path, ec);
}

} // namespace

// ---- the run's intermediate files --------------------------------------------------

void AuthoringCleanup(const std::string& tempDir, int titleCount)
{
    for (int k = 0; k < titleCount; ++k)
        RemoveQuietly(tempDir + std::to_string(k) + ".mpg");
    // Pages hold two titles each: 5 titles give (5 - 1) / 2 + 1 = 3 pages, so menu_final_0 to
    // menu_final_2 are removed.
    const int pages = MenuPageCount(titleCount);
    for (int p = 0; p < pages; ++p)
        RemoveQuietly(tempDir + "menu_final_" + std::to_string(p) + ".mpg");
    RemoveQuietly(tempDir + "dvd.xml");
}

void RemoveMenuFileGroup(const std::string& tempDir, int titleCount)
{
    const int pages = MenuPageCount(titleCount);
    for (int p = 0; p < pages; ++p) {
        const std::string page = std::to_string(p);
        for (const char* suffix : {".jpg", "_mask_blue.png", "_mask_red.png", ".mpg"})
            RemoveQuietly(MenuPageFile(tempDir, p, suffix));
        RemoveQuietly(tempDir + "menu_back_" + page + ".m2v");
        RemoveQuietly(tempDir + page + ".xml");
    }
    RemoveQuietly(tempDir + "menu.bat");
}

void EndOfRunFolderCleanup(const std::string& tempDir)
{
    const std::string base = AddTrailingBackslash(tempDir);
    DeleteFolderTree(base + "VIDEO_TS");
    DeleteFolderTree(base + "AUDIO_TS");
}

// ---- the disc output folder --------------------------------------------------------

std::string ChooseDiscOutputFolder(const std::string& tempDir)
{
    const std::string base = AddTrailingBackslash(tempDir);
    // There is no upper bound: the loop runs until it finds an unused name.
    for (int n = 1;; ++n) {
        std::string candidate = base + "DVD_DISC" + std::to_string(n);
        std::error_code ec;
        // Any entry of that name is taken: a file there would make the tool fail.
        if (fs::exists(fs::symlink_status(candidate, ec)))
            continue;
        fs::create_directories(candidate, ec); // a failure shows later, as a failed check
        return candidate;
    }
}

bool CheckVideoTs(const std::string& folder)
{
    const std::string f = AddTrailingBackslash(folder);
    // A missing VIDEO_TS.VOB only marks the result false, while a VOB without its IFO or BUP
    // returns false at once.
    bool result = true;
    if (Exists(f + "VIDEO_TS.VOB")) {
        if (!Exists(f + "VIDEO_TS.IFO") || !Exists(f + "VIDEO_TS.BUP"))
            return false;
    } else {
        result = false;
    }
    for (int i = 1; i <= 99; ++i) {
        char nn[12]; // room for any int, though i stays below 100
        // "%.2d" pads to two digits: i = 7 gives "07", so the stem ends in VTS_07_.
        std::snprintf(nn, sizeof nn, "%.2d", i);
        const std::string stem = f + "VTS_" + nn + "_";
        // A title set number without its 0.VOB is skipped rather than required, so gaps in the
        // numbering pass.
        if (!Exists(stem + "0.VOB"))
            continue;
        if (!Exists(stem + "0.IFO") || !Exists(stem + "0.BUP") || !Exists(stem + "1.VOB"))
            return false;
    }
    return result;
}

void RemoveDiscFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    // Without the trailing separator, symlink_status looks at the entry itself and not at what a
    // link points to.
    const fs::path path(RemoveTrailingBackslash(folder));
    std::error_code ec;
    // Only a real folder: a link is never followed into what it points to.
    if (!fs::is_directory(fs::symlink_status(path, ec)))
        return;
    DeleteFolderTree(path.string(), FolderRemoval::KeepGoing);
}

// ---- the author tool ----------------------------------------------------------------

std::string AuthorCommandLine(const std::string& toolPath, const std::string& discFolder, const std::string& tempDir)
{
    // tempDir keeps its trailing separator, so dvd.xml is appended directly to it.
    return QuoteArgument(toolPath) + " -o " + QuoteArgument(RemoveTrailingBackslash(discFolder)) + " -x " +
           QuoteArgument(tempDir + "dvd.xml");
}

AuthoringOutputParser::AuthoringOutputParser(std::string toolPath, std::string tempDir, int titleCount)
    : toolPath_(std::move(toolPath)), tempDir_(std::move(tempDir)), titleCount_(titleCount)
{}

std::optional<int> AuthoringOutputParser::LineProgress(const std::string& line) const
{
    std::optional<int> progress;
    if (!toolPath_.empty() && line.find(toolPath_) != std::string::npos)
        progress = 20;
    // A title count of 0 never reaches step 5; it must not divide by zero either.
    if (titleCount_ > 0 && line.find("STAT: Processing " + tempDir_) != std::string::npos) {
        for (int k = 0; k < titleCount_; ++k) {
            if (line.find(tempDir_ + std::to_string(k) + ".mpg") != std::string::npos)
                progress = (100 / titleCount_) * (k + 1);
        }
    }
    if (line.find("empty.mpg") != std::string::npos)
        progress = 100;
    return progress;
}

void AuthoringOutputParser::Feed(std::string& carry, const char* bytes, std::size_t count, bool processEnded,
                                 const std::function<void(int percent)>& setProgress) const
{
    AssembleOutputLines(carry, bytes, count, processEnded, [&](const std::string& line) {
        // Blank lines are dropped before matching, so they never move the bar.
        if (Trim(line).empty())
            return;
        if (const std::optional<int> progress = LineProgress(line))
            setProgress(*progress);
    });
}

// ---- step 5 -------------------------------------------------------------------------

DvdBuildStep::DvdBuildStep(UiThread& ui, RunContext& run) : ui_(ui), run_(run) {}

DvdBuildStep::~DvdBuildStep() = default;

bool DvdBuildStep::Running() const
{
    // This is false before Start and again once the job has reported its end.
    return started_ && !HasFinished();
}

void DvdBuildStep::Start()
{
    started_ = true;
    const std::string& tempDir = run_.workDir;
    // The parser is rebuilt on every Start, so it uses this run's tool path, work folder and title
    // count.
    parser_ = AuthoringOutputParser(run_.tools.dvdAuthor, tempDir, run_.TitleCount());

    runner_ = std::make_unique<TRedirector>(ui_);
    TRedirector& runner = *runner_;
    runner.SetInitialPriority(RunnerPriority(run_.settings.processPriority));
    runner.SetDefaultErrorMode(true);
    runner.OnData = [this](TRedirector& sender, const char* bytes, std::size_t count) {
        HandleOutput(bytes, count, sender.ProcessEnded());
    };
    // Standard error shares the handler, so its lines also move the bar and land in the tail.
    runner.OnErrorData = runner.OnData;
    runner.OnTerminated = [this](TRedirector&) { HandleEnd(); };
    runner.OnReaderFailed = [this](TRedirector&, const std::string& message) {
        ReportFinished(JobOutcome::Failed, message);
    };
    runner.KillOnDestroy = true;

    // Both are reset so that a partial line or tail from an earlier run cannot mix into this one.
    carry_.clear();
    tail_ = OutputTail();
    // The folder exists before the tool starts, and createdDiscFolder records that this run made
    // it.
    run_.discFolder = RemoveTrailingBackslash(ChooseDiscOutputFolder(tempDir));
    run_.createdDiscFolder = true;
    ReportPercent(0);
    try {
        runner.SetCommandLine(AuthorCommandLine(run_.tools.dvdAuthor, run_.discFolder, tempDir));
        runner.Execute();
    } catch (const std::exception& e) {
        const std::string reason = e.what();
        // The failure is posted to the UI thread, so ReportFinished is not called from inside
        // Start.
        ui_.Post([this, reason] { ReportFinished(JobOutcome::Failed, reason); });
    }
}

void DvdBuildStep::HandleOutput(const char* bytes, std::size_t count, bool processEnded)
{
    tail_.Feed(bytes, count, processEnded);
    parser_.Feed(carry_, bytes, count, processEnded, [this](int percent) { ReportPercent(percent); });
}

void DvdBuildStep::HandleEnd()
{
    // A termination that arrives after Cancel or after a reader failure must not report a second
    // outcome.
    if (HasFinished())
        return;
    ReportPercent(100);
    // after the menu tools' lines, the author tool's own, which end with its
    // complaint; the last few of all are kept
    OutputTail report;
    // OutputTail keeps only the last lines, so the merged report drops the oldest menu-tool lines
    // first.
    for (const std::string& line : run_.toolReport)
        report.Add(line);
    for (const std::string& line : tail_.Lines())
        report.Add(line);
    run_.toolReport = report.Lines();
    AuthoringCleanup(run_.workDir, run_.TitleCount());
    ReportFinished(JobOutcome::Succeeded);
}

void DvdBuildStep::Cancel()
{
    if (HasFinished())
        return;
    // Files are cleaned only while the tool is active; otherwise the job just reports Cancelled.
    if (runner_ && runner_->IsActive()) {
        runner_->Terminate(0);
        // Any other process started from the same tool path is ended too, so the folder is not
        // left half written.
        EndToolProcesses(run_.tools.dvdAuthor);
        AuthoringCleanup(run_.workDir, run_.TitleCount());
    }
    ReportFinished(JobOutcome::Cancelled);
}

} // namespace tl
