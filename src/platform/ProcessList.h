#pragma once
// Ending the running instances of a tool by name, after a run was broken off.
#include <string>
#include <vector>

namespace tl {

// Ends every process of ours (started by this process, or by one it started,
// and so on) whose image path, or whose file name alone, equals name (letter
// case ignored). Both the executable's path and the first word of the
// process's command line are looked at, so a tool started under a name such
// as transcoder.dll is found either way. The process is killed outright: an
// exit code of our choosing cannot be given on this system. Our own process
// is never ended, nor the tools of another program or of another run of this
// one, even when they run the same file. The result is the outcome of the
// last termination; false when nothing matched.
bool EndToolProcesses(const std::string& name);
// The same for several tools, with one look at the process table.
bool EndToolProcesses(const std::vector<std::string>& names);

} // namespace tl
