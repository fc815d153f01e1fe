#pragma once
// tessaline-cli --erase: blanks the rewritable disc in the chosen writer,
// showing the erase's progress, and says how it ended.
#include <ostream>

namespace tl::cli {

struct CliOptions;
class CliPrompts;

// Exit status: 0 erased; 1 the erase failed; 2 no such writer, no disc or a
// disc that cannot be erased. Progress and the result go to out; what went
// wrong goes through prompts.
int RunErase(const CliOptions& options, CliPrompts& prompts, std::ostream& out, bool inPlace);

} // namespace tl::cli
