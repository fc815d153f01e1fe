#pragma once
// The disc size budget: the estimated disc use of the title list at the chosen
// bit rate, the size bar that shows it, and the scale drawn under the bar. The
// front end paints what is computed here; all coordinates are those of the
// scale image (421 x 33 pixels).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/RunSettings.h"
#include "platform/UserPrompts.h"
#include "project/TitleList.h"

namespace tl {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kScaleInk{68, 68, 62};       // scale text, ticks, bar border
inline constexpr Rgb kBarBlue{35, 126, 216};      // estimate below kOrangeFrom
inline constexpr Rgb kBarOrange{255, 128, 0};     // kOrangeFrom .. kRedFrom - 1
inline constexpr Rgb kBarRed{218, 17, 5};         // kRedFrom and above; first marker
inline constexpr Rgb kMarkerYellow{247, 200, 10}; // second marker

inline constexpr std::int64_t kOrangeFrom = 4250;
inline constexpr std::int64_t kRedFrom = 4483;
inline constexpr std::int64_t kScaleMax = 5000; // units at the full bar
inline constexpr int kFullBarWidth = 380;       // pixels for kScaleMax units

// Panel geometry (pnlSizebar, imgSizeBar, prgSize).
inline constexpr int kSizePanelWidth = 438, kSizePanelHeight = 42;
inline constexpr int kScaleImageLeft = 4, kScaleImageTop = 6;
inline constexpr int kScaleImageWidth = 421, kScaleImageHeight = 33;
inline constexpr int kBarLeft = 14, kBarTop = 10, kBarHeight = 16;

// Milliseconds of a PlayTime text "HH:MM:SS.mmm". The digits after the point
// are taken as milliseconds as they stand ("1.5" gives 5 ms); an unreadable
// part counts as 0.
std::int64_t PlayTimeMs(const std::string& playTime);

// Quality / 100.
double QualityFactor(std::int32_t quality);

// What a conversion really writes, as measured on the transcoder's output
// and the authored VIDEO_TS folder.
inline constexpr std::int32_t kMaxVideoKbps = 9000;    // the transcoder caps -b here; the DVD limit
inline constexpr std::int32_t kMaxStreamKbps = 10'080; // DVD limit for the multiplexed stream
inline constexpr std::int32_t kAudioKbps = 448;        // AC-3, also for a made-up silence
inline constexpr std::int32_t kLowVideoKbps = 2000;    // below this the picture suffers
inline constexpr std::int32_t kLowestVideoKbps = 1000; // below this no disc is worth making
// DVD+R / DVD-R capacities in 2048-byte sectors.
inline constexpr std::int64_t kDvd5Bytes = std::int64_t{2'295'104} * 2048;
inline constexpr std::int64_t kDvd9Bytes = std::int64_t{4'173'824} * 2048;

// The video rate the transcoder applies for the Quality option.
std::int32_t AppliedVideoKbps(std::int32_t quality);

// A title of known length that carries more than one 448 kbit/s sound track
// or subpicture streams: its sound takes a rate of its own, and its picture
// may be held below the asked rate to leave room for it.
struct TrackedTitle {
    std::int64_t ms = 0;
    std::int32_t audioKbps = kAudioKbps; // all its sound tracks together
    int subpictures = 0;
};

// A title list reduced to what its disc size depends on.
struct BudgetInput {
    std::int64_t knownMs = 0; // total play time of the titles whose length is known (tracked ones too)
    int titles = 0;
    int unknownTitles = 0; // titles the probe found no length for (not counted)
    int menuPages = 0;     // 0 for a disc without menus
    std::vector<TrackedTitle> tracked;
};

// Whether a PlayTime text gives a length at all (the probe leaves it empty
// when it found none).
bool PlayTimeKnown(const std::string& playTime);
// The list as the estimate sees it; menuPages follow the titles (two a page)
// unless noMenus. Every sound track and subtitle stream a title keeps counts,
// unless firstAudioOnly keeps one track and no subtitles.
BudgetInput BudgetInputOf(const TitleList& list, bool noMenus, bool firstAudioOnly = false);

// Bytes of the authored VIDEO_TS folder at the given video rate (kbit/s).
std::int64_t EstimateBytes(const BudgetInput& input, std::int32_t videoKbps);
// Bytes in whole MiB, a half going to the even neighbour.
std::int64_t BytesToMiB(std::int64_t bytes);

// The estimate in MiB of totalMs of titles at the Quality option, without
// menus: the number the bar shows.
std::int64_t SizeEstimate(std::int64_t totalMs, std::int32_t quality);

// Fitting the titles to a disc: the highest whole video rate (kbit/s) up to
// the DVD limits whose estimate stays within the disc, with a small reserve
// for the encoder overshooting its rate on detailed pictures.
inline constexpr double kFitFill = 0.98;
enum class FitVerdict {
    Fits,      // at videoKbps, kLowVideoKbps or more
    LowRate,   // fits only below kLowVideoKbps: ask before going on
    CannotFit, // does not fit even at kLowestVideoKbps
};
struct FitResult {
    FitVerdict verdict = FitVerdict::Fits;
    std::int32_t videoKbps = kMaxVideoKbps;
    std::int64_t bytes = 0; // estimate at videoKbps
};
FitResult FitVideoRate(const BudgetInput& input, std::int64_t capacityBytes);

// What the size bar is computed from.
struct BudgetSettings {
    std::int32_t quality = 6400;
    bool fitToDisc = false;
    bool noMenus = true;
    bool firstAudioOnly = false;
    std::int64_t capacityBytes = kDvd5Bytes;
};
// The size bar's view of a run's settings (its rate, fitting, menus, disc).
BudgetSettings BudgetSettingsFor(const RunSettings& run);

// The disc a run plans for (RunSettings::discBytes): a chosen target (1
// DVD-5, 2 DVD-9) or, for target 0, the disc in the chosen writer
// (writerDiscBytes, 0 when there is none, which means a DVD-5).
std::int64_t DiscBytesFor(std::int32_t target, std::int64_t writerDiscBytes);
// The video rate a run uses: Quality as the transcoder applies it, or the
// fitted rate when fitting is on.
std::int32_t RunVideoKbps(const TitleList& list, const BudgetSettings& settings);

// Burn's check before any conversion: with fitting on, a list that cannot
// fit is refused with a message, and a rate below kLowVideoKbps is asked
// about. True when the run may go on.
bool ConfirmDiscFit(const TitleList& list, const BudgetSettings& settings, UserPrompts& prompts);
// The same for a fit worked out already (a run's, on a disc of capacityBytes).
bool ConfirmDiscFit(const FitResult& fit, std::int64_t capacityBytes, UserPrompts& prompts);

// The estimate in words ("4 512 MiB of 4 482 MiB: does not fit"), also the
// bar's tooltip; names the titles of unknown length.
std::string EstimateText(std::int64_t mib, std::int64_t capacityBytes, int unknownTitles, std::int32_t videoKbps);

struct SizeBarState {
    int width = 0;              // width of the bar in pixels
    Rgb endColour = kBarBlue;   // gradient end colour
    bool warn = false;          // the disc-too-small warning is due
    std::int64_t estimate = 0;  // MiB
    std::int32_t videoKbps = 0; // the rate the estimate is for
    int unknownTitles = 0;      // titles left out of the estimate
    std::string tooltip;        // the estimate and the disc's capacity in figures
};

// The bar for one estimate (a non-empty list). On a disc larger than a
// DVD-5 the colours and the warning move with its size.
SizeBarState SizeBarForEstimate(std::int64_t estimate, std::int64_t capacityBytes = kDvd5Bytes);
// The bar for the title list: width 0 and no warning when it is empty.
SizeBarState ComputeSizeBar(const TitleList& list, std::int32_t quality);
SizeBarState ComputeSizeBar(const TitleList& list, const BudgetSettings& settings);
// ComputeSizeBar, and the warning box when it is due.
SizeBarState UpdateSizeBar(const TitleList& list, std::int32_t quality, UserPrompts& prompts);
SizeBarState UpdateSizeBar(const TitleList& list, const BudgetSettings& settings, UserPrompts& prompts);

// The scale, as data: ticks and markers are drawn only "with lines"; labels
// are drawn both times (over the existing image, without erasing).
struct ScaleTick {
    int x;
    int y0;
    int y1;
};
struct ScaleLabel {
    std::string text;
    int centreX;
    int top;
};
struct ScaleMarker {
    int x;
    int y0;
    int y1;
    int penWidth;
    Rgb colour;
};
struct SizeScale {
    const char* fontName = "Tahoma";
    int fontPoints = 8;
    Rgb ink = kScaleInk;
    std::vector<ScaleTick> ticks;
    std::vector<ScaleLabel> labels;
    std::array<ScaleMarker, 2> markers{}; // drawn in this order
};

// Labels use the catalogue's unit text STR_MB.
SizeScale SizeScaleGeometry();

} // namespace tl
