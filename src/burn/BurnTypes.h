#pragma once
// Small shared types of the burners and device lists.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace tl {

// The end of a burner operation that runs on while the user-interface thread
// goes on (a search, a write, an erase): called once, on the user-interface
// thread, with what the operation raised there (nullptr: nothing).
using Completion = std::function<void(std::exception_ptr error)>;

enum TsbTransportType : std::uint8_t { ttSpti = 0, ttAspi = 1 };
// How drives are reached: ASPI on the old systems that have only that
// (the options record's IsWin9x), SPTI everywhere else.
inline TsbTransportType TransportOf(bool isWin9x)
{
    return isWin9x ? ttAspi : ttSpti;
}

struct TsbDiscSpace {
    std::int64_t Free = 0;
    std::int64_t Total = 0;
    std::int64_t Used = 0;
    std::uint32_t FreeExtra = 0;
    std::uint32_t Reserved = 0;
};

struct TsbEraseOptions {
    bool FullErase = false;
    std::int32_t EraseSpeedX = 1;
    std::int32_t EraseSpeedKBps = 176;
    bool EjectAfterErase = false;
    bool ShowEraseProgress = true;
};

struct TsbBurnOptions {
    std::uint8_t WriteMode = 0;
    bool TestMode = false;
    bool NextSessionAllowed = true;
    bool SendOPC = false;
    bool EjectAfterBurn = true;
    bool CDROMXA = false;
    bool BufferProtect = true;
    std::int32_t WriteSpeedX = 0;
    std::int32_t WriteSpeedKBps = 0;
    // The disc is read back after the write and compared with what was sent.
    bool Verify = false;
    // Discs a burn session writes one after another.
    std::int32_t Copies = 1;
};

struct TsbVideoBurnOptions {
    std::uint8_t VideoType = 2; // 0 Video CD, 1 Super Video CD, 2 DVD-Video
    std::string CDSource;
    std::string VideoTSPath;
    // An existing disc image to write as it is instead of VideoTSPath.
    std::string ImagePath;
    std::string VolumeLabel;
    std::string ExtraText;
    std::uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// The error arguments of every grabber call.
struct EngineErrorArgs {
    std::int32_t Exception = 0;
    std::uint32_t Status = 0;
    std::array<char, 1024> Text{};
    std::array<std::uint8_t, 54> Detail{};
};

// exportName + "() failed, exception %d, status %d, text "%s"" (the erase's
// text has no "()" after the name).
std::string EngineFailureText(const std::string& exportName, const EngineErrorArgs& err, bool parentheses = true);

// The disc type's name in the current language ("Unknown" out of range).
std::string DiscTypeName(std::int32_t discType);

// bytes / 1024 / 1024 rounded to two decimals, in the shortest general form ("4482.5").
std::string MegabytesText(std::int64_t bytes);

} // namespace tl
