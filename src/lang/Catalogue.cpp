// The built-in language catalogue: every key with its English text, in the
// fixed order in which language files are read and written.
#include "lang/Catalogue.h"

#include <array>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/Error.h"

namespace tl {
namespace {

// The table of fixed entries, in which an entry's position is its index throughout this file.
// CatalogueIndex maps a key to that position, and CatalogueText, SetCatalogueText and
// CatalogueEntryAt take it as their argument. For example, "STR_OK" is index 0 and "STR_Cancel" is
// index 1. The array is sized by kCatalogueSize, so listing more entries than that fails to
// compile. Inserting an entry in the middle shifts the index of every entry after it, so new keys
// go at the end, as the TLAPP_ texts do. Keys must differ from each other for a lookup by key to
// reach every entry.
constexpr std::array<CatalogueEntry, kCatalogueSize> kEntries{{
    {"STR_OK", "OK"},
    {"STR_Cancel", "Cancel"},
    {"STR_Information", "Information"},
    {"STR_Error", "Error"},
    {"STR_Question", "Question"},
    {"STR_Yes", "Yes"},
    {"STR_Hint", "Hint"},
    {"STR_MB", "MB"},
    {"STR_AllFiles", "All Files"},
    {"STR_MAIN_mnuFile", "File"},
    {"STR_MAIN_mnuSettings", "Tools"},
    {"STR_MAIN_mnuHelp", "Help"},
    {"STR_MAIN_mniAdd", "Add"},
    {"STR_MAIN_mniDelete", "Delete"},
    {"STR_MAIN_mniUp", "Up"},
    {"STR_MAIN_mniDown", "Down"},
    {"STR_MAIN_mniClear", "Clear"},
    {"STR_MAIN_mniFile_Add", "Add"},
    {"STR_MAIN_mniFile_Delete", "Delete"},
    {"STR_MAIN_mniFile_Up", "Up"},
    {"STR_MAIN_mniFile_Down", "Down"},
    {"STR_MAIN_mniFile_Burn", "Burn"},
    {"STR_MAIN_mniFile_Exit", "Exit"},
    {"STR_MAIN_mniSettings_Lanuage", "Language"},
    {"STR_MAIN_mniSettings_Settings", "Settings..."},
    {"STR_MAIN_mniHelp_About", "About..."},
    {"STR_MAIN_mniHelp_HelpContents", "Help Contents"},
    {"STR_MAIN_mniHelp_QuickStart", "Quick Start..."},
    {"STR_MAIN_mniHelp_OnlineResources", "Online Resources..."},
    {"STR_MAIN_mniHelp_TechnicalSupport", "Contact Technical Support..."},
    {"STR_MAIN_lblDVDMenuTemplate", "DVD menu template"},
    {"STR_MAIN_lsvFiles_Captain", "File Name"},
    {"STR_MAIN_lsvFiles_Item1", "Format"},
    {"STR_MAIN_lblWriters", "Writers:"},
    {"STR_MAIN_lblSpeed", "Speed:"},
    {"STR_MAIN_lblDiscLabel", "DVD Label:"},
    {"STR_MAIN_lblShowLog", "Show log"},
    {"STR_MAIN_btnAdd", "Add"},
    {"STR_MAIN_btnRemove", "Remove"},
    {"STR_MAIN_btnClear", "Clear"},
    {"STR_MAIN_btnUp", "Up"},
    {"STR_MAIN_btnDown", "Down"},
    {"STR_MAIN_btnBurn", "Burn"},
    {"STR_MAIN_btnBurnStop", "Stop"},
    {"STR_MAIN_btnExit", "Exit"},
    {"STR_MAIN_btnHelp", "Help"},
    {"STR_MAIN_btnSettings", "Settings"},
    {"STR_MAIN_btnChooseAnotherTemplate", "Choose another template"},
    {"STR_MAIN_NumberOfWriters", "Number of writers: %d"},
    {"STR_MAIN_NumberOfReaders", "Number of readers: %d"},
    {"STR_MAIN_WritersList", "Writers"},
    {"STR_MAIN_DeviceList", "Devices"},
    {"STR_MAIN_WriteSpeed", "Write speed"},
    {"STR_MAIN_MediaWriteSpeed", "Media write speed"},
    {"STR_MAIN_Info", "Info"},
    {"STR_MAIN_Warning", "Warning"},
    {"STR_MAIN_LogError", "Error"},
    {"STR_MAIN_CriticalError", "Critical error"},
    {"STR_MAIN_FileIO", "File I/O"},
    {"STR_MAIN_ReadIO", "Read I/O"},
    {"STR_MAIN_WriteIO", "Write I/O"},
    {"STR_MAIN_Debug", "Debug"},
    {"STR_MAIN_Unknown", "Unknown"},
    {"STR_MAIN_Erasing", "Erasing..."},
    {"STR_MAIN_IncorrectMedia", "Incorrect media"},
    {"STR_MAIN_Free", "Free"},
    {"STR_MAIN_Finishing", "Finishing..."},
    {"STR_MAIN_Finished", "Finished"},
    {"STR_MAIN_Formating", "Formatting..."},
    {"STR_MAIN_Burning", "Burning, please wait ..."},
    {"STR_MAIN_AddingError1", "An error occurred while adding file:\r\n\r\nCan not get file \"%s\" complete name."},
    {"STR_MAIN_AddingError2", "An error occurred while adding file:\r\n\r\nCan not get file \"%s\" file size."},
    {"STR_MAIN_AddingError3", "An error occurred while adding file:\r\n\r\nCan not get file \"%s\" play time."},
    {"STR_MAIN_AddingError4", "An error occurred while adding file:\r\n\r\nFile\"%s\" has no audio and video."},
    {"STR_MAIN_NoDVDBurner", "No DVD writer was found."},
    {"STR_MAIN_DirEmpty", "Temp dir is empty. You must choose an temp folder first!"},
    {"STR_MAIN_FailToCreate", "Fail to create directory! Please check if output folder have the right format!"},
    {"STR_MAIN_NoFiles", "There are no files."},
    {"STR_MAIN_MediaSizeOverflow", "The files do not fit on the disc."},
    {"STR_MAIN_MediaNotWritable", "The disc is not writable."},
    {"STR_MAIN_EncodingFinished", "Encoding finished"},
    {"STR_MAIN_NoEncoder", "The file \"%s\" couldn't be found."},
    {"STR_MAIN_NoFilesToEncode", "There are no files to encode!"},
    {"STR_MAIN_AnErrorOccurred", "At least one error occurred."},
    {"STR_MAIN_Oops", "Oops, something wasn't as expected!"},
    {"STR_MAIN_CurrentWrite", "Current writer:"},
    {"STR_MAIN_MediaType1", "CD-ROM"},
    {"STR_MAIN_MediaType2", "CD-R"},
    {"STR_MAIN_MediaType3", "CD-RW"},
    {"STR_MAIN_MediaType4", "DVD-ROM"},
    {"STR_MAIN_MediaType5", "DVD-R"},
    {"STR_MAIN_MediaType6", "DVD-RAM"},
    {"STR_MAIN_MediaType7", "DVD-RW (restricted overwrite)"},
    {"STR_MAIN_MediaType8", "DVD-RW (sequential recording)"},
    {"STR_MAIN_MediaType9", "DVD+RW"},
    {"STR_MAIN_MediaType10", "DD CD-ROM"},
    {"STR_MAIN_MediaType11", "DD CD-R"},
    {"STR_MAIN_MediaType12", "DD CD-RW"},
    {"STR_MAIN_MediaType13", "DVD+R"},
    {"STR_MAIN_MediaType14", "No media"},
    {"STR_MAIN_MediaType15", "DVD+R DL"},
    {"STR_MAIN_MediaType16", "DVD-R DL"},
    {"STR_MAIN_MediaType17", "BD-R"},
    {"STR_MAIN_MediaType18", "BD-RE"},
    {"STR_MAIN_MediaType19", "BD-ROM"},
    {"STR_MAIN_MediaType20", "HD-DVD ROM"},
    {"STR_MAIN_MediaType21", "HD-DVD Recordable"},
    {"STR_MAIN_MediaType22", "HD-DVD Rewritable"},
    {"STR_MAIN_MediaType23", "HD-DVD RAM"},
    {"STR_MAIN_MediaType24", "DVD+RW DL"},
    {"STR_MAIN_MediaType25", "DVD-R DL (layer jump)"},
    {"STR_MAIN_MediaType26", "BD-R (random recording)"},
    {"STR_MAIN_MediaType27", "CD-MRW"},
    {"STR_MAIN_MediaType28", "DVD+MRW"},
    {"STR_MAIN_MediaType29", "Unknown"},
    {"STR_MAIN_MediaVolumeName", "Volume name:"},
    {"STR_MAIN_EmptyMediaSize", "Empty media size:"},
    {"STR_MAIN_MediaStatus1", "Empty"},
    {"STR_MAIN_MediaStatus2", "Appendable"},
    {"STR_MAIN_MediaStatus3", "Complete"},
    {"STR_MAIN_MediaStatus4", "Other"},
    {"STR_MAIN_MediaStatus5", "No media"},
    {"STR_MAIN_MediaStatus6", "Unknown"},
    {"STR_MAIN_WriteStatus1", "Idle"},
    {"STR_MAIN_WriteStatus2", "Preparing..."},
    {"STR_MAIN_WriteStatus3", "Writing lead-in..."},
    {"STR_MAIN_WriteStatus4", "Writing..."},
    {"STR_MAIN_WriteStatus5", "Writing lead-out..."},
    {"STR_MAIN_WriteStatus6", "Closing track..."},
    {"STR_MAIN_WriteStatus7", "Closing session..."},
    {"STR_MAIN_WriteStatus8", "Finalizing disc..."},
    {"STR_MAIN_WriteStatus9", "Updating file system..."},
    {"STR_MAIN_WriteStatus10", "Verifying..."},
    {"STR_MAIN_WriteStatus11", "Erasing..."},
    {"STR_MAIN_WriteStatus12", "Formatting..."},
    {"STR_MAIN_WriteStatus13", "Write completed"},
    {"STR_MAIN_WriteStatus14", "Write cancelled"},
    {"STR_MAIN_WriteStatus15", "Write failed"},
    {"STR_MAIN_WriteStatus16", "Buffer underrun"},
    {"STR_MAIN_WriteStatus17", "Waiting for the drive..."},
    {"STR_MAIN_WriteStatus18", "Unknown status"},
    {"STR_ABOUT_Title", "About..."},
    {"STR_ABOUT_lblVersion", "Version Number:"},
    {"STR_ABOUT_lblCopyright", "Copyright:"},
    {"STR_ABOUT_btnOK", "OK"},
    {"STR_ABOUT_lblWarning", "Warning: This program is protected by copyright law."},
    {"STR_LOG_Title", "Log"},
    {"STR_LOG_Save", "Save"},
    {"STR_LOG_DialogFilter", "Log Files (*.log)|*.log|All Files|*.*"},
    {"STR_TEMPLATE_Title", "Choose another template"},
    {"STR_PROCESS_PleaseWait", "Please wait..."},
    {"STR_PROCESS_lblStatus", "Status ="},
    {"STR_PROCESS_lblBatch", "Batch ="},
    {"STR_PROCESS_AbortEncoding", "Do you want to cancel encoding now?"},
    {"STR_PROCESS_ElapsedTime", "Elapsed time:"},
    {"STR_PROCESS_EstimatedTime", "Estimated time:"},
    {"STR_PROCESS_RemainingTime", "Remaining time:"},
    {"STR_PROCESS_BurnDVDStep1", "Burn DVD Step 1 - Converting files ..."},
    {"STR_PROCESS_lblWorking", "Working on file %d of %d: %s"},
    {"STR_PROCESSOTHER_Aborting", "Aborting, please wait..."},
    {"STR_PROCESSOTHER_BurningDVDDisc", "Burning DVD disc..."},
    {"STR_PROCESSOTHER_AbortProc", "Do you really want to stop burning now?"},
    {"STR_PROCESSOTHER_BurnDVDStep2", "Burn DVD Step 2 - Buliding menu images..."},
    {"STR_PROCESSOTHER_BulidingMenuImages", "Buliding menu images, please wait..."},
    {"STR_PROCESSOTHER_BurnDVDStep3", "Burn DVD Step 3 - Buliding menu style XML files..."},
    {"STR_PROCESSOTHER_BuildXMLInfo", "Buliding menu style XML files..., please wait..."},
    {"STR_PROCESSOTHER_BurnDVDStep4", "Burn DVD Step 4 - Buliding menu video files..."},
    {"STR_PROCESSOTHER_BulidingMenuVideoFiles", "Buliding menu video files..., please wait..."},
    {"STR_PROCESSOTHER_BurnDVDStep5", "Burn DVD Step 5 - Buliding DVD, please wait..."},
    {"STR_PROCESSOTHER_BurnDVDStep6", "Burn DVD Step 6 - Burning DVD disc..."},
    {"STR_SETTINGS_Title", "Settings"},
    {"STR_SETTINGS_DefaultVideoSettings", "Default video settings"},
    {"STR_SETTINGS_VideoFormat", "Video format:"},
    {"STR_SETTINGS_Quality", "Quality:"},
    {"STR_SETTINGS_VideoAspect", "Video aspect:"},
    {"STR_SETTINGS_PAL", "PAL (720x576)"},
    {"STR_SETTINGS_NTSC", "NTSC (720x480)"},
    {"STR_SETTINGS_HighQuality", "High quality"},
    {"STR_SETTINGS_MediumQuality", "Medium quality"},
    {"STR_SETTINGS_LowQuality", "Low quality"},
    {"STR_SETTINGS_OutputSettings", "Output settings"},
    {"STR_SETTINGS_TempDirectory", "Temp directory:"},
    {"STR_SETTINGS_SelectAFolder", "Please select a folder!"},
    {"STR_SETTINGS_grpDirectShow", "DirectShow"},
    {"STR_SETTINGS_chkUseDirectShow", "Use DirectShow"},
    {"IDS_main_MediaType_CDROM", "CD-ROM"},
    {"IDS_main_MediaType_CDR", "CD-R"},
    {"IDS_main_MediaType_CDRW", "CD-RW"},
    {"IDS_main_MediaType_DVDROM", "DVD-ROM"},
    {"IDS_main_MediaType_DVDRAM", "DVD-RAM"},
    {"IDS_main_MediaType_DVDR", "DVD-R"},
    {"IDS_main_MediaType_DVDRW", "DVD-RW"},
    {"IDS_main_MediaType_DVDPRW", "DVD+RW"},
    {"IDS_main_MediaType_DVDPR", "DVD+R"},
    {"IDS_main_MediaType_DVDRDUAL", "DVD-R DL"},
    {"IDS_main_MediaType_DVDPRDUAL", "DVD+R DL"},
    {"IDS_main_MediaType_HDDVDR", "HD-DVD-R"},
    {"IDS_main_MediaType_HDDVDRAM", "HD-DVD-RAM"},
    {"IDS_main_MediaType_HDDVDROM", "HD-DVD-ROM"},
    {"IDS_main_MediaType_BDR", "BD-R"},
    {"IDS_main_MediaType_BDE", "BD-RE"},
    {"IDS_main_MediaType_BDROM", "BD-ROM"},
    {"IDS_main_MediaType_NoMedia", "No media"},
    {"IDS_main_MediaType_Unkown", "Unknown media"},
    {"IDS_main_MSG_CannotInitialEngine", "The burning engine could not be initialised!"},
    {"IDS_main_MSG_Error", "Error"},
    {"IDS_main_MSG_Hint", "Hint"},
    {"IDS_main_MSG_NoFindReadDevice", "No readable device was found!"},
    {"IDS_main_COMBOX_WriteSpeed_Max", "Max"},
    {"IDS_main_COMBOX_WriteSpeed_Speed", "%dx"},
    {"IDS_main_MSG_NoExistFolder", "The folder \"%s\" does not exist!"},
    {"IDS_main_MSG_PleaseCheckWriteDevice",
     "Write device is not writable, please insert an empty DVD disc to continue or click cancel to exit burning!"},
    {"IDS_main_MSG_InsertEmptyDisc", "Please insert an empty disc!"},
    {"IDS_main_MSG_NoDisc", "There is no disc in the drive!"},
    {"IDS_main_MSG_NoDVDDisc", "The disc in the drive is not a DVD!"},
    {"IDS_main_MSG_NoEmptyDisc", "The disc in the drive is not empty!"},
    {"IDS_main_MSG_NoEnoughFreeSpace", "There is not enough free space on the disc!"},
    {"IDS_main_MSG_FileWarning", "File warning"},
    {"IDS_main_MSG_DeviceError", "Device error"},
    {"IDS_main_MSG_OutputFileError", "Output file error"},
    {"IDS_main_MSG_SourceFileError", "Source file error"},
    {"IDS_main_MSG_SystemError", "System error"},
    {"IDS_main_MSG_WriteError", "Write error"},
    {"IDS_main_MSG_Status_WriteCompleted", "Writing completed."},
    {"IDS_main_MSG_Status_WriteCancelled", "Writing cancelled."},
    {"IDS_main_MSG_VerifyError_FileSizeNotMatch", "Verify error: the file sizes do not match: %s"},
    {"IDS_main_MSG_VerifyError_FileNotMatch", "Verify error: the files do not match: %s"},
    {"IDS_main_MSG_VerifyError_CannotReadDestFile", "Verify error: cannot read the file on the disc: %s"},
    {"IDS_main_MSG_VerifyError_CannotReadSourceFile", "Verify error: cannot read the source file: %s"},
    {"IDS_main_MSG_isEraseDisc", "The disc is not empty. Do you want to erase it?"},
    {"IDS_main_MSG_ErasingError", "An error occurred while erasing the disc!"},
    {"IDS_main_Status_EraseError", "Erasing failed!"},
    {"IDS_Main_chk_BufferProtect", "Buffer Protect"},
    {"IDS_Main_chk_TestMode", "Test Mode"},
    {"IDS_Main_chk_AutoVerify", "Verify After Burning"},
    {"IDS_Main_chk_EjectAfter", "Eject After Burning"},
    {"IDS_main_MSG_EmptyFolder", "The folder is empty!"},
    {"IDS_main_MSG_ConverFileError", "Conversion error:(%s), still continue?"},
    {"IDS_main_MSG_DVDFile", "The converting DVD file is abnormal, still continue?"},
    {"IDS_main_MSG_BuildMenuImageError", "Create a menu picture error!"},
    {"IDS_main_Status_PreparingImage", "Preparing image..."},
    {"IDS_main_Status_WriteLeadIn", "Writing lead-in..."},
    {"IDS_main_Status_WriteLeadOut", "Writing lead-out..."},
    {"IDS_main_Status_UpdateVolume", "Updating volume..."},
    {"IDS_main_Status_ClosingTrack", "Closing track..."},
    {"IDS_main_Status_WriteCompleted", "Writing completed!"},
    {"IDS_main_Status_WriteCancelled", "Writing cancelled!"},
    {"IDS_main_Status_WriteError", "Writing failed!"},
    {"IDS_main_Status_Erasing", "Erasing..."},
    {"IDS_main_Status_EraseCompleted", "Erasing completed!"},
    {"IDS_main_MSG_AutoVerifyComplete", "Verification completed."},
    {"IDS_main_MSG_AutoVerifyNewFile", "Verifying file: %s"},
    {"IDS_main_MSG_TrackReading", "Reading track %d..."},
    {"IDS_EraseProgress_Title", "Erase Disc"},
    {"IDS_EraseProgress_EraseInfo", "Erasing disc, please wait..."},
    {"IDS_main_MSG_CannotWriteDevice", "The device cannot write discs!"},
    {"IDS_Main_act_Erase", "Erase"},
    {"IDS_EraseProgress_lbl_EraseSpeed", "Erase Speed:"},
    {"IDS_EraseProgress_chk_QuickErase", "Quick erase"},
    {"IDS_EraseProgress_chk_EjectAfterErase", "Eject after erasing"},
    {"IDS_Main_status_FreeSpace", "Free Space:%s MB"},
    {"IDS_Main_DVDLabel", "My DVD"},
    {"IDS_main_MSG_Warning", "Warning"},
    {"IDS_main_MSG_NotEnoughSpace", "Note: Burning file is much more than DVD-5 disc."},
    {"IDS_Main_chk_CreateNoMenuDVD", "Create DVD without template"},
    {"IDS_Main_chk_CreateNoMenuDVDHint", "Create a no-menu DVD"},
    {"IDS_TrackList_TrackTypeData", "Data"},
    {"IDS_TrackList_TrackTypeAudio", "Audio"},
    {"IDS_Burn_MSG_ALL_FILES", "All Files"},
    {"IDS_burn_Info_Yes", "Yes"},
    {"IDS_burn_Info_No", "No"},
    {"IDS_burn_Info_Ignor", "Ignore"},
    {"IDS_burn_Info_collision", "A file with the same name already exists on the disc!"},
    {"IDS_burn_Info_GetMideaFailed", "Getting Media Info Failed!"},
    {"IDS_burn_Info_ScanningDevices", "Scanning Devices!"},
    {"IDS_Burn_Eject", "Eject!"},
    {"IDS_Burn_Ejectfaile", "Eject failed!"},
    {"IDS_Burn_CloseSessionFaile", "Close Session Failed!"},
    {"IDS_Burn_Mode_DiscAtOnceRawPW", "Disc-At-Once raw P-W"},
    {"IDS_Burn_Mode_DiscAtOncePQ", "Disc-At-Once PQ"},
    {"IDS_Burn_Mode_SessionAtOnce", "Session-At-Once"},
    {"IDS_Burn_Mode_TrackAtOnce", "Track-At-Once"},
    {"IDS_Burn_Mode_DiscAtOnceRawPWFromTree", "Disc-At-Once raw P-W from tree"},
    {"IDS_Burn_Mode_DiscAtOnceRawPWFromFile", "Disc-At-Once raw P-W from file"},
    {"IDS_Burn_Mode_DiscAtOncePQFromTree", "Disc-At-Once PQ from tree"},
    {"IDS_Burn_Mode_DiscAtOncePQFromFile", "Disc-At-Once PQ from file"},
    {"IDS_Burn_Mode_SessionAtOnceFromTree", "Session-At-Once from tree"},
    {"IDS_Burn_Mode_SessionAtOnceFromFile", "Session-At-Once from file"},
    {"IDS_Burn_Mode_TrackAtOnceFromTree", "Track-At-Once from tree"},
    {"IDS_Burn_Mode_TrackAtOnceFromFile", "Track-At-Once from file"},
    {"IDS_Burn_BurningStarted", "Start to burn...!"},
    {"IDS_Burn_BurningFile", "Burning file: %s"},
    {"IDS_Burn_BurningFileFaile", "Burning file failed: %s"},
    {"IDS_Burn_BurnCancel", "Burning Cancelled!"},
    {"IDS_Burn_Ejectfailed", "Eject failed!"},
    {"IDS_Burn_DiscType_Unknown", "Unknown"},
    {"IDS_Burn_DiscType_CDROM", "CD-ROM"},
    {"IDS_Burn_DiscType_CDR", "CD-R"},
    {"IDS_Burn_DiscType_CDRW", "CD-RW"},
    {"IDS_Burn_DiscType_DVDROM", "DVD-ROM"},
    {"IDS_Burn_DiscType_DVDR", "DVD-R"},
    {"IDS_Burn_DiscType_DVDRAM", "DVD-RAM"},
    {"IDS_Burn_DiscType_DVDRWRO", "DVD-RW RO"},
    {"IDS_Burn_DiscType_DVDRWSR", "DVD-RW SR"},
    {"IDS_Burn_DiscType_DVDPLUSRW", "DVD+RW"},
    {"IDS_Burn_DiscType_DDCDROM", "DD CD-ROM"},
    {"IDS_Burn_DiscType_DDCDR", "DD CD-R"},
    {"IDS_Burn_DiscType_DDCDRW", "DD CD-RW"},
    {"IDS_Burn_DiscType_DVDPLUSR", "DVD+R"},
    {"IDS_Burn_DiscType_NO_MEDIA", "No media"},
    {"IDS_Burn_DiscType_DVDPLUSR_DL", "DVD+R DL"},
    {"IDS_Burn_DiscType_DVDR_DL", "DVD-R DL"},
    {"IDS_Burn_DiscType_BDR", "BD-R"},
    {"IDS_Burn_DiscType_BDRE", "BD-RE"},
    {"IDS_Burn_DiscType_HDDVDROM", "HD-DVD ROM"},
    {"IDS_Burn_DiscType_HDDVDR", "HD-DVD Recordable"},
    {"IDS_Burn_DiscType_HDDVDRW", "HD-DVD Rewritable"},
    {"IDS_SETTINGS_tab_SelectTransport", "Transport"},
    {"IDS_SETTINGS_lbl_SelectTransportHint", "Select the way the program talks to the drives:"},
    {"IDS_SETTINGS_rbtn_Spti", "SPTI"},
    {"IDS_SETTINGS_lbl_Spti", "SCSI pass-through interface of the system (recommended)"},
    {"IDS_SETTINGS_rbtn_Aspi", "ASPI"},
    {"IDS_SETTINGS_lbl_Aspi", "Advanced SCSI programming interface (older systems)"},
    {"IDS_ERASEDISC_LABEL_Status_StartErase", "Start erasing, please wait..."},
    {"IDS_ERASEDISC_LABEL_Status_Erasing", "Erasing disc, please wait..."},
    {"IDS_ERASEDISC_LABEL_Status_EraseCompleted", "Erasing completely!"},
    {"IDS_ERASEDISC_LABEL_Status_EraseError", "An error occurred when erasing disc!"},
    {"IDS_ERASEDISC_LABEL_Title", "Erase Disc"},
    {"IDS_ERASEDISC_LABEL_Drive", "Driver:"},
    {"IDS_ERASEDISC_LABEL_Description",
     "NOTE: If performed without quick erase, it could take several minutes to completely erase the disc. This "
     "operation cannot be cancelled. A quick erase will erase the table of contents, but not the actual data."},
    {"IDS_ERASEDISC_CHECKBOX_QuickErase", "Quick erase"},
    {"IDS_ERASEDISC_CHECKBOX_EjectAfterErase", "Eject after erasing"},
    {"IDS_ERASEDISC_BUTTON_Erase", "Erase"},
    {"IDS_ERASEDISC_MSG_Hint", "Hint"},
    {"IDS_ERASEDISC_MSG_Error", "Error"},
    {"IDS_ERASEDISC_MSG_TimeHint", "It may take few minutes to close disc, please wait...."},
    {"IDS_Main_Info_FindDevice", "Finding DVD device to burn DVD!"},
    {"IDS_Main_MSG_NoFindDevice", "Find no writable device!"},
    {"IDS_Main_Info_RefreshDevice", "Refresh Device!"},
    {"IDS_Main_deviceReadyfaile", "Reading device failed!"},
    {"IDS_Main_GetBUPfaile", "Getting buffer protection failed!"},
    {"IDS_Main_SetBUPfaile", "Setting buffer protection failed!"},
    {"IDS_Main_SetBUPSuccess", "Setting buffer protection is successful!"},
    {"IDS_Main_SetSpeedFaile", "Setting speed failed!"},
    {"IDS_Main_SetSpeedSuccess", "Setting speed is successful: %d kb/sec"},
    {"IDS_Main_SendOPCFalie", "Sending OPC failed!"},
    {"IDS_Main_SendOPCSuccess", "Sending OPC is successful!"},
    {"IDS_Main_status_UsedSpace", "Used Space:%s MB"},
    {"IDS_Main_MSG_FolderSize0", "Directory file is under the size of %d byte!"},
    {"IDS_Main_MSG_DVDSize", "Need Space: %0.2f MB"},
    {"IDS_Main_MSG_DVDDiscTotalSize", "Total Space: %0.2f MB"},
    {"IDS_Main_MSG_DVDDiscFreeSize", "Free Space: %0.2f MB"},
    {"IDS_Main_MSG_DVDDiscUsedSize", "Used Space: %0.2f MB"},
    {"IDS_Main_BurnCancel", "Burning Cancelled"},
    {"IDS_Main_MSG_InsertDesDisc",
     "There is no disc in the writable drive! Please insert an empty DVD disc before continuing!"},
    {"IDS_Main_MSG_NoWriteMedia", "Find no writable media, please insert a writable media!"},
    {"IDS_Main_NoEnoughSpaceToErase", "The destined disc is not empty, erasing media to get space?"},
    {"IDS_Main_NoEnoughSpaceYesErase", "The destined disc is not empty, erasing media to get space?->Yes!"},
    {"IDS_Main_Info_EraseDisc", "Erasing disc, please wait..."},
    {"IDS_Main_EreaseDiscNotEmpty", "Erasing failed! It may caused by unexpected error or no execution!"},
    {"IDS_Main_MSG_NonemptyDisc", "The destined disc is not empty! Please insert an empty disc before continuing!"},
    {"IDS_Main_MSG_DiscSpaceNotEnough",
     "The free space in destined disc is too little to continue! Please inserting other disc"},
    {"IDS_Main_MSG_TestModeFinished", "Testing burning mode is successful."},
    {"IDS_Main_MSG_TestModeFaile", "Testing burning mode is failed."},
    {"IDS_Main_MSG_Finished", "Finish burning."},
    {"IDS_Main_MSG_Faile", "Burning failed."},
    // Texts of our own, after the classic ones.
    {"TLAPP_ReadOnlyInstallation",
     "The installation folder %s cannot be written to.\r\n\r\nThe program works as usual, but your settings (options, "
     "language choice) will not be saved when it ends."},
    {"TLAPP_NameHasLineBreak", "The file \"%s\" cannot be added: its name holds a line break."},
    {"TLAPP_BadWorkingFolder", "The working folder \"%s\" cannot be used: its path holds a line break, another control "
                               "character or characters that are not UTF-8. Please choose another working folder."},
    {"TLAPP_NoMenuVideos", "Menu videos cannot be built: no menu template is installed."},
    {"TLAPP_FitBitRateToDisc", "Choose the bit rate that fills the disc"},
    {"TLAPP_WorkingFolderMissing", "The working folder \"%s\" does not exist.\r\n\r\nShall it be created now?"},
    {"TLAPP_WorkingFolderNotCreated",
     "The working folder \"%s\" cannot be created. Please choose another working folder."},
    {"TLAPP_WorkingFolderNotWritable",
     "The working folder \"%s\" cannot be written to. Please choose another working folder."},
    {"TLAPP_HelpFileMissing",
     "The help file \"%s\" cannot be opened: it is missing or it is not a compiled help file."},
    {"TLAPP_HelpPageMissing", "The page \"%s\" is not in the help file \"%s\"."},
    {"TLAPP_SettingsFolderFailed", "The settings folder %s cannot be created.\r\n\r\nThe program works as usual, but "
                                   "your settings (options, language choice) will not be saved when it ends."},
    {"TLAPP_TooManyTitles", "The title list holds %d titles, but a DVD holds at most %d titles. Please remove %d of "
                            "them; they can go on another disc."},
    {"TLAPP_DiscCheckProblem", "The disc check found a problem: %s. Still burn?"},
    {"TLAPP_DiscCheckClean", "Disc check passed: %d titles and %d menu pages play as planned."},
    {"TLAPP_SizeEstimateFits", "Estimated size %d MiB at %d kbit/s video; the %s disc holds %d MiB: fits"},
    {"TLAPP_SizeEstimateTooBig", "Estimated size %d MiB at %d kbit/s video; the %s disc holds %d MiB: does not fit"},
    {"TLAPP_SizeUnknownTitles", "; %d titles have no known length and are not counted"},
    {"TLAPP_DiscCannotFit", "These titles do not fit on the disc (%s) even at %d kbit/s: they need about %d MiB. "
                            "Remove some titles and try again."},
    {"TLAPP_DiscFitLowRate", "To fit these titles on the disc the video bit rate must go down to %d kbit/s, below %d "
                             "kbit/s: the picture will suffer. Go on?"},
    {"TLAPP_FirstAudioOnly", "First sound track only"},
    {"TLAPP_FirstAudioOnlyHint", "Titles keep only the first sound track of their source and no subtitles, as "
                                 "before every track was kept."},
    {"TLAPP_KbitPerSecond", "%d kbit/s"},
    {"TLAPP_UnknownError", "Unknown error"},
    {"TLAPP_WorkingFolderBusy", "The working folder \"%s\" is in use by another run of the program. Wait until that "
                                "run has ended, or choose another working folder."},
    {"TLAPP_TemplateUnusable",
     "The menu template in \"%s\" cannot be used: %s. Please choose another template, or make the disc without menus."},
    {"TLAPP_TemplateFileMissing", "%s is missing or cannot be read"},
    {"TLAPP_TemplateValueMissing", "dat.dat holds no number for %s in section [%s]"},
    {"TLAPP_TemplateSizeNotPositive", "the buttons of section [First] have no positive size (width %d, height %d)"},
    {"TLAPP_TemplatePictureUnreadable", "%s cannot be read as a picture"},
    {"TLAPP_TemplatePictureTooLarge", "%s is %d x %d pixels, larger than a %d x %d page"},
    {"TLAPP_TemplateMaskSize", "%s is %d x %d pixels, but the page background is %d x %d"},
    {"TLAPP_TemplateOutsidePage", "%s (%d x %d pixels at %d, %d) does not lie inside the %d x %d page"},
    {"TLAPP_TemplateButtonsOverlap",
     "the title buttons of sections [Button1] and [Button2] overlap (each is %d x %d pixels)"},
    {"TLAPP_NameNotUtf8", "The file \"%s\" cannot be added: its path is not UTF-8 text, so the program cannot read the "
                          "file. Please rename it."},
    {"TLAPP_PathTooLong", "The file \"%s\" cannot be added: its path is too long to be opened (%d bytes; a path may "
                          "have at most 4095 bytes, and each name in it at most 255)."},
}};

// Current texts, one per entry, starting as the English ones.
std::array<std::string, kCatalogueSize>& Texts()
{
    // The texts live in a function-local static, so the array is built once, on the first call to
    // Texts. The language guarantees that this construction runs only once even if several threads
    // call at the same time. Every later call returns the same array, so a text replaced through
    // SetCatalogueText is seen by all callers, including code still holding a reference from
    // CatalogueText or Text.
    static std::array<std::string, kCatalogueSize> texts = [] {
        // The array is built in a local and then returned, so the static is fully filled before
        // any caller can see it. The lambda runs exactly once, as the initializer of the static.
        std::array<std::string, kCatalogueSize> initial;
        // Each English text is copied in table order, so slot i starts as kEntries[i].english; for
        // example, slot 1 starts as "Cancel". ResetCatalogue repeats this same copy later to
        // restore the defaults.
        for (std::size_t i = 0; i < kCatalogueSize; ++i)
            initial[i] = kEntries[i].english;
        // Every slot from 0 to kCatalogueSize - 1 has been assigned by the loop above, so no slot
        // starts empty unless its English text is empty.
        return initial;
    }();
    // The reference is to static storage, so it stays valid for the whole program. Callers change
    // elements through it, as SetCatalogueText and ResetCatalogue do; only the contents change,
    // never the size.
    return texts;
}

// Lookup table from key to table position, used by CatalogueIndex. Its keys are string_view
// objects that view the key texts stored in kEntries, which has static storage. The views
// therefore stay valid for the whole program, and no key text is copied into the map.
const std::unordered_map<std::string_view, std::size_t>& IndexByKey()
{
    // Built once on first use, like Texts. Afterwards the map is const and is only read: the set
    // of keys never changes, even when the texts do.
    static const std::unordered_map<std::string_view, std::size_t> index = [] {
        // A local map is filled and then returned, so the static is complete before any lookup can
        // reach it.
        std::unordered_map<std::string_view, std::size_t> map;
        // Reserving room for every entry up front lets all kCatalogueSize entries be added without
        // a rehash part-way through.
        map.reserve(kCatalogueSize);
        // The loop runs in table order, so each key is paired with its own position in kEntries.
        // emplace leaves an existing key untouched, so if a key appeared twice the first position
        // would win, and the later entry could be reached only by index.
        for (std::size_t i = 0; i < kCatalogueSize; ++i)
            map.emplace(kEntries[i].key, i);
        // The result holds one element per distinct key, which is kCatalogueSize elements when all
        // keys differ.
        return map;
    }();
    // Returned by const reference, so callers can look keys up but can never add or remove them.
    return index;
}

// Guards every access by index: valid indices run from 0 to kCatalogueSize - 1. It does nothing
// for a valid index and throws for any other, so no caller reads or writes past the end of
// kEntries or of the text array.
void CheckIndex(std::size_t index)
{
    // Because index is unsigned, a negative value converted by a caller arrives as a very large
    // number and is rejected here as well. For example, when index equals kCatalogueSize, the
    // message reads "Catalogue index" followed by that number and "is out of range", and nothing
    // is read. kCatalogueSize is also what CatalogueIndex returns for an unknown key, so passing
    // that result on without checking it ends up here.
    if (index >= kCatalogueSize)
        throw Error("Catalogue index " + std::to_string(index) + " is out of range");
}

} // namespace

// Gives the fixed key and English text at a position, for code that walks the catalogue by index.
// These values never change at run time, unlike CatalogueText, which returns whatever
// SetCatalogueText last stored.
const CatalogueEntry& CatalogueEntryAt(std::size_t index)
{
    // An index of kCatalogueSize or more throws here, before the table is touched.
    CheckIndex(index);
    // The reference points into constexpr storage with static lifetime, so it stays valid for the
    // whole program.
    return kEntries[index];
}

// Turns a key into its table position. It returns kCatalogueSize when the key is not in the
// catalogue, so callers can test for a missing key without catching an exception. For example,
// "STR_Yes" gives 5, while an unlisted key such as "STR_Nope" gives kCatalogueSize.
std::size_t CatalogueIndex(std::string_view key)
{
    // The first call to IndexByKey builds the map; every later call only searches it.
    const auto& index = IndexByKey();
    // find compares whole keys byte for byte, so a prefix such as "STR_" or a key that differs
    // only in letter case finds nothing.
    const auto found = index.find(key);
    // kCatalogueSize serves as the not-found value because no valid index equals it. Passing it on
    // to CatalogueText or SetCatalogueText makes CheckIndex throw.
    return found == index.end() ? kCatalogueSize : found->second;
}

// Returns the text now in force at a position: the English text until SetCatalogueText replaces
// it, and again after ResetCatalogue restores it. The returned reference stays valid, but what it
// reads changes whenever the text at that index is set again.
const std::string& CatalogueText(std::size_t index)
{
    // The index is checked before Texts is called, so an out-of-range index throws even if the
    // text array has not been built yet.
    CheckIndex(index);
    // The reference goes to the element inside the static array, not to a copy.
    return Texts()[index];
}

// Replaces the current text at one position. Any string, including an empty one, is stored as
// given, and CatalogueText and Text return it until it is set again or ResetCatalogue runs. The
// key and English text in kEntries stay unchanged.
void SetCatalogueText(std::size_t index, std::string text)
{
    // An index out of range throws here and leaves every text unchanged.
    CheckIndex(index);
    // text is taken by value and moved into place, so a caller passing a temporary string pays for
    // no extra copy. The old text in that slot is released.
    Texts()[index] = std::move(text);
}

// Looks a text up by key in one step: CatalogueIndex finds the position, and the current text at
// that position is returned. For example, Text("STR_Cancel") gives "Cancel" until that slot is
// replaced, and gives the replacement afterwards.
const std::string& Text(std::string_view key)
{
    // A single lookup through CatalogueIndex decides both whether the key exists and where its
    // text sits.
    const std::size_t index = CatalogueIndex(key);
    // Unlike CatalogueIndex, this function treats an unknown key as an error. The message names
    // the key so a misspelt one can be found; the key is copied into a std::string to build that
    // message.
    if (index == kCatalogueSize)
        throw Error("Unknown catalogue key: " + std::string(key));
    // No range check is needed here: any index other than kCatalogueSize came from the map, so it
    // is a valid position in the array.
    return Texts()[index];
}

// Puts every text back to its English default, undoing all earlier SetCatalogueText calls.
// References already returned by CatalogueText or Text stay valid and now read the English text.
void ResetCatalogue()
{
    // Calling Texts here also builds the array if nothing has used it yet. That build already
    // holds the English texts, so the loop then rewrites the same values.
    auto& texts = Texts();
    // Runs over all kCatalogueSize slots in table order, making the same copy that the initializer
    // of Texts makes. The key index needs no reset, because keys never change.
    for (std::size_t i = 0; i < kCatalogueSize; ++i)
        texts[i] = kEntries[i].english;
}

} // namespace tl
