#include "authoring/StructureStep.h"

#include <exception>

#include "authoring/DvdXmlWriter.h"
#include "platform/UiThread.h"
#include "project/RunContext.h"

namespace tl {

StructureStep::StructureStep(UiThread& ui, const RunContext& run, std::function<void()> writeSubpictures)
    : ui_(ui), run_(run), writeSubpictures_(std::move(writeSubpictures))
{
}

StructureStep::~StructureStep() = default;

bool StructureStep::Running() const
{
    return started_ && !HasFinished();
}

void StructureStep::Start()
{
    started_ = true;
    if (run_.settings.noMenus) {
        std::string failure;
        try {
            WriteNoMenuDvdXml(run_.workDir, run_.resourcesDir, run_.TitleCount());
        } catch (const std::exception& e) {
            failure = e.what();
        }
        ui_.Post([this, failure] {
            if (failure.empty())
                ReportFinished(JobOutcome::Succeeded);
            else
                ReportFinished(JobOutcome::Failed, failure);
        });
        return;
    }
    DvdXmlWorker::Hooks hooks;
    hooks.writeSubpictures = writeSubpictures_;
    hooks.progress = [this](int percent) { ReportPercent(percent); };
    hooks.completed = [this](const std::string& failure) {
        if (failure.empty())
            ReportFinished(JobOutcome::Succeeded);
        else
            ReportFinished(JobOutcome::Failed, failure);
    };
    worker_ = std::make_unique<DvdXmlWorker>(ui_, run_.workDir, run_.resourcesDir, run_.TitleCount(), std::move(hooks));
    worker_->Start();
}

void StructureStep::Cancel()
{
    if (HasFinished())
        return;
    worker_.reset();  // stops the pacing and waits for the thread
    ReportFinished(JobOutcome::Cancelled);
}

} // namespace tl
