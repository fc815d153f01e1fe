#include "transcode/JobBuilder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/Error.h"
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
        from = at + placeholder.size();
    }
    out.append(line, from, std::string::npos);
    return out;
}

// Lines as a text-file reader sees them: CR LF, lone CR and lone LF all end a
// line, and a final line break does not start another line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current += c;
        }
    }
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}


} // namespace

std::string TargetOption(unsigned videoFormat)
{
    switch (videoFormat) {
    case 0: return std::string(transcoder::kOptTarget) + " " + transcoder::kTargetPal + " ";
    case 1: return std::string(transcoder::kOptTarget) + " " + transcoder::kTargetNtsc + " ";
    default: return {};
    }
}

std::string BitrateOption(std::int32_t quality)
{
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

std::string ConvertBatchText(const ConvertJob& job)
{
    const std::string n = std::to_string(job.outputIndex);
    const std::string head = QuoteArgument(job.transcoderPath) + " -p " + transcoder::kAccessCode + " -i " + QuoteArgument(job.input) + " ";
    const std::string options = TranscoderOptions(job.videoFormat, job.quality, job.videoAspect);
    std::string text;
    text += head + options + " " + QuoteArgument(job.tempDir + n + ".mpg") + kCrLf;
    text += head + " -y -f image2 -ss 01.000 -t 0.001 -s 150x114 " + " " + QuoteArgument(job.tempDir + n + ".jpg") + kCrLf;
    return text;
}

bool UsesAviSynthRoute(const std::string& source, bool useDirectShow, const std::vector<std::string>& aviSynthExts)
{
    if (useDirectShow)
        return true;
    const std::string ext = FileExtension(source);
    return std::find(aviSynthExts.begin(), aviSynthExts.end(), ext) != aviSynthExts.end();
}

std::string AviSynthScriptText(const std::string& templateText, const std::string& source)
{
    std::string out;
    for (const std::string& line : SplitLines(templateText))
        out += ReplaceAllNoCase(line, kAviSynthPlaceholder, source) + kCrLf;
    return out;
}

void WriteAviSynthScript(const std::string& profileDir, const std::string& tempDir, const std::string& source)
{
    const std::string templatePath = profileDir + kAviSynthScriptName;
    std::string templateText;
    try {
        templateText = ReadWholeFile(templatePath);
    } catch (const Error& e) {
        throw Error(std::string("The AviSynth script template is missing or unreadable: ") + e.what());
    }
    WriteWholeFile(tempDir + kAviSynthScriptName, AviSynthScriptText(templateText, source));
}

void WriteTitleJob(const RunContext& run, const std::string& source, std::int32_t outputIndex)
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
        WriteAviSynthScript(run.profileDir, run.workDir, source);
        job.input = run.workDir + kAviSynthScriptName;
    }
    WriteWholeFile(run.workDir + kConvertBatchName, ConvertBatchText(job));
}

void RemoveJobFiles(const std::string& tempDir)
{
    std::error_code ignored;
    std::filesystem::remove(tempDir + kConvertBatchName, ignored);
    std::filesystem::remove(tempDir + kAviSynthScriptName, ignored);
}

} // namespace tl
