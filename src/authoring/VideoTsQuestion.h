#pragma once
// The first thing burning does after authoring: check the authored VIDEO_TS
// folder and, when it looks broken, ask whether to burn it anyway.
#include <string>
#include <vector>

namespace tl {

class UserPrompts;

// Checks discFolder + "/VIDEO_TS". On a failed check asks the user; OK goes on
// with what is there. Cancel removes the disc output folder, but only when
// createdThisRun says step 5 of this run made it. True: go on burning.
// toolReport: the last lines the tools that made the folder wrote; the
// question shows them after its own text, with a full disk or a program
// that could not be started named plainly.
bool ConfirmAuthoredVideoTs(const std::string& discFolder, bool createdThisRun, UserPrompts& prompts,
                            const std::vector<std::string>& toolReport = {});

// What follows the question's own text for toolReport (empty when it is).
std::string ToolReportDetails(const std::vector<std::string>& toolReport);

} // namespace tl
