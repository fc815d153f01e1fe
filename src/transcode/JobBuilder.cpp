/*
 * Writes the batch file that one conversion lane runs for one title. Its first line converts the
 * source to the numbered MPEG output, and its second line takes a thumbnail from the same input.
 * WriteTitleJob builds a ConvertJob from the run settings through PrepareTitleJob. When the source
 * takes the AviSynth route, that step first writes a script from the profile's template and points
 * the input at the script. Lane 0 keeps the base file names and every other lane gets numbered
 * ones, so lanes sharing one working folder do not overwrite each other's files. RemoveJobFiles
 * deletes a lane's batch and script along with partial outputs.
 */
#include "transcode/JobBuilder.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <cctype>
#include <filesystem>

#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/WholeFile.h"
#include "platform/CommandLine.h"
#include "transcode/TranscodeParser.h"
#include "platform/Text.h"
#include "project/MediaProbe.h"
#include "project/RunContext.h"
#include "transcode/TranscoderContract.h"

namespace tl {

namespace {

constexpr const char* kCrLf = "\r\n";

// Every occurrence of `placeholder`, compared without regard to letter case.
std::string ReplaceAllNoCase(const std::string& line, const std::string& placeholder, const std::string& value)
{
    // Matching runs on lowered copies while text is copied from the original line, so positions
    // agree only because ASCII lowering keeps the length; the value goes in as given.
    const std::string lowerLine = AsciiLower(line);
    const std::string lowerPlaceholder = AsciiLower(placeholder);
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = lowerLine.find(lowerPlaceholder, from);
        if (at == std::string::npos)
            break;
        out.append(line, from, at - from);
        out += value;
        // The search resumes after the placeholder in the lowered original, never in the inserted
        // value, so a value that itself contains the placeholder is not replaced again.
        from = at + placeholder.size();
    }
    out.append(line, from, std::string::npos);
    return out;
}

} // namespace

std::string ConvertBatchName(int lane)
{
    // Example: lane 1 gives "~convert2.bat" and lane 2 "~convert3.bat"; lane 0 and any negative
    // index use kConvertBatchName.
    return lane <= 0 ? std::string(kConvertBatchName) : "~convert" + std::to_string(lane + 1) + ".bat";
}

std::string AviSynthScriptName(int lane)
{
    return lane <= 0 ? std::string(kAviSynthScriptName) : "DirectShow" + std::to_string(lane + 1) + ".avs";
}

std::string TargetOption(unsigned videoFormat)
{
    switch (videoFormat) {
    // Format 0 selects PAL and 1 NTSC; any other value adds no target option. Every option ends
    // with a space so the pieces can simply be concatenated.
    case 0: return std::string(transcoder::kOptTarget) + " " + transcoder::kTargetPal + " ";
    case 1: return std::string(transcoder::kOptTarget) + " " + transcoder::kTargetNtsc + " ";
    default: return {};
    }
}

std::string BitrateOption(std::int32_t quality)
{
    // Example: quality 4000 gives the bitrate option followed by " 4000k ".
    return std::string(transcoder::kOptBitRate) + " " + std::to_string(quality) + "k ";
}

std::string AspectOption(unsigned videoAspect)
{
    switch (videoAspect) {
    case 0: return std::string(transcoder::kOptAspect) + " " + transcoder::kAspect43 + " ";
    case 1: return std::string(transcoder::kOptAspect) + " " + transcoder::kAspect169 + " ";
    default: return {};
    }
}

std::string TranscoderOptions(unsigned videoFormat, std::int32_t quality, unsigned videoAspect)
{
    return TargetOption(videoFormat) + BitrateOption(quality) + AspectOption(videoAspect);
}

namespace {

// The part both lines start with: the transcoder, its access code and the input.
std::string LineHead(const ConvertJob& job)
{
    // A line break in any value would split a batch line and start whatever follows it.
    for (const std::string* value : {&job.transcoderPath, &job.input, &job.tempDir})
        RequireSingleLine(*value, kConvertBatchName);
    using namespace transcoder;
    return QuoteArgument(job.transcoderPath) + " " + kOptAccessCode + " " + kAccessCode + " " + kOptInput + " " +
           QuoteArgument(job.input) + " ";
}

} // namespace

