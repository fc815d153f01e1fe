#include "engine/EngineNotice.h"

namespace tl {

std::string EngineNoticeText(const EngineNotice& notice)
{
    const std::string& a = notice.address;
    switch (notice.kind) {
    case EngineNotice::Kind::DriveNoAccess:
        return "The drive " + a + " cannot be opened: " + notice.reason +
               ". Make your user a member of the group cdrom (sudo usermod -aG cdrom $USER), then log out and "
               "in again.";
    case EngineNotice::Kind::DriveBusy:
        return "The drive " + a +
               " is in use by another program (a player, a file manager or another burning program). Close it "
               "and try again.";
    case EngineNotice::Kind::DriveGone: return "The drive " + a + " is no longer there.";
    case EngineNotice::Kind::DriveUnopenable: return "The drive " + a + " cannot be opened: " + notice.reason;
    case EngineNotice::Kind::PseudoNotAFile:
        return "The pseudo-drive " + a + " cannot be used: it is not a file that can be written and read back.";
    case EngineNotice::Kind::PseudoUnusable: return "The pseudo-drive " + a + " cannot be used: " + notice.reason;
    case EngineNotice::Kind::TooManyDrives:
        return "The drive " + a + " is left out: no more than 21 drives are listed.";
    case EngineNotice::Kind::DrivesUnusable: return "The optical drives cannot be used: " + notice.reason;
    }
    return notice.reason;
}

} // namespace tl
