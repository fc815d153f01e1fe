#include "production/ProductionRun.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "app/Format.h"
#include "authoring/DvdBuild.h"
#include "authoring/TitleLimit.h"
#include "lang/Catalogue.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UiThread.h"
#include "platform/UserPrompts.h"
#include "production/Steps.h"
#include "project/SizeBudget.h"
#include "project/TitleList.h"
#include "project/TitleStreams.h"

namespace tl {

namespace {

bool FolderExistsOrCreated(const std::string& folder)
{
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec))
        return true;
    std::filesystem::create_directories(folder, ec);
    return !ec && std::filesystem::is_directory(folder, ec);
}

} // namespace

const char* StepStatusKey(int step)
{
    switch (step) {
    case 1: return "STR_PROCESS_BurnDVDStep1";
    case 2: return "STR_PROCESSOTHER_BurnDVDStep2";
    case 3: return "STR_PROCESSOTHER_BurnDVDStep3";
    case 4: return "STR_PROCESSOTHER_BurnDVDStep4";
    case 5: return "STR_PROCESSOTHER_BurnDVDStep5";
    default: return "STR_PROCESSOTHER_BurnDVDStep6";
    }
}

ProductionRun::ProductionRun(UiThread& ui, UserPrompts& prompts, RunFrontEnd& frontEnd)
    : ui_(ui), prompts_(prompts), frontEnd_(frontEnd), convertRunner_(ui)
{
    factory_ = std::make_unique<DefaultSteps>(ui_, prompts_, convertRunner_);
}

ProductionRun::~ProductionRun()
{
    ++generation_; // posted steps of this run find nobody
    if (job_ && !job_->HasFinished()) {
        job_->SetFinishedHandler(nullptr);
        job_->Cancel();
    }
}

void ProductionRun::SetStepFactory(std::unique_ptr<StepFactory> factory)
{
    factory_ = std::move(factory);
}

void ProductionRun::SetBurnStation(BurnStation* station)
{
    if (auto* steps = dynamic_cast<DefaultSteps*>(factory_.get()))
        steps->SetBurnStation(station);
}

std::optional<RunContext> ProductionRun::CheckPreconditions(const TitleList& titles, const RunSettings& settings)
{
    const std::string hint = Text("STR_Hint");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(settings.tools.transcoder, ec)) {
        prompts_.Message(Format(Text("STR_MAIN_NoEncoder"), {settings.tools.transcoder}), hint, MsgKind::Warning,
                         MsgButtons::Ok);
        return std::nullopt;
    }
    if (titles.Empty()) {
        prompts_.Message(Text("STR_MAIN_NoFilesToEncode"), hint, MsgKind::Warning, MsgButtons::Ok);
        return std::nullopt;
    }
    // A list the disc structure cannot hold is refused before any title is converted.
    if (const std::string tooMany = TitleLimitProblem(titles.Count(), !settings.noMenus); !tooMany.empty()) {
        prompts_.Message(tooMany, hint, MsgKind::Warning, MsgButtons::Ok);
        return std::nullopt;
    }
    if (Trim(settings.workDir).empty()) {
        prompts_.Message(Text("STR_MAIN_DirEmpty"), hint, MsgKind::Confirmation, MsgButtons::Ok);
        return std::nullopt;
    }
    // The folder goes into batch lines and dvd.xml, which can hold neither
    // line breaks nor other control characters nor broken UTF-8.
    if (!IsUsableFolderPath(settings.workDir)) {
        prompts_.Message(Format(Text("TLAPP_BadWorkingFolder"), {VisibleLineBreaks(settings.workDir)}), hint,
                         MsgKind::Warning, MsgButtons::Ok);
        return std::nullopt;
    }
    if (!FolderExistsOrCreated(Trim(settings.workDir))) {
        prompts_.Message(Text("STR_MAIN_FailToCreate"), hint, MsgKind::Confirmation, MsgButtons::Ok);
        return std::nullopt;
    }
    RunContext run = SnapshotRun(titles, settings);
    // With fitting on: a list that cannot fit stops here, before any conversion.
    if (run.fit && !ConfirmDiscFit(*run.fit, BudgetSettingsFor(settings).capacityBytes, prompts_))
        return std::nullopt;
    return run;
}

bool ProductionRun::Burn(const TitleList& titles, const RunSettings& settings)
{
    if (active_)
        return false;
    frontEnd_.LockUserInterface(true);
    cancelled_ = false;
    std::optional<RunContext> run = CheckPreconditions(titles, settings);
    if (!run) {
        frontEnd_.LockUserInterface(false);
        return false;
    }

    run_ = std::move(*run);
    steps_ = run_.settings.noMenus ? std::vector<int>{1, 3, 5, 6} : std::vector<int>{1, 2, 3, 4, 5, 6};
    hadConversionErrors_ = false;
    lastStep_ = 0;
    active_ = true;
    ++generation_;
    PostStep(0);
    return true;
}

