#pragma once
// What the conversion batch file and the transcoder adapter agree on: the
// access code and the option names and values of the two command lines. Both
// sides include this header, so they cannot drift apart.
#include <string>
#include <string_view>

namespace tl::transcoder {

inline constexpr const char* kAccessCode = "4061775";

inline constexpr const char* kOptAccessCode = "-p";
inline constexpr const char* kOptInput = "-i";
inline constexpr const char* kOptTarget = "-target";
inline constexpr const char* kOptBitRate = "-b";
inline constexpr const char* kOptAspect = "-aspect";
inline constexpr const char* kOptOverwrite = "-y";
inline constexpr const char* kOptFormat = "-f";
inline constexpr const char* kOptSeek = "-ss";
inline constexpr const char* kOptDuration = "-t";
inline constexpr const char* kOptSize = "-s";

inline constexpr const char* kTargetPal = "pal-dvd";
inline constexpr const char* kTargetNtsc = "ntsc-dvd";
inline constexpr const char* kAspect43 = "4:3";
inline constexpr const char* kAspect169 = "16:9";
inline constexpr const char* kThumbnailFormat = "image2";
// The thumbnail the batch file's second line asks for (-ss 01.000 -s 150x114).
// The adapter makes that one already in the conversion run and keeps it for
// the second line; any other request is made on its own.
inline constexpr double kThumbnailSeekSeconds = 1.0;
inline constexpr const char* kThumbnailDuration = "0.001";
inline constexpr int kThumbnailWidth = 150;
inline constexpr int kThumbnailHeight = 114;

// The adapter writes OUT under a temporary name beside it, ".tl-<pid>-" and the
// file name of OUT (or only its extension when the name would be too long),
// and renames it when it is complete.
inline constexpr std::string_view kTempOutputPrefix = ".tl-";

inline std::string TempOutputTag(long pid)
{
    return std::string(kTempOutputPrefix) + std::to_string(pid) + "-";
}

// The adapter's pid when `name` is one of its temporary output names, else 0.
inline long TempOutputOwner(std::string_view name)
{
    if (name.substr(0, kTempOutputPrefix.size()) != kTempOutputPrefix)
        return 0;
    const std::string_view rest = name.substr(kTempOutputPrefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9)
        return 0;
    long pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

} // namespace tl::transcoder
