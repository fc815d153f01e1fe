#pragma once
// The production run: checks Burn's preconditions, takes the run context and
// works through the steps 1 → 2 → 3 → 4 → 5 → 6 (2 and 4 skipped without
// menus). Each step is a job started from the event loop, as a posted message
// would start it; a step's end starts the next one. Nothing runs once the run
// is cancelled. Everything here runs on the user-interface thread.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FolderLock.h"
#include "platform/Redirector.h"
#include "production/RunFrontEnd.h"
#include "project/Job.h"
#include "project/RunContext.h"

namespace tl {

struct BurnStation;
class TitleList;
class UiThread;
class UserPrompts;

// Makes the job of one step. The run owns each job while it runs.
class StepFactory {
public:
    virtual ~StepFactory() = default;
    virtual std::unique_ptr<Job> MakeStep(int step, RunContext& run) = 0;
};

class ProductionRun {
public:
    ProductionRun(UiThread& ui, UserPrompts& prompts, RunFrontEnd& frontEnd);
    ~ProductionRun();
    ProductionRun(const ProductionRun&) = delete;
    ProductionRun& operator=(const ProductionRun&) = delete;

    // Replaces the jobs the run makes (tests drive the sequence with fakes).
    void SetStepFactory(std::unique_ptr<StepFactory> factory);
    // Step 6 burns to the station's writer (the default steps only); nullptr:
    // the run ends with the folder ready.
    void SetBurnStation(BurnStation* station);

    // The Burn action: locks the front end, checks the preconditions (each
    // failure is shown and unlocks again), takes the working folder for this
    // run alone, makes the run context of the titles and the settings and
    // posts step 1. True when the run started.
    bool Burn(const TitleList& titles, const RunSettings& settings);
    // Why the last Burn did not start: the installation lacks the transcoder,
    // or the input (titles, working folder, settings) was refused.
    enum class Refusal { None, Installation, Input };
    Refusal LastRefusal() const { return refusal_; }

    // The conversion dialog's close request (Cancel, Esc, close box): asks
    // whether to stop; true when the dialog may close.
    bool RequestCancel();
    // Cancels the run: the running step is cancelled and no later step runs.
    void Cancel();

    bool Active() const { return active_; }
    bool Cancelled() const { return cancelled_; }
    const RunContext& Context() const { return run_; }
    // The job of the running step, or nullptr.
    Job* CurrentJob() const { return job_.get(); }
    // The steps of the current run, in order.
    const std::vector<int>& Steps() const { return steps_; }
    // ConvertRunner: created with the controller, reused for every run.
    TRedirector& ConvertRunner() { return convertRunner_; }

private:
    // The run context when every check has passed.
    std::optional<RunContext> CheckPreconditions(const TitleList& titles, const RunSettings& settings);
    void PostStep(std::size_t index);
    void RunStep(std::size_t index);
    void StepFinished(std::size_t index, const JobResult& result);
    void EndRun(JobOutcome outcome, const std::string& reason);

    UiThread& ui_;
    UserPrompts& prompts_;
    RunFrontEnd& frontEnd_;
    std::unique_ptr<StepFactory> factory_;
    TRedirector convertRunner_;

    RunContext run_;
    // Held from the start of a run to the end of its clean-up: a second run
    // (in this program or another) is refused the working folder meanwhile.
    std::optional<FolderLock> folderLock_;
    Refusal refusal_ = Refusal::None;
    std::vector<int> steps_;
    std::unique_ptr<Job> job_;
    // The job whose end report is being handled stays alive until the next
    // posted step replaces it.
    std::unique_ptr<Job> retired_;
    bool active_ = false;
    bool cancelled_ = false;
    bool hadConversionErrors_ = false;
    int lastStep_ = 0;
    unsigned generation_ = 0;
};

// The catalogue key of the status text of a step (1..6).
const char* StepStatusKey(int step);

} // namespace tl
