#pragma once
// Virtual writers: drives described in drives.ini that write their discs as
// image files. Each section [CDROM0] … [CDROM20] of drives.ini is one drive:
//
//   Vendor, Product, Revision     identification texts
//   BufferSize                    drive buffer in bytes (2097152)
//   DriveLetter                   "E:" for CDROM0, "F:" for CDROM1, … unless given
//   Reads                         CD, DVD (both)
//   Writes                        disc types it writes: CDR, CDRW, DVDR, DVDRW, DVDRAM,
//                                 DVDPLUSR, DVDPLUSRW, DVDPLUSR_DL, DVDR_DL, BDR, BDRE,
//                                 HDDVDR, HDDVDRW (none: a reader)
//   WriteModes                    TAO, SAO, DAO, RAW (TAO)
//   DvdWriteSpeeds, CdWriteSpeeds KB/s the drive can set, for DVD-class and other discs
//   MaxReadSpeed                  KB/s (22160)
//   BufferProtect                 1 when the drive offers buffer protection (1)
//   Disc                          type of the disc in it (NO_MEDIA), as DISC_TYPE_<name>
//   DiscCapacity, DiscUsed        bytes (capacity: the usual size of the type)
//   DiscLabel, DiscClosed         volume label; 1 when no session can be added
//   Tray                          Open or Closed (Closed)
//   DiscImage                     the image file of the disc (chosen at the first write)
//   ImageFolder                   where new images go; "~/" is the home folder (the
//                                 installation folder)
//   ImageName                     name of new images, %n the first free number (Disc %n.iso)
//   BlankMilliseconds             how long erasing the disc takes (0)
//   FreshDiscOnLoad               1: loading after an eject inserts a fresh blank disc
//                                 of the type above when the old one was written
//   FailWriteAt                   percent: a write fails once that much of the image is
//                                 written (a disc that goes bad half-way)
//   FlipByteAfterWrite            byte offset: that byte of the image is changed once the
//                                 write is done (a disc that does not read back as written)
//   Fault.<Call>                  exception[,status[,text]]: that call fails, e.g.
//                                 Fault.Eject=9,2,Tray stuck; <Call> is the name after
//                                 DiscEngine_Grabber_ (Create stands for both opens).
//
// What happens to a disc (type, used bytes, label, tray, image, closed) is kept
// in drives-state.ini beside drives.ini (or in the drive-state folder, when one
// is set), so it survives restarts.
#include <memory>
#include <string>

#include "engine/Backend.h"

namespace tl::engine {

// Reads installFolder/drives.ini; a missing, empty or malformed file gives no
// drives. A section that names no product is skipped.
std::unique_ptr<Backend> MakeVirtualWriters(const std::string& installFolder);

// Keeps drives-state.ini in folder from the next start of the engine on;
// empty (the default) keeps it beside drives.ini. An installation folder the
// user cannot write gets the user's settings folder here.
void SetDriveStateFolder(const std::string& folder);

// Default capacity of a disc type in bytes.
std::int64_t DefaultCapacity(std::int32_t discType);

// The image file of the disc in a virtual writer (deviceName "CDROM0" …) as
// drives-state.ini records it; empty when the disc has none or the writer is
// not a virtual one.
std::string VirtualDiscImage(const std::string& installFolder, const std::string& deviceName);

} // namespace tl::engine
