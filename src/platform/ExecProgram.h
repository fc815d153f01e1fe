#pragma once
// Replacing the running process with another program, for the small adapters
// that only translate a command line: the program takes over our process id,
// our standard handles (pipes and redirections included) and our exit code.
#include <string>
#include <vector>

namespace tl {

// Runs program (found as ProgramCandidates finds it, never through a shell)
// in place of this process, with argv0 as its argument 0 and args after it.
// Keeping our own name as argument 0 lets EndToolProcesses still find the
// process by the name it was started under. Returns only when no candidate
// could be started: the errno of the most telling failure.
int ExecProgram(const std::string& program, const std::string& argv0, const std::vector<std::string>& args);

} // namespace tl
