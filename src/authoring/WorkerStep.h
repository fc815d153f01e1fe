#pragma once
// A worker of the authoring steps (the menu pages of step 2, the XML files of
// step 3 with menus) as a step job: its reports become the job's progress and
// end, its info texts are left out (the run shows the step's own text).
#include <memory>
#include <utility>

#include "authoring/BackgroundJob.h"
#include "authoring/MenuTemplate.h"
#include "project/Job.h"

namespace tl {

template <class Worker>
class WorkerStep : public Job, private WorkerObserver {
public:
    WorkerStep(int step, UiThread& ui, MenuRunInputs inputs, JobSleep sleep = {})
        : step_(step), ui_(ui), inputs_(std::move(inputs)), sleep_(std::move(sleep))
    {}

    int Step() const override { return step_; }
    void Start() override
    {
        worker_ = std::make_unique<Worker>(ui_, static_cast<WorkerObserver&>(*this), inputs_, sleep_);
        worker_->Start();
    }
    void Cancel() override
    {
        if (HasFinished())
            return;
        if (worker_)
            worker_->Cancel();
        ReportFinished(JobOutcome::Cancelled);
    }
    bool Running() const override { return worker_ && !HasFinished(); }

    // What the worker said when it failed; empty until then.
    const std::string& Failure() const { return failure_; }
    // Called with the failure text instead of passing it on as the reason.
    std::function<void(const std::string& reason)> onFailure;

private:
    void OnProgress(int percent) override { ReportPercent(percent); }
    void OnInfo(const std::string&) override {}
    void OnFinished(bool ok, const std::string& reason) override
    {
        if (ok) {
            ReportFinished(JobOutcome::Succeeded);
            return;
        }
        failure_ = reason;
        if (onFailure) {
            onFailure(reason);
            ReportFinished(JobOutcome::Failed);
        } else {
            ReportFinished(JobOutcome::Failed, reason);
        }
    }

    int step_;
    UiThread& ui_;
    MenuRunInputs inputs_;
    JobSleep sleep_;
    std::string failure_;
    std::unique_ptr<Worker> worker_;
};

} // namespace tl
