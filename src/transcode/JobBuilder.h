#pragma once
// The per-title job of step 1: the two-line batch file ~convert.bat that runs
// the transcoder for the DVD stream and for the thumbnail, and the AviSynth
// script for sources the transcoder cannot open itself. Writing never fails
// silently: every failure raises tl::Error naming the file.
#include <cstdint>
#include <string>
#include <vector>

#include "transcode/PartialOutputs.h"

namespace tl {

struct RunContext;

inline constexpr const char* kConvertBatchName = "~convert.bat";
inline constexpr const char* kAviSynthScriptName = "DirectShow.avs";
inline constexpr const char* kAviSynthPlaceholder = "<%InputFile%>";

// Titles converted side by side each have a lane with job files of its own,
// so that no lane overwrites another's. The first lane (0) uses the names
// above; lane k after it puts k + 1 before the extension: "~convert2.bat"
// and "DirectShow2.avs" for lane 1, and so on.
std::string ConvertBatchName(int lane);
std::string AviSynthScriptName(int lane);

// The settings a batch file depends on.
struct ConvertJob {
    std::string transcoderPath; // TranscoderPath
    std::string input;          // source path, or the script on the AviSynth route
    std::string tempDir;        // T, with trailing separator
    std::int32_t outputIndex = 0;
    unsigned videoFormat = 0;
    std::int32_t quality = 6400;
    unsigned videoAspect = 0;
};

// The conversion options for the video settings; a value outside the known
// ones renders empty.
std::string TargetOption(unsigned videoFormat);  // "-target pal-dvd " / "-target ntsc-dvd "
std::string BitrateOption(std::int32_t quality); // "-b 6400k "
std::string AspectOption(unsigned videoAspect);  // "-aspect 4:3 " / "-aspect 16:9 "
std::string TranscoderOptions(unsigned videoFormat, std::int32_t quality, unsigned videoAspect);

// The exact bytes of ~convert.bat: two lines, each ended by CR LF.
// Raises tl::Error when a path holds a line break.
std::string ConvertBatchText(const ConvertJob& job);
// The converted title n: "n.mpg" in the working folder (with its separator).
std::string TitleOutputPath(const std::string& tempDir, std::int32_t outputIndex);

// The AviSynth route: on when DirectShow is forced, or when the source's
// extension (as written, letter case included) is one of the listed ones.
bool UsesAviSynthRoute(const std::string& source, bool useDirectShow, const std::vector<std::string>& aviSynthExts);

// The script: every line of the template with the placeholder (any letter
// case) replaced by the source path; each line ended by CR LF.
// Raises tl::Error when the source path holds a line break.
std::string AviSynthScriptText(const std::string& templateText, const std::string& source);

// Writes T + "DirectShow.avs" (the lane's script name) from the template in profileDir.
void WriteAviSynthScript(const std::string& profileDir, const std::string& tempDir, const std::string& source,
                         int lane = 0);

// The batch file's second line without its line end: the transcoder making
// the thumbnail T + n + ".jpg". Raises tl::Error when a path holds a line break.
std::string ThumbnailLine(const ConvertJob& job);

// The job of one title in the run's working folder, with the script written
// there (under the lane's name) when the AviSynth route applies.
ConvertJob PrepareTitleJob(const RunContext& run, const std::string& source, std::int32_t outputIndex, int lane = 0);

// Writes the job of one title in the run's working folder: the script if the
// AviSynth route applies, then the batch file for source and output number
// outputIndex (~convert.bat, or the lane's own names). Returns the batch
// file's path.
std::string WriteTitleJob(const RunContext& run, const std::string& source, std::int32_t outputIndex, int lane = 0);

// Deletes T + "~convert.bat", T + "DirectShow.avs" (the lane's own names)
// and the partial outputs of transcoders that no longer run; failures are
// ignored.
void RemoveJobFiles(const std::string& tempDir, int lane = 0);

} // namespace tl
