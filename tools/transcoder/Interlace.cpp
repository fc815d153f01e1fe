#include "Interlace.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tl::transcoder {

namespace {

// "25/1", "30000/1001" -> frames a second; 0 when unknown.
double Rate(const std::string& text)
{
    const auto slash = text.find('/');
    const double num = std::atof(text.substr(0, slash).c_str());
    const double den = slash == std::string::npos ? 1.0 : std::atof(text.substr(slash + 1).c_str());
    return num > 0.0 && den > 0.0 ? num / den : 0.0;
}

// Pictures a second from which a progressive source is shown field by field:
// above any film or video frame rate (24 to 30), below 50 and 59.94.
constexpr double kFieldRatePictures = 40.0;

// A progressive source of more pictures a second than the disc has frames:
// its average rate where known (a variable-rate source may name a high base
// rate it never plays at), else its base rate.
bool HighPictureRate(const StreamInfo& video)
{
    const double average = Rate(video.averageFrameRate);
    return (average > 0.0 ? average : Rate(video.frameRate)) >= kFieldRatePictures;
}

bool Near(double a, double b)
{
    return std::abs(a - b) <= b * 0.005;
}

// The number after `key` in line, or -1.
int CountAfter(std::string_view line, std::string_view key)
{
    const auto at = line.find(key);
    if (at == std::string_view::npos)
        return -1;
    std::string_view rest = line.substr(at + key.size());
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    int value = -1;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    return ec == std::errc() ? value : -1;
}

} // namespace

std::optional<FieldOrder> FieldOrderOfProbe(const std::string& fieldOrder)
{
    if (fieldOrder == "progressive")
        return FieldOrder::Progressive;
    // "tb": top coded first, bottom shown first; "bt" the other way round.
    if (fieldOrder == "tt" || fieldOrder == "bt")
        return FieldOrder::TopFirst;
    if (fieldOrder == "bb" || fieldOrder == "tb")
        return FieldOrder::BottomFirst;
    return std::nullopt;
}

std::vector<std::string> FieldDetectionArguments(const std::string& sourceUrl, int streamIndex)
{
    // The detector's summary comes at the "info" level, on stderr.
    return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "info", "-nostats",
            "-t",     "10",       "-i",           sourceUrl,   "-map", "0:" + std::to_string(streamIndex),
            "-vf",    "idet",     "-frames:v",    "250",       "-an",  "-sn",
            "-dn",    "-f",       "null",         "-"};
}

std::optional<FieldCounts> ParseFieldDetection(std::string_view line)
{
    if (line.find("Multi frame detection:") == std::string_view::npos)
        return std::nullopt;
    FieldCounts counts;
    counts.topFirst = CountAfter(line, "TFF:");
    counts.bottomFirst = CountAfter(line, "BFF:");
    counts.progressive = CountAfter(line, "Progressive:");
    counts.undetermined = CountAfter(line, "Undetermined:");
    if (counts.topFirst < 0 || counts.bottomFirst < 0 || counts.progressive < 0)
        return std::nullopt;
    return counts;
}

FieldOrder FieldOrderOfCounts(const FieldCounts& counts)
{
    const int interlaced = counts.topFirst + counts.bottomFirst;
    // A few frames of a progressive source can look interlaced (fine
    // horizontal detail); most of them must look so.
    if (interlaced < 5 || interlaced <= counts.progressive)
        return FieldOrder::Progressive;
    return counts.topFirst >= counts.bottomFirst ? FieldOrder::TopFirst : FieldOrder::BottomFirst;
}

PictureCoding ChoosePictureCoding(const StreamInfo& video, FieldOrder source, TvSystem tv, double discAspect)
{
    PictureCoding coding;
    if (source == FieldOrder::Progressive) {
        if (HighPictureRate(video)) {
            coding.route = PictureRoute::FieldRate;
            coding.order = FieldOrder::TopFirst;
        }
        return coding;
    }
    const bool ntsc = tv == TvSystem::Ntsc;
    const int lines = ntsc ? 480 : 576;
    const double frameRate = ntsc ? 30000.0 / 1001.0 : 25.0;
    const double rate = Rate(video.frameRate);
    // Some containers give an interlaced stream's field rate as its frame rate.
    const bool sameRate = Near(rate, frameRate) || Near(rate, 2 * frameRate);
    // The picture fills the frame's height unless it is wider than the frame
    // (then it is letterboxed, that is scaled down in height).
    const double shown = video.ShownAspect();
    const bool fullHeight = shown <= 0.0 || shown <= discAspect * 1.02;
    if (video.height == lines && sameRate && fullHeight) {
        coding.route = PictureRoute::KeepFields;
        coding.order = source;
    } else {
        coding.route = PictureRoute::FieldRate;
        coding.order = FieldOrder::TopFirst;
    }
    return coding;
}

std::string FieldFiltersBefore(const PictureCoding& coding, FieldOrder source, TvSystem tv)
{
    if (coding.route != PictureRoute::FieldRate)
        return {};
    // One frame per field, in the order the fields are shown, at the disc's
    // field rate; a progressive source's pictures are those frames already.
    std::string rate = std::string("fps=") + (tv == TvSystem::Ntsc ? "60000/1001" : "50") + ",";
    if (source == FieldOrder::Progressive)
        return rate;
    return std::string("bwdif=mode=send_field:parity=") + (source == FieldOrder::BottomFirst ? "bff" : "tff") +
           ":deint=all," + rate;
}

std::string FieldFiltersAfter(const PictureCoding& coding)
{
    switch (coding.route) {
    case PictureRoute::KeepFields:
        return std::string(",setfield=") + (coding.order == FieldOrder::BottomFirst ? "bff" : "tff");
    case PictureRoute::FieldRate:
        // Two frames make one: the first gives the top field. The low-pass
        // keeps fine lines from flickering between the fields.
        return ",interlace=scan=tff:lowpass=linear";
    case PictureRoute::Progressive: break;
    }
    return {};
}

bool FitsFieldsApart(const PictureCoding& coding)
{
    return coding.route == PictureRoute::KeepFields;
}

std::vector<std::string> FieldEncoderOptions(const PictureCoding& coding)
{
    if (coding.route == PictureRoute::Progressive)
        return {};
    return {"-flags", "+ilme+ildct", "-alternate_scan",
            "1",      "-top",        coding.order == FieldOrder::BottomFirst ? "0" : "1"};
}

const char* FieldOrderName(FieldOrder order)
{
    switch (order) {
    case FieldOrder::TopFirst: return "tff";
    case FieldOrder::BottomFirst: return "bff";
    case FieldOrder::Progressive: break;
    }
    return "progressive";
}

} // namespace tl::transcoder
