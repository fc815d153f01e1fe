/*
 * Builds a null-terminated argv with argv0 first and tries each candidate path with execv, which
 * returns only on failure.
 */
#include "platform/ExecProgram.h"

#include <cerrno>
#include <unistd.h>

#include "platform/CommandLine.h"

namespace tl {

int ExecProgram(const std::string& program, const std::string& argv0, const std::vector<std::string>& args)
{
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(argv0);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int error = ENOENT;
    for (const std::string& candidate : ProgramCandidates(program)) {
        ::execv(candidate.c_str(), argv.data());
        // A missing file or folder, or no permission, moves on to the next candidate; any other
        // errno ends the search at once, and EACCES outranks ENOENT.
        if (errno != ENOENT && errno != ENOTDIR && errno != EACCES)
            return errno;
        if (errno == EACCES)
            error = EACCES;
    }
    return error;
}

} // namespace tl
