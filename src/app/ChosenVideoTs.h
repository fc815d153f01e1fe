#pragma once
// "Burn VIDEO_TS": the folder the user picked, as both front ends take it.
#include <optional>
#include <string>

namespace tl {

class UserPrompts;

// The disc output folder of a folder the user picked (the parent of a folder
// named VIDEO_TS in any letter case, without a trailing separator), or nullopt
// after the box that asks for a correct folder. Options.LastOpenDir becomes
// the chosen path in both cases (the folder picker starts there next time).
std::optional<std::string> DiscFolderOfChosenVideoTs(const std::string& chosen, UserPrompts& prompts);

// Whether the file's name makes it a disc image that can be burnt as it is
// (.iso or .img, any letter case).
bool IsDiscImageName(const std::string& path);

} // namespace tl
