// The tests' own helpers for child programs and generated clips: exit codes
// and signals as the end-to-end tests read them, output kept apart or
// together, the environment a child gets, input and output files, a child
// left running, and clips of the asked size and TV system.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProgram.h"
#include "support/TempFolder.h"
#include "support/TestClips.h"

using namespace std::chrono_literals;
using namespace tl::test;
namespace fs = std::filesystem;

namespace {

// What ffprobe says of a clip's first stream of a kind ("v" or "a"): its
// first line, without the separators it leaves at the end.
std::string Probe(const fs::path& file, const std::string& kind, const std::string& entries)
{
    std::string line = RunChild({"ffprobe", "-v", "error", "-select_streams", kind + ":0", "-show_entries",
                                 "stream=" + entries, "-of", "csv=p=0", file.string()})
                           .out;
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && line.back() == ',')
        line.pop_back();
    return line;
}

} // namespace

TEST(ChildProgram, ExitCodesSignalsAndOutput)
{
    // what the program does, then what it gives back
    struct Case {
        std::vector<std::string> args;
        Finished expected;
    };
    const Case cases[] = {
        {{"sh", "-c", "echo said; echo complained >&2; exit 3"}, {3, 0, "said\n", "complained\n"}},
        {{"sh", "-c", "kill -TERM $$"}, {128 + SIGTERM, SIGTERM, "", ""}},
        // arguments reach it as they are: no shell in between
        {{"printf", "%s|", "a b", "$HOME", ";echo x"}, {0, 0, "a b|$HOME|;echo x|", ""}},
    };
    const TempFolder logs("tl-child-logs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        for (const bool ownFolder : {false, true}) {
            const Finished r = RunChild(c.args, {.logDir = ownFolder ? fs::path() : logs.Path()});
            EXPECT_EQ(r.exitCode, c.expected.exitCode);
            EXPECT_EQ(r.signal, c.expected.signal);
            EXPECT_EQ(r.out, c.expected.out);
            EXPECT_EQ(r.err, c.expected.err);
        }
    }
}

TEST(ChildProgram, AProgramThatCannotStartSaysWhy)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"tl-no-such-program"}, std::vector<std::string>{}}) {
        const Finished r = RunChild(args);
        EXPECT_EQ(r.exitCode, -1);
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_NE(RunChild({"tl-no-such-program"}).err.find("tl-no-such-program"), std::string::npos);
}

TEST(ChildProgram, ErrorsWithOutputKeepTheOrderWritten)
{
    const Finished r = RunChild({"sh", "-c", "echo 1; echo 2 >&2; echo 3; echo 4 >&2"}, {.errorsWithOutput = true});
    EXPECT_EQ(r.out, "1\n2\n3\n4\n");
    EXPECT_EQ(r.err, "");
}

