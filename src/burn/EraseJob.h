#pragma once
// Erasing the rewritable disc in a burner's device, as a job: the erase
// dialog, the burn session's erase offer and tessaline-cli all run it. The
// engine's blank cannot be cancelled and reports no progress, so the job
// reports the burner's timed progress (0 .. 100 %) while the blank runs.
//
// Use (user-interface thread; the burner has its device selected):
//   EraseJob job(burner, {.fullErase = false, .ejectAfter = false});
//   job.SetObserver(&view);                     // percent and status texts
//   job.SetFinishedHandler([](const JobResult& r) { … r.reason, job.Detail() … });
//   job.Start();                                // the erase starts from the event loop
// The drive blanks on the burner's worker thread; the job forwards the
// burner's erase events and finishes when the burner posts the erase's end.
#include <exception>
#include <memory>
#include <string>

#include "project/Job.h"

namespace tl {

class TsbBurner;

struct EraseSettings {
    bool fullErase = false;  // a full erase instead of a quick one
    bool ejectAfter = false; // eject the disc when the erase has ended
};

// The burner's erase options as the erase dialog reads them: the first listed
// write speed (whatever the speed box shows), progress shown.
void ReadEraseSettings(TsbBurner& burner, const EraseSettings& settings);

// Why the disc in the burner's device is not erased: no device open, no disc,
// a disc that is not rewritable. message is the catalogue text to show, detail
// says more. An empty message: the disc can be erased.
struct EraseRefusal {
    std::string message;
    std::string detail;
    bool Refused() const { return !message.empty(); }
};
EraseRefusal CheckErasable(const TsbBurner& burner);

// True when the disc in the burner's device holds nothing (free equals total).
bool DiscIsBlank(const TsbBurner& burner);

class EraseJob : public Job {
public:
    EraseJob(TsbBurner& burner, EraseSettings settings);
    ~EraseJob() override;
    EraseJob(const EraseJob&) = delete;
    EraseJob& operator=(const EraseJob&) = delete;

    int Step() const override { return 0; }
    void Start() override;
    // Before the erase has begun: it never begins and the job finishes
    // Cancelled. Once the drive is blanking, the blank goes on to its end
    // and the job reports its real outcome.
    void Cancel() override;
    bool Running() const override { return started_ && !HasFinished(); }

    // The engine's failure text, or what a refusal says beyond its message.
    const std::string& Detail() const { return detail_; }
    // The last percent reported (-1 before the erase began).
    int Percent() const { return percent_; }
    // The blank is under way (a cancel no longer stops it).
    bool Blanking() const { return blanking_; }

private:
    void Run();
    void Erased(const std::exception_ptr& error);
    void Progressed(int percent);
    void Finish(const JobResult& result);

    TsbBurner& burner_;
    EraseSettings settings_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool started_ = false;
    bool cancelled_ = false;
    bool blanking_ = false;
    int percent_ = -1;
    std::string lastInfo_;
    std::string detail_;
    JobResult result_;
};

} // namespace tl
