/*
 * Turns TitleStreams into the INI text of a title's track list and back, reads and removes those
 * files by title number, and supplies the rate rules the size estimate shares: each sound track's
 * AC-3 rate and the video cap that keeps picture, sound and subpictures within what a one-track
 * title used. DvdLanguageCode maps a source's language tag to a two-letter code; three-letter tags
 * go through a table loaded once, on first use, from the iso-codes JSON file. SameStreamAttributes
 * and CarriesOneUnnamedTrack compare only what the track lists record.
 */
#include "project/TitleStreams.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/Error.h"
#include "platform/IniFile.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"

namespace tl {

namespace {

constexpr std::int32_t kFirstTrackKbps = 448;
constexpr std::int32_t kSurroundTrackKbps = 448;
constexpr std::int32_t kStereoTrackKbps = 192;
// What a title with one track had: 9 000 kbit/s of video and 448 of sound.
constexpr std::int32_t kPictureAndSoundKbps = 9000 + kFirstTrackKbps;
constexpr std::int32_t kVideoKbpsCeiling = 9000;
// A subpicture stream's share: subtitles come in bursts of a few kbit.
constexpr std::int32_t kSubpictureKbps = 20;
constexpr std::int32_t kLowestVideoCap = 1000;

const char* const kTrackListSection = "Title";

// ISO 639-2 (both the terminology and the bibliographic forms) to ISO 639-1,
// from Debian's iso-codes tables.
const std::map<std::string, std::string>& ThreeLetterCodes()
{
    static std::map<std::string, std::string> codes;
    static std::once_flag once;
    // call_once fills the table once even when threads ask at the same time; the early return on a
    // failed read also counts as done, so the table then stays empty for the rest of the process.
    std::call_once(once, [] {
        std::string json;
        try {
            json = ReadWholeFile("/usr/share/iso-codes/json/iso_639-2.json");
        } catch (const Error&) {
            return;
        }
        // Each entry is a flat object of "key": "value" pairs.
        std::size_t pos = 0;
        // A plain scan, not a JSON parser: each span from '{' to the next '}' is taken as one
        // entry, which holds while entries contain no nested braces.
        while ((pos = json.find('{', pos)) != std::string::npos) {
            const std::size_t end = json.find('}', pos);
            if (end == std::string::npos)
                break;
            const std::string entry = json.substr(pos, end - pos);
            // The next search starts at this entry's closing brace and so finds the following '{'.
            pos = end;
            // Finds the quoted key, then returns the first quoted string after the colon that
            // follows it; an absent key gives an empty text.
            const auto value = [&](const std::string& key) {
                const std::size_t at = entry.find("\"" + key + "\"");
                if (at == std::string::npos)
                    return std::string();
                const std::size_t open = entry.find('"', entry.find(':', at) + 1);
                const std::size_t close = entry.find('"', open + 1);
                return open == std::string::npos || close == std::string::npos
                           ? std::string()
                           : entry.substr(open + 1, close - open - 1);
            };
            const std::string two = value("alpha_2");
            if (two.size() != 2)
                continue;
            // Both three-letter forms map to the same code, e.g. "ger" and "deu" to "de" when an
            // entry has both; emplace keeps the first mapping if a three-letter key comes again.
            for (const std::string& three : {value("alpha_3"), value("bibliographic")})
                if (three.size() == 3)
                    codes.emplace(three, two);
        }
    });
    return codes;
}

bool AllLetters(const std::string& text)
{
    // Only lowercase ASCII passes, which is why DvdLanguageCode lowercases first; an empty text
    // passes but is then refused for its length.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string TrackKey(int index)
{
    // Section names count from 1: track 0 is written as "Audio1".
    return std::to_string(index + 1);
}

} // namespace

std::int32_t AudioTrackKbps(int track, int channels)
{
    if (track == 0)
        return kFirstTrackKbps;
    // Example: track 0 in stereo gets 448, track 1 with 6 channels 448, track 1 in stereo 192.
    return channels > 2 ? kSurroundTrackKbps : kStereoTrackKbps;
}

std::int32_t VideoKbpsCap(std::int32_t audioKbps, int subpictures)
{
    // Example: tracks of 448 and 192 (640 in all) with 2 subpictures give 9448 - 640 - 40 = 8768;
    // one 448 track and none give 9000, the ceiling. The clamp keeps the result between 1000 and
    // 9000.
    const std::int32_t cap = kPictureAndSoundKbps - audioKbps - kSubpictureKbps * subpictures;
    return std::clamp(cap, kLowestVideoCap, kVideoKbpsCeiling);
}

std::string TrackListPath(const std::string& tempDir, int title)
{
    // tempDir is joined as it stands, so it must end with a separator: "/tmp/w/" and title 3 give
    // "/tmp/w/3.tracks".
    return tempDir + std::to_string(title) + ".tracks";
}

std::string TrackListText(const TitleStreams& streams)
{
    IniDocument ini = IniDocument::FromText({});
    ini.WriteString(kTrackListSection, "VideoSize", streams.videoSize);
    ini.WriteString(kTrackListSection, "VideoAspect", streams.videoAspect);
    ini.WriteString(kTrackListSection, "Scan", streams.scan);
    // ParseTrackList accepts a list only with both counts, so they are always written, even when
    // they are 0.
    ini.WriteString(kTrackListSection, "AudioTracks", std::to_string(streams.audio.size()));
    ini.WriteString(kTrackListSection, "Subpictures", std::to_string(streams.subpictures.size()));
    for (std::size_t i = 0; i < streams.audio.size(); ++i) {
        const std::string section = "Audio" + TrackKey(static_cast<int>(i));
        ini.WriteString(section, "Format", streams.audio[i].format);
        ini.WriteString(section, "Channels", std::to_string(streams.audio[i].channels));
        ini.WriteString(section, "Language", streams.audio[i].language);
    }
    for (std::size_t i = 0; i < streams.subpictures.size(); ++i) {
        const std::string section = "Subpicture" + TrackKey(static_cast<int>(i));
        ini.WriteString(section, "Language", streams.subpictures[i].language);
        // The key is written only for a stream of 0 or more; a missing key reads back as -1.
        if (streams.subpictures[i].letterboxStream >= 0)
            ini.WriteString(section, "Letterbox", std::to_string(streams.subpictures[i].letterboxStream));
    }
    return ini.Text();
}

TitleStreams ParseTrackList(const std::string& text)
{
    const IniDocument ini = IniDocument::FromText(text);
    TitleStreams streams;
    const std::string audioCount = ini.ReadString(kTrackListSection, "AudioTracks", "");
    const std::string subCount = ini.ReadString(kTrackListSection, "Subpictures", "");
    const int audio = std::atoi(audioCount.c_str());
    const int subs = std::atoi(subCount.c_str());
    // A missing or out-of-range count (over 8 sound tracks or 32 subpictures) leaves the whole
    // list unknown, with no field read; atoi reads a non-numeric count as 0.
    if (audioCount.empty() || subCount.empty() || audio < 0 || audio > kMaxAudioTracks || subs < 0 ||
        subs > kMaxSubpictureTracks)
        return streams;
    streams.known = true;
    streams.videoSize = ini.ReadString(kTrackListSection, "VideoSize", "");
    streams.videoAspect = ini.ReadString(kTrackListSection, "VideoAspect", "");
    streams.scan = ini.ReadString(kTrackListSection, "Scan", "");
    for (int i = 0; i < audio; ++i) {
        const std::string section = "Audio" + TrackKey(i);
        streams.audio.push_back(AudioTrack{ini.ReadString(section, "Format", ""),
                                           std::atoi(ini.ReadString(section, "Channels", "0").c_str()),
                                           ini.ReadString(section, "Language", "")});
    }
    for (int i = 0; i < subs; ++i) {
        const std::string section = "Subpicture" + TrackKey(i);
        const std::string letterbox = ini.ReadString(section, "Letterbox", "");
        const int stream = letterbox.empty() ? -1 : std::atoi(letterbox.c_str());
        streams.subpictures.push_back(SubpictureTrack{ini.ReadString(section, "Language", ""),
                                                      stream > 0 && stream < kMaxSubpictureTracks ? stream : -1});
    }
    return streams;
}

TitleStreams ReadTrackList(const std::string& path)
{
    // ReadWholeFile's Error for a missing or unreadable file becomes a default TitleStreams with
    // known false; other exceptions pass on.
    try {
        return ParseTrackList(ReadWholeFile(path));
    } catch (const Error&) {
        return {};
    }
}

std::vector<TitleStreams> ReadTrackLists(const std::string& tempDir, int titleCount)
{
    std::vector<TitleStreams> lists;
    // A negative count reserves nothing and reads nothing; entry k of the result is title k.
    lists.reserve(static_cast<std::size_t>(std::max(titleCount, 0)));
    for (int k = 0; k < titleCount; ++k)
        lists.push_back(ReadTrackList(TrackListPath(tempDir, k)));
    return lists;
}

void RemoveTrackLists(const std::string& tempDir, int titleCount)
{
    for (int k = 0; k < titleCount; ++k) {
        std::error_code ignored;
        // The error_code overload keeps a missing file or a failed removal from throwing.
        std::filesystem::remove(TrackListPath(tempDir, k), ignored);
    }
}

bool SameStreamAttributes(const TitleStreams& a, const TitleStreams& b)
{
    // scan is not compared, so titles differing only in field order or progressive scan still
    // share a title set.
    return a.videoSize == b.videoSize && a.videoAspect == b.videoAspect && a.audio == b.audio &&
           a.subpictures == b.subpictures;
}

bool CarriesOneUnnamedTrack(const TitleStreams& streams)
{
    // The language is tested through DvdLanguageCode, so a tag without a two-letter code counts as
    // no language.
    return streams.audio.size() == 1 && DvdLanguageCode(streams.audio[0].language).empty() &&
           streams.subpictures.empty();
}

std::string DvdLanguageCode(const std::string& tag)
{
    // "de-DE", "en_US": the language part.
    std::string code = AsciiLower(tag.substr(0, tag.find_first_of("-_")));
    if (!AllLetters(code))
        return {};
    // Two letters pass as they are, without a lookup; three letters need the table, and other
    // lengths give empty.
    if (code.size() == 2)
        return code;
    if (code.size() != 3)
        return {};
    const auto& codes = ThreeLetterCodes();
    const auto found = codes.find(code);
    return found == codes.end() ? std::string() : found->second;
}

} // namespace tl
