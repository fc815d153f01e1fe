#pragma once
// The ffmpeg runs behind the two command lines, and the output and mapping
// lines of the console report that describe them.
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Interlace.h"
#include "Probe.h"
#include "Tracks.h"

namespace tl::transcoder {

struct FfmpegJob {
    std::vector<std::string> arguments;   // argv for ffmpeg, program name first
    std::vector<std::string> reportLines; // "Output #0, ..." to the last mapping line
};

// DVD video is never coded above this rate; higher requests are lowered to it
// (the encoder refuses a bit rate above its peak rate).
inline constexpr long kMaxVideoKbps = 9000;

// Frame aspect used when the command line names none: the nearer of 4:3 and
// 16:9 to the source picture (4:3 without a picture).
FrameAspect DefaultAspect(const MediaInfo& media);

// How a thumbnail's picture is chosen. A clip often starts black (a fade-in)
// or on a plain card; its first picture says nothing about it.
enum class ThumbnailPick {
    // The first picture from the start point on that is neither dark nor of
    // one even tone, looked for within kThumbnailSearchSeconds among pictures
    // kThumbnailLookStepSeconds apart (the quick look); none when there is
    // no such picture.
    Representative,
    // The same, looking at every picture: finds a picture that shows
    // something for less than a step of the quick look.
    RepresentativeThorough,
    // The picture at the start point, whatever it shows.
    AtStart,
};
inline constexpr double kThumbnailSearchSeconds = 10.0;
inline constexpr double kThumbnailLookStepSeconds = 0.2;

// A thumbnail keeps the picture's true shape: it is fitted into the asked
// size with black bars and has square pixels.

// A thumbnail taken in the conversion's own ffmpeg run, from the same decoded
// pictures: the picture at seekSeconds when seek is set (else the first one),
// scaled to width x height and written as one JPEG to outputUrl. It comes out
// as the thumbnail command line would make it on its own.
struct ThumbnailBranch {
    bool seek = false;
    double seekSeconds = 0.0;
    int width = 150;
    int height = 114;
    std::string outputUrl;
    ThumbnailPick pick = ThumbnailPick::Representative;
};

// How the title is made from the source: the source's fields, the streams
// that go onto it, and where the text subtitles are written (one ffmpeg URL
// for each of tracks.textSubtitles).
struct TitleShape {
    FieldOrder sourceFields = FieldOrder::Progressive;
    TrackPlan tracks;
    std::vector<std::string> textSubtitleUrls;
};

// The picture's coding for the request (interlaced or not, which field first).
PictureCoding CodingFor(const Request& request, const MediaInfo& media, FieldOrder sourceFields);

// sourceUrl / outputUrl are ffmpeg URLs ("file:..."); outputPath is what the
// report calls the output. thumbnail: a second output of the same run (only
// for a source with a picture); the report still shows the conversion only.
// shape: without one, a progressive picture and every track but no text
// subtitles.
FfmpegJob ConversionJob(const Request& request, const MediaInfo& media, const std::string& sourceUrl,
                        const std::string& outputUrl, const std::string& outputPath,
                        const ThumbnailBranch* thumbnail = nullptr, const TitleShape* shape = nullptr);

// Whether the thumbnail job takes the picture at the seek point: a source
// shorter than the seek point has no picture there and gives its first one.
bool ThumbnailSeeks(double seekSeconds, const MediaInfo& media);

// seek: start at request.seekSeconds (else at the first picture).
FfmpegJob ThumbnailJob(const Request& request, const MediaInfo& media, const std::string& sourceUrl,
                       const std::string& outputUrl, const std::string& outputPath, bool seek,
                       ThumbnailPick pick = ThumbnailPick::Representative);

} // namespace tl::transcoder
