/*
 * Decides which source streams go onto a DVD title and builds the commands that put them there.
 * PlanTracks picks audio and subtitle streams within the track limits; TrackMapOptions and
 * TextSubtitleOutput turn the plan into ffmpeg options. Text subtitles are then flattened by
 * PlainSubRip and muxed with spumux using the XML from TextSubpictureXml. Afterwards
 * ScanWrittenTitle reads back what the written program stream actually holds, and DescribeTitle
 * pairs it with the plan for the report.
 */
#include "Tracks.h"

#include "authoring/DvdXmlWriter.h"
#include "authoring/ProgramStreamScan.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace tl::transcoder {

namespace {

// AC-3 carries at most 5.1.
constexpr int kMaxChannels = 6;

// Unknown (0) becomes 1 and 8 becomes 6, so bit rates are always chosen for a channel count the
// title can hold.
int Channels(const StreamInfo& s)
{
    return std::clamp(s.channels, 1, kMaxChannels);
}

std::string Index(const StreamInfo& s)
{
    return std::to_string(s.index);
}

// "0x80" -> 128; streams without an id sort last, in their order.
long StreamId(const StreamInfo& s)
{
    // Base 0 accepts both "0x80" and "128". Empty text or trailing characters give 1<<20, which
    // sorts after every real id, and the stable sort keeps source order among those.
    char* end = nullptr;
    const long id = std::strtol(s.id.c_str(), &end, 0);
    return end && *end == '\0' && !s.id.empty() ? id : 1L << 20;
}

std::vector<const StreamInfo*> ById(std::vector<const StreamInfo*> streams)
{
    std::stable_sort(streams.begin(), streams.end(),
                     [](const StreamInfo* a, const StreamInfo* b) { return StreamId(*a) < StreamId(*b); });
    return streams;
}

// The text of a cue without markup: HTML-like tags and ASS override blocks.
std::string WithoutMarkup(const std::string& text)
{
    // Everything from '<' to the next '>' and from '{' to the next '}' is dropped, and an unclosed
    // bracket drops the rest of the line; "<i>Hi</i> {\an8}there" gives "Hi there".
    std::string out;
    char closing = 0;
    for (char c : text) {
        if (closing) {
            if (c == closing)
                closing = 0;
            continue;
        }
        if (c == '<')
            closing = '>';
        else if (c == '{')
            closing = '}';
        else
            out += c;
    }
    return out;
}

bool Blank(const std::string& line)
{
    return line.find_first_not_of(" \t") == std::string::npos;
}

} // namespace

// Codec names must match exactly. Any name in neither list counts as unusable.
SubtitleKind KindOfSubtitle(const std::string& codec)
{
    static const char* const bitmap[] = {"dvd_subtitle", "hdmv_pgs_subtitle", "dvb_subtitle", "xsub"};
    static const char* const text[] = {"subrip", "srt",      "ass",       "ssa",        "mov_text", "webvtt",
                                       "text",   "microdvd", "subviewer", "subviewer1", "realtext", "sami",
                                       "stl",    "jacosub",  "mpl2",      "pjs",        "vplayer"};
    for (const char* name : bitmap)
        if (codec == name)
            return SubtitleKind::Bitmap;
    for (const char* name : text)
        if (codec == name)
            return SubtitleKind::Text;
    return SubtitleKind::Unusable;
}

// Each track's rate depends on its position as well as its clamped channel count, so the total
// follows plan order.
std::int32_t TrackPlan::AudioKbps() const
{
    std::int32_t kbps = 0;
    for (std::size_t i = 0; i < audio.size(); ++i)
        kbps += AudioTrackKbps(static_cast<int>(i), Channels(*audio[i]));
    return kbps;
}

TrackPlan PlanTracks(const MediaInfo& media, bool firstAudioOnly)
{
    TrackPlan plan;
    for (const StreamInfo* s : media.OfType("audio")) {
        // The limit is one track when only the first audio is asked for, otherwise
        // kMaxAudioTracks.
        if (static_cast<int>(plan.audio.size()) == (firstAudioOnly ? 1 : kMaxAudioTracks))
            break;
        plan.audio.push_back(s);
    }
    if (firstAudioOnly)
        return plan;
    for (const StreamInfo* s : media.OfType("subtitle")) {
        // Unusable subtitles are added to neither list, and the loop stops as soon as
        // SubpictureCount reaches the limit.
        if (plan.SubpictureCount() == kMaxSubpictureTracks)
            break;
        switch (KindOfSubtitle(s->codec)) {
        case SubtitleKind::Bitmap: plan.bitmapSubtitles.push_back(s); break;
        case SubtitleKind::Text: plan.textSubtitles.push_back(s); break;
        case SubtitleKind::Unusable: break;
        }
    }
    return plan;
}

bool FirstAudioOnlyAsked()
{
    // Only the exact value "1" turns this on; "true" or "01" do not.
    const char* value = std::getenv(kFirstAudioOnlyVariable);
    return value && std::strcmp(value, "1") == 0;
}

