#include "project/SizeBudget.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "app/Format.h"
#include "app/Globals.h"
#include "lang/Catalogue.h"
#include "project/TitleStreams.h"

namespace tl {

namespace {

__extension__ typedef __int128 Int128;

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// A decimal integer that fits 32 bits, with an optional sign; anything else is 0.
std::int64_t PartValue(const std::string& text)
{
    std::size_t start = (!text.empty() && text[0] == '+') ? 1 : 0;
    if (start == text.size())
        return 0;
    std::int32_t value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last)
        return 0;
    return value;
}

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b)
{
    Int128 sum = static_cast<Int128>(a) + b;
    if (sum > kInt64Max)
        return kInt64Max;
    if (sum < kInt64Min)
        return kInt64Min;
    return static_cast<std::int64_t>(sum);
}

} // namespace

std::int64_t PlayTimeMs(const std::string& playTime)
{
    std::size_t dot = playTime.find('.');
    std::string left = playTime.substr(0, dot);
    std::string right = dot == std::string::npos ? std::string() : playTime.substr(dot + 1);

    // Hours and minutes are the first two fields; the rest is the seconds
    // (a fourth field makes the seconds unreadable, hence 0).
    std::string parts[3];
    std::size_t pos = 0;
    for (int i = 0; i < 2 && pos != std::string::npos; ++i) {
        std::size_t colon = left.find(':', pos);
        parts[i] = left.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        pos = colon == std::string::npos ? std::string::npos : colon + 1;
    }
    if (pos != std::string::npos)
        parts[2] = left.substr(pos);

    return PartValue(parts[0]) * 3'600'000 + PartValue(parts[1]) * 60'000 + PartValue(parts[2]) * 1000 +
           PartValue(right);
}

double QualityFactor(std::int32_t quality)
{
    return quality / 100.0;
}

namespace {

// The multiplex, as measured on the transcoder's DVD program streams (PAL and
// NTSC, 2 000 to 9 000 kbit/s, with the sound the transcoder always writes):
// every 2048-byte pack carries a pack header and a PES header, so a video pack
// holds 2023 bytes of picture and an AC-3 pack 1952 bytes of sound; each
// group of pictures (15 PAL / 18 NTSC frames, 0.6 s) starts with a navigation
// pack of its own.
constexpr double kPackBytes = 2048.0;
constexpr double kVideoPackPayload = 2023.0;
constexpr double kAudioPackPayload = 1952.0;
constexpr double kGroupSeconds = 0.6;
// The authored folder's fixed part, as dvdauthor writes it for the run:
// VIDEO_TS.IFO/.BUP (12 KiB each), VIDEO_TS.VOB with the first-play picture
// (52 KiB), the title set's IFO/BUP (18 KiB each); per title its last,
// partly filled packs.
constexpr double kFolderFixedBytes = 2 * 12 * 1024.0 + 52 * 1024.0 + 2 * 18 * 1024.0;
constexpr double kPerTitleBytes = 2 * 2048.0;
// One menu page: 50 frames of a still picture through the DVD encoder and
// multiplexer with its silent sound, measured on a noisy (worst case) page.
constexpr double kMenuPageBytes = 1'200'000.0;

// A subpicture stream's average rate: subtitles come and go.
constexpr double kSubpictureKbps = 10.0;

double StreamBytesPerSecond(double videoKbps, double audioKbps = kAudioKbps, int subpictures = 0)
{
    return videoKbps * 1000.0 / 8.0 * kPackBytes / kVideoPackPayload +
           (audioKbps + kSubpictureKbps * subpictures) * 1000.0 / 8.0 * kPackBytes / kAudioPackPayload +
           kPackBytes / kGroupSeconds;
}

// What a title keeps of its source's tracks, as the transcoder keeps them.
TrackedTitle TrackedTitleOf(const TFileItem& item, std::int64_t ms, bool firstAudioOnly)
{
    TrackedTitle title;
    title.ms = ms;
    const std::vector<int>& channels = item.Tracks.audioChannels;
    const int tracks = firstAudioOnly ? std::min<int>(1, static_cast<int>(channels.size()))
                                      : std::min<int>(kMaxAudioTracks, static_cast<int>(channels.size()));
    if (tracks > 0) {
        title.audioKbps = 0;
        for (int i = 0; i < tracks; ++i)
            title.audioKbps += AudioTrackKbps(
                i, channels[static_cast<std::size_t>(i)] > 0 ? channels[static_cast<std::size_t>(i)] : 2);
    }
    title.subpictures = firstAudioOnly ? 0 : std::min(item.Tracks.subtitles, kMaxSubpictureTracks);
    return title;
}

// The highest video rate whose multiplexed stream stays within the DVD limit.
std::int32_t HighestVideoKbps()
{
    std::int32_t kbps = kMaxVideoKbps;
    while (kbps > 0 && StreamBytesPerSecond(kbps) * 8.0 / 1000.0 > kMaxStreamKbps)
        --kbps;
    return kbps;
}

std::string Digits(std::int64_t value)
{
    return std::to_string(value);
}

} // namespace

