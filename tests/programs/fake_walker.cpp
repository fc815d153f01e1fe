// A stand-in for the disc reader program (tlwalk). It takes the reader's
// command line and, instead of a disc, reads what to do from the file given
// as the disc:
//   report    a well-formed report of a disc with one title
//   crash     report a step, then end with SIGSEGV
//   abort     report a step, then end with SIGABRT
//   garbage   a report header, then a line that makes no sense
//   cut       a report that breaks off (no end), exit 0
//   hang      report a step, then wait for ever
//   spin      report a step, then use the processor for ever
//   eat       take memory until it is refused, then end as the reader does
//   stuck     report a step, then end as the reader's call watch does
//   exit N    end with N
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "authoring/WalkReport.h"

namespace {

void Put(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return tl::kWalkerBadArguments;
    std::string mode;
    std::getline(std::ifstream(argv[argc - 1]), mode);
    if (mode == "report") {
        tl::DiscWalk walk;
        walk.opened = true;
        tl::WalkedTitle title;
        title.number = 1;
        title.titleSet = 1;
        title.lengthMs = 1500;
        walk.titles.push_back(title);
        walk.firstPlay.kind = tl::WalkTarget::Kind::Title;
        walk.firstPlay.number = 1;
        for (const std::string& line : tl::WalkReportLines(walk))
            Put(line);
        return tl::kWalkerDone;
    }
    Put(tl::WalkReportHeader());
    Put(tl::WalkReportStep("reading the video manager"));
    if (mode == "crash" || mode == "abort") {
        const int sig = mode == "crash" ? SIGSEGV : SIGABRT;
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    } else if (mode == "garbage") {
        Put("opened maybe");
        Put("end");
    } else if (mode == "cut") {
        Put("opened 1");
    } else if (mode == "hang") {
        for (;;)
            ::pause();
    } else if (mode == "spin") {
        volatile unsigned long turns = 0;
        for (;;)
            turns = turns + 1U;
    } else if (mode == "eat") {
        std::vector<std::unique_ptr<char[]>> eaten;
        try {
            for (;;)
                eaten.emplace_back(new char[64U << 20]);
        } catch (const std::bad_alloc&) {
            return tl::kWalkerOutOfMemory;
        }
    } else if (mode == "stuck") {
        return tl::kWalkerStuck;
    } else if (mode.rfind("exit ", 0) == 0) {
        return std::stoi(mode.substr(5));
    }
    return tl::kWalkerDone;
}