std::vector<std::string> TrackMapOptions(const TrackPlan& plan)
{
    std::vector<std::string> a;
    // The :a:N suffixes count output audio streams by plan position. A downmix is only requested
    // when the source has more than 6 channels, so 8 channels get "-ac:a:0 6".
    for (std::size_t i = 0; i < plan.audio.size(); ++i) {
        const StreamInfo& s = *plan.audio[i];
        const std::string n = std::to_string(i);
        a.insert(a.end(), {"-map", "0:" + Index(s)});
        a.insert(a.end(), {"-b:a:" + n, std::to_string(AudioTrackKbps(static_cast<int>(i), Channels(s))) + "k"});
        if (s.channels > kMaxChannels)
            a.insert(a.end(), {"-ac:a:" + n, std::to_string(kMaxChannels)});
    }
    for (std::size_t i = 0; i < plan.bitmapSubtitles.size(); ++i) {
        const StreamInfo& s = *plan.bitmapSubtitles[i];
        // DVD subpictures are copied as they are, while other bitmap formats are re-encoded to
        // dvdsub. Here N counts subtitle outputs only.
        a.insert(a.end(),
                 {"-map", "0:" + Index(s), "-c:s:" + std::to_string(i), s.codec == "dvd_subtitle" ? "copy" : "dvdsub"});
    }
    return a;
}

std::vector<std::string> TextSubtitleOutput(const StreamInfo& stream, const std::string& url)
{
    // Each text subtitle becomes its own SubRip output, separate from the title.
    return {"-map", "0:" + Index(stream), "-c:s", "srt", "-f", "srt", url};
}

// Source numbers are ignored and cues are renumbered from 1. A cue whose lines are all empty once
// markup is stripped is dropped, so the next cue takes its number. Output lines end in CR LF.
std::string PlainSubRip(const std::string& text)
{
    // Cues are blocks: a number, a timing line with "-->", the text lines.
    std::string out;
    int number = 0;
    const std::vector<std::string> lines = tl::SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("-->") == std::string::npos)
            continue;
        const std::string& timing = lines[i];
        std::string cue;
        std::size_t j = i + 1;
        for (; j < lines.size() && !Blank(lines[j]); ++j) {
            const std::string plain = WithoutMarkup(lines[j]);
            if (!Blank(plain))
                cue += plain + "\r\n";
        }
        // Here i is on the blank line that ends the cue, and the loop's ++i moves past it.
        i = j;
        if (cue.empty())
            continue;
        out += std::to_string(++number) + "\r\n" + timing + "\r\n" + cue + "\r\n";
    }
    return out;
}

int TrackPlan::LetterboxCount() const
{
    if (!letterboxText)
        return 0;
    // This is the number of text subtitles that still fit in the free subpicture slots, and 0
    // unless letterboxText is set.
    return std::min(static_cast<int>(textSubtitles.size()), kMaxSubpictureTracks - SubpictureCount());
}

std::string TextSubpictureXml(const std::string& subRipPath, TvSystem tv, SubtitleDrawing drawing)
{
    const bool ntsc = tv == TvSystem::Ntsc;
    const std::string rate = ntsc ? "29.97" : "25";
    // The path goes into an XML attribute, so it is escaped.
    const std::string path = XmlEscape(subRipPath);
    // A letterboxed 16:9 picture leaves a bar of an eighth of the lines
    // above and below it.
    const int bottomMargin = 30 + (drawing == SubtitleDrawing::Letterbox ? (ntsc ? 60 : 72) : 0);
    return std::string("<subpictures format=\"") + (ntsc ? "NTSC" : "PAL") + "\">\r\n<stream>\r\n" +
           "<textsub filename=\"" + path + "\" characterset=\"UTF-8\" fontsize=\"" + (ntsc ? "24.0" : "28.0") +
           "\" font=\"DejaVuSans.ttf\" horizontal-alignment=\"center\" vertical-alignment=\"bottom\"" +
           " left-margin=\"60\" right-margin=\"60\" top-margin=\"20\" bottom-margin=\"" + std::to_string(bottomMargin) +
           "\" subtitle-fps=\"" + rate + "\" movie-fps=\"" + rate + "\" movie-width=\"720\" movie-height=\"" +
           (ntsc ? "478" : "574") + "\"" + (drawing == SubtitleDrawing::Widescreen ? " aspect=\"16:9\"" : "") +
           "/>\r\n</stream>\r\n</subpictures>\r\n";
}

std::vector<std::string> SubpictureMuxArguments(const std::string& xmlPath, int number)
{
    // spumux reads the XML given last; "-s" chooses the subpicture stream number the text is muxed
    // in as.
    return {"spumux", "-m", "dvd", "-s", std::to_string(number), xmlPath};
}

