/*
 * Builds the texts the burner logs and shows: a failure line from an engine error record, a disc
 * type's name in the current language, and a byte count as megabytes.
 */
#include "burn/BurnTypes.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/DiscTypes.h"
#include "lang/Catalogue.h"

namespace tl {

std::string EngineFailureText(const std::string& exportName, const EngineErrorArgs& err, bool parentheses)
{
    // strnlen stops at the buffer's end, so a text the engine left unterminated is cut at 1024
    // characters instead of being overrun.
    const std::size_t n = strnlen(err.Text.data(), err.Text.size());
    // Status is printed as signed, so 0xFFFFFFFF shows as -1. For example,
    // ("DiscEngine_Grabber_Eject", exception 5, status 0) gives DiscEngine_Grabber_Eject() failed,
    // exception 5, status 0, followed by the quoted text.
    return exportName + (parentheses ? "()" : "") + " failed, exception " + std::to_string(err.Exception) +
           ", status " + std::to_string(static_cast<std::int32_t>(err.Status)) + ", text \"" +
           std::string(err.Text.data(), n) + "\"";
}

std::string DiscTypeName(std::int32_t discType)
{
    static const char* const keys[kDiscTypeCount] = {
        "IDS_Burn_DiscType_Unknown",     "IDS_Burn_DiscType_CDROM",    "IDS_Burn_DiscType_CDR",
        "IDS_Burn_DiscType_CDRW",        "IDS_Burn_DiscType_DVDROM",   "IDS_Burn_DiscType_DVDR",
        "IDS_Burn_DiscType_DVDRAM",      "IDS_Burn_DiscType_DVDRWRO",  "IDS_Burn_DiscType_DVDRWSR",
        "IDS_Burn_DiscType_DVDPLUSRW",   "IDS_Burn_DiscType_DDCDROM",  "IDS_Burn_DiscType_DDCDR",
        "IDS_Burn_DiscType_DDCDRW",      "IDS_Burn_DiscType_DVDPLUSR", "IDS_Burn_DiscType_NO_MEDIA",
        "IDS_Burn_DiscType_DVDPLUSR_DL", "IDS_Burn_DiscType_DVDR_DL",  "IDS_Burn_DiscType_BDR",
        "IDS_Burn_DiscType_BDRE",        "IDS_Burn_DiscType_HDDVDROM", "IDS_Burn_DiscType_HDDVDR",
        "IDS_Burn_DiscType_HDDVDRW"};
    // A negative or too large type uses the first key.
    if (discType < 0 || discType >= kDiscTypeCount)
        return Text(keys[0]);
    return Text(keys[discType]);
}

std::string MegabytesText(std::int64_t bytes)
{
    // For example, 4,700,000,000 bytes is 4482.2693 MB; times 100 that rounds to 448227, giving
    // 4482.27. to_chars writes the shortest form, so 1,572,864 bytes gives 1.5.
    const double mb = std::round(static_cast<double>(bytes) / 1024.0 / 1024.0 * 100.0) / 100.0;
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, mb);
    return std::string(buffer, r.ptr);
}

} // namespace tl
