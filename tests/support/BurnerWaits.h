#pragma once
// The burner's work that runs on (a search of the writers, a write, an
// erase) started and run to its end on the test's loop, for tests that look
// at the outcome. Each fails the test when the end does not come within a
// minute; an error the work ended with is raised here.
#include "burn/BurnTypes.h"
#include "platform/EventLoop.h"
#include "project/Job.h"

namespace tl {
class TsbBurner;
class TsbDeviceFinder;
class TsbWriterList;
} // namespace tl

namespace tl::test {

void RefreshWriters(TsbWriterList& writers, EventLoop& loop, bool showProgress = false);
void Find(TsbDeviceFinder& finder, EventLoop& loop, bool showProgress = false);
void BurnVideo(TsbBurner& burner, EventLoop& loop);
void EraseDisc(TsbBurner& burner, EventLoop& loop);
// Starts the job and runs the loop until it has finished.
JobResult RunJob(Job& job, EventLoop& loop);

} // namespace tl::test
