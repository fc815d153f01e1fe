#pragma once
// Desktop services the core may ask for without knowing the front end: the
// busy cursor (the front end installs the hook that shows it) and the system
// version.
#include <functional>

namespace tl {

// Nested busy cursor; the front end installs the hook that shows it.
void BusyCursorOn();
void BusyCursorOff();
int BusyCursorDepth();
// Called with true when the depth goes from 0 to 1 and with false when it
// returns to 0. An empty function removes the hook.
void SetBusyCursorHook(std::function<void(bool busy)> hook);
// 0 here: not a Windows system.
int WindowsVersion();

} // namespace tl
