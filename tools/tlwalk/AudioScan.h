#pragma once
// The audio streams in the packs of a title's video, with the channel count
// each stream's own frame headers give: AC-3 (its coding mode and LFE bit),
// MPEG audio (its mode), LPCM (its packet header). DTS streams are found,
// their channels are not read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "authoring/DiscWalker.h"

namespace tl::walker {

class AudioScan {
public:
    // One pack of a VOB (2048 bytes; a shorter or damaged one is read as far
    // as it goes).
    void Pack(const std::uint8_t* pack, std::size_t size);
    // By coding and stream number, in the order first met.
    const std::vector<WalkAudio>& Found() const { return found_; }
    // Whether every stream number of `numbers` (-1 ignored) has been found
    // with all that can be read of it.
    bool HasAll(const std::vector<int>& numbers) const;

private:
    void Stream(AudioCoding coding, int number, int channels);
    std::vector<WalkAudio> found_;
};

// The channels an AC-3 frame header says (its sync word first), 0 if none
// can be read; the same for an MPEG audio frame header.
int Ac3Channels(const std::uint8_t* frame, std::size_t size);
int MpegAudioChannels(const std::uint8_t* frame, std::size_t size);

} // namespace tl::walker
