/*
 * Renders a title's probe fields and the shared video and priority settings as the texts the rows,
 * tools and templates take.
 */
#include "project/FileItem.h"

namespace tl {

std::vector<std::string> TitleSubItems(const TFileItem& i)
{
    // FileName and Folder are not row items, and CompleteName comes last.
    return {i.Format,       i.PlayTime,    i.FileSize,   i.VideoCodec,  i.Width,        i.Height,
            i.VideoBitrate, i.AspectRatio, i.FrameRate,  i.AudioCodec,  i.AudioBitRate, i.Channels,
            i.SamplingRate, i.AudioCount,  i.VideoCount, i.CompleteName};
}

std::string MenuFrameRate(unsigned videoFormat)
{
    switch (videoFormat) {
    case 0: return "25";
    case 1: return "29.97";
    default: return {};
    }
}

std::string NormLetter(unsigned videoFormat)
{
    switch (videoFormat) {
    case 0: return "p";
    case 1: return "n";
    default: return {};
    }
}

std::uint8_t RunnerPriority(unsigned processPriority)
{
    // Settings 0..3 map to 1..4; any other value, for example 7, falls back to 1.
    switch (processPriority) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    default: return 1;
    }
}

} // namespace tl
