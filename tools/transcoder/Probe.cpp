/*
 * Turns ffprobe's report on a source into a MediaInfo. ProbeArguments asks for exactly the entries
 * in the "-of default" layout, where each section is a bracketed marker line followed by key=value
 * lines. ParseProbeOutput walks the lines, tracks which section it is in, and hands each pair to
 * SetStreamField or SetFormatField. The StreamInfo and MediaInfo methods then derive the on-screen
 * aspect and pick streams from the parsed list.
 */
#include "Probe.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tl::transcoder {

namespace {

// The whole text must be a number, so empty text, "N/A" or "25/1" read as int all give nullopt
// rather than a partial value.
template <typename T>
std::optional<T> Number(const std::string& text)
{
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// "16:9" or "16/9" -> 1.777...; 0 when missing or degenerate.
double Ratio(const std::string& text)
{
    // The text is split at the first ':' or '/', so "N/A" splits into "N" and "A" and comes out as
    // 0, as does "0:1".
    const auto sep = text.find_first_of(":/");
    if (sep == std::string::npos)
        return 0.0;
    const auto num = Number<double>(text.substr(0, sep));
    const auto den = Number<double>(text.substr(sep + 1));
    if (!num || !den || *num <= 0.0 || *den <= 0.0)
        return 0.0;
    return *num / *den;
}

// Unknown keys are ignored. Numeric fields fall back to their defaults when the value does not
// parse, for example "N/A". The rotate tag and the side-data rotation write the same field, so the
// one listed later wins.
void SetStreamField(StreamInfo& s, const std::string& key, const std::string& value)
{
    if (key == "index")
        s.index = Number<int>(value).value_or(-1);
    else if (key == "codec_type")
        s.type = value;
    else if (key == "codec_name")
        s.codec = value;
    else if (key == "width")
        s.width = Number<int>(value).value_or(0);
    else if (key == "height")
        s.height = Number<int>(value).value_or(0);
    else if (key == "sample_aspect_ratio")
        s.sampleAspect = value;
    else if (key == "display_aspect_ratio")
        s.displayAspect = value;
    else if (key == "r_frame_rate")
        s.frameRate = value;
    else if (key == "avg_frame_rate")
        s.averageFrameRate = value;
    else if (key == "sample_rate")
        s.sampleRate = Number<int>(value).value_or(0);
    else if (key == "channels")
        s.channels = Number<int>(value).value_or(0);
    else if (key == "field_order")
        s.fieldOrder = value;
    else if (key == "TAG:language")
        s.language = value;
    else if (key == "id")
        s.id = value;
    else if (key == "DISPOSITION:attached_pic")
        s.attachedPicture = value == "1";
    else if (key == "TAG:rotate" || key == "rotation") {
        // Rotation is left unchanged when the value does not parse; otherwise it is rounded, so
        // "-90.00" becomes -90.
        if (const auto degrees = Number<double>(value))
            s.rotation = static_cast<int>(std::lround(*degrees));
    }
}

// An unparsable value such as "N/A" leaves the optional empty, so callers can tell "unknown" from
// 0.
void SetFormatField(MediaInfo& m, const std::string& key, const std::string& value)
{
    if (key == "format_name")
        m.formatName = value;
    else if (key == "duration")
        m.durationSeconds = Number<double>(value);
    else if (key == "start_time")
        m.startSeconds = Number<double>(value);
    else if (key == "bit_rate")
        m.bitRate = Number<long long>(value);
}

} // namespace

// The aspect is computed as width times sample aspect over height, with a missing sample aspect
// taken as 1:1, and a valid display aspect overrides it. For example, 720x576 with 16:15 gives
// 720*1.0667/576 = 1.333. A rotation of 90, -90 or 270 inverts the result, so 1.778 becomes
// 0.5625.
double StreamInfo::ShownAspect() const
{
    if (width <= 0 || height <= 0)
        return 0.0;
    double sar = Ratio(sampleAspect);
    if (sar <= 0.0)
        sar = 1.0;
    double aspect = width * sar / height;
    if (const double dar = Ratio(displayAspect); dar > 0.0)
        aspect = dar;
    if (std::abs(rotation) % 180 == 90)
        aspect = 1.0 / aspect;
    return aspect;
}

// Cover art is stored as a video stream, so it is skipped here and in OfType. Audio does no such
// check.
const StreamInfo* MediaInfo::Video() const
{
    for (const StreamInfo& s : streams)
        if (s.type == "video" && !s.attachedPicture)
            return &s;
    return nullptr;
}

const StreamInfo* MediaInfo::Audio() const
{
    for (const StreamInfo& s : streams)
        if (s.type == "audio")
            return &s;
    return nullptr;
}

std::vector<const StreamInfo*> MediaInfo::OfType(const std::string& type) const
{
    std::vector<const StreamInfo*> found;
    for (const StreamInfo& s : streams)
        if (s.type == type && !s.attachedPicture)
            found.push_back(&s);
    return found;
}

// Stream fields are only taken inside a [STREAM] section and format fields only inside [FORMAT].
// Key lines outside any section are dropped.
MediaInfo ParseProbeOutput(const std::string& text)
{
    MediaInfo info;
    enum class Section { None, Stream, Format, Program } section = Section::None;
    // Lines end at CR LF, LF or a lone CR, so no value can carry a line break
    // into the report lines built from it.
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::string line = text.substr(pos, end - pos);
        // After the last line, end equals the text size and the compare fails, so pos steps one
        // past the size and the loop ends.
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        // A program lists its streams again; they are the ones listed on their own.
        if (line == "[PROGRAM]") {
            section = Section::Program;
            continue;
        }
        if (line == "[/PROGRAM]") {
            section = Section::None;
            continue;
        }
        // Everything inside a program is skipped, including the [STREAM] blocks it repeats, so no
        // stream is appended twice.
        if (section == Section::Program)
            continue;
        if (line == "[STREAM]") {
            section = Section::Stream;
            // Each [STREAM] opens a new entry, and the key lines that follow fill in the last one.
            info.streams.emplace_back();
            continue;
        }
        if (line == "[FORMAT]") {
            section = Section::Format;
            continue;
        }
        if (line == "[/STREAM]" || line == "[/FORMAT]") {
            section = Section::None;
            continue;
        }
        // The split is at the first '=', so a value may itself contain '='.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue; // nested section markers such as [SIDE_DATA]
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (section == Section::Stream)
            SetStreamField(info.streams.back(), key, value);
        else if (section == Section::Format)
            SetFormatField(info, key, value);
    }
    return info;
}

std::vector<std::string> ProbeArguments(const std::string& url)
{
    // The keys these produce match SetStreamField. Dispositions come back prefixed "DISPOSITION:",
    // tags "TAG:", and side data as plain "rotation".
    const std::string entries = "format=format_name,duration,start_time,bit_rate"
                                ":stream=index,codec_type,codec_name,width,height,sample_aspect_ratio,"
                                "display_aspect_ratio,r_frame_rate,avg_frame_rate,sample_rate,channels,field_order,id"
                                ":stream_disposition=attached_pic:stream_tags=rotate,language"
                                ":stream_side_data=rotation";
    // "-v error" keeps warnings off the output, and "-of default" gives the bracketed layout
    // ParseProbeOutput reads.
    return {"ffprobe", "-v", "error", "-show_entries", entries, "-of", "default", url};
}

} // namespace tl::transcoder
