// The engine log's settings, file and line format; the event dispatcher's
// progress and buffer arithmetic, and who hears a burner's events when.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "burn/CallBackEventer.h"
#include "burn/EngineLog.h"
#include "platform/EventLoop.h"
#include "support/TempFolder.h"

using namespace tl;
using tl::test::TempFolder;

namespace {
// The section the logger reads LogEnabled and LogLevel from; keys under any other section, as in
// the "[Other]" case, leave logging off.
const std::string kSection = "[HKEY_LOCAL_MACHINE\\Software\\Virudi Divariru Software\\DiscEngineAppSample]\n";
}

TEST(EngineLog, SettingsComeFromTheRegistryStandIn)
{
    struct Case {
        std::string registry;
        bool enabled;
        int level;
    };
    // Worked cases: no settings file at all means off with level 0, and "LogEnabled= 7 " still
    // switches logging on despite the spaces, while a missing LogLevel reads as 0.
    const Case cases[] = {
        {"", false, 0},
        {kSection + "LogEnabled=0\n", false, 0},
        {kSection + "LogEnabled=1\nLogLevel=3\n", true, 3},
        {kSection + "LogEnabled= 7 \n", true, 0},
        {"[Other]\nLogEnabled=1\n", false, 0},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        // The empty case writes no settings file, so the logger has to cope with a missing file
        // and stay off.
        if (!c.registry.empty())
            dir.Write(kRegistryFileName, c.registry);
        TsbLogger log(dir.Dir() + kRegistryFileName, dir.Dir() + "Writer.exe");
        EXPECT_EQ(log.LogEnabled, c.enabled) << c.registry;
        EXPECT_EQ(log.LogLevel, c.level) << c.registry;
        log.Log("line");
        // The log file takes the program's path with its extension swapped for .log, and it
        // appears only once logging is enabled and a line is written.
        EXPECT_EQ(std::filesystem::exists(dir.Path() / "Writer.log"), c.enabled) << c.registry;
    }
}

TEST(EngineLog, FileSitsBesideTheProgramAndLinesCarryTheTime)
{
    TempFolder dir;
    dir.Write(kRegistryFileName, kSection + "LogEnabled=1\n");
    TsbLogger log(dir.Dir() + kRegistryFileName, dir.Dir() + "Apps/Writer.exe");
    // The Apps folder is made only after the logger exists, so the folder need only be there by
    // the first Log call.
    std::filesystem::create_directories(dir.Path() / "Apps");
    EXPECT_EQ(log.LogFilePath(), dir.Dir() + "Apps/Writer.log");
    log.Log("DiscEngine_Grabber_Eject");
    log.Log("second");
    const std::string text = TempFolder::Read(dir.Path() / "Apps/Writer.log");
    // The whole file must match, so each line is exactly the time, ": ", the text and CR LF, with
    // no header or trailing bytes.
    EXPECT_TRUE(std::regex_match(text, std::regex("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: DiscEngine_Grabber_Eject\r\n"
                                                  "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: second\r\n")))
        << text;
    // Hours, minutes and seconds are padded to two digits and milliseconds to three: 7, 5, 3, 9
    // gives 07:05:03.009.
    EXPECT_EQ(TsbLogger::TimeStamp(7, 5, 3, 9), "07:05:03.009");
}

TEST(EngineLog, UnwritableFileRaises)
{
    TempFolder dir;
    dir.Write(kRegistryFileName, kSection + "LogEnabled=1\n");
    // The folder "missing" is never made, so opening Writer.log fails and Log throws rather than
    // dropping the line.
    TsbLogger log(dir.Dir() + kRegistryFileName, dir.Dir() + "missing/Writer.exe");
    EXPECT_THROW(log.Log("x"), std::exception);
}

TEST(EngineLog, KeptLogHoldsEveryLineAndTurnsOverAtItsCap)
{
    TempFolder dir;
    // With no settings file the beside-the-program log stays off, yet the kept log set up next
    // still records every line.
    TsbLogger log(dir.Dir() + kRegistryFileName, dir.Dir() + "Writer.exe"); // registry: logging off
    const std::string kept = dir.Dir() + "state/Tessaline/engine.log";
    log.KeepLog(kept, 100);
    EXPECT_EQ(log.KeptLogPath(), kept);
    const std::string word(40, 'a'); // a line: "hh:nn:ss.zzz: " + 40 + CR LF = 56 bytes
    log.Log(word);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Writer.log"));
    EXPECT_EQ(std::filesystem::file_size(kept), 56u);
    log.Log(word); // 112 > 100: the first line moves to engine.log.1
    EXPECT_EQ(std::filesystem::file_size(kept), 56u);
    EXPECT_EQ(std::filesystem::file_size(kept + ".1"), 56u);
    // Trace: the kept file holds 56 bytes, this 17-byte line makes 73, which is still within 100;
    // the next 56-byte line would make 129, so the file holding "b" becomes engine.log.1.
    log.Log("b");
    log.Log(word); // turns over again: the older one is replaced
    EXPECT_EQ(std::filesystem::file_size(kept), 56u);
    EXPECT_NE(TempFolder::Read(kept + ".1").find(": b\r\n"), std::string::npos);
}

