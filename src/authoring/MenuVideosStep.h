#pragma once
// Step 4 of a run with menus: menu.bat turns every menu page into its menu
// video through the still-stream tool, the video encoder, the multiplexer and
// the subpicture multiplexer. A new runner (MenuRunner) runs the batch; its
// output is read and dropped. When the batch ends the intermediate menu files
// are removed and the final menu videos stay for step 5. The batch's exit
// code is not looked at: the authoring check finds a broken menu.
#include <memory>

#include "platform/OutputCarry.h"
#include "project/Job.h"

namespace tl {

class TRedirector;
class UiThread;
struct RunContext;

class MenuVideosStep : public Job {
public:
    MenuVideosStep(UiThread& ui, RunContext& run);
    ~MenuVideosStep() override;
    MenuVideosStep(const MenuVideosStep&) = delete;
    MenuVideosStep& operator=(const MenuVideosStep&) = delete;

    int Step() const override { return 4; }
    void Start() override;
    // Ends the batch and the four tools (by their full paths) and removes the
    // menu-file group.
    void Cancel() override;
    bool Running() const override { return started_ && !HasFinished(); }

    TRedirector* Runner() const { return runner_.get(); }

private:
    void HandleEnd();

    UiThread& ui_;
    RunContext& run_;
    OutputTail tail_;
    std::unique_ptr<TRedirector> runner_;
    bool started_ = false;
};

} // namespace tl
