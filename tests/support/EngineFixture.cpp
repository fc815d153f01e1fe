/*
 * Sets up an engine installation folder for tests: WriterSection builds one drive section of
 * drives.ini, and EngineFolder writes that file, sets the program's paths to the folder and starts
 * the engine on it.
 */
#include "support/EngineFixture.h"

#include "app/Globals.h"
#include "engine/DiscEngine.h"

namespace tl::test {

std::string WriterSection(int number, const std::string& product, const std::string& disc, const std::string& extra)
{
    return "[CDROM" + std::to_string(number) + "]\nVendor=TestVendor\nProduct=" + product +
           "\nRevision=1.0\nWrites=CDR,CDRW,DVDR,DVDRW,DVDRAM,DVDPLUSR,DVDPLUSRW,DVDPLUSR_DL,DVDR_DL\n"
           "DvdWriteSpeeds=2770,3324,5540,11080\nCdWriteSpeeds=706,1412,2822\nDisc=" +
           disc + "\nImageFolder=images\n" + extra + "\n";
}

EngineFolder::EngineFolder(const std::string& drivesIni)
{
    if (!drivesIni.empty())
        folder_.Write("drives.ini", drivesIni);
    InitPaths(folder_.Dir());
    DiscEngine_UpStartEx(folder_.Path().string().c_str());
}

void EngineFolder::Restart() const
{
    // An empty path first, then the folder again, so the engine starts afresh on the same files.
    DiscEngine_UpStartEx("");
    DiscEngine_UpStartEx(folder_.Path().string().c_str());
}

} // namespace tl::test
