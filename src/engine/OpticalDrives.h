#pragma once
// Optical drives: the machine's disc writers, reached through the burning
// library, and pseudo-drives (a regular file acting as a writable disc) for
// trying everything out without hardware.
//
// Settings, in the [OpticalDrives] section of drives.ini:
//   Scan            1 (default): look for the machine's drives; 0: do not
//                   (the environment variable TESSALINE_DRIVE_SCAN=0 does the
//                   same and wins, which is what the tests use)
//   Pseudo1 … Pseudo20
//                   a file that acts as a drive holding a DVD-RAM-like disc,
//                   written as a path or as "stdio:" + path; "~/" is the home
//                   folder, a relative path lies in the installation folder
//   PseudoCapacity  bytes such a disc holds (4700372992)
//
// Names: each drive is CDROM<n> with the letter stand-in of the virtual
// writers ("E:" for CDROM0, "F:" for CDROM1 …). A drive /dev/srN takes
// CDROM<N> when drives.ini does not use it; every other drive takes the next
// free number.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Backend.h"
#include "engine/BurnApi.h"
#include "engine/EngineNotice.h"

namespace tl::engine {

struct OpticalSettings {
    bool Scan = true;
    std::vector<std::string> Pseudo; // "stdio:/path" addresses
    std::int64_t PseudoCapacity = 4700372992LL;
    std::set<int> TakenNumbers; // CDROM numbers the virtual writers use
};

// Reads the [OpticalDrives] section of installFolder/drives.ini.
OpticalSettings ReadOpticalSettings(const std::string& installFolder);

// True when the settings ask for no library at all (no scan, no pseudo-drive).
inline bool NeedsBurnLibrary(const OpticalSettings& s)
{
    return s.Scan || !s.Pseudo.empty();
}

// The backend over a library. Drives that exist but cannot be used end up
// in Notices() with the reason and what to do about it.
class OpticalBackend : public Backend {
public:
    virtual const std::vector<EngineNotice>& Notices() const = 0;
};
std::unique_ptr<OpticalBackend> MakeOpticalDrives(const OpticalSettings& settings,
                                                  const std::shared_ptr<BurnLibrary>& library);

// The engine's disc type for a media profile.
std::int32_t DiscTypeOfProfile(int profile);

// The CDROM number a device path asks for (/dev/sr2 → 2), or -1.
int PreferredDriveNumber(const std::string& address);

} // namespace tl::engine
