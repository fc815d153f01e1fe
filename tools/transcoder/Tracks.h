#pragma once
// Which of a source's sound and subtitle streams go onto the title, and how:
// every sound track (up to the DVD's 8) in source order as AC-3; bitmap
// subtitles as DVD subpictures as they are; text subtitles (SubRip, ASS,
// MP4 text, ...) taken out as SubRip text and drawn into a subpicture stream
// by spumux after the conversion. Bitmap streams come first on the title,
// then the drawn ones, each group in source order.
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Probe.h"
#include "project/TitleStreams.h"

namespace tl::transcoder {

enum class SubtitleKind { Bitmap, Text, Unusable };
SubtitleKind KindOfSubtitle(const std::string& codec);

struct TrackPlan {
    std::vector<const StreamInfo*> audio; // in source order
    std::vector<const StreamInfo*> bitmapSubtitles;
    std::vector<const StreamInfo*> textSubtitles;
    // A 16:9 title: each text subtitle is drawn once more for a 4:3 screen
    // that letterboxes the title, as far as the DVD's 32 streams allow.
    bool letterboxText = false;

    int SubpictureCount() const { return static_cast<int>(bitmapSubtitles.size() + textSubtitles.size()); }
    // The letterbox drawings there is room for.
    int LetterboxCount() const;
    // Every subpicture stream the title's video carries, letterbox drawings included.
    int SubpictureStreams() const { return SubpictureCount() + LetterboxCount(); }
    std::int32_t AudioKbps() const;
};

// firstAudioOnly: only the source's first sound track, and no subtitles, as
// titles were made before every track was kept.
TrackPlan PlanTracks(const MediaInfo& media, bool firstAudioOnly);

// Whether the environment asks for the first sound track only.
bool FirstAudioOnlyAsked();

// The output options that map the planned sound tracks and bitmap subtitles
// of input 0 (after the picture), with their codecs and rates.
std::vector<std::string> TrackMapOptions(const TrackPlan& plan);

// The options of one more output of the same run that writes text subtitle
// stream `stream` as SubRip text to url.
std::vector<std::string> TextSubtitleOutput(const StreamInfo& stream, const std::string& url);

// SubRip text with the markup taken out (<i>, {\an8}, ...), which the drawing
// would show as it stands; cues left empty are dropped.
std::string PlainSubRip(const std::string& text);

// How a text subtitle is drawn: for a 4:3 title; for a 16:9 title (narrowed,
// as the screen widens it again); or for a 4:3 screen that shows the 16:9
// title letterboxed (as for 4:3, raised into the picture above the bar).
enum class SubtitleDrawing { FourThree, Widescreen, Letterbox };

// spumux's description of a subpicture stream drawn from the SubRip file.
std::string TextSubpictureXml(const std::string& subRipPath, TvSystem tv,
                              SubtitleDrawing drawing = SubtitleDrawing::FourThree);

// spumux's arguments that put the drawn stream in as subpicture stream `number`.
std::vector<std::string> SubpictureMuxArguments(const std::string& xmlPath, int number);

// The streams of the written title as a probe of the file lists them: its
// picture (size only), its sound tracks and subpicture streams with their
// codecs, channels and stream ids, read from the file's packs. Reads until
// every stream the conversion puts on the title (the planned ones with the
// letterbox drawings, or the silence of a source without sound) has been
// met, else to the end. Nothing
// when the file holds no picture.
MediaInfo ScanWrittenTitle(const std::string& path, const TrackPlan& plan);

// What the title carries, from the probe of the written file (its streams by
// their stream ids) and the plan (their languages). letterboxStreams: per
// subpicture stream, the stream drawn for a letterboxing 4:3 screen or -1;
// those streams come last in the video and are not streams of their own.
TitleStreams DescribeTitle(const MediaInfo& written, const TrackPlan& plan, const std::string& scan,
                           const std::string& aspectText, const std::vector<int>& letterboxStreams = {});

} // namespace tl::transcoder
