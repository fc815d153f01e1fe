#include "production/Steps.h"

#include "authoring/DvdBuild.h"
#include "authoring/StructureStep.h"
#include "authoring/VideoTsQuestion.h"
#include "lang/Catalogue.h"
#include "platform/UiThread.h"
#include "platform/UserPrompts.h"
#include "transcode/ConversionRun.h"

namespace tl {

namespace {

// Menu pages cannot be drawn without an installed template: the step ends as
// a failed drawing does.
class MenuPagesUnavailable : public Job {
public:
    MenuPagesUnavailable(UiThread& ui, UserPrompts& prompts, int step) : ui_(ui), prompts_(prompts), step_(step) {}
    int Step() const override { return step_; }
    void Start() override
    {
        started_ = true;
        ui_.Post([this] {
            prompts_.Message(Text("IDS_main_MSG_BuildMenuImageError"), Text("IDS_main_MSG_Error"), MsgKind::None,
                             MsgButtons::Ok);
            ReportFinished(JobOutcome::Failed);
        });
    }
    void Cancel() override { ReportFinished(JobOutcome::Cancelled); }
    bool Running() const override { return started_ && !HasFinished(); }

private:
    UiThread& ui_;
    UserPrompts& prompts_;
    int step_;
    bool started_ = false;
};

} // namespace

DefaultSteps::DefaultSteps(UiThread& ui, UserPrompts& prompts, TRedirector& convertRunner)
    : ui_(ui), prompts_(prompts), convertRunner_(convertRunner)
{
}

std::unique_ptr<Job> DefaultSteps::MakeStep(int step, RunContext& run)
{
    switch (step) {
    case 1: return std::make_unique<ConversionRun>(ui_, prompts_, run, convertRunner_);
    case 3: return std::make_unique<StructureStep>(ui_, run);
    case 5: return std::make_unique<DvdBuildStep>(ui_, run);
    case 6: return std::make_unique<FolderReadyStep>(ui_, prompts_, run);
    default: return std::make_unique<MenuPagesUnavailable>(ui_, prompts_, step);
    }
}

FolderReadyStep::FolderReadyStep(UiThread& ui, UserPrompts& prompts, RunContext& run)
    : ui_(ui), prompts_(prompts), run_(run)
{
}

void FolderReadyStep::Start()
{
    started_ = true;
    ui_.Post([this] {
        if (HasFinished())
            return;
        if (ConfirmAuthoredVideoTs(run_.discFolder, run_.createdDiscFolder, prompts_)) {
            ReportFinished(JobOutcome::Succeeded);
        } else {
            if (run_.createdDiscFolder)
                run_.discFolder.clear();
            ReportFinished(JobOutcome::Stopped);
        }
    });
}

void FolderReadyStep::Cancel()
{
    ReportFinished(JobOutcome::Cancelled);
}

} // namespace tl
