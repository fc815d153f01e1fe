// A stand-in for the source prober in the conversion tests. It takes the
// prober's list (pairs of NUL-ended names: source, record), writes "probed"
// into each record and prints each pair's number on a line of its own. The
// source's name asks for special behaviour:
//   "lateprobe": takes 400 ms over that source first;
//   "hangprobe": never gets past that source;
//   "proberdies": ends at once, without a line, when it comes to that source.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/WholeFile.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string list = tl::ReadWholeFile(argv[1]);
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t end; (end = list.find('\0', start)) != std::string::npos; start = end + 1)
        names.push_back(list.substr(start, end - start));
    for (std::size_t i = 0; i + 1 < names.size(); i += 2) {
        const std::string& source = names[i];
        if (source.find("proberdies") != std::string::npos)
            return 3;
        if (source.find("hangprobe") != std::string::npos)
            std::this_thread::sleep_for(std::chrono::hours(1));
        if (source.find("lateprobe") != std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        tl::WriteWholeFile(names[i + 1], "probed\n");
        std::printf("%zu\n", i / 2);
        std::fflush(stdout);
    }
    return 0;
}
