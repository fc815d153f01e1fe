// The engine log's settings, file and line format, and the event dispatcher's
// progress and buffer arithmetic.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "burn/CallBackEventer.h"
#include "burn/EngineLog.h"
#include "support/TempFolder.h"

using namespace tl;
using tl::test::TempFolder;

namespace {
const std::string kSection = "[HKEY_LOCAL_MACHINE\\Software\\Virudi Divariru Software\\DiscEngineAppSample]\n";
}

TEST(EngineLog, SettingsComeFromTheRegistryStandIn)
{
    struct Case {
        std::string registry;
        bool enabled;
        int level;
    };
    const Case cases[] = {
        {"", false, 0},
        {kSection + "LogEnabled=0\n", false, 0},
        {kSection + "LogEnabled=1\nLogLevel=3\n", true, 3},
        {kSection + "LogEnabled= 7 \n", true, 0},
        {"[Other]\nLogEnabled=1\n", false, 0},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        if (!c.registry.empty())
            dir.Write(kRegistryFileName, c.registry);
        TsbLogger log(dir.Dir() + kRegistryFileName, dir.Dir() + "Writer.exe");
        EXPECT_EQ(log.LogEnabled, c.enabled) << c.registry;
        EXPECT_EQ(log.LogLevel, c.level) << c.registry;
        log.Log("line");
        EXPECT_EQ(std::filesystem::exists(dir.Path() / "Writer.log"), c.enabled) << c.registry;
    }
}

TEST(EngineLog, FileSitsBesideTheProgramAndLinesCarryTheTime)
{
    TempFolder dir;
    dir.Write(kRegistryFileName, kSection + "LogEnabled=1\n");
    TsbLogger log(dir.Dir() + kRegistryFileName, dir.Dir() + "Apps/Writer.exe");
    std::filesystem::create_directories(dir.Path() / "Apps");
    EXPECT_EQ(log.LogFilePath(), dir.Dir() + "Apps/Writer.log");
    log.Log("DiscEngine_Grabber_Eject");
    log.Log("second");
    const std::string text = TempFolder::Read(dir.Path() / "Apps/Writer.log");
    EXPECT_TRUE(std::regex_match(text, std::regex("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: DiscEngine_Grabber_Eject\r\n"
                                                  "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: second\r\n")))
        << text;
    EXPECT_EQ(TsbLogger::TimeStamp(7, 5, 3, 9), "07:05:03.009");
}

TEST(EngineLog, UnwritableFileRaises)
{
    TempFolder dir;
    dir.Write(kRegistryFileName, kSection + "LogEnabled=1\n");
    TsbLogger log(dir.Dir() + kRegistryFileName, dir.Dir() + "missing/Writer.exe");
    EXPECT_THROW(log.Log("x"), std::exception);
}

TEST(EngineLog, TwoThreadsNeverMixWithinALine)
{
    TempFolder dir;
    dir.Write(kRegistryFileName, kSection + "LogEnabled=1\n");
    TsbLogger log(dir.Dir() + kRegistryFileName, dir.Dir() + "Writer.exe");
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
        const std::string body = line.substr(14);
        EXPECT_TRUE(body == a + "\r" || body == b + "\r") << line;
    }
    EXPECT_EQ(count, 1000);
}

TEST(EngineCallbackArithmetic, ProgressAndBuffer)
{
    EXPECT_EQ(ProgressPercent(0, 5), -1);
    EXPECT_EQ(ProgressPercent(3, 1), 33);
    EXPECT_EQ(ProgressPercent(8547991552LL, 8547991552LL / 2), 50); // no 32-bit overflow
    EXPECT_EQ(BufferLevel(0, 0), -1);
    EXPECT_EQ(BufferLevel(1000, 0), 100);
    EXPECT_EQ(BufferLevel(1000, 333), 67);
    EXPECT_EQ(BufferLevel(3, 3), 0);
}

TEST(EngineCallbackArithmetic, SamePercentTwiceRaisesOnceAndFirstZeroRaisesNothing)
{
    CallBackEventer().SetUiThread(nullptr);
    ResetLastEngineProgress();
    std::vector<int> progress;
    std::vector<int> buffer;
    CallBackEventer().SetOnProgress([&](void*, int p) { progress.push_back(p); }, &progress);
    CallBackEventer().SetOnBuffer([&](void*, int b) { buffer.push_back(b); }, &progress);
    auto report = [](std::int64_t total, std::int64_t done) { EngineCallback(12, nullptr, &total, &done); };
    report(100, 0);
    report(100, 10);
    report(100, 10);
    report(0, 10);
    report(200, 21);
    std::uint32_t size = 100, free = 25;
    EngineCallback(13, nullptr, &size, &free);
    size = 0;
    EngineCallback(13, nullptr, &size, &free);
    EngineCallback(99, nullptr, nullptr, nullptr);
    EXPECT_EQ(progress, (std::vector<int>{10}));
    EXPECT_EQ(buffer, (std::vector<int>{75}));
    // a detached owner gets nothing more
    CallBackEventer().Detach(&progress);
    report(100, 90);
    EXPECT_EQ(progress, (std::vector<int>{10}));
    ResetLastEngineProgress();
}
