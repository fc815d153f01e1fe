#pragma once
// Step 5 of the production run: the DVD author tool turns dvd.xml and the
// converted titles into DVD_DISC<n>/VIDEO_TS; its console report moves the
// progress bar, and its end cleans up and hands over to burning. Also the
// VIDEO_TS check that burning applies first, and the removals of the run's
// intermediate files and folders.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/OutputCarry.h"
#include "project/Job.h"

namespace tl {

class TRedirector;
class UiThread;
struct RunContext;

// ---- the run's intermediate files --------------------------------------------------

// Title-file group: n.mpg for every title, menu_final_p.mpg for every page,
// then dvd.xml. tempDir ends with a separator; missing files are skipped.
void AuthoringCleanup(const std::string& tempDir, int titleCount);
// Menu-file group: for every page menu_p.jpg, menu_p_mask_blue.png,
// menu_p_mask_red.png, menu_p.mpg, menu_back_p.m2v and p.xml, then menu.bat.
void RemoveMenuFileGroup(const std::string& tempDir, int titleCount);
// The folders VIDEO_TS and AUDIO_TS directly in tempDir, with all they hold.
void EndOfRunFolderCleanup(const std::string& tempDir);

// ---- the disc output folder --------------------------------------------------------

// Creates (with missing parents) and returns tempDir + "DVD_DISC" + n for the
// smallest n >= 1 whose folder does not exist yet; no trailing separator.
std::string ChooseDiscOutputFolder(const std::string& tempDir);

// Checks an authored VIDEO_TS folder: VIDEO_TS.VOB with its .IFO and .BUP, and
// every title set nn = 01..99 whose VTS_nn_0.VOB exists with its .IFO, .BUP
// and VTS_nn_1.VOB.
bool CheckVideoTs(const std::string& folder);

// Removes a disc output folder: every file and symbolic link in it, sub-folders
// recursively (a symbolic link to a folder is removed, never followed), then
// the folder itself. Failures are ignored; empty text or a missing folder
// does nothing.
void RemoveDiscFolder(const std::string& folder);

// ---- the author tool ----------------------------------------------------------------

// "{A}" -o "{D}" -x "{T}dvd.xml": D without a trailing separator. In the two
// arguments a double quote is written \" (and backslashes just before it
// doubled), so that the command line splits back into the same arguments.
std::string AuthorCommandLine(const std::string& toolPath, const std::string& discFolder, const std::string& tempDir);

// The authoring output parser: turns the tool's report into progress values.
class AuthoringOutputParser {
public:
    AuthoringOutputParser() = default;
    AuthoringOutputParser(std::string toolPath, std::string tempDir, int titleCount);

    // Progress for one line, or nothing when the line does not move the bar.
    // Tested in order, a later match winning: the tool path (20),
    // "STAT: Processing " + T with T + k + ".mpg" in the line (100 div N times
    // k + 1), "empty.mpg" (100).
    std::optional<int> LineProgress(const std::string& line) const;

    // One chunk of output: assembled into lines with carry (the unfinished last
    // line waits there while the process has not ended); setProgress is called
    // for every line that moves the bar.
    void Feed(std::string& carry, const char* bytes, std::size_t count, bool processEnded,
              const std::function<void(int percent)>& setProgress) const;

private:
    std::string toolPath_;
    std::string tempDir_;
    int titleCount_ = 0;
};

// Step 5 itself: a new runner for every run (AuthorRunner), the disc output
// folder chosen and recorded in the run context, the tool's report as
// progress. The exit code is not looked at: burning checks the VIDEO_TS
// folder first. A tool that cannot be started fails the job with the
// runner's error text.
class DvdBuildStep : public Job {
public:
    DvdBuildStep(UiThread& ui, RunContext& run);
    ~DvdBuildStep() override;
    DvdBuildStep(const DvdBuildStep&) = delete;
    DvdBuildStep& operator=(const DvdBuildStep&) = delete;

    int Step() const override { return 5; }
    void Start() override;
    // Ends the tool (and every other instance of it by its full path) and
    // removes the title-file group.
    void Cancel() override;
    bool Running() const override;

    // One chunk of the tool's output (standard output and error alike).
    void HandleOutput(const char* bytes, std::size_t count, bool processEnded);
    // The end of the tool: progress 100, the title-file group removed.
    void HandleEnd();

    // AuthorRunner of this run (nullptr before Start).
    TRedirector* Runner() const { return runner_.get(); }

private:
    UiThread& ui_;
    RunContext& run_;
    std::unique_ptr<TRedirector> runner_;
    std::string carry_;
    AuthoringOutputParser parser_;
    OutputTail tail_;
    bool started_ = false;
};

} // namespace tl
