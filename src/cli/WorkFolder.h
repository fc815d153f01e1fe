#pragma once
// The working folder of a command-line run, made before anything else is.
#include <filesystem>
#include <string>
#include <vector>

namespace tl::cli {

// Makes `folder` with every missing parent. On failure every folder this call
// made is removed again (nothing is left half-made) and the reason is
// returned; an empty result means the folder is there. On success the
// folders made, outermost first, go to `made` when it is given.
std::string MakeWorkFolder(const std::string& folder, std::vector<std::filesystem::path>* made = nullptr);
// Removes folders MakeWorkFolder made, innermost first, as long as they are
// empty (a run refused after the folder was made leaves none behind).
void RemoveMadeFolders(const std::vector<std::filesystem::path>& made);

} // namespace tl::cli
