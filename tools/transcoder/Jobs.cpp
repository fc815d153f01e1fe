#include "Jobs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Console.h"

namespace tl::transcoder {

namespace {

std::vector<std::string> CommonHead()
{
    // -nostats/-progress: progress comes as key=value blocks on ffmpeg's stdout,
    // which we turn into our own progress lines; stderr carries errors only.
    return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-nostats", "-progress", "pipe:1", "-y"};
}

std::string Seconds(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

struct DvdFrame {
    int width = 720;
    int height = 576;
    const char* rate = "25";
    const char* target = "pal-dvd";
    const char* aspectText = "4:3";
    const char* aspectValue = "4/3";
    const char* sampleAspect = "16/15"; // pixel shape that makes 720 x height show at the aspect
};

DvdFrame FrameFor(TvSystem tv, FrameAspect aspect)
{
    DvdFrame f;
    const bool wide = aspect == FrameAspect::SixteenNine;
    if (tv == TvSystem::Ntsc) {
        f.height = 480;
        f.rate = "30000/1001";
        f.target = "ntsc-dvd";
        f.sampleAspect = wide ? "32/27" : "8/9";
    } else {
        f.sampleAspect = wide ? "64/45" : "16/15";
    }
    f.aspectText = wide ? "16:9" : "4:3";
    f.aspectValue = wide ? "16/9" : "4/3";
    return f;
}

// Scales the picture to fit the frame's shown area without changing its shape,
// pads the rest with black (letterbox or pillarbox), and marks the pixel shape
// so the frame shows at exactly the chosen aspect. The sizes are worked out by
// the scale filter from the decoded picture itself ("dar" includes its sample
// aspect and any rotation ffmpeg applies), so the probe cannot mislead it.
// fieldsApart: the frame's two fields are scaled each on its own, and the
// height is kept to a multiple of four, so that the black bars above and
// below leave every line in its field.
std::string FitFilter(const DvdFrame& f, bool fieldsApart = false)
{
    const std::string w = std::to_string(f.width);
    const std::string h = std::to_string(f.height);
    const std::string d = f.aspectValue;
    const std::string step = fieldsApart ? "4" : "2";
    return "scale=w='if(gte(dar," + d + ")," + w + ",2*trunc(" + w + "*dar/(" + d + ")/2+0.5))'" + ":h='if(gte(dar," +
           d + ")," + step + "*trunc(" + h + "*(" + d + ")/dar/" + step + "+0.5)," + h + ")'" +
           (fieldsApart ? ":interl=1" : "") + ",pad=" + w + ":" + h +
           ":(ow-iw)/2:(oh-ih)/2:black,setsar=" + f.sampleAspect;
}

double AspectValue(FrameAspect aspect)
{
    return aspect == FrameAspect::SixteenNine ? 16.0 / 9.0 : 4.0 / 3.0;
}

// The thumbnail: the picture scaled to fit width x height in its shape on
// screen ("dar" includes the sample aspect and any rotation), centred between
// black bars, with square pixels. The scaling and the bars are two steps, so
// that a picture can be looked at in between.
std::string ThumbnailScaleFilter(int width, int height)
{
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    const std::string box = w + "/" + h;
    return "scale=w='if(gte(dar," + box + ")," + w + ",2*trunc(" + h + "*dar/2+0.5))'" + ":h='if(gte(dar," + box +
           "),2*trunc(" + w + "/dar/2+0.5)," + h + ")'";
}

std::string ThumbnailBarsFilter(int width, int height)
{
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    return "pad=" + w + ":" + h + ":(ow-iw)/2:(oh-ih)/2:black,setsar=1";
}

std::string ThumbnailFitFilter(int width, int height)
{
    return ThumbnailScaleFilter(width, height) + "," + ThumbnailBarsFilter(width, height);
}

// Lets through only pictures that show something: not dark (mean luma above
// that of a dim scene) and not one even tone (some spread of luma values).
std::string ShowsSomethingFilter()
{
    return "signalstats,metadata=mode=select:key=lavfi.signalstats.YAVG:value=32:function=greater,"
           "entropy,metadata=mode=select:key=lavfi.entropy.normalized_entropy.normal.Y:value=0.25:function=greater";
}

// The pictures up to endSeconds that show something, scaled for the
// thumbnail (without its bars). They are judged at the thumbnail's size: the
// picture that comes out is the one judged, and judging a few thousand pixels
// instead of the source's million costs next to nothing. The analysis cannot
// stop at the first picture it lets through (the filters go on until the
// pictures end), so the quick look judges one picture every
// kThumbnailLookStepSeconds only; a picture without a time is always judged.
// The limits are eight-bit luma values: a picture of more bits (a phone's ten)
// is judged in eight, else a dim one would count as bright. Follow with
// ThumbnailBarsAfterTheLook.
std::string PicturesShowingSomething(double endSeconds, ThumbnailPick pick, int width, int height)
{
    std::string filter = "trim=end=" + Seconds(endSeconds) + ",";
    if (pick == ThumbnailPick::Representative)
        filter += "select='isnan(prev_selected_t)+isnan(t)+gte(t-prev_selected_t," +
                  Seconds(kThumbnailLookStepSeconds - 0.001) + ")',";
    return filter + ThumbnailScaleFilter(width, height) +
           ",format=yuv420p|yuvj420p|yuv422p|yuvj422p|yuv444p|yuvj444p|yuv440p|yuvj440p|yuv411p|yuv410p," +
           ShowsSomethingFilter();
}

// The bars around a picture judged by PicturesShowingSomething. The pictures
// are judged in the source's own luma values, as the limits are meant: the
// scaling before the look keeps the source's pixel format, and the change to
// the JPEG's full range comes last (the scale without a size), after the look.
// Were the scaling before the look to make the JPEG's format, a dim picture of
// a video would be judged darker than it is.
std::string ThumbnailBarsAfterTheLook(int width, int height)
{
    return ThumbnailBarsFilter(width, height) + ",scale";
}

bool LooksForAPicture(ThumbnailPick pick)
{
    return pick != ThumbnailPick::AtStart;
}

std::string Index(const StreamInfo& s)
{
    return std::to_string(s.index);
}

} // namespace

FrameAspect DefaultAspect(const MediaInfo& media)
{
    const StreamInfo* video = media.Video();
    const double shown = video ? video->ShownAspect() : 0.0;
    // Halfway between 4:3 and 16:9.
    return shown >= (4.0 / 3.0 + 16.0 / 9.0) / 2.0 ? FrameAspect::SixteenNine : FrameAspect::FourThree;
}

bool ThumbnailSeeks(double seekSeconds, const MediaInfo& media)
{
    return seekSeconds > 0.0 && media.Video() && !(media.durationSeconds && *media.durationSeconds <= seekSeconds);
}

PictureCoding CodingFor(const Request& request, const MediaInfo& media, FieldOrder sourceFields)
{
    const StreamInfo* video = media.Video();
    if (!video)
        return {};
    return ChoosePictureCoding(*video, sourceFields, request.tv,
                               AspectValue(request.aspect.value_or(DefaultAspect(media))));
}

// NOLINTNEXTLINE(readability-function-size): longer than the limit before it came; to be split
FfmpegJob ConversionJob(const Request& request, const MediaInfo& media, const std::string& sourceUrl,
                        const std::string& outputUrl, const std::string& outputPath, const ThumbnailBranch* thumbnail,
                        const TitleShape* shape)
{
    TitleShape everyTrack;
    if (!shape) {
        everyTrack.tracks = PlanTracks(media, false);
        everyTrack.tracks.textSubtitles.clear();
        shape = &everyTrack;
    }
    const TrackPlan& tracks = shape->tracks;
    const DvdFrame f = FrameFor(request.tv, request.aspect.value_or(DefaultAspect(media)));
    const StreamInfo* video = media.Video();
    const bool audio = !tracks.audio.empty();
    const PictureCoding coding = CodingFor(request, media, shape->sourceFields);
    // More sound tracks leave less room for the picture.
    const long cap = std::min<long>(kMaxVideoKbps, VideoKbpsCap(tracks.AudioKbps(), tracks.SubpictureStreams()));
    const long kbps = std::min(request.videoKbps.value_or(6000), cap);
    const std::string picture = FieldFiltersBefore(coding, shape->sourceFields, request.tv) +
                                FitFilter(f, FitsFieldsApart(coding)) + FieldFiltersAfter(coding);

    FfmpegJob job;
    std::vector<std::string>& a = job.arguments;
    a = CommonHead();
    a.insert(a.end(), {"-i", sourceUrl});
    // A missing picture or sound is made up from a second, endless input;
    // -shortest ends the output with the source.
    std::string mapVideo = "[v]";
    std::string mapAudio;
    std::string graph;
    if (video && thumbnail) {
        // The decoded pictures go both ways; the thumbnail side lets one
        // picture through and then ends, leaving the conversion to go on.
        // The same pictures, choice and fitting as the thumbnail job's.
        const double start = thumbnail->seek ? thumbnail->seekSeconds : 0.0;
        const int w = thumbnail->width;
        const int h = thumbnail->height;
        std::string pick;
        if (thumbnail->seek)
            pick = "trim=start=" + Seconds(start) + ",";
        if (LooksForAPicture(thumbnail->pick))
            pick += PicturesShowingSomething(start + kThumbnailSearchSeconds, thumbnail->pick, w, h) +
                    ",trim=end_frame=1," + ThumbnailBarsAfterTheLook(w, h);
        else
            pick += "trim=end_frame=1," + ThumbnailFitFilter(w, h);
        graph = "[0:" + Index(*video) + "]split=2[c][t];[c]" + picture + "[v];[t]" + pick + "[thumb]";
    } else if (video) {
        graph = "[0:" + Index(*video) + "]" + picture + "[v]";
    } else {
        a.insert(a.end(),
                 {"-f", "lavfi", "-i",
                  "color=c=black:s=" + std::to_string(f.width) + "x" + std::to_string(f.height) + ":r=" + f.rate});
        graph = std::string("[1:0]setsar=") + f.sampleAspect + "[v]";
    }
    if (!audio) {
        a.insert(a.end(), {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo"});
        mapAudio = "1:0";
    }
    a.insert(a.end(), {"-filter_complex", graph, "-map", mapVideo});
    if (audio) {
        const std::vector<std::string> maps = TrackMapOptions(tracks);
        a.insert(a.end(), maps.begin(), maps.end());
    } else {
        a.insert(a.end(), {"-map", mapAudio});
        const std::vector<std::string> maps = TrackMapOptions(tracks); // subtitles only
        a.insert(a.end(), maps.begin(), maps.end());
    }
    a.insert(a.end(), {"-target", f.target, "-b:v", std::to_string(kbps) + "k", "-maxrate", std::to_string(cap) + "k",
                       "-bufsize", "1835k", "-aspect", f.aspectText});
    const std::vector<std::string> fields = FieldEncoderOptions(coding);
    a.insert(a.end(), fields.begin(), fields.end());
    // Two B-pictures between the reference pictures, as discs are usually
    // coded: a clearer picture for the same bytes at little extra work. The
    // target keeps the group of pictures within the disc's length.
    a.insert(a.end(), {"-bf", "2"});
    if (!video || !audio) {
        a.push_back("-shortest");
        // A guard, not the limit: should -shortest ever miss the end, the
        // made-up stream still cannot run on for ever.
        if (media.durationSeconds && *media.durationSeconds > 0.0)
            a.insert(a.end(), {"-t", Seconds(*media.durationSeconds * 1.1 + 1.0)});
    }
    a.push_back(outputUrl);
    for (std::size_t i = 0; i < tracks.textSubtitles.size() && i < shape->textSubtitleUrls.size(); ++i) {
        const std::vector<std::string> text = TextSubtitleOutput(*tracks.textSubtitles[i], shape->textSubtitleUrls[i]);
        a.insert(a.end(), text.begin(), text.end());
    }
    if (video && thumbnail)
        a.insert(a.end(), {"-map", "[thumb]", "-frames:v", "1", "-c:v", "mjpeg", "-q:v", "2", "-f", "image2", "-update",
                           "1", thumbnail->outputUrl});

    const std::string size = std::to_string(f.width) + "x" + std::to_string(f.height);
    std::string sar = f.sampleAspect;
    std::replace(sar.begin(), sar.end(), '/', ':');
    std::vector<std::string>& r = job.reportLines;
    r.push_back("Output #0, dvd, to '" + Printable(outputPath) + "':");
    r.push_back("    Stream #0.0: Video: mpeg2video, yuv420p, " + size + " [SAR " + sar + " DAR " + f.aspectText +
                "], q=2-31, " + std::to_string(kbps) + " kb/s, " + (request.tv == TvSystem::Ntsc ? "29.97" : "25") +
                " fps");
    if (audio)
        for (std::size_t i = 0; i < tracks.audio.size(); ++i)
            r.push_back("    Stream #0." + std::to_string(i + 1) + ": Audio: ac3, 48000 Hz, " +
                        std::to_string(AudioTrackKbps(static_cast<int>(i), tracks.audio[i]->channels)) + " kb/s");
    else
        r.push_back("    Stream #0.1: Audio: ac3, 48000 Hz, 448 kb/s");
    r.push_back("Stream mapping:");
    r.push_back(video ? "  Stream #0." + Index(*video) + " -> #0.0" : "  Stream #1.0 -> #0.0 (black picture)");
    if (audio)
        for (std::size_t i = 0; i < tracks.audio.size(); ++i)
            r.push_back("  Stream #0." + Index(*tracks.audio[i]) + " -> #0." + std::to_string(i + 1));
    else
        r.push_back("  Stream #1.0 -> #0.1 (silence)");
    return job;
}

FfmpegJob ThumbnailJob(const Request& request, const MediaInfo& media, const std::string& sourceUrl,
                       const std::string& outputUrl, const std::string& outputPath, bool seek, ThumbnailPick pick)
{
    const StreamInfo* video = media.Video();
    const std::string size = std::to_string(request.width) + "x" + std::to_string(request.height);

    FfmpegJob job;
    std::vector<std::string>& a = job.arguments;
    a = CommonHead();
    if (video) {
        if (seek)
            a.insert(a.end(), {"-ss", Seconds(request.seekSeconds)});
        // After an input seek the pictures' times start at 0; the chosen one
        // is put at 0 as well, so that the report reads the same whichever it is.
        const int w = request.width;
        const int h = request.height;
        const std::string choose = LooksForAPicture(pick)
                                       ? PicturesShowingSomething(kThumbnailSearchSeconds, pick, w, h) +
                                             ",setpts=PTS-STARTPTS," + ThumbnailBarsAfterTheLook(w, h)
                                       : ThumbnailFitFilter(w, h);
        a.insert(a.end(), {"-i", sourceUrl, "-map", "0:" + Index(*video), "-vf", choose});
    } else {
        // No picture to take: a black one of the same size.
        a.insert(a.end(), {"-f", "lavfi", "-i", "color=c=black:s=" + size + ":r=1", "-map", "0:0"});
    }
    a.insert(a.end(), {"-frames:v", "1", "-c:v", "mjpeg", "-q:v", "2", "-f", "image2", "-update", "1", outputUrl});

    std::vector<std::string>& r = job.reportLines;
    r.push_back("Output #0, image2, to '" + Printable(outputPath) + "':");
    r.push_back("    Stream #0.0: Video: mjpeg, " + size + ", q=2-31");
    r.push_back("Stream mapping:");
    r.push_back(video ? "  Stream #0." + Index(*video) + " -> #0.0" : "  Stream #1.0 -> #0.0 (black picture)");
    return job;
}

} // namespace tl::transcoder
