#pragma once
// The burning engine's calls. All drive access goes through these functions;
// behind them a backend does the work (the virtual writers of drives.ini today,
// real drives later).
//
// Conventions of the grabber calls: the grabber handle, then the error
// arguments (exception text buffer and its size, a status out, a 54-byte
// failure detail out), then the call's own arguments. They return an exception
// code, 0 meaning success. On failure the text buffer holds a NUL-terminated
// description cut to the buffer's size and the status says more.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/DiscTypes.h"
#include "engine/EngineNotice.h"

// A grabber is one open device; 0 means none.
using DiscEngineGrabber = std::uintptr_t;
// A DVD-Video file tree made from a VIDEO_TS folder; 0 means none.
using DiscEngineDVDVideo = std::uintptr_t;
using DiscEngineTree = std::uintptr_t;

// number: 10 device found (param1 -> DiscEngineAddress), 12 progress
// (param1 -> i64 total, param2 -> i64 done), 13 buffer (param1 -> u32 size,
// param2 -> u32 free), 14 erase progress (param1 -> i64 total, param2 -> i64
// done), 15 verify progress (param1 -> i64 total, param2 -> i64 done). Called
// on the thread that runs the engine operation.
using EngineCallbackProc = void (*)(std::int32_t number, void* context, void* param1, void* param2);

struct DiscEngineAddress {
    std::uint8_t First = 0; // nonzero for a real device record
    std::uint8_t PortID = 0;
    std::uint8_t BusID = 0;
    std::uint8_t TargetID = 0;
    std::uint8_t LUN = 0;
};

inline constexpr std::uint32_t kDiscEngineVersion = 0x20080820;
inline constexpr int kFailureDetailSize = 54;
inline constexpr int kDiscInformationSize = 33;
inline constexpr int kTrackInformationSize = 28;
inline constexpr int kTocInformationSize = 13838;

// Exception codes the engine answers with.
enum DiscEngineException : std::int32_t {
    DE_OK = 0,
    DE_NOT_STARTED = 1,    // no engine start before the call
    DE_INVALID_HANDLE = 2, // grabber or tree unknown
    DE_NO_DEVICE = 3,      // no such device
    DE_NOT_READY = 4,      // no disc, tray open
    DE_MEDIUM = 5,         // the disc cannot take the operation (read-only, not blank, too small)
    DE_IO = 6,             // the image file could not be written
    DE_CANCELLED = 7,      // the operation was cancelled
    DE_TREE = 8,           // the folder does not make a DVD-Video tree
    DE_LOCKED = 9,         // medium removal prevented
    DE_FAULT = 10,         // a fault asked for in drives.ini (its own code may differ)
    DE_INVALID_ARGUMENT = 11,
    DE_VERIFY = 12, // the disc does not read back as written: status is the first bad
                    // sector, the text the file it belongs to (empty: none)
};

// Erase types of _Blank.
enum DiscEngineEraseType : std::int32_t {
    ERASE_TYPE_BLANK_DISC_FULL = 0,
    ERASE_TYPE_BLANK_DISC_FAST = 1,
};

// ---- start-up -----------------------------------------------------------------------
std::uint32_t DiscEngine_GetVersion();
// Starts the engine for an installation folder: the virtual writers come from
// its drives.ini, their disc state from drives-state.ini beside it. Calling it
// again with the same folder keeps the running engine; another folder starts
// afresh. Returns 0 on success.
std::int32_t DiscEngine_UpStartEx(const char* installFolder);
// Looks for the machine's drives again and reads the pseudo-drives of
// drives.ini afresh (a drive plugged in after the start, one the user was
// given access to meanwhile); what it finds unusable becomes new notices. A
// drive already opened keeps working through its grabber. Slow (the drives
// are asked): never on the user-interface thread. Returns 0 on success.
std::int32_t DiscEngine_RescanDrives();

// ---- discovery ----------------------------------------------------------------------
std::int32_t DiscEngine_FindDevice(std::int32_t kind, std::int32_t flags, EngineCallbackProc callback, void* context);
std::int32_t DiscEngine_GetDeviceNameByDeviceAddress(std::uint8_t port, std::uint8_t bus, std::uint8_t target,
                                                     std::uint8_t lun, char* buffer, std::int32_t bufferSize);

std::int32_t DiscEngine_Grabber_Create(DiscEngineGrabber* grabber, char* text, std::int32_t textSize,
                                       std::uint32_t* status, std::uint8_t* detail, std::uint8_t port, std::uint8_t bus,
                                       std::uint8_t target, std::uint8_t lun, EngineCallbackProc callback,
                                       void* context, std::int32_t final);
