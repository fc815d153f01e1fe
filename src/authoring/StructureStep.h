#pragma once
// Step 3 of a run without menus: the structure file dvd.xml, written at once
// on the user-interface thread. (With menus the XML worker writes it together
// with the subpicture files.)
#include "project/Job.h"

namespace tl {

class UiThread;
struct RunContext;

class StructureStep : public Job {
public:
    StructureStep(UiThread& ui, const RunContext& run);

    int Step() const override { return 3; }
    void Start() override;
    void Cancel() override;
    bool Running() const override { return started_ && !HasFinished(); }

private:
    UiThread& ui_;
    const RunContext& run_;
    bool started_ = false;
};

} // namespace tl
