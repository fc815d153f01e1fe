#include "support/VideoTsFixture.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

extern char** environ;

namespace tl::test {

int RunQuiet(std::vector<std::string> args, const std::vector<std::string>& env)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy;
    for (char** e = environ; *e; ++e)
        envCopy.emplace_back(*e);
    envCopy.insert(envCopy.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : envCopy)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const TempFolder& TwoTitleDisc()
{
    static const TempFolder disc("tl-engine-disc");
    static const bool made = [] {
        const std::string d = disc.Dir();
        for (const auto& [name, seconds] : {std::pair{"a", "2"}, std::pair{"b", "3"}}) {
            EXPECT_EQ(RunQuiet({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", std::string("testsrc=s=720x576:r=25:d=") + seconds,
                           "-f", "lavfi", "-i", std::string("sine=r=48000:d=") + seconds, "-target", "pal-dvd",
                           "-aspect", "4:3", d + name + ".mpg"}),
                      0);
            EXPECT_EQ(RunQuiet({"dvdauthor", "-o", d + "DVD", "-t", d + name + ".mpg"}, {"VIDEO_FORMAT=PAL"}), 0);
        }
        EXPECT_EQ(RunQuiet({"dvdauthor", "-o", d + "DVD", "-T"}, {"VIDEO_FORMAT=PAL"}), 0);
        // something beside VIDEO_TS that must not reach the disc
        disc.Write("DVD/notes.txt", "not on the disc");
        return true;
    }();
    (void)made;
    return disc;
}

std::vector<int> TitleSeconds(const std::string& image)
{
    std::vector<int> seconds;
    static const dvd_logger_cb quiet{[](void*, dvd_logger_level_t, const char*, va_list) {}};
    dvd_reader_t* dvd = DVDOpen2(nullptr, &quiet, image.c_str());
    if (!dvd)
        return seconds;
    if (ifo_handle_t* vmg = ifoOpen(dvd, 0)) {
        for (int i = 0; vmg->tt_srpt && i < vmg->tt_srpt->nr_of_srpts; ++i) {
            const title_info_t& title = vmg->tt_srpt->title[i];
            ifo_handle_t* vts = ifoOpen(dvd, title.title_set_nr);
            if (!vts)
                continue;
            const int pgcn = vts->vts_ptt_srpt->title[title.vts_ttn - 1].ptt[0].pgcn;
            const dvd_time_t& t = vts->vts_pgcit->pgci_srp[pgcn - 1].pgc->playback_time;
            seconds.push_back(((t.second >> 4) * 10 + (t.second & 0x0f)) + ((t.frame_u & 0x3f) ? 1 : 0));
            ifoClose(vts);
        }
        ifoClose(vmg);
    }
    DVDClose(dvd);
    return seconds;
}

} // namespace tl::test
