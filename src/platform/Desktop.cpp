/*
 * Keeps a nesting count of busy-cursor requests and calls the hook only when the count leaves or
 * returns to zero.
 */
#include "platform/Desktop.h"

#include <utility>

namespace tl {

namespace {

int busyDepth = 0;
std::function<void(bool)>& BusyHook()
{
    static std::function<void(bool)> hook;
    return hook;
}

} // namespace

void BusyCursorOn()
{
    ++busyDepth;
    if (busyDepth == 1 && BusyHook())
        BusyHook()(true);
}

void BusyCursorOff()
{
    // An unmatched Off is ignored, so the depth never goes below zero.
    if (busyDepth == 0)
        return;
    --busyDepth;
    if (busyDepth == 0 && BusyHook())
        BusyHook()(false);
}

int BusyCursorDepth()
{
    return busyDepth;
}

void SetBusyCursorHook(std::function<void(bool busy)> hook)
{
    BusyHook() = std::move(hook);
}

int WindowsVersion()
{
    return 0;
}

} // namespace tl
