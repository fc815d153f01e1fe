#pragma once
// Ctrl+C and SIGTERM for a command-line run: the handler only notes the
// signal; the event loop looks at the note and cancels the run itself.
namespace tl::cli {

// Installs the handlers for SIGINT and SIGTERM. A second signal of the same
// kind ends the program at once.
void InstallInterruptHandlers();
// The signal that arrived, or 0.
int InterruptSignal();

} // namespace tl::cli