std::int32_t DiscEngine_Grabber_CreateEx(DiscEngineGrabber* grabber, char* text, std::int32_t textSize,
                                         std::uint32_t* status, std::uint8_t* detail, const char* deviceName,
                                         EngineCallbackProc callback, void* context, std::int32_t final);
std::int32_t DiscEngine_Destroy(DiscEngineGrabber* grabber);

std::int32_t DiscEngine_Grabber_GetDeviceInformation(DiscEngineGrabber g, char* vendor, char* product, char* revision,
                                                     std::uint32_t* bufferSize);
// Ten answers: reads CD, writes CD-R, reads DVD, writes CD-RW, writes DVD-R,
// writes DVD-RAM, writes some DVD, writes DVD-RW, writes DVD+R, writes DVD+RW.
std::int32_t DiscEngine_Grabber_GetSupportedMediaFormats(DiscEngineGrabber g, std::uint8_t* f1, std::uint8_t* f2,
                                                         std::uint8_t* f3, std::uint8_t* f4, std::uint8_t* f5,
                                                         std::uint8_t* f6, std::uint8_t* f7, std::uint8_t* f8,
                                                         std::uint8_t* f9, std::uint8_t* f10);
// Six answers: writes DVD+R DL, DVD-R DL, BD-R, BD-RE, HD DVD-R, HD DVD-RW.
std::int32_t DiscEngine_Grabber_GetSupportedMediaFormatsExEx(DiscEngineGrabber g, std::uint8_t* e1, std::uint8_t* e2,
                                                             std::uint8_t* e3, std::uint8_t* e4, std::uint8_t* e5,
                                                             std::uint8_t* e6);
// Track-at-once, session-at-once, disc-at-once PQ, disc-at-once raw P-W.
std::int32_t DiscEngine_Grabber_ProbeSupportedWriteModes(DiscEngineGrabber g, char* text, std::int32_t textSize,
                                                         std::uint32_t* status, std::uint8_t* detail, std::uint8_t* tao,
                                                         std::uint8_t* sao, std::uint8_t* daoPq, std::uint8_t* daoRaw);
std::int32_t DiscEngine_Grabber_ProbeSupportedReadModes(DiscEngineGrabber g, char* text, std::int32_t textSize,
                                                        std::uint32_t* status, std::uint8_t* detail,
                                                        std::uint8_t* modes /* 6 */);
std::int32_t DiscEngine_Grabber_GetRPC(DiscEngineGrabber g, char* text, std::int32_t textSize, std::uint32_t* status,
                                       std::uint8_t* detail, std::uint8_t* a, std::uint8_t* b, std::uint8_t* c,
                                       std::uint8_t* d, std::uint8_t* e /* 260 bytes each */);

// ---- disc state -----------------------------------------------------------------------
std::int32_t DiscEngine_Grabber_TestUnitReady(DiscEngineGrabber g, char* text, std::int32_t textSize,
                                              std::uint32_t* status, std::uint8_t* detail);
DISC_TYPE DiscEngine_Grabber_GetInsertedDiscType(DiscEngineGrabber g);
// 33 bytes: [0] disc status (0 blank, 1 appendable, 2 complete), [1] erasable,
// [2] sessions, [3] tracks, [4..11] capacity (bytes, little-endian), [12..19] used.
std::int32_t DiscEngine_Grabber_GetDiscInformation(DiscEngineGrabber g, char* text, std::int32_t textSize,
                                                   std::uint32_t* status, std::uint8_t* detail, std::uint8_t* info);
// 28 bytes: [0] track number, [1] blank, [4..11] start (bytes), [12..19] size.
std::int32_t DiscEngine_Grabber_GetTrackInformation(DiscEngineGrabber g, char* text, std::int32_t textSize,
                                                    std::uint32_t* status, std::uint8_t* detail, std::int32_t track,
                                                    std::uint8_t* info);
std::int32_t DiscEngine_SetFastReadTOC(std::int32_t fast);
// 13838 bytes: [0] first track, [1] last track.
std::int32_t DiscEngine_Grabber_GetTOCInformation(DiscEngineGrabber g, char* text, std::int32_t textSize,
                                                  std::uint32_t* status, std::uint8_t* detail, std::uint8_t* toc);
std::int32_t DiscEngine_Grabber_GetDiscFreeSpace(DiscEngineGrabber g, std::int32_t kind, std::uint32_t* extra,
                                                 std::int64_t* freeBytes);
std::int32_t DiscEngine_Grabber_GetDiscUsedSpace(DiscEngineGrabber g, char* text, std::int32_t textSize,
                                                 std::uint32_t* status, std::uint8_t* detail, std::int64_t* used);

// ---- drive control -------------------------------------------------------------------
#define TL_DE_ERRARGS                                                                                                  \
    DiscEngineGrabber g, char *text, std::int32_t textSize, std::uint32_t *status, std::uint8_t *detail
