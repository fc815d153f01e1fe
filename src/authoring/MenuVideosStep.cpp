/*
 * Runs the menu batch for step 4 through a TRedirector created in Start, and turns its end into
 * the job's outcome. Start sets up the runner, writes menu.bat from the run context and starts it.
 * Output from both streams is fed into tail_, and HandleEnd stores its lines in the run's
 * toolReport when the batch ends, then removes the intermediate menu files. A failure while
 * writing or starting the batch is reported through a task posted to the UI thread. Cancel stops
 * the runner and the tool processes and removes the menu-file group.
 */
#include "authoring/MenuVideosStep.h"

#include <exception>
#include <string>
#include <vector>

#include "authoring/DvdBuild.h"
#include "authoring/MenuBatch.h"
#include "platform/ProcessList.h"
#include "platform/Redirector.h"
#include "platform/UiThread.h"
#include "project/FileItem.h"
#include "project/RunContext.h"

namespace tl {

MenuVideosStep::MenuVideosStep(UiThread& ui, RunContext& run) : ui_(ui), run_(run) {}

MenuVideosStep::~MenuVideosStep() = default;

void MenuVideosStep::Start()
{
    started_ = true;
    runner_ = std::make_unique<TRedirector>(ui_);
    TRedirector& runner = *runner_;
    runner.SetInitialPriority(RunnerPriority(run_.settings.processPriority));
    runner.SetDefaultErrorMode(true);
    runner.BatchInterpreter = run_.tools.batchInterpreter;
    // What the menu tools say is kept: a broken VIDEO_TS folder later names it.
    tail_ = OutputTail();
    runner.OnData = [this](TRedirector& sender, const char* bytes, std::size_t count) {
        tail_.Feed(bytes, count, sender.ProcessEnded());
    };
    runner.OnErrorData = runner.OnData;
    runner.OnTerminated = [this](TRedirector&) { HandleEnd(); };
    runner.OnReaderFailed = [this](TRedirector&, const std::string& message) {
        ReportFinished(JobOutcome::Failed, message);
    };
    runner.KillOnDestroy = true;
    ReportPercent(0);
    try {
        WriteMenuBatch(MenuBatchJobFor(run_));
        runner.SetCommandLine(MenuBatchCommandLine(run_.workDir));
        runner.Execute();
    } catch (const std::exception& e) {
        const std::string reason = e.what();
        ui_.Post([this, reason] { ReportFinished(JobOutcome::Failed, reason); });
    }
}

void MenuVideosStep::HandleEnd()
{
    // The end of the batch after a cancel or a reader failure must not report a second outcome.
    if (HasFinished())
        return;
    ReportPercent(100);
    run_.toolReport = tail_.Lines();
    MenuCleanup(run_.workDir, run_.TitleCount());
    ReportFinished(JobOutcome::Succeeded);
}

void MenuVideosStep::Cancel()
{
    if (HasFinished())
        return;
    // Processes are ended and files removed only while the runner is active; otherwise Cancel just
    // reports Cancelled.
    if (runner_ && runner_->IsActive()) {
        runner_->Terminate(0);
        EndToolProcesses(std::vector<std::string>{run_.tools.stillStream, run_.tools.videoEncoder, run_.tools.muxer,
                                                  run_.tools.subMuxer});
        RemoveMenuFileGroup(run_.workDir, run_.TitleCount());
    }
    ReportFinished(JobOutcome::Cancelled);
}

} // namespace tl
