/*
 * Erases the rewritable disc in the burner's selected device as a job started from the event loop.
 * Start posts Run. Run checks the disc with CheckErasable, copies the settings into the burner's
 * erase options, hooks the erase-progress event and calls EraseDisc, whose completion lands in
 * Erased. The shared alive_ flag is cleared in the destructor, so a queued Run or a late
 * completion does nothing once the job is gone.
 */
#include "burn/EraseJob.h"

#include "app/Format.h"
#include "burn/Burner.h"
#include "burn/BurnTypes.h"
#include "engine/DiscTypes.h"
#include "lang/Catalogue.h"
#include "platform/Error.h"
#include "platform/UiThread.h"

namespace tl {

// When the burner lists no write speeds, the erase speed fields keep whatever they held before.
void ReadEraseSettings(TsbBurner& burner, const EraseSettings& settings)
{
    TsbEraseOptions& options = burner.EraseOptions;
    options.FullErase = settings.fullErase;
    if (!burner.WriteSpeeds.Items.empty()) {
        options.EraseSpeedX = burner.WriteSpeeds.Items.front().SpeedInPoint;
        options.EraseSpeedKBps = burner.WriteSpeeds.Items.front().SpeedInSize;
    }
    options.EjectAfterErase = settings.ejectAfter;
    options.ShowEraseProgress = true;
}

bool DiscIsBlank(const TsbBurner& burner)
{
    // Both conditions must hold: free space equal to the total, and nothing used.
    return burner.DiscSpace.Free == burner.DiscSpace.Total && burner.DiscSpace.Used == 0;
}

EraseRefusal CheckErasable(const TsbBurner& burner)
{
    // The checks run in order and the first that matches decides; a refusal left empty means the
    // disc can be erased. A Grabber of 0 counts as no device.
    EraseRefusal refusal;
    if (burner.Grabber == 0) {
        refusal.message = Text("IDS_Main_MSG_NoFindDevice");
        refusal.detail = Text("TLAPP_EraseNoWriter");
    } else if (burner.DiscType == DISC_TYPE_NO_MEDIA || burner.DiscType == DISC_TYPE_UNKNOWN) {
        refusal.message = Text("IDS_main_MSG_NoDisc");
        refusal.detail = Text("TLAPP_EraseNoDisc");
    } else if (!IsRewritableDisc(burner.DiscType)) {
        // A write-once or read-only disc: the drive is not asked at all.
        refusal.message = Text("IDS_ERASEDISC_LABEL_Status_EraseError");
        refusal.detail = Format(Text("TLAPP_EraseWriteOnce"), {DiscTypeName(burner.DiscType)});
    }
    return refusal;
}

EraseJob::EraseJob(TsbBurner& burner, EraseSettings settings) : burner_(burner), settings_(settings) {}

EraseJob::~EraseJob()
{
    *alive_ = false;
    // Drops the progress hook that Run registered under this, so no erase event reaches a
    // destroyed job.
    burner_.Events().Detach(this);
}

void EraseJob::Start()
{
    // A second Start, or one after the job has finished, posts nothing.
    if (started_ || HasFinished())
        return;
    started_ = true;
    // The lambda's copy of alive_ outlives the job, so a Run queued before destruction sees false
    // and returns.
    burner_.Ui().Post([this, alive = alive_] {
        if (*alive)
            Run();
    });
}

void EraseJob::Cancel()
{
    // Once blanking_ is set the drive cannot be stopped, so the request is ignored and Erased
    // later reports the real outcome.
    if (HasFinished() || blanking_)
        return;
    cancelled_ = true;
    Finish({JobOutcome::Cancelled, {}, false});
}

void EraseJob::Finish(const JobResult& result)
{
    result_ = result;
    ReportFinished(result);
}

void EraseJob::Progressed(int percent)
{
    percent_ = percent;
    ReportPercent(percent);
    // Above 99 percent the status switches to the time hint: 42 gives the erasing text, 100 the
    // hint. ReportInfo fires only when the text changes.
    const std::string info = Text(percent > 99 ? "IDS_ERASEDISC_MSG_TimeHint" : "IDS_ERASEDISC_LABEL_Status_Erasing");
    if (info != lastInfo_) {
        lastInfo_ = info;
        ReportInfo(info);
    }
}

void EraseJob::Run()
{
    // Cancel may run between Start's post and this call; cancelled_ then keeps the erase from
    // starting.
    if (HasFinished() || cancelled_)
        return;
    const EraseRefusal refusal = CheckErasable(burner_);
    if (refusal.Refused()) {
        detail_ = refusal.detail;
        Finish({JobOutcome::Failed, refusal.message, false});
        return;
    }

    ReadEraseSettings(burner_, settings_);
    burner_.Events().SetOnEraseProgress(
        [this](void* sender, int percent) {
            // Events whose sender is not this job's burner are ignored.
            if (sender == &burner_)
                Progressed(percent);
        },
        this);

    lastInfo_ = Text("IDS_ERASEDISC_LABEL_Status_StartErase");
    ReportInfo(lastInfo_);
    // Set before EraseDisc so that a Cancel arriving while the drive blanks is refused.
    blanking_ = true;
    try {
        burner_.EraseDisc([this, alive = alive_](const std::exception_ptr& error) {
            if (*alive)
                Erased(error);
        });
    } catch (...) {
        // A synchronous throw goes through the same failure path as an error passed to the
        // completion.
        Erased(std::current_exception());
    }
}

void EraseJob::Erased(const std::exception_ptr& error)
{
    blanking_ = false;
    // Progress events stop before the outcome is reported.
    burner_.Events().Detach(this);
    if (error) {
        detail_ = ErrorMessage(error); // the engine log could not be written
        Finish({JobOutcome::Failed, Text("IDS_ERASEDISC_LABEL_Status_EraseError"), false});
    } else if (burner_.OperationOK) {
        ReportInfo(Text("IDS_ERASEDISC_LABEL_Status_EraseCompleted"));
        Finish({JobOutcome::Succeeded, {}, false});
    } else {
        detail_ = burner_.LastError;
        Finish({JobOutcome::Failed, Text("IDS_ERASEDISC_LABEL_Status_EraseError"), false});
    }
}

} // namespace tl
