// A program run under limits: whatever the child does (crash, loop, eat
// memory, write without end, never start), the caller gets an outcome that
// says so, within the limits it set.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/LimitedChild.h"

namespace tl {
namespace {

using namespace std::chrono_literals;

const std::string kTool = TESSALINE_TEST_BIN_DIR "/fake_tool";

ChildRun RunTool(std::vector<std::string> actions, const ChildLimits& limits = {},
                 const std::function<bool()>& keepWaiting = {})
{
    actions.insert(actions.begin(), kTool);
    return RunLimitedChild(actions, limits, keepWaiting);
}

TEST(LimitedChildTest, EndsAreToldApart)
{
    ChildLimits quick;
    quick.wallClock = 1500ms;
    ChildLimits cpu;
    cpu.cpuSeconds = 1;
    cpu.wallClock = 20s;
    ChildLimits memory;
    memory.addressSpaceBytes = std::uint64_t{256} << 20;
    const struct {
        const char* name;
        std::vector<std::string> actions;
        ChildLimits limits;
        ChildRun::End end;
        int code; // exit code or signal
    } cases[] = {
        {"exit code", {"out", "a\\nb", "exit", "7"}, {}, ChildRun::End::Exited, 7},
        {"crash", {"out", "half", "crash"}, {}, ChildRun::End::Signalled, SIGSEGV},
        {"abort", {"abort"}, {}, ChildRun::End::Signalled, SIGABRT},
        {"hang past the wall clock", {"hang"}, quick, ChildRun::End::TimedOut, 0},
        {"a loop past its processor time", {"spin"}, cpu, ChildRun::End::Signalled, SIGXCPU},
        {"memory beyond the limit", {"eat", "512"}, memory, ChildRun::End::Exited, 3},
        {"memory within the limit", {"eat", "64"}, memory, ChildRun::End::Exited, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (kAddressCheckedBuild && c.limits.addressSpaceBytes > 0)
            continue; // the child, built the same way, could not start under the limit
        const ChildRun run = RunTool(c.actions, c.limits);
        EXPECT_EQ(run.end, c.end);
        if (c.end == ChildRun::End::Exited) {
            EXPECT_EQ(run.exitCode, c.code);
        } else if (c.end == ChildRun::End::Signalled) {
            EXPECT_EQ(run.signal, c.code);
        }
        EXPECT_LT(run.took, c.limits.wallClock + 2s);
    }
}

TEST(LimitedChildTest, OutputIsKeptUpToItsCapAndTheErrorsTail)
{
    const ChildRun both = RunTool({"out", "line 1\\nline 2\\n", "err", "e1\\n", "err", "e2\\n"});
    EXPECT_EQ(both.end, ChildRun::End::Exited);
    EXPECT_EQ(both.out, "line 1\nline 2\n");
    EXPECT_EQ(both.errorTail, "e1\ne2\n");
    EXPECT_FALSE(both.outputCut);

    // What a crashing child wrote just before its end is there too.
    EXPECT_EQ(RunTool({"out", "last words\\n", "crash"}).out, "last words\n");

    ChildLimits small;
    small.maxOutputBytes = 1000;
    small.errorTailBytes = 4;
    const ChildRun flood = RunTool({"flood", "8", "err", "abcdefgh"}, small);
    EXPECT_EQ(flood.end, ChildRun::End::Exited); // drained to its end, never blocked
    EXPECT_EQ(flood.out.size(), 1000u);
    EXPECT_TRUE(flood.outputCut);
    EXPECT_EQ(flood.errorTail, "efgh");
}

TEST(LimitedChildTest, TheChildGetsItsLimitsAndNoCoreFile)
{
    ChildLimits limits;
    limits.cpuSeconds = 7;
    if (kAddressCheckedBuild) {
        // The child, built the same way, could not start under an address-space limit.
        EXPECT_EQ(RunTool({"limits"}, limits).out, "cpu=7 as=-1 core=0\n");
    } else {
        limits.addressSpaceBytes = std::uint64_t{1} << 30;
        EXPECT_EQ(RunTool({"limits"}, limits).out, "cpu=7 as=" + std::to_string(std::uint64_t{1} << 30) + " core=0\n");
    }
    EXPECT_EQ(RunTool({"limits"}).out, "cpu=-1 as=-1 core=0\n");
}

TEST(LimitedChildTest, TheCallerCanStopWaiting)
{
    int asked = 0;
    const ChildRun run = RunTool({"hang"}, {}, [&] { return ++asked < 3; });
    EXPECT_EQ(run.end, ChildRun::End::Abandoned);
    EXPECT_EQ(asked, 3);
    EXPECT_LT(run.took, 5s);
}

TEST(LimitedChildTest, AProgramThatCannotStartSaysWhy)
{
    const ChildRun missing = RunLimitedChild({"/no/such/program"}, {});
    EXPECT_EQ(missing.end, ChildRun::End::NotStarted);
    EXPECT_EQ(missing.startError, ENOENT);
    EXPECT_EQ(RunLimitedChild({}, {}).end, ChildRun::End::NotStarted);
}

} // namespace
} // namespace tl
