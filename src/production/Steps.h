#pragma once
// The jobs of the production run's steps as the program makes them.
#include <memory>

#include "authoring/DiscCheck.h"
#include "production/ProductionRun.h"

namespace tl {

struct BurnStation;
class TRedirector;
class UiThread;
class UserPrompts;

class DefaultSteps : public StepFactory {
public:
    // convertRunner: the run's ConvertRunner, handed to every step 1.
    DefaultSteps(UiThread& ui, UserPrompts& prompts, TRedirector& convertRunner);
    std::unique_ptr<Job> MakeStep(int step, RunContext& run) override;
    // With a station, step 6 burns to its writer; without one the run ends
    // with the folder ready (FolderReadyStep).
    void SetBurnStation(BurnStation* station) { station_ = station; }

private:
    BurnStation* station_ = nullptr;
    UiThread& ui_;
    UserPrompts& prompts_;
    TRedirector& convertRunner_;
};

// Step 6 without a writer: the VIDEO_TS check and the question when it
// fails. The run ends with the disc output folder ready to play or to burn.
class FolderReadyStep : public Job {
public:
    FolderReadyStep(UiThread& ui, UserPrompts& prompts, RunContext& run);
    int Step() const override { return 6; }
    void Start() override;
    void Cancel() override;
    bool Running() const override { return started_ && !HasFinished(); }

private:
    void Decided(bool goOn);

    UiThread& ui_;
    UserPrompts& prompts_;
    RunContext& run_;
    DiscCheckRun check_;
    bool started_ = false;
    // Gone with the job: the posted check does nothing once the job was let go.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tl
