/*
 * Makes a test clip by running ffmpeg as a child: the picture comes from a lavfi source with size,
 * rate and length added, an optional sine tone from a second lavfi input, then the DVD target, the
 * caller's codecs and the file name.
 */
#include "support/TestClips.h"

#include <sstream>
#include <system_error>

#include "support/ChildProgram.h"

namespace tl::test {

::testing::AssertionResult MakeClip(const std::filesystem::path& file, const ClipSpec& spec)
{
    std::ostringstream length;
    // Streamed, so a length of 2.5 prints as 2.5 rather than to_string's 2.500000.
    length << spec.seconds;
    const bool pal = spec.dvd == DvdTarget::Pal;
    const bool dvd = spec.dvd != DvdTarget::None;
    const std::string size = dvd ? (pal ? "720x576" : "720x480") : spec.size;
    // A DVD target overrides size and rate: PAL 720x576 at 25, NTSC 720x480 at 30000/1001.
    const std::string rate = dvd ? (pal ? "25" : "30000/1001") : spec.rate;
    // "testsrc" becomes testsrc=s=..., while "color=c=gray" becomes color=c=gray:s=....
    const char joint = spec.picture.find('=') == std::string::npos ? '=' : ':';
    std::vector<std::string> args{
        "ffmpeg",       "-nostdin",
        "-hide_banner", "-loglevel",
        "error",        "-y",
        "-f",           "lavfi",
        "-i",           spec.picture + joint + "s=" + size + ":r=" + rate + ":d=" + length.str() + spec.pictureFilters};
    if (spec.sampleRate > 0)
        args.insert(args.end(),
                    {"-f", "lavfi", "-i", "sine=f=440:r=" + std::to_string(spec.sampleRate) + ":d=" + length.str()});
    if (dvd)
        args.insert(args.end(), {"-target", pal ? "pal-dvd" : "ntsc-dvd", "-aspect", "4:3"});
    args.insert(args.end(), spec.codecs.begin(), spec.codecs.end());
    args.push_back(file.string());

    std::error_code ec;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    // Any nonzero exit fails, with ffmpeg's stderr in the message.
    const Finished made = RunChild(std::move(args));
    if (made.exitCode == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ffmpeg could not make " << file << " (exit " << made.exitCode
                                         << "): " << made.err;
}

} // namespace tl::test
