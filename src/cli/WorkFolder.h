#pragma once
// The working folder of a command-line run, made before anything else is.
#include <string>

namespace tl::cli {

// Makes `folder` with every missing parent. On failure every folder this call
// made is removed again (nothing is left half-made) and the reason is
// returned; an empty result means the folder is there.
std::string MakeWorkFolder(const std::string& folder);

} // namespace tl::cli
