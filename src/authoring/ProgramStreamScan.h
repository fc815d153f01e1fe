#pragma once
// What the packs of an MPEG-2 program stream (a DVD title's video) carry:
// the audio streams with the channel count each stream's own frame headers
// give (AC-3 by its coding mode and LFE bit, MPEG audio by its mode, LPCM by
// its packet header; DTS streams are found, their channels are not read),
// the subpicture streams, and the picture size of the first sequence header.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "authoring/DiscWalker.h"

namespace tl {

class ProgramStreamScan {
public:
    // One pack (2048 bytes; a shorter or damaged one is read as far as it
    // goes).
    void Pack(const std::uint8_t* pack, std::size_t size);
    // By coding and stream number, in the order first met.
    const std::vector<WalkAudio>& Audio() const { return audio_; }
    // Subpicture stream numbers (0 to 31), in the order first met.
    const std::vector<int>& Subpictures() const { return subpictures_; }
    // The picture size of the first video sequence header; 0 before one.
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Whether every audio stream number of `numbers` (-1 ignored) has been
    // found with all that can be read of it.
    bool HasAll(const std::vector<int>& numbers) const;
    // Whether every audio stream has all that can be read of it.
    bool AudioComplete() const;

private:
    void Stream(AudioCoding coding, int number, int channels);
    void Video(const std::uint8_t* payload, std::size_t size);
    std::vector<WalkAudio> audio_;
    std::vector<int> subpictures_;
    int width_ = 0;
    int height_ = 0;
};

// The channels an AC-3 frame header says (its sync word first), 0 if none
// can be read; the same for an MPEG audio frame header.
int Ac3Channels(const std::uint8_t* frame, std::size_t size);
int MpegAudioChannels(const std::uint8_t* frame, std::size_t size);

} // namespace tl
