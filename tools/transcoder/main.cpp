// transcoder.dll: the conversion tool behind the batch file of step 1. It takes
// the two FFmpeg-style command lines the batch file holds, runs Debian's
// ffprobe and ffmpeg directly (never through a shell) and reports on the
// console in the form the conversion progress parser reads.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "CommandLine.h"
#include "Console.h"
#include "Jobs.h"
#include "Probe.h"
#include "ThumbnailCache.h"
#include "Tracks.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"
#include "project/TitleStreams.h"
#include "transcode/PartialOutputs.h"
#include "transcode/SourceRecord.h"

namespace fs = std::filesystem;
using namespace tl::transcoder;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// ffmpeg takes "file:" URLs literally: no protocol guessing, no option-like
// leading dash, no special characters.
std::string FileUrl(const std::string& path)
{
    return "file:" + path;
}

bool IsAviSynthScript(const std::string& path)
{
    return tl::AsciiLower(fs::path(path).extension().string()) == ".avs";
}

// The source named by an AviSynth script: the first double-quoted text of the
// first line that has one (DirectShowSource("...") in the shipped template).
// A path may itself hold quotes, so longer quoted spans on that line are tried
// when the shortest one names no file. Relative names are taken from the
// script's folder.
bool ScriptSource(const std::string& script, std::string& source, std::string& error)
{
    std::ifstream in(script, std::ios::binary);
    if (!in) {
        error = "Error while opening input file '" + Printable(script) + "': " + std::strerror(errno);
        return false;
    }
    const fs::path folder = fs::path(script).parent_path();
    auto resolve = [&](const std::string& name) {
        const fs::path p(name);
        return (p.is_absolute() || folder.empty()) ? name : (folder / p).string();
    };
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        const auto open = line.find('"');
        if (open == std::string::npos || line.find('"', open + 1) == std::string::npos)
            continue;
        std::string fallback;
        for (auto close = line.find('"', open + 1); close != std::string::npos; close = line.find('"', close + 1)) {
            const std::string candidate = resolve(line.substr(open + 1, close - open - 1));
            if (fallback.empty())
                fallback = candidate;
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec)) {
                source = candidate;
                return true;
            }
        }
        source = fallback; // names no existing file: the probe says why
        return true;
    }
    error = "Error while opening input file '" + Printable(script) + "': the AviSynth script names no source file";
    return false;
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// The output is written under a temporary name beside it and renamed when it
// is complete and checked, so OUT never holds a partial file. A failed run
// also removes an OUT left from an earlier run: the program must not take a
// stale file for this run's result.
class OutputFile {
public:
    explicit OutputFile(const std::string& path) : path_(path)
    {
        const fs::path p(path);
        const std::string tag = TempOutputTag(getpid());
        std::string name = tag + p.filename().string();
        if (name.size() > 255)
            name = tag + p.extension().string();
        temp_ = (p.parent_path() / name).string();
        // An adapter killed outright (a cancelled run ends its tools that
        // way) cannot remove its temporary file; the next one in the folder does.
        tl::RemovePartialOutputs(p.parent_path().string());
    }
    ~OutputFile()
    {
        if (committed_)
            return;
        std::error_code ec;
        fs::remove(temp_, ec);
        if (fs::is_regular_file(fs::symlink_status(path_, ec)))
            fs::remove(path_, ec);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& Temp() const { return temp_; }
    // Leaves OUT as it is whatever happens (it is not ours to remove).
    void Keep() { committed_ = true; }
    bool TempHasData() const
    {
        std::error_code ec;
        const auto size = fs::file_size(temp_, ec);
        return !ec && size > 0;
    }
    void DropTemp() const
    {
        std::error_code ec;
        fs::remove(temp_, ec);
    }
    bool Commit(std::string& error)
    {
        std::error_code ec;
        fs::rename(temp_, path_, ec);
        if (ec) {
            error = "Error while writing output file '" + Printable(path_) + "': " + ec.message();
            return false;
        }
        committed_ = true;
        return true;
    }

private:
    std::string path_;
    std::string temp_;
    bool committed_ = false;
};

enum class RunResult { Written, Empty, Failed };

RunResult RunFfmpeg(const FfmpegJob& job, bool printReport, const std::string& source, const std::string& output,
                    const OutputFile& file)
{
    if (printReport)
        for (const std::string& line : job.reportLines)
            Say(line);
    ProgressLines progress;
    FfmpegMessages messages(source, output, file.Temp());
    const ChildOutcome outcome = RunChild(
        job.arguments,
        [&](std::string_view line) {
            if (auto report = progress.Feed(line))
                Say(*report);
        },
        [&](std::string_view line) { messages.Feed(line); });
    if (!outcome.started) {
        Say(std::string("Error: cannot run ffmpeg: ") + std::strerror(outcome.startError));
        return RunResult::Failed;
    }
    if (StopSignal() != 0)
        return RunResult::Failed;
    if (!outcome.exited || outcome.exitCode != 0) {
        const std::string fallback = outcome.exited
                                         ? "Error: ffmpeg failed with exit code " + std::to_string(outcome.exitCode)
                                         : "Error: ffmpeg was ended by signal " + std::to_string(outcome.endSignal);
        for (const std::string& line : messages.FailureLines(fallback))
            Say(line);
        return RunResult::Failed;
    }
    for (const std::string& line : messages.NoteLines())
        Say(line);
    return file.TempHasData() ? RunResult::Written : RunResult::Empty;
}

// text: ffprobe's report as it came.
bool Probe(const std::string& source, MediaInfo& media, std::string& text)
{
    std::vector<std::string> errors;
    const ChildOutcome outcome = RunChild(
        ProbeArguments(FileUrl(source)),
        [&](std::string_view line) {
            text.append(line);
            text.push_back('\n');
        },
        [&](std::string_view line) { errors.emplace_back(line); });
    if (StopSignal() != 0)
        return false;
    if (!outcome.started) {
        Say(std::string("Error: cannot run ffprobe: ") + std::strerror(outcome.startError));
        return false;
    }
    if (!outcome.exited || outcome.exitCode != 0) {
        Say(OpenFailureLine(source, errors));
        return false;
    }
    media = ParseProbeOutput(text);
    if (!media.Video() && !media.Audio()) {
        Say("Error while opening input file '" + Printable(source) + "': No audio or video streams available");
        return false;
    }
    return true;
}

// The source's field order: as the container or stream says, else as the
// first seconds of its pictures show.
FieldOrder SourceFields(const std::string& source, const StreamInfo& video)
{
    if (const auto said = FieldOrderOfProbe(video.fieldOrder))
        return *said;
    std::optional<FieldCounts> counts;
    RunChild(
        FieldDetectionArguments(FileUrl(source), video.index), [](std::string_view) {},
        [&](std::string_view line) {
            if (auto parsed = ParseFieldDetection(line))
                counts = parsed;
        });
    return counts ? FieldOrderOfCounts(*counts) : FieldOrder::Progressive;
}

// Draws one text subtitle (a SubRip file) into the written title as
// subpicture stream `number`. False (and one error line said) when it cannot.
bool DrawSubtitleStream(const Request& request, const std::string& subRip, SubtitleDrawing drawing, int number,
                        const OutputFile& output)
{
    OutputFile xml(request.output + ".sub" + std::to_string(number) + ".xml");
    OutputFile muxed(request.output + ".sub");
    try {
        tl::WriteWholeFile(xml.Temp(), TextSubpictureXml(subRip, request.tv, drawing));
    } catch (const std::exception& e) {
        Say(std::string("Error while writing subtitles: ") + e.what());
        return false;
    }
    std::string last;
    const ChildOutcome outcome = RunChildOnFiles(SubpictureMuxArguments(xml.Temp(), number), output.Temp(),
                                                 muxed.Temp(), [&](std::string_view line) {
                                                     if (line.find("ERR") != std::string_view::npos || last.empty())
                                                         last = std::string(line);
                                                 });
    if (StopSignal() != 0)
        return false;
    if (!outcome.started || !outcome.exited || outcome.exitCode != 0 || !muxed.TempHasData()) {
        Say("Error while drawing subtitle stream " + std::to_string(number + 1) + ": " +
            (outcome.started ? Printable(last)
                             : std::string("cannot run spumux: ") + std::strerror(outcome.startError)));
        return false;
    }
    std::error_code ec;
    fs::rename(muxed.Temp(), output.Temp(), ec);
    if (ec) {
        Say("Error while writing output file '" + Printable(request.output) + "': " + ec.message());
        return false;
    }
    return true;
}

// The text subtitles, taken out as SubRip files by the conversion, drawn into
// subpicture streams of the converted title one after another; for a 16:9
// title then each once more for a letterboxing 4:3 screen, after all of them.
// letterboxStreams gets, per subpicture stream of the title, the stream drawn
// for that screen or -1. False (and one error line said) when one cannot be
// drawn.
bool DrawTextSubtitles(const Request& request, const TrackPlan& plan, std::deque<OutputFile>& subRips,
                       const OutputFile& output, std::vector<int>& letterboxStreams)
{
    const int bitmaps = static_cast<int>(plan.bitmapSubtitles.size());
    int number = bitmaps;
    std::vector<std::size_t> drawn; // the SubRip files drawn, by stream
    for (std::size_t i = 0; i < subRips.size(); ++i) {
        std::string text;
        try {
            text = tl::ReadWholeFile(subRips[i].Temp());
        } catch (const std::exception&) {
            text.clear();
        }
        const std::string plain = PlainSubRip(text);
        if (plain.empty())
            continue; // a stream without a single line to show
        try {
            tl::WriteWholeFile(subRips[i].Temp(), plain);
        } catch (const std::exception& e) {
            Say(std::string("Error while writing subtitles: ") + e.what());
            return false;
        }
        if (!DrawSubtitleStream(request, subRips[i].Temp(),
                                plan.letterboxText ? SubtitleDrawing::Widescreen : SubtitleDrawing::FourThree, number,
                                output))
            return false;
        drawn.push_back(i);
        ++number;
    }
    letterboxStreams.assign(static_cast<std::size_t>(number), -1);
    for (std::size_t d = 0; plan.letterboxText && d < drawn.size() && number < tl::kMaxSubpictureTracks; ++d) {
        if (!DrawSubtitleStream(request, subRips[drawn[d]].Temp(), SubtitleDrawing::Letterbox, number, output))
            return false;
        letterboxStreams[static_cast<std::size_t>(bitmaps) + d] = number++;
    }
    return true;
}

// The track list of the title: what the written file carries; empty when
// the file cannot be read back.
std::string TrackListOf(const std::string& outputTemp, const TrackPlan& plan, const PictureCoding& coding,
                        const Request& request, const MediaInfo& media, const std::vector<int>& letterboxStreams)
{
    const MediaInfo written = ScanWrittenTitle(outputTemp, plan);
    if (!written.Video())
        return {}; // no list: the title is taken as its neighbours are
    const FrameAspect aspect = request.aspect.value_or(DefaultAspect(media));
    return tl::TrackListText(DescribeTitle(written, plan, FieldOrderName(coding.order),
                                           aspect == FrameAspect::SixteenNine ? kAspect169 : kAspect43,
                                           letterboxStreams));
}

// Removes the cache files when it goes, unless kept.
struct CacheCleanup {
    ThumbnailCacheFiles files;
    bool keep = false;
    ~CacheCleanup()
    {
        if (!keep)
            RemoveCacheFiles(files);
    }
};

ThumbnailKey BatchThumbnailKey(const std::string& input)
{
    return {input, kThumbnailSeekSeconds, kThumbnailWidth, kThumbnailHeight};
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// The source's probe report as the run's prober left it beside OUT, when it
// is there and names the source as the file is now. The record goes either
// way: it is for the first command line of the title only.
bool TakeSourceRecord(const Request& request, const std::string& source, MediaInfo& media, std::string& text)
{
    const std::string record = tl::transcoder::SourceRecordFor(request.output);
    std::error_code ec;
    if (!fs::exists(record, ec))
        return false;
    const auto report = tl::transcoder::MatchSourceRecord(ReadText(record), source);
    fs::remove(record, ec);
    if (!report)
        return false;
    MediaInfo taken = ParseProbeOutput(*report);
    if (!taken.Video() && !taken.Audio())
        return false; // the probe's own run says why
    media = std::move(taken);
    text = *report;
    return true;
}

void SayInput(const Request& request, const MediaInfo& media, bool script)
{
    Say("Input #0, " + (script ? std::string("avs") : media.formatName) + ", from '" + Printable(request.input) + "':");
    Say(DurationLine(media));
    for (const std::string& line : StreamLines(media))
        Say(line);
}

// The thumbnail run when the conversion run has made its picture already:
// the same report as a run of its own, without probing or decoding again.
// False (and nothing said) when there is no matching picture.
bool TakeCachedThumbnail(const Request& request, OutputFile& output)
{
    const CacheCleanup cache{CacheFilesFor(request.output)};
    if (request.seekSeconds != kThumbnailSeekSeconds || request.width != kThumbnailWidth ||
        request.height != kThumbnailHeight)
        return false;
    const auto probeText = MatchCacheRecord(ReadText(cache.files.record), BatchThumbnailKey(request.input));
    if (!probeText)
        return false;
    const MediaInfo media = ParseProbeOutput(*probeText);
    std::error_code ec;
    const auto bytes = fs::file_size(cache.files.picture, ec);
    if (ec || bytes == 0 || !media.Video())
        return false;
    fs::rename(cache.files.picture, output.Temp(), ec);
    if (ec)
        return false;
    SayInput(request, media, false);
    const std::string url = FileUrl(output.Temp());
    for (const std::string& line :
         ThumbnailJob(request, media, url, url, request.output, ThumbnailSeeks(request.seekSeconds, media)).reportLines)
        Say(line);
    // ffmpeg's two progress blocks for one picture written: at its start,
    // and at its end one frame time later.
    long long frameMicros = 40000;
    if (const auto slash = media.Video()->frameRate.find('/'); slash != std::string::npos) {
        const double num = std::atof(media.Video()->frameRate.substr(0, slash).c_str());
        const double den = std::atof(media.Video()->frameRate.substr(slash + 1).c_str());
        if (num > 0.0 && den > 0.0)
            frameMicros = static_cast<long long>(1e6 * den / num);
    }
    ProgressLines progress;
    for (const auto& [q, micros, state] : {std::tuple<const char*, long long, const char*>{"0.0", 0, "continue"},
                                           std::tuple<const char*, long long, const char*>{"2.0", frameMicros, "end"}})
        for (const std::string& line :
             {std::string("frame=1"), std::string("fps=0.00"), std::string("stream_0_0_q=") + q,
              std::string("bitrate=N/A"), std::string("total_size=N/A"), "out_time_us=" + std::to_string(micros),
              std::string("progress=") + state})
            if (auto report = progress.Feed(line))
                Say(*report);
    return true;
}

int Stopped()
{
    const int sig = StopSignal();
    Say("Error: stopped by signal " + std::to_string(sig) + ", no output written");
    return 128 + sig;
}

// NOLINTNEXTLINE(readability-function-size): longer than the limit before it came; to be split
int Run(const Request& request)
{
    if (fs::path(request.output).filename().empty()) {
        Say("Error: invalid output file name '" + Printable(request.output) + "'");
        return kExitFailed;
    }
    OutputFile output(request.output);
    std::string source = request.input;
    const bool script = IsAviSynthScript(request.input);
    if (script) {
        std::string error;
        if (!ScriptSource(request.input, source, error)) {
            Say(error);
            return kExitFailed;
        }
    }
    if (SameFile(source, request.output) || SameFile(request.input, request.output)) {
        output.Keep();
        Say("Error: the output file '" + Printable(request.output) + "' is the input file");
        return kExitFailed;
    }

    if (request.kind == JobKind::Thumbnail && !script && TakeCachedThumbnail(request, output)) {
        std::string error;
        if (!output.Commit(error)) {
            Say(error);
            return kExitFailed;
        }
        return 0;
    }

    MediaInfo media;
    std::string probeText;
    if (!TakeSourceRecord(request, source, media, probeText) && !Probe(source, media, probeText))
        return StopSignal() != 0 ? Stopped() : kExitFailed;
    SayInput(request, media, script);

    const std::string sourceUrl = FileUrl(source);
    const std::string outputUrl = FileUrl(output.Temp());
    RunResult result;
    // The conversion's track list, written beside the title once it is there.
    const std::string trackList = fs::path(request.output).replace_extension(".tracks").string();
    std::string trackText;
    // The conversion also takes the batch file's thumbnail from the pictures
    // it decodes anyway, and keeps it for the thumbnail line that follows.
    CacheCleanup cache{CacheFilesFor(request.output)};
    if (request.kind == JobKind::Convert) {
        RemoveCacheFiles(cache.files); // never an earlier run's picture
        std::optional<ThumbnailBranch> thumbnail;
        std::string record;
        // The picture is written under a temporary name of ours, so that a
        // killed adapter's picture goes with its other temporaries.
        OutputFile picture(cache.files.picture);
        if (!script && media.Video()) {
            const ThumbnailKey key = BatchThumbnailKey(request.input);
            record = CacheRecord(key, probeText);
            if (!record.empty())
                thumbnail = ThumbnailBranch{ThumbnailSeeks(key.seekSeconds, media), key.seekSeconds, key.width,
                                            key.height, FileUrl(picture.Temp())};
        }
        // What the title carries: the fields as the source has them, and its
        // sound and subtitle streams (the text ones written out for drawing).
        std::error_code ec;
        fs::remove(trackList, ec); // never an earlier run's list
        TitleShape shape;
        if (media.Video())
            shape.sourceFields = SourceFields(source, *media.Video());
        shape.tracks = PlanTracks(media, FirstAudioOnlyAsked());
        shape.tracks.letterboxText = request.aspect.value_or(DefaultAspect(media)) == FrameAspect::SixteenNine;
        std::deque<OutputFile> subRips;
        for (std::size_t i = 0; i < shape.tracks.textSubtitles.size(); ++i) {
            subRips.emplace_back(request.output + ".sub" + std::to_string(i) + ".srt");
            shape.textSubtitleUrls.push_back(FileUrl(subRips.back().Temp()));
        }
        result = RunFfmpeg(ConversionJob(request, media, sourceUrl, outputUrl, request.output,
                                         thumbnail ? &*thumbnail : nullptr, &shape),
                           true, source, request.output, output);
        std::vector<int> letterboxStreams;
        if (result == RunResult::Written &&
            !DrawTextSubtitles(request, shape.tracks, subRips, output, letterboxStreams))
            result = RunResult::Failed;
        if (result == RunResult::Written)
            trackText = TrackListOf(output.Temp(), shape.tracks, CodingFor(request, media, shape.sourceFields), request,
                                    media, letterboxStreams);
        if (result == RunResult::Written && thumbnail && picture.TempHasData()) {
            std::ofstream out(cache.files.record, std::ios::binary | std::ios::trunc);
            out << record;
            out.close();
            std::string ignored;
            cache.keep = out && picture.Commit(ignored);
        }
    } else {
        // A picture that shows something, from the seek point on (the quick
        // look first, as the conversion took it, then every picture); failing
        // that the picture at the seek point; a source shorter than the seek
        // point has no picture there: its first one.
        const bool seek = ThumbnailSeeks(request.seekSeconds, media);
        std::vector<std::pair<bool, ThumbnailPick>> tries{{seek, ThumbnailPick::Representative},
                                                          {seek, ThumbnailPick::RepresentativeThorough},
                                                          {seek, ThumbnailPick::AtStart}};
        if (seek)
            tries.emplace_back(false, ThumbnailPick::AtStart);
        // Only the first run's report is shown: the others make the same file.
        result = RunFfmpeg(ThumbnailJob(request, media, sourceUrl, outputUrl, request.output, seek, tries[0].second),
                           true, source, request.output, output);
        for (std::size_t i = 1; i < tries.size() && result == RunResult::Empty && StopSignal() == 0; ++i) {
            output.DropTemp();
            result = RunFfmpeg(
                ThumbnailJob(request, media, sourceUrl, outputUrl, request.output, tries[i].first, tries[i].second),
                false, source, request.output, output);
        }
    }
    if (StopSignal() != 0)
        return Stopped();
    if (result == RunResult::Empty)
        Say("Error: nothing was written to '" + Printable(request.output) + "'");
    if (result != RunResult::Written)
        return kExitFailed;
    std::string error;
    if (!output.Commit(error)) {
        Say(error);
        cache.keep = false;
        return kExitFailed;
    }
    if (!trackText.empty() && !SameFile(trackList, request.output)) {
        try {
            tl::WriteWholeFile(trackList, trackText);
        } catch (const std::exception&) {
            // without its list the title is taken as its neighbours are
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    InstallStopHandlers();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.request) {
        Say(parsed.error);
        return kExitUsage;
    }
    return Run(*parsed.request);
}
