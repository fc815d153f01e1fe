#pragma once
// What the engine finds out at its start and the user should hear about: a
// drive that is there but cannot be used, and why. A notice carries its kind
// and what it names, so that the one who shows it can say it in the user's
// language; the engine's own words (English) are those of its log.
#include <string>

namespace tl {

struct EngineNotice {
    enum class Kind {
        DriveNoAccess,   // the user may not open the drive (address, the system's reason)
        DriveBusy,       // another program holds the drive (address)
        DriveGone,       // the drive went away (address)
        DriveUnopenable, // the drive cannot be opened (address, reason)
        PseudoNotAFile,  // a pseudo-drive that is not a file to write and read back (address)
        PseudoUnusable,  // a pseudo-drive the library refused (address, reason)
        TooManyDrives,   // a drive beyond the numbers there are (address)
        DrivesUnusable,  // no optical drive can be used at all (reason)
    };
    Kind kind = Kind::DriveUnopenable;
    std::string address;
    std::string reason;

    bool operator==(const EngineNotice&) const = default;
};

// The notice in the engine's own words.
std::string EngineNoticeText(const EngineNotice& notice);

// The notice in the catalogue's words, in the chosen language: what the user
// reads.
std::string NoticeForUser(const EngineNotice& notice);

} // namespace tl
