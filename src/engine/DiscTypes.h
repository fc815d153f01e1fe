#pragma once
// Disc types as the engine reports them, and the classes the burner sorts them into.
#include <cstdint>

enum DISC_TYPE : std::int32_t {
    DISC_TYPE_UNKNOWN = 0,
    DISC_TYPE_CDROM = 1,
    DISC_TYPE_CDR = 2,
    DISC_TYPE_CDRW = 3,
    DISC_TYPE_DVDROM = 4,
    DISC_TYPE_DVDR = 5,
    DISC_TYPE_DVDRAM = 6,
    DISC_TYPE_DVDRWRO = 7,
    DISC_TYPE_DVDRWSR = 8,
    DISC_TYPE_DVDPLUSRW = 9,
    DISC_TYPE_DDCDROM = 10,
    DISC_TYPE_DDCDR = 11,
    DISC_TYPE_DDCDRW = 12,
    DISC_TYPE_DVDPLUSR = 13,
    DISC_TYPE_NO_MEDIA = 14,
    DISC_TYPE_DVDPLUSR_DL = 15,
    DISC_TYPE_DVDR_DL = 16,
    DISC_TYPE_BDR = 17,
    DISC_TYPE_BDRE = 18,
    DISC_TYPE_HDDVDROM = 19,
    DISC_TYPE_HDDVDR = 20,
    DISC_TYPE_HDDVDRW = 21,
};

inline constexpr int kDiscTypeCount = 22;

namespace tl {

// Read-only discs; every other value counts as writable.
constexpr bool IsWritableDisc(std::int32_t t)
{
    return !(t == DISC_TYPE_CDROM || t == DISC_TYPE_DVDROM || t == DISC_TYPE_DDCDROM);
}

constexpr bool IsRewritableDisc(std::int32_t t)
{
    return t == DISC_TYPE_CDRW || t == DISC_TYPE_DVDRAM || t == DISC_TYPE_DVDRWRO || t == DISC_TYPE_DVDRWSR ||
           t == DISC_TYPE_DVDPLUSRW || t == DISC_TYPE_DDCDRW || t == DISC_TYPE_BDRE;
}

// The DVD class (write speeds in DVD units, only track-at-once offered).
// A DVD-R DL disc is deliberately not part of it.
constexpr bool IsDvdClassDisc(std::int32_t t)
{
    return t == DISC_TYPE_DVDROM || t == DISC_TYPE_DVDR || t == DISC_TYPE_DVDRAM || t == DISC_TYPE_DVDRWRO ||
           t == DISC_TYPE_DVDRWSR || t == DISC_TYPE_DVDPLUSRW || t == DISC_TYPE_DVDPLUSR || t == DISC_TYPE_DVDPLUSR_DL;
}

// The suffix of a disc type's name ("DVDPLUSR" for DISC_TYPE_DVDPLUSR); empty out of range.
const char* DiscTypeSymbol(std::int32_t t);
// The value for a suffix (letter case ignored), or -1.
std::int32_t DiscTypeFromSymbol(const char* symbol);

} // namespace tl
