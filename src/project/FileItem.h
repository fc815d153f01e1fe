#pragma once
// The title record and the rendering of the shared video settings into the
// texts the tools and templates receive.
#include <cstdint>
#include <string>
#include <vector>

namespace tl {

// What the probe learns of a source beyond the eighteen library fields: its
// sound tracks, its subtitle streams and how its picture is scanned.
struct SourceTracks {
    std::vector<int> audioChannels; // per sound track in source order; 0 when not known
    int subtitles = 0;              // subtitle streams
    std::string scanType;           // as the library says: "Progressive", "Interlaced", "MBAFF", ...
    std::string scanOrder;          // "TFF", "BFF", ... or empty
};

// Media properties of one title, as the media probe read them. Empty text
// means "not known".
struct TFileItem {
    std::string FileName; // name without folder
    std::string Folder;   // folder with trailing separator
    std::string CompleteName;
    std::string FileSize;
    std::string Format;
    std::string PlayTime; // HH:MM:SS.mmm
    std::string AudioCount;
    std::string VideoCount;
    std::string VideoCodec;
    std::string Width;
    std::string Height;
    std::string VideoBitrate;
    std::string AspectRatio;
    std::string FrameRate;
    std::string AudioCodec;
    std::string AudioBitRate;
    std::string Channels;
    std::string SamplingRate;
    SourceTracks Tracks;
};

// The sixteen sub-items of a title row, in row order.
std::vector<std::string> TitleSubItems(const TFileItem& item);

// Renderings of the video settings; a value outside the known ones renders empty.
std::string MenuFrameRate(unsigned videoFormat); // "25" / "29.97"
std::string NormLetter(unsigned videoFormat);    // "p" / "n"
// Runner priority (1 idle .. 4 realtime) for the ProcessPriority setting.
std::uint8_t RunnerPriority(unsigned processPriority);

} // namespace tl
