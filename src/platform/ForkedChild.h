#pragma once
// Starting child processes with fork and exec: what the child does between
// the two, and what the parent learns of a failed exec.
//
// Child processes end with whoever started them. Every process a run
// starts (the tools, the batch interpreter, the programs the adapters run)
// asks the kernel for SIGKILL when its parent goes, however the parent goes:
// a front end killed outright leaves nothing of its run running and writing.
//
// The kernel sends the signal when the *thread* that forked the child ends,
// not the whole process: fork only from a thread that outlives the child (the
// program's main thread, or a thread that waits for the child before it ends).
// The request holds through exec, but not into the child's own children: each
// program that starts processes asks again for them.
#include <sys/types.h>

namespace tl {

// For a freshly forked child, before exec; async-signal-safe. `parent` is the
// forking process's id, taken before the fork. False when that parent has
// already gone (the signal would then never come): the child must _exit at once.
bool EndWithParent(pid_t parent) noexcept;

// The parent's side of a status pipe (close-on-exec) through which a child
// that could not exec writes its errno: that errno, or 0 once the pipe closes
// without one (the exec succeeded). The parent's write end must be closed
// first.
int ReadExecError(int statusFd) noexcept;

// For a freshly forked child, before exec; async-signal-safe: no signal
// blocked and every catchable one at its default, so the program started
// does not inherit what the parent blocked or ignored.
void DefaultSignals() noexcept;

} // namespace tl
