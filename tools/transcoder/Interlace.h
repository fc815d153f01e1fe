#pragma once
// How a source's picture is coded on the disc, field by field. A DVD shows 50
// (PAL) or 59.94 (NTSC) fields a second; an interlaced source keeps every one
// of its fields as a picture of its own:
//   - a source already in the disc's lines and field rate (576i into PAL,
//     480i into NTSC) keeps its fields as they are, coded interlaced in the
//     source's field order;
//   - any other interlaced source (1080i, 576i into NTSC, ...) is split into
//     one frame per field, retimed to the disc's field rate, scaled as
//     progressive frames and woven again into interlaced frames, top field
//     first;
//   - a progressive source of 50 or 60 pictures a second gives each picture
//     a field of its own the same way (its motion would halve otherwise);
//   - any other progressive source stays progressive.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "Probe.h"

namespace tl::transcoder {

enum class FieldOrder { Progressive, TopFirst, BottomFirst };

// What ffprobe's field_order says, or nullopt when it says nothing usable
// ("unknown", empty): the pictures themselves must then tell.
std::optional<FieldOrder> FieldOrderOfProbe(const std::string& fieldOrder);

// ffmpeg's arguments that run the interlace detector over the first few
// seconds of the video stream `streamIndex`.
std::vector<std::string> FieldDetectionArguments(const std::string& sourceUrl, int streamIndex);

// The detector's counts over several frames.
struct FieldCounts {
    int topFirst = 0;
    int bottomFirst = 0;
    int progressive = 0;
    int undetermined = 0;
};
// The counts of a "Multi frame detection:" line of the detector, or nullopt
// for any other line.
std::optional<FieldCounts> ParseFieldDetection(std::string_view line);
// Interlaced when most decided frames are; then the more frequent order.
FieldOrder FieldOrderOfCounts(const FieldCounts& counts);

enum class PictureRoute {
    Progressive, // scaled as whole frames, coded progressive
    KeepFields,  // the source's fields as they are, coded interlaced
    FieldRate,   // one frame per field, scaled, woven again
};

struct PictureCoding {
    PictureRoute route = PictureRoute::Progressive;
    FieldOrder order = FieldOrder::Progressive; // of the coded pictures on the disc
};

// discAspect: the shown aspect of the disc's frame (4/3 or 16/9).
PictureCoding ChoosePictureCoding(const StreamInfo& video, FieldOrder source, TvSystem tv, double discAspect);

// Filters that go before and after the picture's fitting into the frame.
std::string FieldFiltersBefore(const PictureCoding& coding, FieldOrder source, TvSystem tv);
std::string FieldFiltersAfter(const PictureCoding& coding);
// Whether the fitting works on the two fields of a frame apart.
bool FitsFieldsApart(const PictureCoding& coding);
// The encoder options for the coding (none for progressive pictures).
std::vector<std::string> FieldEncoderOptions(const PictureCoding& coding);

// "tff", "bff" or "progressive", for reports and the title's track list.
const char* FieldOrderName(FieldOrder order);

} // namespace tl::transcoder