std::string ThumbnailLine(const ConvertJob& job)
{
    using namespace transcoder;
    // "-ss 01.000 -s 150x114": the thumbnail the adapter keeps from the conversion.
    char seek[16];
    // Width 6 with three decimals pads seconds below ten with a leading zero, as in "01.000".
    std::snprintf(seek, sizeof seek, "%06.3f", kThumbnailSeekSeconds);
    const std::string thumbnail = std::string(" ") + kOptOverwrite + " " + kOptFormat + " " + kThumbnailFormat + " " +
                                  kOptSeek + " " + seek + " " + kOptDuration + " " + kThumbnailDuration + " " +
                                  kOptSize + " " + std::to_string(kThumbnailWidth) + "x" +
                                  std::to_string(kThumbnailHeight) + " ";
    // The thumbnail sits beside the title output under the same index, e.g. index 3 gives tempDir
    // + "3.jpg"; tempDir is joined by plain concatenation, so it must end with a separator.
    return LineHead(job) + thumbnail + " " + QuoteArgument(job.tempDir + std::to_string(job.outputIndex) + ".jpg");
}

std::string TitleOutputPath(const std::string& tempDir, std::int32_t outputIndex)
{
    // ConversionRun hands this same path to the source prober for each title, so both sides must
    // name the output identically.
    return tempDir + std::to_string(outputIndex) + ".mpg";
}

std::string ConvertBatchText(const ConvertJob& job)
{
    const std::string options = TranscoderOptions(job.videoFormat, job.quality, job.videoAspect);
    std::string text;
    // The options already end with a space, so two spaces precede the output argument; CRLF ends
    // each batch line.
    text += LineHead(job) + options + " " + QuoteArgument(TitleOutputPath(job.tempDir, job.outputIndex)) + kCrLf;
    text += ThumbnailLine(job) + kCrLf;
    return text;
}

bool UsesAviSynthRoute(const std::string& source, bool useDirectShow, const std::vector<std::string>& aviSynthExts)
{
    // Without DirectShow, the extension must equal an entry of aviSynthExts exactly as
    // FileExtension returns it.
    if (useDirectShow)
        return true;
    const std::string ext = FileExtension(source);
    return std::find(aviSynthExts.begin(), aviSynthExts.end(), ext) != aviSynthExts.end();
}

std::string AviSynthScriptText(const std::string& templateText, const std::string& source)
{
    // Only the source is inserted into the script, so it alone needs the single-line check.
    RequireSingleLine(source, kAviSynthScriptName);
    std::string out;
    for (const std::string& line : SplitLines(templateText))
        out += ReplaceAllNoCase(line, kAviSynthPlaceholder, source) + kCrLf;
    return out;
}

void WriteAviSynthScript(const std::string& profileDir, const std::string& tempDir, const std::string& source, int lane)
{
    const std::string templatePath = profileDir + kAviSynthScriptName;
    std::string templateText;
    try {
        templateText = ReadWholeFile(templatePath);
    } catch (const Error& e) {
        throw Error(std::string("The AviSynth script template is missing or unreadable: ") + e.what());
    }
    // The template is read under the base name but written under the lane's own name.
    WriteWholeFile(tempDir + AviSynthScriptName(lane), AviSynthScriptText(templateText, source));
}

ConvertJob PrepareTitleJob(const RunContext& run, const std::string& source, std::int32_t outputIndex, int lane)
{
    ConvertJob job;
    job.transcoderPath = run.tools.transcoder;
    job.tempDir = run.workDir;
    job.outputIndex = outputIndex;
    job.videoFormat = run.settings.videoFormat;
    job.quality = run.settings.quality;
    job.videoAspect = run.settings.videoAspect;
    job.input = source;
    if (UsesAviSynthRoute(source, run.settings.useDirectShow, run.aviSynthExts)) {
        // The script is written before the batch that refers to it; if writing it fails, the error
        // propagates and no batch is written.
        WriteAviSynthScript(run.profileDir, run.workDir, source, lane);
        job.input = run.workDir + AviSynthScriptName(lane);
    }
    return job;
}

std::string WriteTitleJob(const RunContext& run, const std::string& source, std::int32_t outputIndex, int lane)
{
    std::string batch = run.workDir + ConvertBatchName(lane);
    WriteWholeFile(batch, ConvertBatchText(PrepareTitleJob(run, source, outputIndex, lane)));
    return batch;
}

void RemoveJobFiles(const std::string& tempDir, int lane)
{
    // Errors are ignored because the files may not exist, e.g. before a lane's first title.
    std::error_code ignored;
    std::filesystem::remove(tempDir + ConvertBatchName(lane), ignored);
    std::filesystem::remove(tempDir + AviSynthScriptName(lane), ignored);
    RemovePartialOutputs(tempDir);
}

} // namespace tl
