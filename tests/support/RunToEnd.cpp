/*
 * Drives asynchronous writer-list, burner and job work to its end on a test's event loop. Each
 * wrapper hands RunToEnd a lambda that starts the work with a completion; RunToEnd then spins the
 * loop until that completion fires or a minute passes, and rethrows any error it carried.
 */
#include "support/RunToEnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <optional>

#include "burn/Burner.h"
#include "burn/DeviceFinder.h"
#include "burn/WriterList.h"
#include "project/MediaProbe.h"

namespace tl::test {

namespace {

constexpr std::chrono::minutes kLongest{1};

// Runs start(end) and the loop until end has been called; raises its error.
void RunToEnd(EventLoop& loop, const std::function<void(Completion)>& start)
{
    // Empty means not ended yet; a null pointer inside means ended without error.
    std::optional<std::exception_ptr> ended;
    start([&ended](std::exception_ptr error) { ended = std::move(error); });
    // On a timeout EXPECT fails the test but the function still returns, with nothing to rethrow.
    EXPECT_TRUE(loop.RunUntil([&ended] { return ended.has_value(); }, kLongest)) << "the end never came";
    if (ended && *ended)
        std::rethrow_exception(*ended);
}

} // namespace

void RefreshWriters(TsbWriterList& writers, EventLoop& loop, bool showProgress, bool rescan)
{
    RunToEnd(loop, [&](Completion done) { writers.RefreshWriters(showProgress, std::move(done), rescan); });
}

void Find(TsbDeviceFinder& finder, EventLoop& loop, bool showProgress)
{
    // Find's callback carries no error, so the wrapper reports a plain end.
    RunToEnd(loop, [&](Completion done) { finder.Find(showProgress, [done = std::move(done)] { done(nullptr); }); });
}

void BurnVideo(TsbBurner& burner, EventLoop& loop)
{
    RunToEnd(loop, [&](Completion done) { burner.BurnVideo(std::move(done)); });
}

void EraseDisc(TsbBurner& burner, EventLoop& loop)
{
    RunToEnd(loop, [&](Completion done) { burner.EraseDisc(std::move(done)); });
}

JobResult RunJob(Job& job, EventLoop& loop)
{
    std::optional<JobResult> result;
    job.SetFinishedHandler([&result](const JobResult& r) { result = r; });
    job.Start();
    EXPECT_TRUE(loop.RunUntil([&result] { return result.has_value(); }, kLongest)) << "the job never finished";
    // On a timeout the caller still gets a value: a failed outcome with "no end".
    return result.value_or(JobResult{JobOutcome::Failed, "no end", false});
}

JobResult AddTitles(TitleList& list, const std::vector<std::string>& paths, UserPrompts& prompts, EventLoop& loop)
{
    AddFilesJob job(list, paths, prompts, loop);
    return RunJob(job, loop);
}

} // namespace tl::test