std::int32_t AppliedVideoKbps(std::int32_t quality)
{
    if (quality <= 0)
        return 0; // no rate the transcoder would take
    return quality > kMaxVideoKbps ? kMaxVideoKbps : quality;
}

bool PlayTimeKnown(const std::string& playTime)
{
    for (char c : playTime)
        if (c >= '0' && c <= '9')
            return true;
    return false;
}

BudgetInput BudgetInputOf(const TitleList& list, bool noMenus, bool firstAudioOnly)
{
    BudgetInput input;
    input.titles = static_cast<int>(list.Count());
    for (std::size_t row = 0; row < list.Count(); ++row) {
        const std::string& playTime = list.Item(row).PlayTime;
        if (!PlayTimeKnown(playTime)) {
            ++input.unknownTitles;
            continue;
        }
        const std::int64_t ms = std::max<std::int64_t>(PlayTimeMs(playTime), 0);
        input.knownMs = SaturatingAdd(input.knownMs, ms);
        const TrackedTitle tracked = TrackedTitleOf(list.Item(row), ms, firstAudioOnly);
        if (tracked.audioKbps != kAudioKbps || tracked.subpictures > 0)
            input.tracked.push_back(tracked);
    }
    input.menuPages = noMenus ? 0 : (input.titles + 1) / 2;
    return input;
}

std::int64_t EstimateBytes(const BudgetInput& input, std::int32_t videoKbps)
{
    if (input.titles <= 0)
        return 0;
    const double kbps = videoKbps < 0 ? 0.0 : static_cast<double>(videoKbps);
    // Titles with tracks of their own at their own rates, the others as one.
    double trackedMs = 0.0;
    double trackedBytes = 0.0;
    for (const TrackedTitle& title : input.tracked) {
        const double held = std::min(kbps, static_cast<double>(VideoKbpsCap(title.audioKbps, title.subpictures)));
        trackedMs += static_cast<double>(title.ms);
        trackedBytes +=
            static_cast<double>(title.ms) / 1000.0 * StreamBytesPerSecond(held, title.audioKbps, title.subpictures);
    }
    const double plainMs = std::max(0.0, static_cast<double>(input.knownMs) - trackedMs);
    const double bytes = plainMs / 1000.0 * StreamBytesPerSecond(kbps) + trackedBytes + kFolderFixedBytes +
                         kPerTitleBytes * input.titles + kMenuPageBytes * input.menuPages;
    // absurd play times must not overflow
    if (bytes >= 9.0e18)
        return kInt64Max;
    return std::llround(bytes);
}

