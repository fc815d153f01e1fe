#pragma once
// The first thing burning does after authoring: check the authored VIDEO_TS
// folder and, when it looks broken, ask whether to burn it anyway.
#include <string>

namespace tl {

class UserPrompts;

// Checks discFolder + "/VIDEO_TS". On a failed check asks the user; OK goes on
// with what is there. Cancel removes the disc output folder, but only when
// createdThisRun says step 5 of this run made it. True: go on burning.
bool ConfirmAuthoredVideoTs(const std::string& discFolder, bool createdThisRun, UserPrompts& prompts);

} // namespace tl
