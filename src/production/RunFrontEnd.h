#pragma once
// What a production run needs of a front end (the main window, the
// command-line program, a test). The run never opens a window: it says what
// happens, and questions go through tl::UserPrompts.
#include <string>

#include "project/Job.h"

namespace tl {

struct RunSummary {
    JobOutcome outcome = JobOutcome::Succeeded;
    int lastStep = 0;   // the step the run ended in (0: none started)
    std::string reason; // why a step failed, when it said
    // The finished disc output folder (DVD_DISC<n>, no trailing separator);
    // empty when the run did not get that far or the user threw it away.
    std::string discFolder;
    bool hadConversionErrors = false;
};

class RunFrontEnd {
public:
    virtual ~RunFrontEnd() = default;
    // Enables or disables the commands that must not be used during a run.
    virtual void LockUserInterface(bool lock) = 0;
    // The status line: the text of the running step.
    virtual void SetStatusText(const std::string& text) = 0;
    // A step is about to start: show it and observe the job (Job::SetObserver).
    virtual void StepStarting(Job& job) = 0;
    // The run is over, whatever its outcome: close what the run showed.
    virtual void RunEnded(const RunSummary& summary) = 0;
};

} // namespace tl
