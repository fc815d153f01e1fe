#pragma once
// The jobs of the production run's steps as the program makes them.
#include <memory>

#include "production/ProductionRun.h"

namespace tl {

class TRedirector;
class UiThread;
class UserPrompts;

class DefaultSteps : public StepFactory {
public:
    // convertRunner: the run's ConvertRunner, handed to every step 1.
    DefaultSteps(UiThread& ui, UserPrompts& prompts, TRedirector& convertRunner);
    std::unique_ptr<Job> MakeStep(int step, RunContext& run) override;

private:
    UiThread& ui_;
    UserPrompts& prompts_;
    TRedirector& convertRunner_;
};

// Step 6 for now: the VIDEO_TS check and the question when it fails. The run
// ends with the disc output folder ready to play or to burn.
class FolderReadyStep : public Job {
public:
    FolderReadyStep(UiThread& ui, UserPrompts& prompts, RunContext& run);
    int Step() const override { return 6; }
    void Start() override;
    void Cancel() override;
    bool Running() const override { return started_ && !HasFinished(); }

private:
    UiThread& ui_;
    UserPrompts& prompts_;
    RunContext& run_;
    bool started_ = false;
};

} // namespace tl
