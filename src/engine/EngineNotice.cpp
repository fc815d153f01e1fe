/*
 * Turns an EngineNotice into text in two ways. EngineNoticeText builds fixed English sentences
 * from the kind, address and reason for the log. NoticeForUser looks up one catalogue entry per
 * kind and hands it the same fields. Both switch over every enumerator, and a value outside the
 * enum falls through to a plainer fallback.
 */
#include "engine/EngineNotice.h"

#include "app/Format.h"
#include "lang/Catalogue.h"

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
        // Drive numbers run from 0 to 20 (kMaxDriveNumber in the drive list), which gives the 21
        // named here.
        return "The drive " + a + " is left out: no more than 21 drives are listed.";
    case EngineNotice::Kind::DrivesUnusable: return "The optical drives cannot be used: " + notice.reason;
    }
    // Reached only for a kind outside the enumerators, for example one cast from an integer; the
    // bare reason is all that is left to show.
    return notice.reason;
}

std::string NoticeForUser(const EngineNotice& notice)
{
    using Kind = EngineNotice::Kind;
    switch (notice.kind) {
    case Kind::DriveNoAccess: return Format(Text("TLAPP_DriveNoAccess"), {notice.address, notice.reason});
    case Kind::DriveBusy: return Format(Text("TLAPP_DriveBusy"), {notice.address});
    case Kind::DriveGone: return Format(Text("TLAPP_DriveGone"), {notice.address});
    case Kind::DriveUnopenable: return Format(Text("TLAPP_DriveUnopenable"), {notice.address, notice.reason});
    case Kind::PseudoNotAFile: return Format(Text("TLAPP_PseudoDriveNotAFile"), {notice.address});
    case Kind::PseudoUnusable: return Format(Text("TLAPP_PseudoDriveUnusable"), {notice.address, notice.reason});
    case Kind::TooManyDrives: return Format(Text("TLAPP_TooManyDrives"), {notice.address});
    // This kind names no drive, so only the reason is passed.
    case Kind::DrivesUnusable: return Format(Text("TLAPP_DrivesUnusable"), {notice.reason});
    }
    // As above, a kind the switch does not know gets the English text rather than nothing.
    return EngineNoticeText(notice);
}

} // namespace tl
