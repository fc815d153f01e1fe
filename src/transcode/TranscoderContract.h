#pragma once
// What the conversion batch file and the transcoder adapter agree on: the
// access code and the option names and values of the two command lines. Both
// sides include this header, so they cannot drift apart.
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

} // namespace tl::transcoder
