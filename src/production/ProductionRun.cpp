#include "production/ProductionRun.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "app/Format.h"
#include "app/ToolCheck.h"
#include "authoring/DvdBuild.h"
#include "authoring/MenuComposer.h"
#include "authoring/MenuTemplate.h"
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
        prompts_.Message(Format(Text("STR_MAIN_NoEncoder"), {VisibleControls(settings.tools.transcoder)}), hint,
                         MsgKind::Warning, MsgButtons::Ok);
        refusal_ = Refusal::Installation;
        return std::nullopt;
    }
    // The programs the adapters hand the work to: a missing one is named
    // now, with its package, instead of failing a step after the conversion.
    if (const std::string missing = MissingToolsText(MissingTools(CheckTools(false), !settings.noMenus));
        !missing.empty()) {
        prompts_.Message(missing, hint, MsgKind::Warning, MsgButtons::Ok);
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
        prompts_.Message(Format(Text("TLAPP_BadWorkingFolder"), {VisibleControls(settings.workDir)}), hint,
                         MsgKind::Warning, MsgButtons::Ok);
        return std::nullopt;
    }
    RunContext run = SnapshotRun(titles, settings);
    // A template that cannot make menu pages is refused before anything is
    // converted, not found out in step 2.
    if (!settings.noMenus) {
        if (const std::string bad = MenuTemplateProblem(run.templateDir, static_cast<int>(settings.videoFormat));
            !bad.empty()) {
            prompts_.Message(bad, hint, MsgKind::Warning, MsgButtons::Ok);
            return std::nullopt;
        }
    }
    // With fitting on: a list that cannot fit stops here, before any
    // conversion and before a folder is made for it.
    if (run.fit && !ConfirmDiscFit(*run.fit, BudgetSettingsFor(settings).capacityBytes, prompts_))
        return std::nullopt;
    const std::string folder = Trim(settings.workDir);
    if (!FolderExistsOrCreated(folder)) {
        prompts_.Message(Text("STR_MAIN_FailToCreate"), hint, MsgKind::Confirmation, MsgButtons::Ok);
        return std::nullopt;
    }
    // One run per working folder: another run's files would be taken for
    // this run's, and this run's for the other's.
    FolderLock::Attempt attempt = FolderLock::Take(folder);
    if (attempt.outcome != FolderLock::Outcome::Taken) {
        const char* key =
            attempt.outcome == FolderLock::Outcome::Busy ? "TLAPP_WorkingFolderBusy" : "TLAPP_WorkingFolderNotWritable";
        prompts_.Message(Format(Text(key), {VisibleControls(folder)}), hint, MsgKind::Warning, MsgButtons::Ok);
        return std::nullopt;
    }
    folderLock_ = std::move(attempt.lock);
    return run;
}

bool ProductionRun::Burn(const TitleList& titles, const RunSettings& settings)
{
    if (active_)
        return false;
    frontEnd_.LockUserInterface(true);
    cancelled_ = false;
    refusal_ = Refusal::Input;
    std::optional<RunContext> run = CheckPreconditions(titles, settings);
    if (!run) {
        frontEnd_.LockUserInterface(false);
        return false;
    }
    refusal_ = Refusal::None;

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
    if (lastStep_ >= 2)
        EndOfRunFolderCleanup(run_.workDir);
    // However a run ends, its working folder keeps nothing of it but a
    // finished disc folder: no thumbnail (a disc without menus never drew
    // them away), and after a run that made no disc none of its half-made
    // files (the converted titles, a menu page drawn halfway, a disc folder
    // the author tool had only begun to fill).
    const std::string work = AddTrailingBackslash(run_.workDir);
    DeleteThumbnails(work, run_.TitleCount());
    if (outcome != JobOutcome::Succeeded) {
        RemoveMenuFileGroup(work, run_.TitleCount());
        AuthoringCleanup(work, run_.TitleCount());
        if (lastStep_ == 5 && run_.createdDiscFolder && !run_.discFolder.empty()) {
            RemoveDiscFolder(run_.discFolder);
            run_.discFolder.clear();
        }
    }
    folderLock_.reset();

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