void ProductionRun::PostStep(std::size_t index)
{
    ui_.Post([this, index, generation = generation_] {
        if (generation == generation_)
            RunStep(index);
    });
}

void ProductionRun::RunStep(std::size_t index)
{
    retired_.reset();
    if (cancelled_ || !active_ || index >= steps_.size())
        return;
    const int step = steps_[index];
    lastStep_ = step;
    job_ = factory_->MakeStep(step, run_);
    if (!job_) {
        EndRun(JobOutcome::Failed, {});
        return;
    }
    job_->SetFinishedHandler([this, index](const JobResult& result) { StepFinished(index, result); });
    frontEnd_.StepStarting(*job_);
    frontEnd_.SetStatusText(Text(StepStatusKey(step)));
    // The step's work begins from the loop, once what is pending (the new
    // text painted) has been handled.
    ui_.Post([this, job = job_.get(), generation = generation_] {
        if (generation == generation_ && !cancelled_ && active_ && job_.get() == job)
            job->Start();
    });
}

void ProductionRun::StepFinished(std::size_t index, const JobResult& result)
{
    // The job is still on the call stack: it goes only when the next step runs.
    retired_ = std::move(job_);
    const int step = index < steps_.size() ? steps_[index] : 0;
    if (step == 1 && result.hadErrors) {
        hadConversionErrors_ = true;
        prompts_.Message(Text("STR_MAIN_AnErrorOccurred"), Text("STR_MAIN_Oops"), MsgKind::Warning, MsgButtons::Ok);
    }
    if (result.outcome == JobOutcome::Failed && !result.reason.empty())
        prompts_.ShowError(result.reason);

    if (result.outcome == JobOutcome::Succeeded && !cancelled_ && index + 1 < steps_.size()) {
        PostStep(index + 1);
        return;
    }
    EndRun(cancelled_ ? JobOutcome::Cancelled : result.outcome, result.reason);
}

bool ProductionRun::RequestCancel()
{
    if (!active_ || !job_ || job_->HasFinished())
        return true;
    const unsigned generation = generation_;
    const int step = lastStep_;
    const MsgResult answer =
        prompts_.ButtonCaptionDialog(Text("STR_PROCESS_AbortEncoding"), Text("STR_Question"), MsgKind::Confirmation,
                                     {Text("STR_Yes"), Text("STR_Cancel")}, MsgButtons::OkCancel);
    // The step asked about may have ended while the question was open, and
    // the next one may already run: the answer was about that step, so the
    // run goes on whatever it was.
    if (!active_ || generation != generation_ || step != lastStep_ || !job_ || job_->HasFinished())
        return true;
    if (answer != MsgResult::Ok)
        return false;
    Cancel();
    return true;
}

void ProductionRun::Cancel()
{
    if (!active_ || cancelled_)
        return;
    cancelled_ = true;
    if (job_ && !job_->HasFinished()) {
        job_->Cancel(); // its end report ends the run
        if (active_ && job_ && !job_->HasFinished())
            EndRun(JobOutcome::Cancelled, {});
        return;
    }
    EndRun(JobOutcome::Cancelled, {});
}

void ProductionRun::EndRun(JobOutcome outcome, const std::string& reason)
{
    if (!active_)
        return;
    active_ = false;
    ++generation_;
    // A step that is still running (the run ended in a message box of the
    // step before it) is stopped, and its tools with it.
    if (job_ && !job_->HasFinished()) {
        job_->SetFinishedHandler(nullptr);
        job_->Cancel();
    }
    if (job_)
        retired_ = std::move(job_);
    frontEnd_.LockUserInterface(false);
    // The titles' track lists served the structure file and the disc check.
    if (lastStep_ >= 1)
        RemoveTrackLists(AddTrailingBackslash(run_.workDir), run_.TitleCount());
    if (lastStep_ >= 2) {
        EndOfRunFolderCleanup(run_.workDir);
        // A run that made no disc leaves none of its half-made files behind
        // (a menu page drawn halfway, the converted titles).
        if (outcome != JobOutcome::Succeeded) {
            const std::string work = AddTrailingBackslash(run_.workDir);
            RemoveMenuFileGroup(work, run_.TitleCount());
            AuthoringCleanup(work, run_.TitleCount());
        }
    }

    RunSummary summary;
    summary.outcome = outcome;
    summary.lastStep = lastStep_;
    summary.reason = reason;
    summary.hadConversionErrors = hadConversionErrors_;
    if (outcome == JobOutcome::Succeeded)
        summary.discFolder = run_.discFolder;
    frontEnd_.RunEnded(summary);
    // the last job goes once its own call has returned
    ui_.Post([this, generation = generation_] {
        if (generation == generation_)
            retired_.reset();
    });
}

} // namespace tl
