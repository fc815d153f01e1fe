#pragma once
// What a converted title carries besides its picture: its sound tracks and
// subpicture streams, with their languages. The transcoder adapter decides
// which of a source's streams go onto the title and writes, beside the
// title's n.mpg, the track list n.tracks saying what it wrote; the structure
// file takes title sets and stream languages from it, and the size estimate
// counts the tracks by the same rules.
#include <cstdint>
#include <string>
#include <vector>

namespace tl {

// A DVD title carries at most 8 sound tracks and 32 subpicture streams.
inline constexpr int kMaxAudioTracks = 8;
inline constexpr int kMaxSubpictureTracks = 32;

// The adapter's environment variable that keeps a title to the source's
// first sound track (value "1"); absent or anything else: every track.
inline constexpr const char* kFirstAudioOnlyVariable = "TESSALINE_FIRST_AUDIO_ONLY";

// The AC-3 rate of sound track `track` (from 0) with `channels` channels:
// the first track at 448 kbit/s as ever, a further one at 448 kbit/s with
// more than two channels, else at 192 kbit/s.
std::int32_t AudioTrackKbps(int track, int channels);

// The highest video rate a title with `audioKbps` of sound in all and
// `subpictures` subpicture streams may take, so that the multiplexed stream
// stays within the DVD's limit as a title with its one 448 kbit/s track does
// at 9 000 kbit/s.
std::int32_t VideoKbpsCap(std::int32_t audioKbps, int subpictures);

struct AudioTrack {
    std::string format; // "ac3", "mp2", ...
    int channels = 0;
    std::string language; // as the source tags it ("eng", "de"), or empty
    friend bool operator==(const AudioTrack&, const AudioTrack&) = default;
};

struct SubpictureTrack {
    std::string language;
    // The subpicture stream (0 to 31 in the title's video) a player shows
    // instead when it letterboxes the 16:9 title on a 4:3 screen; -1: the
    // same stream in every display mode.
    int letterboxStream = -1;
    friend bool operator==(const SubpictureTrack&, const SubpictureTrack&) = default;
};

struct TitleStreams {
    bool known = false;      // false: no track list (a title converted by another tool)
    std::string videoSize;   // "720x576"
    std::string videoAspect; // "4:3" / "16:9"
    std::string scan;        // "progressive", "tff" or "bff"
    std::vector<AudioTrack> audio;
    std::vector<SubpictureTrack> subpictures;
};

// n.tracks of title n in the working folder.
std::string TrackListPath(const std::string& tempDir, int title);

// The track list as INI text (CR LF lines), and back. Text that is no track
// list gives known = false.
std::string TrackListText(const TitleStreams& streams);
TitleStreams ParseTrackList(const std::string& text);
// Reads a track list; a missing or unreadable file gives known = false.
TitleStreams ReadTrackList(const std::string& path);
// The track lists of titles 0 .. titleCount - 1.
std::vector<TitleStreams> ReadTrackLists(const std::string& tempDir, int titleCount);
// Removes the track lists; failures are ignored.
void RemoveTrackLists(const std::string& tempDir, int titleCount);

// Whether two titles can share a title set: the same video and the same
// sound tracks and subpicture streams (format, channels, languages).
bool SameStreamAttributes(const TitleStreams& a, const TitleStreams& b);

// Whether a title carries what every title carried before tracks were kept:
// one sound track without a language and no subpictures.
bool CarriesOneUnnamedTrack(const TitleStreams& streams);

// The two-letter language code the DVD stores for a source's tag ("eng",
// "ger", "deu", "de", "de-DE"); empty when there is none.
std::string DvdLanguageCode(const std::string& tag);

} // namespace tl
