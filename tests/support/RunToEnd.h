#pragma once
// Work that runs on (a search of the writers, a write, an erase, files
// being added, any job) started and run to its end on the test's loop, for
// tests that look at the outcome. Each fails the test when the end does not
// come within a minute; an error the work ended with is raised here.
#include <string>
#include <vector>

#include "burn/BurnTypes.h"
#include "platform/EventLoop.h"
#include "project/Job.h"

namespace tl {
class TitleList;
class TsbBurner;
class TsbDeviceFinder;
class TsbWriterList;
class UserPrompts;
} // namespace tl

namespace tl::test {

void RefreshWriters(TsbWriterList& writers, EventLoop& loop, bool showProgress = false, bool rescan = false);
void Find(TsbDeviceFinder& finder, EventLoop& loop, bool showProgress = false);
void BurnVideo(TsbBurner& burner, EventLoop& loop);
void EraseDisc(TsbBurner& burner, EventLoop& loop);
// Starts the job and runs the loop until it has finished.
JobResult RunJob(Job& job, EventLoop& loop);
// Adds the files to the list as the program does (AddFilesJob).
JobResult AddTitles(TitleList& list, const std::vector<std::string>& paths, UserPrompts& prompts, EventLoop& loop);

} // namespace tl::test
