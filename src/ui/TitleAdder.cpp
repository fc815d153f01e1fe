#include "ui/TitleAdder.h"

#include <QTimer>

#include "platform/UserPrompts.h"
#include "project/MediaProbe.h"

namespace tl::ui {

TitleAdder::TitleAdder(tl::TitleList& titles, tl::UserPrompts& prompts, tl::UiThread& ui, QObject* parent)
    : QObject(parent), titles_(titles), prompts_(prompts), ui_(ui)
{}

TitleAdder::~TitleAdder()
{
    // Batches still waiting are never begun; the one being added stops with its job.
    waiting_.clear();
    adding_.reset();
}

void TitleAdder::Add(std::vector<std::string> paths, Then then)
{
    waiting_.push_back({std::move(paths), std::move(then)});
    if (!adding_)
        StartNext();
}

void TitleAdder::StartNext()
{
    if (waiting_.empty())
        return;
    Batch batch = std::move(waiting_.front());
    waiting_.pop_front();
    adding_ = std::make_unique<tl::AddFilesJob>(titles_, std::move(batch.paths), prompts_, ui_);
    adding_->SetFinishedHandler([this, then = std::move(batch.then)](const tl::JobResult& result) {
        if (then)
            then(result);
        if (result.outcome == tl::JobOutcome::Failed && !result.reason.empty())
            prompts_.ShowError(result.reason);
        // the job goes once its own call has returned
        QTimer::singleShot(0, this, [this] {
            adding_.reset();
            StartNext();
        });
    });
    adding_->Start();
}

} // namespace tl::ui