TEST(EngineLog, AKeptLogThatCannotBeWrittenNeverStopsTheCaller)
{
    TempFolder dir;
    const std::string blocker = dir.Write("file", "x"); // a file where the folder would be
    TsbLogger log(dir.Dir() + kRegistryFileName, dir.Dir() + "Writer.exe");
    log.KeepLog(blocker + "/Tessaline/engine.log");
    // KeepLog cannot make its folder under a plain file; the failure is swallowed here and on
    // later lines.
    EXPECT_NO_THROW(log.Log("x"));
    EXPECT_EQ(log.KeptLogPath(), ""); // given up: no message sends the user there
    EXPECT_NO_THROW(log.Log("y"));
}

TEST(EngineLog, TwoThreadsNeverMixWithinALine)
{
    TempFolder dir;
    dir.Write(kRegistryFileName, kSection + "LogEnabled=1\n");
    TsbLogger log(dir.Dir() + kRegistryFileName, dir.Dir() + "Writer.exe");
    // Long lines from two threads make a torn or interleaved write likely if Log were not
    // serialised per line.
    const std::string a(300, 'a');
    const std::string b(300, 'b');
    std::thread t1([&] {
        for (int i = 0; i < 500; ++i)
            log.Log(a);
    });
    std::thread t2([&] {
        for (int i = 0; i < 500; ++i)
            log.Log(b);
    });
    t1.join();
    t2.join();
    std::istringstream in(TempFolder::Read(dir.Path() / "Writer.log"));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_GE(line.size(), 14u);
        // The first 14 characters are the "hh:mm:ss.zzz: " prefix; getline splits at LF, so the CR
        // stays at the end of the body.
        const std::string body = line.substr(14);
        EXPECT_TRUE(body == a + "\r" || body == b + "\r") << line;
    }
    // Exactly 1000 lines means none was lost and no two were merged.
    EXPECT_EQ(count, 1000);
}

TEST(EngineCallbackArithmetic, ProgressAndBuffer)
{
    // A zero total gives -1 (no event); otherwise done is taken as a truncated percent of total: 1
    // of 3 gives 33.
    EXPECT_EQ(ProgressPercent(0, 5), -1);
    EXPECT_EQ(ProgressPercent(3, 1), 33);
    EXPECT_EQ(ProgressPercent(8547991552LL, 8547991552LL / 2), 50); // no 32-bit overflow
    // A zero buffer size gives -1; otherwise the level is the filled share, so 1000 with 333 free
    // gives 67 and 3 with 3 free gives 0.
    EXPECT_EQ(BufferLevel(0, 0), -1);
    EXPECT_EQ(BufferLevel(1000, 0), 100);
    EXPECT_EQ(BufferLevel(1000, 333), 67);
    EXPECT_EQ(BufferLevel(3, 3), 0);
}

TEST(EngineCallbackArithmetic, SamePercentTwiceRaisesOnceAndFirstZeroRaisesNothing)
{
    // With no event loop, events are delivered at once on the calling thread, so the vectors can
    // be checked straight after each call.
    TsbCallBackEventer events(nullptr); // a burner's, as the drive's callback knows it
    // The last percent lives outside the dispatcher, so it is reset before and after to keep other
    // tests unaffected.
    ResetLastEngineProgress();
    std::vector<int> progress;
    std::vector<int> buffer;
    events.SetOnProgress([&](void*, int p) { progress.push_back(p); }, &progress);
    events.SetOnBuffer([&](void*, int b) { buffer.push_back(b); }, &progress);
    // Code 12 passes total and done as 64-bit values; code 13 below passes buffer size and free
    // space as 32-bit values.
    auto report = [&events](std::int64_t total, std::int64_t done) { EngineCallback(12, &events, &total, &done); };
    report(100, 0);
    report(100, 10);
    report(100, 10);
    report(0, 10);
    // Trace: 0 of 100 is the first zero and raises nothing, 10 of 100 raises 10, the repeat raises
    // nothing, a zero total gives -1, and 21 of 200 truncates to 10 again, so only one event
    // results.
    report(200, 21);
    std::uint32_t size = 100, free = 25;
    // Size 100 with 25 free gives 75; the zero size after it gives -1 and raises nothing.
    EngineCallback(13, &events, &size, &free);
    size = 0;
    EngineCallback(13, &events, &size, &free);
    // An unknown code with null pointers is ignored without touching them.
    EngineCallback(99, nullptr, nullptr, nullptr);
    EXPECT_EQ(progress, (std::vector<int>{10}));
    EXPECT_EQ(buffer, (std::vector<int>{75}));
    // a detached owner gets nothing more
    events.Detach(&progress);
    report(100, 90);
    EXPECT_EQ(progress, (std::vector<int>{10}));
    ResetLastEngineProgress();
}

