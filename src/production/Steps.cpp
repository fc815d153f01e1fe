/*
 * Turns a step number into the job that does that step, and defines the job of step 6 when there
 * is no writer. DefaultSteps picks the job class from the step and from the run's settings: step 3
 * depends on noMenus, and step 6 depends on whether a burn station was set. FolderReadyStep starts
 * nothing inside Start. It posts its work to the user-interface thread, asks about the VIDEO_TS
 * folder, and then lets the disc check run while the window goes on. Each path ends in Decided,
 * and Job::ReportFinished keeps the end report single.
 */
#include "production/Steps.h"

#include "authoring/DiscCheck.h"
#include "authoring/DvdBuild.h"
#include "authoring/MenuComposer.h"
#include "authoring/MenuVideosStep.h"
#include "authoring/MenuXml.h"
#include "authoring/StructureStep.h"
#include "authoring/VideoTsQuestion.h"
#include "authoring/WorkerStep.h"
#include "lang/Catalogue.h"
#include "platform/UiThread.h"
#include "production/BurnSession.h"
#include "platform/UserPrompts.h"
#include "transcode/ConversionRun.h"

namespace tl {

namespace {

// Step 2: the menu pages. A failure is shown as a drawing error, with the
// worker's detail below it.
class MenuPagesStep : public WorkerStep<TBulidMenuImageThread> {
public:
    MenuPagesStep(UiThread& ui, UserPrompts& prompts, const RunContext& run)
        : WorkerStep<TBulidMenuImageThread>(2, ui, MenuRunInputsFor(run))
    {
        // The handler holds prompts by reference, so that UserPrompts must outlive the step.
        onFailure = [&prompts](const std::string& reason) {
            prompts.Message(reason, Text("IDS_main_MSG_Error"), MsgKind::None, MsgButtons::Ok);
        };
    }
};

} // namespace

DefaultSteps::DefaultSteps(UiThread& ui, UserPrompts& prompts, TRedirector& convertRunner)
    : ui_(ui), prompts_(prompts), convertRunner_(convertRunner)
{}

std::unique_ptr<Job> DefaultSteps::MakeStep(int step, RunContext& run)
{
    switch (step) {
    case 1: return std::make_unique<ConversionRun>(ui_, prompts_, run, convertRunner_);
    case 2: return std::make_unique<MenuPagesStep>(ui_, prompts_, run);
    case 3:
        // Without menus, step 3 lays out the disc structure directly instead of running the menu
        // XML worker.
        if (run.settings.noMenus)
            return std::make_unique<StructureStep>(ui_, run);
        return std::make_unique<WorkerStep<TBulidXMLThread>>(3, ui_, MenuRunInputsFor(run));
    case 4: return std::make_unique<MenuVideosStep>(ui_, run);
    case 5: return std::make_unique<DvdBuildStep>(ui_, run);
    case 6:
        if (station_)
            return std::make_unique<BurnSessionJob>(ui_, prompts_, *station_, run.discFolder, run.settings.dvdLabel,
                                                    &run);
        return std::make_unique<FolderReadyStep>(ui_, prompts_, run);
    // Any number outside 1..6 gives no job.
    default: return nullptr;
    }
}

FolderReadyStep::FolderReadyStep(UiThread& ui, UserPrompts& prompts, RunContext& run)
    : ui_(ui), prompts_(prompts), run_(run), check_(ui)
{}

void FolderReadyStep::Start()
{
    started_ = true;
    ui_.Post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || HasFinished())
            return;
        if (!ConfirmAuthoredVideoTs(run_.discFolder, run_.createdDiscFolder, prompts_, run_.toolReport))
            return Decided(false);
        // Checked again: the job may have ended or been released while the question was open.
        if (alive.expired() || HasFinished())
            return;
        // the disc reader works while the window goes on
        check_.CheckAuthored(
            run_, prompts_, [this](const std::string& line) { ReportInfo(line); },
            [this](bool goOn) {
                // After Cancel, a late answer from the check finds the job finished and is
                // dropped.
                if (!HasFinished())
                    Decided(goOn);
            });
    });
}

void FolderReadyStep::Decided(bool goOn)
{
    if (goOn) {
        ReportFinished(JobOutcome::Succeeded);
    } else {
        // Only a folder this run created is forgotten, so the run reports no disc folder; one that
        // existed before keeps its path.
        if (run_.createdDiscFolder)
            run_.discFolder.clear();
        ReportFinished(JobOutcome::Stopped);
    }
}

void FolderReadyStep::Cancel()
{
    // The check is stopped before the Cancelled report, so it cannot decide afterwards.
    check_.Stop();
    ReportFinished(JobOutcome::Cancelled);
}

} // namespace tl