std::int32_t DiscEngine_Grabber_Eject(TL_DE_ERRARGS);
std::int32_t DiscEngine_Grabber_Load(TL_DE_ERRARGS);
std::int32_t DiscEngine_Grabber_Lock(TL_DE_ERRARGS);
std::int32_t DiscEngine_Grabber_Release(TL_DE_ERRARGS);
std::int32_t DiscEngine_Grabber_Cancel(DiscEngineGrabber g);
std::int32_t DiscEngine_Grabber_CloseSession(TL_DE_ERRARGS);
std::int32_t DiscEngine_Grabber_GetBUP(TL_DE_ERRARGS, std::uint8_t* enabled, std::uint8_t* supported);
std::int32_t DiscEngine_Grabber_SetBUP(TL_DE_ERRARGS, std::uint8_t enable);
std::int32_t DiscEngine_Grabber_GetSpeeds(TL_DE_ERRARGS, std::uint32_t* currentRead, std::uint32_t* maxRead,
                                          std::uint32_t* currentWrite, std::uint32_t* maxWrite);
std::int32_t DiscEngine_Grabber_SetSpeeds(TL_DE_ERRARGS, std::uint32_t readKBps, std::uint32_t writeKBps);
std::int32_t DiscEngine_Grabber_SendOPC(TL_DE_ERRARGS);

// ---- writing ----------------------------------------------------------------------------
std::int32_t DiscEngine_DVDVideo_Create(DiscEngineDVDVideo* handle, const char* videoTsPath, std::int32_t flag,
                                        char* text, std::int32_t textSize, std::uint32_t* status,
                                        const char* volumeLabel, const char* extraText, const char* programPath,
                                        std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                                        std::uint16_t minute, std::uint16_t second, std::uint16_t millisecond);
// The tree of an existing disc image file (.iso, .img), written as it is;
// destroyed with DiscEngine_DVDVideo_Destroy.
std::int32_t DiscEngine_Image_Create(DiscEngineDVDVideo* handle, const char* imagePath, char* text,
                                     std::int32_t textSize, std::uint32_t* status);
std::int32_t DiscEngine_DVDVideo_GetTreePointer(DiscEngineDVDVideo handle, DiscEngineTree* tree);
std::int32_t DiscEngine_DVDVideo_Destroy(DiscEngineDVDVideo handle);
std::int32_t DiscEngine_Grabber_TrackAtOnceFromTree(TL_DE_ERRARGS, DiscEngineTree tree, std::uint8_t cdromXa,
                                                    std::uint8_t testMode, std::uint8_t nextSessionAllowed,
                                                    std::int32_t a, std::int32_t b);
std::int32_t DiscEngine_Grabber_VideoCD(TL_DE_ERRARGS, const char* source, const char* label, std::int32_t a,
                                        std::int32_t b, std::uint8_t testMode, std::int32_t c, std::int32_t d);
std::int32_t DiscEngine_Grabber_SuperVideoCD(TL_DE_ERRARGS, const char* source, const char* label, std::int32_t a,
                                             std::int32_t b, std::uint8_t testMode, std::int32_t c, std::int32_t d);
std::int32_t DiscEngine_Grabber_Blank(TL_DE_ERRARGS, std::int32_t eraseType);
// Reads the disc back and compares it, sector by sector, with what the last
// write of the tree sent; fails with DE_VERIFY at the first sector that
// differs.
std::int32_t DiscEngine_Grabber_VerifyTree(TL_DE_ERRARGS, DiscEngineTree tree);
// The next write of the tree takes the sector sums its verification needs
// (the image then passes through the engine on its way to the drive).
std::int32_t DiscEngine_Tree_KeepSums(DiscEngineTree tree);
#undef TL_DE_ERRARGS

namespace tl {
// Operating-system stand-ins the device list needs, answered by the engine for
// its devices: the device a drive letter ("E:") stands for ("\Device\CDROM0"),
// and the volume label of the disc under a drive root ("E:\").
bool QueryDosDevice(const char* drive, char* target, std::int32_t size);
bool GetVolumeLabel(const char* root, char* label, std::int32_t size);

// Whether the device (CDROM0 …) is a drive reached through the burning
// library (one of the machine's, or a pseudo-drive) rather than a virtual
// writer of drives.ini.
bool IsLibraryDrive(const std::string& deviceName);

// What the engine found out at its start and the user should hear about
// (a drive that is there but cannot be used, and why), each text once.
std::vector<EngineNotice> TakeEngineNotices();

// The folder the running engine was started for (its drives.ini); empty
// before the start.
std::string RunningEngineFolder();
} // namespace tl
