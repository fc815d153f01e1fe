/*
 * Reads and writes whole files in binary mode through iostreams, turning each failure into a
 * tl::Error that names the path and, when errno is set, the system's reason.
 */
#include "platform/WholeFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/Error.h"

namespace tl {

namespace {

std::string SystemReason()
{
    // An empty reason when errno is 0 keeps the message from naming a reason that does not apply.
    return errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string();
}

} // namespace

std::string ReadWholeFile(const std::string& path)
{
    // Cleared first so a value left over from earlier calls is not reported.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("Cannot open file \"" + path + "\"" + SystemReason());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        throw Error("Cannot read file \"" + path + "\"" + SystemReason());
    return bytes.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw Error("Cannot create file \"" + path + "\"" + SystemReason());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    // The state is taken before close so that a failed write or flush is not lost; close is then
    // checked on its own.
    const bool written = static_cast<bool>(out);
    out.close();
    if (!written || out.fail())
        throw Error("Cannot write file \"" + path + "\"" + SystemReason());
}

} // namespace tl
