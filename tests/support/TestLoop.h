#pragma once
// A user-interface thread for tests: the test's own thread runs the loop.
#include "platform/EventLoop.h"

namespace tl::test {

using TestLoop = tl::EventLoop;

} // namespace tl::test