TEST(EventDispatcher, EveryListenerHearsInTheOrderItCameAndLeavesAlone)
{
    TsbCallBackEventer events(nullptr);
    std::vector<std::string> heard;
    int window = 0, session = 0, cli = 0;
    events.SetOnStatus([&](const std::string& t, int) { heard.push_back("window " + t); }, &window);
    events.SetOnStatus([&](const std::string& t, int) { heard.push_back("session " + t); }, &session);
    events.SetOnStatus([&](const std::string& t, int) { heard.push_back("cli " + t); }, &cli);
    // attaching again replaces the handler where it stands
    events.SetOnStatus([&](const std::string& t, int) { heard.push_back("window2 " + t); }, &window);
    events.Status("a", skInfo);
    EXPECT_EQ(heard, (std::vector<std::string>{"window2 a", "session a", "cli a"}));

    // one that leaves while an event is delivered is not called for it
    heard.clear();
    events.SetOnStatus(
        [&](const std::string& t, int) {
            heard.push_back("session " + t);
            // Removing the cli listener mid-delivery means it must not be called for "b".
            events.Detach(&cli);
        },
        &session);
    events.Status("b", skInfo);
    EXPECT_EQ(heard, (std::vector<std::string>{"window2 b", "session b"}));

    // an empty handler removes only that one; Detach takes every event of an owner
    heard.clear();
    std::vector<int> progress;
    events.SetOnProgress([&](void*, int p) { progress.push_back(p); }, &session);
    // A null handler clears only window's status handler, while Detach below clears both of
    // session's events.
    events.SetOnStatus(nullptr, &window);
    events.Detach(&session);
    events.Status("c", skInfo);
    events.Progress(nullptr, 5);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(progress.empty());
}

TEST(EventDispatcher, WorkerEventsArriveOnTheLoopInOrderAndNoneAfterTheDispatcherWent)
{
    tl::EventLoop loop;
    // With a loop, events raised on other threads are queued to it rather than delivered on the
    // raising thread.
    auto events = std::make_unique<TsbCallBackEventer>(&loop);
    const std::thread::id owner = std::this_thread::get_id();
    std::vector<int> progress;
    std::vector<std::string> status;
    bool onLoop = true;
    events->SetOnProgress(
        [&](void*, int p) {
            progress.push_back(p);
            onLoop = onLoop && std::this_thread::get_id() == owner;
        },
        &progress);
    events->SetOnStatus([&](const std::string& t, int) { status.push_back(t); }, &progress);
    std::thread([&] {
        events->Status("Start to burn...!", skInfo);
        for (int p = 1; p <= 50; ++p)
            events->Progress(nullptr, p);
    }).join();
    EXPECT_TRUE(progress.empty()) << "delivered on the worker";
    // RunUntil drives the loop until all 50 percents have arrived or ten seconds pass.
    EXPECT_TRUE(loop.RunUntil([&] { return progress.size() == 50; }, std::chrono::seconds(10)));
    EXPECT_TRUE(onLoop);
    EXPECT_EQ(status, std::vector<std::string>{"Start to burn...!"});
    for (int p = 1; p <= 50; ++p)
        EXPECT_EQ(progress[static_cast<std::size_t>(p - 1)], p);

    // raised by a worker whose burner then went: it reaches nobody
    std::thread([&] { events->Progress(nullptr, 99); }).join();
    // The event raised by the worker is still queued when the dispatcher is destroyed; the short
    // run after must not deliver it.
    events.reset();
    loop.RunFor(std::chrono::milliseconds(50));
    EXPECT_EQ(progress.size(), 50u);
}
