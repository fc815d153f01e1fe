#pragma once
// Step 3 of the production run: the structure file dvd.xml (and, with menus,
// the subpicture files) in the working folder. Without menus the file is
// written at once on the user-interface thread; with menus the XML worker
// writes it on its own thread and reports its progress.
#include <functional>
#include <memory>

#include "project/Job.h"

namespace tl {

class DvdXmlWorker;
class UiThread;
struct RunContext;

class StructureStep : public Job {
public:
    // writeSubpictures: writes the subpicture files of a run with menus on the
    // worker thread (empty: none).
    StructureStep(UiThread& ui, const RunContext& run, std::function<void()> writeSubpictures = {});
    ~StructureStep() override;
    StructureStep(const StructureStep&) = delete;
    StructureStep& operator=(const StructureStep&) = delete;

    int Step() const override { return 3; }
    void Start() override;
    void Cancel() override;
    bool Running() const override;

private:
    UiThread& ui_;
    const RunContext& run_;
    std::function<void()> writeSubpictures_;
    std::unique_ptr<DvdXmlWorker> worker_;
    bool started_ = false;
};

} // namespace tl