TEST(ChildProgram, DiscardedOutputIsNotKept)
{
    const Finished r = RunChild({"sh", "-c", "echo out; echo err >&2; exit 5"}, {.discardOutput = true});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST(ChildProgram, EnvironmentEntriesReplaceOursAndPathCanGrowInFront)
{
    const TempFolder bin("tl-child-bin");
    fs::permissions(bin.Write("tl-only-here", "#!/bin/sh\necho found\n"), fs::perms::owner_all);
    ::setenv("TL_CHILD_KEPT", "kept", 1);

    const Finished mixed = RunChild({"sh", "-c", "echo \"$HOME|$TL_CHILD_KEPT|$TL_CHILD_NEW\"; tl-only-here"},
                                    {.env = {"HOME=/elsewhere", "TL_CHILD_NEW=new"}, .pathFirst = bin.Path().string()});
    EXPECT_EQ(mixed.exitCode, 0) << mixed.err;
    EXPECT_EQ(mixed.out, "/elsewhere|kept|new\nfound\n");

    // only what was given, nothing of ours
    const Finished alone = RunChild({"env"}, {.env = {"A=1", "B=two words"}, .envOnly = true});
    EXPECT_EQ(alone.out, "A=1\nB=two words\n");
    ::unsetenv("TL_CHILD_KEPT");
}

TEST(ChildProgram, InputOutputFileAndWorkingFolder)
{
    const TempFolder work("tl-child-files");
    const std::string bytes("binary\0\xff data\r\n", 15);
    const std::string input = work.Write("in.bin", bytes);
    const fs::path output = work.Path() / "sub" / "copy.bin";
    fs::create_directories(output.parent_path());

    const Finished copied = RunChild({"cat"}, {.input = input, .outputFile = output});
    EXPECT_EQ(copied.exitCode, 0) << copied.err;
    EXPECT_EQ(TempFolder::Read(output), bytes);
    EXPECT_EQ(copied.out, ""); // it went to the file

    const Finished here = RunChild({"pwd"}, {.workingFolder = work.Path() / "sub"});
    EXPECT_EQ(here.out, (work.Path() / "sub").string() + "\n");
    // with no input given, the child reads an empty input rather than ours
    EXPECT_EQ(RunChild({"cat"}).out, "");
}

TEST(ChildProgram, AStartedChildCanBeInterruptedAndFinishedLater)
{
    Child child({"sh", "-c", "trap 'echo stopping; exit 130' INT; echo started; while :; do sleep 0.05; done"});
    ASSERT_GT(child.Pid(), 0);
    EXPECT_FALSE(child.FinishWithin(100ms)); // still running: not finished, not lost
    for (int i = 0; i < 500 && TempFolder::Read(child.OutFile()).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(::kill(child.Pid(), SIGINT), 0);
    const std::optional<Finished> ended = child.FinishWithin(20s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exitCode, 130);
    EXPECT_EQ(ended->signal, 0); // it exited with 130 itself
    EXPECT_EQ(ended->out, "started\nstopping\n");
    EXPECT_EQ(child.Pid(), 0);
}

TEST(ChildProgram, AChildLetGoIsKilledAndWaitedFor)
{
    pid_t pid = 0;
    {
        Child first({"sleep", "600"});
        Child owner = std::move(first); // one owner: moving does not end it
        pid = owner.Pid();
        ASSERT_GT(pid, 0);
        // NOLINTNEXTLINE(bugprone-use-after-move): what a moved-from child holds is the point here
        EXPECT_EQ(first.Pid(), 0);
        EXPECT_EQ(::kill(pid, 0), 0);
    }
    // killed and reaped: not even a zombie is left under that id
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(TestClips, SizeRateSoundAndTvSystem)
{
    struct Case {
        const char* name;
        ClipSpec spec;
        std::string video; // width,height,rate
        std::string audio; // sample rate; empty: none
    };
    const Case cases[] = {
        {"plain.avi", {.seconds = 0.5, .codecs = {"-c:v", "mpeg4", "-c:a", "mp2"}}, "320,240,25/1", "48000"},
        {"pal.mpg", {.seconds = 0.5, .dvd = DvdTarget::Pal}, "720,576,25/1", "48000"},
        {"ntsc.mpg", {.seconds = 0.5, .dvd = DvdTarget::Ntsc}, "720,480,30000/1001", "48000"},
        {"silent grey.avi",
         {.seconds = 2,
          .size = "64x48",
          .rate = "1",
          .codecs = {"-c:v", "mpeg4"},
          .sampleRate = 0,
          .picture = "color=c=gray"},
         "64,48,1/1",
         ""},
    };
    const TempFolder clips("tl-test-clips");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = clips.Path() / "made" / c.name;
        ASSERT_TRUE(MakeClip(file, c.spec));
        EXPECT_EQ(Probe(file, "v", "width,height,r_frame_rate"), c.video);
        EXPECT_EQ(Probe(file, "a", "sample_rate"), c.audio);
    }
}

TEST(TestClips, AFailureCarriesWhatFfmpegSaid)
{
    const TempFolder clips("tl-test-clips-bad");
    const ::testing::AssertionResult made = MakeClip(clips.Path() / "x.avi", {.codecs = {"-c:v", "tl-no-such-codec"}});
    EXPECT_FALSE(made);
    EXPECT_NE(std::string(made.message()).find("tl-no-such-codec"), std::string::npos) << made.message();
}
