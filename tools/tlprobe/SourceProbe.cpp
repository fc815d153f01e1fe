/*
 * Builds, with libavformat and libavcodec, the text ffprobe would print for a source. ProbeReport
 * opens the file, reads the stream info, then opens a decoder for each stream as ffprobe does, and
 * appends the [PROGRAM], [STREAM] and [FORMAT] blocks in that order. AppendStream writes one
 * stream's lines in a fixed order and returns false on any value whose text might differ from
 * ffprobe's. That failure, like any library failure, turns the whole report into nullopt. Library
 * objects are held by unique_ptr deleters, so early returns free them.
 */
#include "tlprobe/SourceProbe.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
}

namespace tl::prober {

namespace {

// avformat_close_input takes the pointer's address, so the deleter hands it a local copy; the call
// closes the input and frees the context.
struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// Frees the codec context when the unique_ptr leaves scope, so DecodersOpen holds no decoder past
// its own iteration.
struct DecoderCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using Decoder = std::unique_ptr<AVCodecContext, DecoderCloser>;

// Frees whatever options avformat_open_input left in the dictionary.
struct DictionaryFree {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

// "%f" in ffprobe's buffer of 128 bytes.
std::string Fixed(double value)
{
    char buffer[128];
    // For example, 1.5 prints as "1.500000".
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

std::string Rational(AVRational q, char separator)
{
    // For example, {16,9} prints as "16:9" with ':' and as "16/9" with '/'. A zero denominator is
    // printed as it is.
    return std::to_string(q.num) + separator + std::to_string(q.den);
}

// A time of the container: what ffprobe prints for ts in time_base units.
std::string Time(std::int64_t ts)
{
    // AV_NOPTS_VALUE marks a time the container does not know.
    if (ts == AV_NOPTS_VALUE)
        return "N/A";
    // Container times count AV_TIME_BASE (1000000) units per second, so 2500000 becomes
    // "2.500000".
    const AVRational base{1, AV_TIME_BASE};
    return Fixed(static_cast<double>(ts) * av_q2d(base));
}

// Whether ffprobe's writer passes text through unchanged.
bool CleanUtf8(const char* text)
{
    // Walks the text one code point at a time. The first sequence that av_utf8_decode rejects
    // under its default flags returns false; an empty string counts as clean.
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    const auto* end = p + std::char_traits<char>::length(text);
    while (p < end) {
        std::int32_t code = 0;
        if (av_utf8_decode(&code, &p, end, 0) < 0)
            return false;
    }
    return true;
}

// These are the names ffprobe prints for field_order; any other value prints "unknown".
const char* FieldOrderName(AVFieldOrder order)
{
    switch (order) {
    case AV_FIELD_PROGRESSIVE: return "progressive";
    case AV_FIELD_TT: return "tt";
    case AV_FIELD_BB: return "bb";
    case AV_FIELD_TB: return "tb";
    case AV_FIELD_BT: return "bt";
    default: return "unknown";
    }
}

bool AskedTag(const char* key)
{
    // Only these two keys, compared without regard to case, are printed. Other tags are skipped
    // before their text is checked.
    return av_strcasecmp(key, "rotate") == 0 || av_strcasecmp(key, "language") == 0;
}

// One [STREAM] block. In a program's list only the stream's own entries and
// its side data are shown: the disposition and tags of a program's stream are
// sections of their own that the adapter does not ask for.
bool AppendStream(std::string& out, AVFormatContext& input, AVStream& stream, bool inProgram)
{
    const AVCodecParameters& par = *stream.codecpar;
    // The order of the lines is part of matching ffprobe byte for byte, so any new line must be
    // placed where ffprobe prints it.
    out += "[STREAM]\n";
    out += "index=" + std::to_string(stream.index) + "\n";
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par.codec_id);
    // A codec id without a descriptor is printed as "unknown".
    out += std::string("codec_name=") + (descriptor ? descriptor->name : "unknown") + "\n";
    const char* type = av_get_media_type_string(par.codec_type);
    out += std::string("codec_type=") + (type ? type : "unknown") + "\n";
    if (par.codec_type == AVMEDIA_TYPE_VIDEO) {
        out += "width=" + std::to_string(par.width) + "\nheight=" + std::to_string(par.height) + "\n";
        // The guess combines stream and codec data; a numerator of 0 means no aspect ratio is
        // known.
        const AVRational sar = av_guess_sample_aspect_ratio(&input, &stream, nullptr);
        if (sar.num != 0) {
            // ffprobe multiplies in int: a product that would not fit is one
            // it prints in its own way.
            const long long across = static_cast<long long>(par.width) * sar.num;
            const long long down = static_cast<long long>(par.height) * sar.den;
            // For example, 720x576 with SAR 16:15 gives across 11520 and down 8640, which reduces
            // to 4:3. A product outside int range drops the whole report.
            if (across > INT_MAX || across < INT_MIN || down > INT_MAX || down < INT_MIN)
                return false;
            AVRational dar{};
            // Reduces width*sar.num : height*sar.den to lowest terms, with neither term above
            // 1<<20.
            av_reduce(&dar.num, &dar.den, across, down, std::int64_t{1} << 20);
            out += "sample_aspect_ratio=" + Rational(sar, ':') + "\n";
            out += "display_aspect_ratio=" + Rational(dar, ':') + "\n";
        } else {
            // With no known SAR, both ratios are printed as N/A.
            out += "sample_aspect_ratio=N/A\ndisplay_aspect_ratio=N/A\n";
        }
        out += std::string("field_order=") + FieldOrderName(par.field_order) + "\n";
    } else if (par.codec_type == AVMEDIA_TYPE_AUDIO) {
        out += "sample_rate=" + std::to_string(par.sample_rate) + "\n";
        out += "channels=" + std::to_string(par.ch_layout.nb_channels) + "\n";
    } else if (par.codec_type == AVMEDIA_TYPE_SUBTITLE) {
        // A subtitle width or height of 0 is printed as N/A.
        out += "width=" + (par.width != 0 ? std::to_string(par.width) : std::string("N/A")) + "\n";
        out += "height=" + (par.height != 0 ? std::to_string(par.height) : std::string("N/A")) + "\n";
    }
    // Only formats flagged AVFMT_SHOW_IDS print the stream id, in hex: id 0x1e0 prints "0x1e0".
    // Other formats print N/A.
    if (input.iformat->flags & AVFMT_SHOW_IDS) {
        char id[16];
        std::snprintf(id, sizeof id, "0x%x", static_cast<unsigned>(stream.id));
        out += std::string("id=") + id + "\n";
    } else {
        out += "id=N/A\n";
    }
    out += "r_frame_rate=" + Rational(stream.r_frame_rate, '/') + "\n";
    out += "avg_frame_rate=" + Rational(stream.avg_frame_rate, '/') + "\n";
    if (!inProgram) {
        out += std::string("DISPOSITION:attached_pic=") +
               ((stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 ? "1" : "0") + "\n";
        const AVDictionaryEntry* tag = nullptr;
        // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so the loop visits all tags
        // in dictionary order.
        while ((tag = av_dict_get(stream.metadata, "", tag, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
            if (!AskedTag(tag->key))
                continue;
            // An asked-for tag that is not clean UTF-8 fails the report, because ffprobe's writer
            // would change its text.
            if (!CleanUtf8(tag->key) || !CleanUtf8(tag->value))
                return false;
            out += std::string("TAG:") + tag->key + "=" + tag->value + "\n";
        }
    }
    // Every side data entry gets a block. The block stays empty unless it holds a display matrix.
    for (int i = 0; i < stream.nb_side_data; ++i) {
        const AVPacketSideData& side = stream.side_data[i];
        out += "[SIDE_DATA]\n";
        // A display matrix needs nine int32 values; shorter data leaves the block empty.
        if (side.type == AV_PKT_DATA_DISPLAYMATRIX && side.size >= sizeof(std::int32_t[9])) {
            const double degrees = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(side.data));
            // The angle can be non-finite for a degenerate matrix. The bound also keeps the cast
            // to long long defined: -90.0 prints "-90" and 89.7 prints "89".
            if (!std::isfinite(degrees) || std::fabs(degrees) > 1e9)
                return false;
            // ffprobe prints the angle as an integer, cut towards zero.
            out += "rotation=" + std::to_string(static_cast<long long>(degrees)) + "\n";
        }
        out += "[/SIDE_DATA]\n";
    }
    out += "[/STREAM]\n";
    return true;
}

// ffprobe opens a decoder for every stream after reading the stream facts,
// and fails when one that exists cannot be opened.
bool DecodersOpen(AVFormatContext& input)
{
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        AVStream& stream = *input.streams[i];
        // Streams still at AV_CODEC_ID_PROBE, and codecs with no decoder in this build, are passed
        // over rather than failed.
        if (stream.codecpar->codec_id == AV_CODEC_ID_PROBE)
            continue;
        const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
        if (codec == nullptr)
            continue;
        // If allocation, the parameter copy or the open fails, the function returns false. The
        // decoder is freed at the end of each iteration either way.
        Decoder decoder(avcodec_alloc_context3(codec));
        if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0)
            return false;
        // Set before avcodec_open2, so the decoder opens with the stream's time base.
        decoder->pkt_timebase = stream.time_base;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> ProbeReport(const std::string& url)
{
    AVFormatContext* opened = nullptr;
    AVDictionary* options = nullptr;
    // as ffprobe asks for it: every program of a transport stream
    av_dict_set(&options, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    const int openResult = avformat_open_input(&opened, url.c_str(), nullptr, &options);
    // Built after the call whatever its result, so the leftover options are freed on every path.
    // On failure, libavformat frees the context itself, which is why Input is built only after
    // success.
    const std::unique_ptr<AVDictionary, DictionaryFree> left(options);
    if (openResult < 0)
        return std::nullopt;
    const Input input(opened);
    // If the stream info cannot be read, no report is given.
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    if (!DecodersOpen(*input))
        return std::nullopt;

    std::string out;
    // Programs come first, then every stream on its own, then the format block.
    for (unsigned p = 0; p < input->nb_programs; ++p) {
        const AVProgram* program = input->programs[p];
        // Null program slots are skipped without printing a block.
        if (program == nullptr)
            continue;
        out += "[PROGRAM]\n";
        // stream_index holds indexes into input->streams, so a stream can appear both in a program
        // and again in the plain list.
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
            if (!AppendStream(out, *input, *input->streams[program->stream_index[k]], true))
                return std::nullopt;
        out += "[/PROGRAM]\n";
    }
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (!AppendStream(out, *input, *input->streams[i], false))
            return std::nullopt;
    out += "[FORMAT]\n";
    out += std::string("format_name=") + input->iformat->name + "\n";
    out += "start_time=" + Time(input->start_time) + "\n";
    out += "duration=" + Time(input->duration) + "\n";
    // A bit rate of 0 or less is printed as N/A.
    out += "bit_rate=" + (input->bit_rate > 0 ? std::to_string(input->bit_rate) : std::string("N/A")) + "\n";
    out += "[/FORMAT]\n";
    return out;
}

} // namespace tl::prober
