// The user-interface loop of the command line and the tests: posted work in
// order, and timers that tick on the loop until they go.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/EventLoop.h"

using namespace std::chrono_literals;

// Work posted from another thread joins the same queue and runs in posting order.
TEST(EventLoop, PostedWorkRunsInOrderFromAnyThread)
{
    tl::EventLoop loop;
    std::vector<int> order;
    loop.Post([&] { order.push_back(1); });
    std::thread([&] { loop.Post([&] { order.push_back(2); }); }).join();
    loop.Post([&] { order.push_back(3); });
    // Post only queues work; nothing runs until the loop is run.
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(loop.RunUntil([&] { return order.size() == 3; }, 10s));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(EventLoop, TimersTickOnTheLoopUntilTheyGo)
{
    tl::EventLoop loop;
    // The id of the thread running the loop, so ticks can be checked to run on it.
    const std::thread::id owner = std::this_thread::get_id();
    int ticks = 0;
    bool onLoopThread = true;
    std::unique_ptr<tl::UiTimer> timer = loop.StartTimer(5ms, [&] {
        ++ticks;
        onLoopThread = onLoopThread && std::this_thread::get_id() == owner;
    });
    // Processing right after the timer starts fires no tick, because the first tick waits a whole
    // interval.
    loop.ProcessMessages();
    EXPECT_EQ(ticks, 0) << "a tick before its first interval";
    EXPECT_TRUE(loop.RunUntil([&] { return ticks >= 3; }, 10s));
    EXPECT_TRUE(onLoopThread);

    // Destroying the UiTimer stops it, and 50 ms more of looping must add no ticks.
    timer.reset();
    const int stopped = ticks;
    loop.RunFor(50ms);
    EXPECT_EQ(ticks, stopped);
}

TEST(EventLoop, ATickMayStopItsOwnTimerAndPostWork)
{
    tl::EventLoop loop;
    int ticks = 0;
    bool posted = false;
    std::unique_ptr<tl::UiTimer> timer;
    // The callback destroys its own timer and posts work; there must be exactly one tick, and the
    // posted work must still run.
    timer = loop.StartTimer(1ms, [&] {
        ++ticks;
        timer.reset();
        loop.Post([&] { posted = true; });
    });
    EXPECT_TRUE(loop.RunUntil([&] { return posted; }, 10s));
    loop.RunFor(30ms);
    EXPECT_EQ(ticks, 1);
}
