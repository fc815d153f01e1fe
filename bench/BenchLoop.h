#pragma once
// The benchmarks' user-interface thread: the program's own event loop, run
// by the bench's thread, with no time limit of its own.
#include <chrono>
#include <functional>

#include "platform/EventLoop.h"

namespace tl::bench {

class Loop : public tl::EventLoop {
public:
    void RunUntil(const std::function<bool()>& pred) { tl::EventLoop::RunUntil(pred, std::chrono::hours(24)); }
};

} // namespace tl::bench
