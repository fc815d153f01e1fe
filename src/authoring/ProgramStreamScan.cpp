/*
 * Reads DVD program stream packs one at a time and collects what they carry. Pack checks the
 * MPEG-2 pack header and walks its packets. It sends video payloads to Video until a sequence
 * header gives the picture size, while audio and subpicture packets register their streams. A
 * stream is listed once per coding and number, and a channel count that one pack cannot give is
 * filled in by a later pack. AudioComplete and HasAll tell the caller whether enough packs have
 * been read.
 */
#include "authoring/ProgramStreamScan.h"

#include <algorithm>

namespace tl {

namespace {

// On a DVD, AC-3, DTS, LPCM and subpictures all travel as substreams of private stream 1.
constexpr std::uint8_t kPrivateStream1 = 0xBD;
constexpr std::uint8_t kFirstVideoStream = 0xE0;
constexpr std::uint8_t kSequenceHeader = 0xB3;

// The caller makes sure three bytes can be read.
bool StartCode(const std::uint8_t* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

// An AC-3 frame at or after `from`: the offset of its sync word, or size.
std::size_t FindAc3(const std::uint8_t* data, std::size_t from, std::size_t size)
{
    // Scans byte by byte for the sync word 0B 77; i + 1 < size keeps the second byte inside, and a
    // miss returns size.
    for (std::size_t i = from; i + 1 < size; ++i)
        if (data[i] == 0x0B && data[i + 1] == 0x77)
            return i;
    return size;
}

} // namespace

// Byte 4 holds the sample rate code in its top two bits, byte 5 holds bsid in its top five bits,
// and byte 6 holds the coding mode in its top three bits; optional 2-bit fields and the LFE bit
// follow. For mode 7 (3/2), both mix levels move bit from 51 to 55, so LFE is the lowest bit of
// byte 6, and a set bit gives 5 + 1 = 6.
int Ac3Channels(const std::uint8_t* frame, std::size_t size)
{
    if (size < 8 || frame[0] != 0x0B || frame[1] != 0x77)
        return 0;
    const int bsid = frame[5] >> 3;
    if ((frame[4] >> 6) == 3 || bsid > 10) // no such sample rate; E-AC-3
        return 0;
    // Full-band channels by coding mode; mode 0 counts its two independent mono channels as 2.
    static constexpr int kFront[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    const int mode = frame[6] >> 5;
    int bit = 6 * 8 + 3; // after the coding mode
    if ((mode & 1) != 0 && mode != 1)
        bit += 2; // centre mix level
    if ((mode & 4) != 0)
        bit += 2; // surround mix level
    if (mode == 2)
        bit += 2; // Dolby Surround mode
    const std::size_t byte = static_cast<std::size_t>(bit / 8);
    if (byte >= size)
        return 0;
    const int lfe = (frame[byte] >> (7 - bit % 8)) & 1;
    return kFront[mode] + lfe;
}

// Layer 0, bit-rate index 15 and sample-rate code 3 are not valid headers. Channel mode 3 means a
// single channel, and every other mode means 2.
int MpegAudioChannels(const std::uint8_t* frame, std::size_t size)
{
    if (size < 4 || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0)
        return 0;
    const int layer = (frame[1] >> 1) & 3;
    const int bitRate = frame[2] >> 4;
    const int sampleRate = (frame[2] >> 2) & 3;
    if (layer == 0 || bitRate == 15 || sampleRate == 3)
        return 0;
    return (frame[3] >> 6) == 3 ? 1 : 2;
}

// A stream is added when first seen; a later sighting only fills channels that are still 0, so a
// count once read is never overwritten.
void ProgramStreamScan::Stream(AudioCoding coding, int number, int channels)
{
    const auto it = std::find_if(audio_.begin(), audio_.end(),
                                 [&](const WalkAudio& a) { return a.coding == coding && a.number == number; });
    if (it == audio_.end())
        audio_.push_back(WalkAudio{coding, number, channels});
    else if (it->channels == 0)
        it->channels = channels;
}

void ProgramStreamScan::Pack(const std::uint8_t* pack, std::size_t size)
{
    // An MPEG-2 pack header, then its packets.
    if (size < 14 || !StartCode(pack) || pack[3] != 0xBA || (pack[4] >> 6) != 1)
        return;
    // 14 header bytes, plus the stuffing length in the low three bits of byte 13.
    std::size_t at = 14 + (pack[13] & 7);
    // Each packet is a start code, a stream id, and a 16-bit length of what follows. A packet at
    // 14 with length 2028 puts the next one at 2048, the end of a full pack.
    while (at + 6 <= size && StartCode(pack + at)) {
        const std::uint8_t id = pack[at + 3];
        const std::size_t length = static_cast<std::size_t>(pack[at + 4]) << 8 | pack[at + 5];
        // Clipped, so a truncated packet is read as far as it goes.
        const std::size_t end = std::min(size, at + 6 + length);
        const bool audio = id == kPrivateStream1 || (id >= 0xC0 && id <= 0xC7);
        if (id == kFirstVideoStream && width_ == 0 && at + 9 <= end) {
            // Byte 8 is the length of the header data; the payload follows it.
            const std::size_t payload = at + 9 + pack[at + 8];
            if (payload < end)
                Video(pack + payload, end - payload);
        } else if (audio && at + 9 <= end) {
            const std::size_t payload = at + 9 + pack[at + 8];
            if (id != kPrivateStream1 && payload < end) {
                int channels = 0;
                // MPEG audio frames are not aligned to the payload start, so every offset is tried
                // until one header parses.
                for (std::size_t i = payload; i + 4 <= end && channels == 0; ++i)
                    channels = MpegAudioChannels(pack + i, end - i);
                Stream(AudioCoding::Mpeg, id - 0xC0, channels);
            } else if (id == kPrivateStream1 && payload + 4 <= end) {
                const std::uint8_t sub = pack[payload];
                if (sub >= 0x80 && sub <= 0x87) {
                    // Substream header: id, frame count, then a 16-bit pointer to the first frame.
                    const std::size_t first = static_cast<std::size_t>(pack[payload + 2]) << 8 | pack[payload + 3];
                    const std::size_t data = payload + 4;
                    // Searches from where the pointer leads, and falls back to the start of the
                    // data when no sync word follows it.
                    std::size_t frame = FindAc3(pack, data + (first > 0 ? first - 1 : 0), end);
                    if (frame == end)
                        frame = FindAc3(pack, data, end);
                    Stream(AudioCoding::Ac3, sub - 0x80, frame < end ? Ac3Channels(pack + frame, end - frame) : 0);
                } else if (sub >= 0x88 && sub <= 0x8F) {
                    Stream(AudioCoding::Dts, sub - 0x88, 0);
                } else if (sub >= 0xA0 && sub <= 0xA7 && payload + 6 <= end) {
                    // The low three bits of byte 5 hold the channel count minus one: a value of 1
                    // gives 2 channels.
                    Stream(AudioCoding::Lpcm, sub - 0xA0, (pack[payload + 5] & 7) + 1);
                } else if (sub >= 0x20 && sub <= 0x3F &&
                           std::find(subpictures_.begin(), subpictures_.end(), sub - 0x20) == subpictures_.end()) {
                    // Subpicture ids from 0x20 onward become numbers 0 to 31, each listed once.
                    subpictures_.push_back(sub - 0x20);
                }
            }
        }
        // Advances by the declared length even when it was clipped, which ends the loop for a
        // truncated pack.
        at += 6 + length;
    }
}

void ProgramStreamScan::Video(const std::uint8_t* payload, std::size_t size)
{
    // The sequence header: its start code, then 12 bits of width and 12 of height.
    for (std::size_t i = 0; i + 7 <= size; ++i) {
        if (!StartCode(payload + i) || payload[i + 3] != kSequenceHeader)
            continue;
        // The bytes 2D 02 40 give a width of 720 and a height of 576.
        width_ = payload[i + 4] << 4 | payload[i + 5] >> 4;
        height_ = (payload[i + 5] & 0x0F) << 8 | payload[i + 6];
        return;
    }
}

bool ProgramStreamScan::AudioComplete() const
{
    // DTS streams count as complete without a channel count, and an empty list counts as complete.
    return std::all_of(audio_.begin(), audio_.end(),
                       [](const WalkAudio& a) { return a.channels > 0 || a.coding == AudioCoding::Dts; });
}

// Matches by stream number alone, of any coding; an empty list gives true.
bool ProgramStreamScan::HasAll(const std::vector<int>& numbers) const
{
    for (const int number : numbers) {
        if (number < 0)
            continue;
        const bool known = std::any_of(audio_.begin(), audio_.end(), [&](const WalkAudio& a) {
            return a.number == number && (a.channels > 0 || a.coding == AudioCoding::Dts);
        });
        if (!known)
            return false;
    }
    return true;
}

} // namespace tl
