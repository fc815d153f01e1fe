#pragma once
// Files added to the window's title list, batch after batch: each batch is an
// AddFilesJob (every file read while the window goes on); a batch given while
// another is being added waits for it. When a batch has ended its follow-up
// runs (selection, last folder, size bar), and a failure is shown in a box.
#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "project/Job.h"

namespace tl {
class AddFilesJob;
class TitleList;
class UiThread;
class UserPrompts;
} // namespace tl

namespace tl::ui {

class TitleAdder : public QObject {
public:
    using Then = std::function<void(const tl::JobResult&)>;

    TitleAdder(tl::TitleList& titles, tl::UserPrompts& prompts, tl::UiThread& ui, QObject* parent = nullptr);
    ~TitleAdder() override;

    // Adds the files once the batches given before have ended; then runs
    // when this batch has ended (before a failure's box).
    void Add(std::vector<std::string> paths, Then then);
    // A batch is being added.
    bool Adding() const { return adding_ != nullptr; }

private:
    void StartNext();

    struct Batch {
        std::vector<std::string> paths;
        Then then;
    };
    tl::TitleList& titles_;
    tl::UserPrompts& prompts_;
    tl::UiThread& ui_;
    std::unique_ptr<tl::AddFilesJob> adding_;
    std::deque<Batch> waiting_;
};

} // namespace tl::ui
