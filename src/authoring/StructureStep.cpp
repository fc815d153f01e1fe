/*
 * Writes the structure file synchronously inside Start and posts the outcome to the user-interface
 * thread, so the job's end is reported only after Start has returned; a thrown std::exception
 * becomes the failure text.
 */
#include "authoring/StructureStep.h"

#include <exception>
#include <string>

#include "authoring/DvdXmlWriter.h"
#include "platform/UiThread.h"
#include "project/RunContext.h"

namespace tl {

StructureStep::StructureStep(UiThread& ui, const RunContext& run) : ui_(ui), run_(run) {}

void StructureStep::Start()
{
    started_ = true;
    std::string failure;
    try {
        WriteNoMenuDvdXml(run_.workDir, run_.resourcesDir, run_.TitleCount(), run_.settings.videoFormat);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    ui_.Post([this, failure] {
        if (failure.empty())
            ReportFinished(JobOutcome::Succeeded);
        else
            ReportFinished(JobOutcome::Failed, failure);
    });
}

void StructureStep::Cancel()
{
    // Reports the cancelled end at once, whether or not Start ran.
    ReportFinished(JobOutcome::Cancelled);
}

} // namespace tl