std::int64_t BytesToMiB(std::int64_t bytes)
{
    constexpr std::int64_t mib = std::int64_t{1024} * 1024;
    std::int64_t quotient = bytes / mib;
    const std::int64_t rest = bytes % mib;
    if (rest * 2 > mib || (rest * 2 == mib && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

std::int64_t SizeEstimate(std::int64_t totalMs, std::int32_t quality)
{
    BudgetInput input;
    input.titles = 1;
    input.knownMs = totalMs < 0 ? 0 : totalMs;
    return BytesToMiB(EstimateBytes(input, AppliedVideoKbps(quality)));
}

FitResult FitVideoRate(const BudgetInput& input, std::int64_t capacityBytes)
{
    const double target = static_cast<double>(capacityBytes) * kFitFill;
    const auto fits = [&](std::int32_t kbps) { return static_cast<double>(EstimateBytes(input, kbps)) <= target; };
    FitResult result;
    std::int32_t low = kLowestVideoKbps;
    std::int32_t high = HighestVideoKbps();
    if (!fits(low)) {
        result.verdict = FitVerdict::CannotFit;
        result.videoKbps = low;
    } else if (fits(high)) {
        result.videoKbps = high;
    } else {
        // fits(low) and not fits(high): the estimate grows with the rate
        while (high - low > 1) {
            const std::int32_t mid = low + (high - low) / 2;
            (fits(mid) ? low : high) = mid;
        }
        result.videoKbps = low;
        if (low < kLowVideoKbps)
            result.verdict = FitVerdict::LowRate;
    }
    result.bytes = EstimateBytes(input, result.videoKbps);
    return result;
}

BudgetSettings BudgetSettingsFor(const RunSettings& run)
{
    BudgetSettings settings;
    settings.quality = run.quality;
    settings.fitToDisc = run.fitToDisc;
    settings.noMenus = run.noMenus;
    settings.firstAudioOnly = run.firstAudioOnly;
    if (run.discBytes > 0)
        settings.capacityBytes = run.discBytes;
    return settings;
}

std::int32_t RunVideoKbps(const TitleList& list, const BudgetSettings& settings)
{
    if (!settings.fitToDisc)
        return AppliedVideoKbps(settings.quality);
    return FitVideoRate(BudgetInputOf(list, settings.noMenus, settings.firstAudioOnly), settings.capacityBytes)
        .videoKbps;
}

bool ConfirmDiscFit(const TitleList& list, const BudgetSettings& settings, UserPrompts& prompts)
{
    if (!settings.fitToDisc || list.Empty())
        return true;
    return ConfirmDiscFit(
        FitVideoRate(BudgetInputOf(list, settings.noMenus, settings.firstAudioOnly), settings.capacityBytes),
        settings.capacityBytes, prompts);
}

bool ConfirmDiscFit(const FitResult& fit, std::int64_t capacityBytes, UserPrompts& prompts)
{
    const std::string disc = Digits(capacityBytes / (std::int64_t{1024} * 1024)) + " MiB";
    if (fit.verdict == FitVerdict::CannotFit) {
        prompts.Message(Format(Text("TLAPP_DiscCannotFit"),
                               {disc, std::int64_t{kLowestVideoKbps}, std::int64_t{BytesToMiB(fit.bytes)}}),
                        Text("IDS_main_MSG_Warning"), MsgKind::Warning, MsgButtons::Ok);
        return false;
    }
    if (fit.verdict == FitVerdict::LowRate) {
        const MsgResult answer = prompts.Message(
            Format(Text("TLAPP_DiscFitLowRate"), {std::int64_t{fit.videoKbps}, std::int64_t{kLowVideoKbps}}),
            Text("IDS_main_MSG_Warning"), MsgKind::Warning, MsgButtons::OkCancel);
        return answer == MsgResult::Ok;
    }
    return true;
}

std::string EstimateText(std::int64_t mib, std::int64_t capacityBytes, int unknownTitles, std::int32_t videoKbps)
{
    const std::int64_t capacityMib = capacityBytes / (std::int64_t{1024} * 1024);
    std::string text = Format(
        Text(mib <= capacityMib ? "TLAPP_SizeEstimateFits" : "TLAPP_SizeEstimateTooBig"),
        {mib, std::int64_t{videoKbps}, std::string(capacityBytes > kDvd5Bytes ? "DVD-9" : "DVD-5"), capacityMib});
    if (unknownTitles > 0)
        text += Format(Text("TLAPP_SizeUnknownTitles"), {std::int64_t{unknownTitles}});
    return text;
}

std::int64_t DiscBytesFor(std::int32_t target, std::int64_t writerDiscBytes)
{
    if (target == 1)
        return kDvd5Bytes;
    if (target == 2)
        return kDvd9Bytes;
    return writerDiscBytes > 0 ? writerDiscBytes : 0;
}

SizeBarState SizeBarForEstimate(std::int64_t estimate, std::int64_t capacityBytes)
{
    SizeBarState state;
    state.estimate = estimate;
    std::int64_t orangeFrom = kOrangeFrom;
    std::int64_t redFrom = kRedFrom;
    if (capacityBytes > kDvd5Bytes) {
        // Red beyond the disc's whole MiB, orange the same share below it as on a DVD-5.
        const std::int64_t mib = capacityBytes / (std::int64_t{1024} * 1024);
        redFrom = mib + 1;
        orangeFrom = kOrangeFrom * mib / (kRedFrom - 1);
    }
    if (estimate < orangeFrom) {
        state.endColour = kBarBlue;
    } else if (estimate < redFrom) {
        state.endColour = kBarOrange;
    } else {
        state.endColour = kBarRed;
        state.warn = true;
    }
    std::int64_t shown = estimate > kScaleMax ? kScaleMax : estimate;
    // 0.076 pixels per unit, the fraction cut off: 19 pixels per 250 units.
    // Nothing below zero is drawn, and a very negative estimate must not overflow.
    std::int64_t width = shown <= 0 ? 0 : shown * 19 / 250;
    state.width = width < 1 ? 1 : static_cast<int>(width);
    return state;
}

SizeBarState ComputeSizeBar(const TitleList& list, const BudgetSettings& settings)
{
    if (list.Empty())
        return SizeBarState{};
    const BudgetInput input = BudgetInputOf(list, settings.noMenus, settings.firstAudioOnly);
    const std::int32_t kbps = RunVideoKbps(list, settings);
    SizeBarState state = SizeBarForEstimate(BytesToMiB(EstimateBytes(input, kbps)), settings.capacityBytes);
    state.videoKbps = kbps;
    state.unknownTitles = input.unknownTitles;
    state.tooltip = EstimateText(state.estimate, settings.capacityBytes, input.unknownTitles, kbps);
    return state;
}

SizeBarState ComputeSizeBar(const TitleList& list, std::int32_t quality)
{
    BudgetSettings settings;
    settings.quality = quality;
    return ComputeSizeBar(list, settings);
}

SizeBarState UpdateSizeBar(const TitleList& list, const BudgetSettings& settings, UserPrompts& prompts)
{
    SizeBarState state = ComputeSizeBar(list, settings);
    if (state.warn)
        prompts.Message(Text("IDS_main_MSG_NotEnoughSpace"), Text("IDS_main_MSG_Warning"), MsgKind::Warning,
                        MsgButtons::Ok);
    return state;
}

SizeBarState UpdateSizeBar(const TitleList& list, std::int32_t quality, UserPrompts& prompts)
{
    BudgetSettings settings;
    settings.quality = quality;
    return UpdateSizeBar(list, settings, prompts);
}

SizeScale SizeScaleGeometry()
{
    SizeScale scale;
    const std::string unit = Text("STR_MB");
    for (int i = 0; i <= 21; ++i) {
        int x = 10 + 19 * i;
        if (i % 4 != 0) {
            scale.ticks.push_back({x, 0, 8});
            continue;
        }
        scale.ticks.push_back({x, 0, 20});
        // The "0" label would be cut at the image's left edge if centred on its tick.
        scale.labels.push_back({std::to_string(i * 250) + unit, i == 0 ? 12 : x, 20});
    }
    scale.markers = {ScaleMarker{348, 0, 20, 3, kBarRed}, ScaleMarker{333, 0, 20, 3, kMarkerYellow}};
    return scale;
}

} // namespace tl