MediaInfo ScanWrittenTitle(const std::string& path, const TrackPlan& plan)
{
    // The file is read as 2048-byte DVD packs, 256 at a time. Reading stops once video, every
    // audio track and every subpicture stream have been seen, so usually only the start of the
    // file is read.
    constexpr std::size_t kPack = 2048;
    // At least one audio stream is waited for even when the plan has none.
    const std::size_t audioTracks = std::max<std::size_t>(plan.audio.size(), 1);
    const std::size_t subpictures = static_cast<std::size_t>(plan.SubpictureStreams());
    ProgramStreamScan scan;
    auto allMet = [&] {
        return scan.Width() > 0 && scan.Audio().size() >= audioTracks && scan.AudioComplete() &&
               scan.Subpictures().size() >= subpictures;
    };
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(256 * kPack);
    while (in && !allMet()) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        // A short final read passes its last pack with the shorter length.
        for (std::size_t at = 0; at < got && !allMet(); at += kPack)
            scan.Pack(reinterpret_cast<const std::uint8_t*>(buffer.data() + at), std::min(kPack, got - at));
    }
    MediaInfo written;
    // If no video was found, nothing else is reported.
    if (scan.Width() == 0)
        return written;
    // The index is the position in the list, and the id is written as hex so StreamId can sort it.
    // The returned pointer only holds until the next add, since push_back may reallocate, which is
    // why the video fields are set before any other stream is added.
    auto add = [&](const std::string& type, const std::string& codec, int id) {
        StreamInfo s;
        s.index = static_cast<int>(written.streams.size());
        s.type = type;
        s.codec = codec;
        std::array<char, 16> hex{};
        std::snprintf(hex.data(), hex.size(), "0x%x", static_cast<unsigned>(id));
        s.id = hex.data();
        written.streams.push_back(std::move(s));
        return &written.streams.back();
    };
    StreamInfo* video = add("video", "mpeg2video", 0x1e0);
    video->width = scan.Width();
    video->height = scan.Height();
    for (const WalkAudio& a : scan.Audio()) {
        // the stream ids a probe gives them: private stream 1 sub-streams, MPEG audio streams
        switch (a.coding) {
        case AudioCoding::Ac3: add("audio", "ac3", 0x80 + a.number)->channels = a.channels; break;
        case AudioCoding::Dts: add("audio", "dts", 0x88 + a.number)->channels = a.channels; break;
        case AudioCoding::Lpcm: add("audio", "pcm_dvd", 0xA0 + a.number)->channels = a.channels; break;
        case AudioCoding::Mpeg: add("audio", "mp2", 0x1C0 + a.number)->channels = a.channels; break;
        case AudioCoding::Other: break;
        }
    }
    for (const int number : scan.Subpictures())
        add("subtitle", "dvd_subtitle", 0x20 + number);
    return written;
}

TitleStreams DescribeTitle(const MediaInfo& written, const TrackPlan& plan, const std::string& scan,
                           const std::string& aspectText, const std::vector<int>& letterboxStreams)
{
    TitleStreams title;
    title.known = true;
    if (const StreamInfo* video = written.Video())
        title.videoSize = std::to_string(video->width) + "x" + std::to_string(video->height);
    title.videoAspect = aspectText;
    title.scan = scan;
    // Written audio is ordered by stream id and capped, and the i-th track takes the language of
    // the i-th planned audio stream.
    const auto audio = ById(written.OfType("audio"));
    for (std::size_t i = 0; i < audio.size() && i < static_cast<std::size_t>(kMaxAudioTracks); ++i)
        title.audio.push_back(AudioTrack{audio[i]->codec, audio[i]->channels,
                                         i < plan.audio.size() ? plan.audio[i]->language : std::string()});
    // Planned subpictures are ordered bitmap first, then text, and are paired with the written
    // streams by position.
    std::vector<const StreamInfo*> planned = plan.bitmapSubtitles;
    planned.insert(planned.end(), plan.textSubtitles.begin(), plan.textSubtitles.end());
    const auto subs = ById(written.OfType("subtitle"));
    const auto letterbox = static_cast<std::size_t>(
        std::count_if(letterboxStreams.begin(), letterboxStreams.end(), [](int stream) { return stream >= 0; }));
    // For example, 3 written subpictures with letterboxStreams {2, -1} give 1 letterbox stream and
    // 2 own tracks. Track 0 is linked to stream 2, which is below 3 so it is kept, and track 1 to
    // -1.
    const std::size_t own = subs.size() > letterbox ? subs.size() - letterbox : 0;
    for (std::size_t i = 0; i < own && i < static_cast<std::size_t>(kMaxSubpictureTracks); ++i)
        title.subpictures.push_back(SubpictureTrack{
            i < planned.size() ? planned[i]->language : std::string(),
            i < letterboxStreams.size() && letterboxStreams[i] < static_cast<int>(subs.size()) ? letterboxStreams[i]
                                                                                               : -1});
    return title;
}

} // namespace tl::transcoder
