// Disc size budget: play time parsing, the estimate and its rounding, the bar's
// width and colour, the warning, and the scale geometry the front end paints.
#include <gtest/gtest.h>

#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "app/RunSettings.h"
#include "lang/Catalogue.h"
#include "app/Globals.h"
#include "project/RunContext.h"
#include "project/SizeBudget.h"
#include "support/ScriptedPrompts.h"

namespace {

using namespace tl;

// Builds a title list with one item per play time string, in order, each under folder "/v/" and
// named by its index ("0.avi", "1.avi", ...), so file names never repeat; the play time is stored
// as the raw text for the budget code to parse.
TitleList ListOf(const std::vector<std::string>& playTimes)
{
    TitleList list;
    int n = 0;
    for (const std::string& t : playTimes) {
        auto item = std::make_unique<TFileItem>();
        item->Folder = "/v/";
        item->FileName = std::to_string(n++) + ".avi";
        item->PlayTime = t;
        list.Append(std::move(item));
    }
    return list;
}

// Parsing sums hours, minutes, seconds and the digits after the point, so "01:23:45.678" gives
// 3'600'000 + 1'380'000 + 45'000 + 678 = 5'025'678; each part that fails to parse adds nothing
// rather than failing the whole string.
TEST(SizeBudget, PlayTimeMs)
{
    struct Case {
        const char* text;
        std::int64_t ms;
    } cases[] = {
        {"01:23:45.678", 5'025'678},
        {"00:00:01.5", 1005},  // digits after the point are milliseconds as they stand
        {"00:02:00", 120'000}, // no point
        {"01:00:00.000", 3'600'000},
        {"100:00:00.000", 360'000'000},
        {"", 0},
        {"junk", 0},
        {"aa:02:03.004", 123'004}, // an unreadable part counts as 0
        {"00:xx:03.004", 3004},
        {"00:01:03.abc", 63'000},
        {"00:00:05.1.2", 5000},   // "1.2" is no integer
        {"1:2:3:4.5", 3'720'005}, // the seconds "3:4" are unreadable
        {"99999999999:00:00", 0}, // beyond 32 bits
        {"00:01", 60'000},        // hours and minutes, no seconds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PlayTimeMs(c.text), c.ms);
    }
}

// The expected MiB come from the full estimate; one hour at 6400 is 2994 and ninety minutes is
// 4491, exactly one and a half times that.
TEST(SizeBudget, EstimateCountsWhatTheRunWrites)
{
    // The video rate as the transcoder applies it (capped at 9000), 448 kbit/s
    // of AC-3, the multiplex's packs and the authored folder's own files.
    struct Case {
        const char* name;
        std::int64_t ms;
        std::int32_t quality;
        std::int64_t mib;
    } cases[] = {
        {"one hour at 6400", 3'600'000, 6400, 2994},
        {"90 minutes at 6400 no longer fit a DVD-5", 5'400'000, 6400, 4491},
        {"one hour at 3000", 3'600'000, 3000, 1517},
        {"9600 is written as 9000", 5'400'000, 9600, SizeEstimate(5'400'000, 9000)},
        {"a rate the transcoder refuses counts as no picture", 3'600'000, -6400, SizeEstimate(3'600'000, 0)},
        {"nothing to play leaves the folder's own files", 0, 6400, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SizeEstimate(c.ms, c.quality), c.mib);
    }
    // Even with no picture the estimate stays positive, because sound and multiplex overhead scale
    // with play time.
    EXPECT_GT(SizeEstimate(3'600'000, 0), 0); // the sound and the packs still count
    // 6400 maps to 64.0, the rate divided by 100.
    EXPECT_DOUBLE_EQ(QualityFactor(6400), 64.0);
}

// Halves round to the even neighbour: 1.5 MiB gives 2, 2.5 MiB also gives 2, and 3.5 MiB gives 4;
// one byte past a half rounds up.
TEST(SizeBudget, BytesToMiBRoundsHalfToEven)
{
    constexpr std::int64_t mib = 1024 * 1024;
    struct Case {
        std::int64_t bytes;
        std::int64_t mib;
    } cases[] = {
        {0, 0},
        {mib / 2, 0},
        {mib / 2 + 1, 1},
        {mib + mib / 2, 2},
        {2 * mib + mib / 2, 2},
        {3 * mib + mib / 2, 4},
        {4483 * mib - 1, 4483},
        {kDvd5Bytes, 4483},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BytesToMiB(c.bytes), c.mib) << c.bytes;
}

TEST(SizeBudget, MenusAndUnknownLengths)
{
    // Four titles at two a page need two menu pages; the second argument turns menus off, which
    // leaves zero pages.
    const TitleList four = ListOf({"00:10:00.000", "00:10:00.000", "00:10:00.000", "00:10:00.000"});
    const BudgetInput withMenus = BudgetInputOf(four, false);
    const BudgetInput without = BudgetInputOf(four, true);
    EXPECT_EQ(withMenus.menuPages, 2); // two titles a page
    EXPECT_EQ(without.menuPages, 0);
    EXPECT_EQ(BudgetInputOf(ListOf({"00:01:00"}), false).menuPages, 1);
    // Two menu pages must cost between 1 and 4 million bytes, enough to matter near the disc limit
    // but far below a title's size.
    const std::int64_t menus = EstimateBytes(withMenus, 6400) - EstimateBytes(without, 6400);
    EXPECT_GT(menus, 1'000'000); // small, but counted
    EXPECT_LT(menus, 4'000'000);

    // A title the probe found no length for is not counted as zero: it is named.
    const TitleList mixed = ListOf({"01:00:00.000", "", "junk", "00:00:00.000"});
    const BudgetInput input = BudgetInputOf(mixed, true);
    EXPECT_EQ(input.knownMs, 3'600'000);
    EXPECT_EQ(input.unknownTitles, 2);
    // The bar carries the unknown count through to its tooltip, so the user sees that the estimate
    // leaves titles out.
    const SizeBarState bar = ComputeSizeBar(mixed, 6400);
    EXPECT_EQ(bar.unknownTitles, 2);
    EXPECT_NE(bar.tooltip.find("2 titles have no known length"), std::string::npos) << bar.tooltip;
}

TEST(SizeBudget, TooltipGivesTheEstimateAndTheCapacity)
{
    const SizeBarState fits = ComputeSizeBar(ListOf({"01:00:00.000"}), 6400);
    // The tooltip compares against 4482 MiB; 2994 is below it, 4491 is above it and also sets the
    // warning and the red end colour.
    EXPECT_EQ(fits.tooltip, "Estimated size 2994 MiB at 6400 kbit/s video; the DVD-5 disc holds 4482 MiB: fits");
    const SizeBarState over = ComputeSizeBar(ListOf({"01:30:00.000"}), 6400);
    EXPECT_EQ(over.tooltip,
              "Estimated size 4491 MiB at 6400 kbit/s video; the DVD-5 disc holds 4482 MiB: does not fit");
    EXPECT_TRUE(over.warn);
    EXPECT_EQ(over.endColour, kBarRed);
}

// Width is the estimate at 19 pixels per 250 MiB, truncated: 2994 × 19 / 250 = 227.5 gives 227,
// and 4258 gives 323. Estimates past the scale clamp to 380, and anything below one pixel is drawn
// as 1. The colour turns orange between 4242 and 4258 and red once 4483 passes the 4482 MiB
// capacity.
TEST(SizeBudget, BarFollowsTheEstimate)
{
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        std::int32_t quality;
        std::int64_t estimate;
        int width;
        Rgb colour;
        bool warn;
    } cases[] = {
        {"one hour", {"01:00:00.000"}, 6400, 2994, 227, kBarBlue, false},
        {"85 minutes", {"01:00:00.000", "00:25:00.000"}, 6400, 4242, 322, kBarBlue, false},
        {"85:20", {"01:25:20.000"}, 6400, 4258, 323, kBarOrange, false},
        {"89:45", {"01:29:45.000"}, 6400, 4479, 340, kBarOrange, false},
        {"89:50", {"01:29:50.000"}, 6400, 4483, 340, kBarRed, true},
        {"90 minutes", {"01:00:00.000", "00:30:00.000"}, 6400, 4491, 341, kBarRed, true},
        {"two hours clamp to the full bar", {"02:00:00.000"}, 6400, 5988, 380, kBarRed, true},
        {"zero length titles", {"00:00:00.000", "00:00:00.000"}, 6400, 0, 1, kBarBlue, false},
        {"tiny estimate", {"00:00:10.000"}, 6400, 8, 1, kBarBlue, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TitleList list = ListOf(c.titles);
        SizeBarState s = ComputeSizeBar(list, c.quality);
        EXPECT_EQ(s.estimate, c.estimate);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.endColour, c.colour);
        EXPECT_EQ(s.warn, c.warn);
    }
}

// An hour count at the int32 limit times 3'600'000 ms overflows 32 bits, so this checks that the
// sum is kept in wider arithmetic all the way to the bar.
TEST(SizeBudget, AbsurdInputDrawsNoNonsense)
{
    // A negative Quality with an absurd play time: nothing overflows, the
    // estimate never goes below zero, and it is plainly too big.
    TitleList list = ListOf({"2147483647:00:00.000"});
    for (std::int32_t quality : {std::numeric_limits<std::int32_t>::min(), -6400, -1}) {
        SizeBarState s = ComputeSizeBar(list, quality);
        EXPECT_GT(s.estimate, kScaleMax) << quality;
        EXPECT_EQ(s.width, kFullBarWidth) << quality;
        EXPECT_EQ(s.endColour, kBarRed) << quality;
    }
    // Negative estimates are still drawn with the minimum width of 1, never zero or negative.
    for (std::int64_t estimate :
         {std::numeric_limits<std::int64_t>::min(), std::int64_t{-1'660'000'000'000'000'000}, std::int64_t{-1}})
        EXPECT_EQ(SizeBarForEstimate(estimate).width, 1) << estimate;
}

// Each case gives only a play time; the verdict depends on whether the fitted rate stays at the
// maximum, falls below the low-rate line or cannot get under the fill line at all.
TEST(SizeBudget, FitPicksTheHighestRateThatFills)
{
    struct Case {
        const char* name;
        std::int64_t ms;
        FitVerdict verdict;
    } cases[] = {
        {"short list: capped at the maximum", 30 * 60'000, FitVerdict::Fits},
        {"one hour: still the maximum", 60 * 60'000, FitVerdict::Fits},
        {"two hours: a rate that fits", 120 * 60'000, FitVerdict::Fits},
        {"six hours: the warning", 360 * 60'000, FitVerdict::LowRate},
        {"nine hours: cannot fit", 540 * 60'000, FitVerdict::CannotFit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BudgetInput input;
        input.titles = 1;
        input.knownMs = c.ms;
        const FitResult fit = FitVideoRate(input, kDvd5Bytes);
        EXPECT_EQ(fit.verdict, c.verdict);
        // The reported bytes must be recomputed from the picked rate, so the verdict and the size
        // can never disagree.
        EXPECT_EQ(fit.bytes, EstimateBytes(input, fit.videoKbps));
        if (c.verdict == FitVerdict::CannotFit) {
            EXPECT_GT(fit.bytes, kDvd5Bytes * kFitFill);
            continue;
        }
        EXPECT_LE(fit.videoKbps, kMaxVideoKbps);
        EXPECT_LE(fit.bytes, kDvd5Bytes);
        // Below the cap the search must be tight: one kbit/s more crosses the fill line, and the
        // result still fills at least 95% of the disc.
        if (fit.videoKbps < kMaxVideoKbps) {
            // the highest: one more kbit/s would pass the fill line
            EXPECT_GT(static_cast<double>(EstimateBytes(input, fit.videoKbps + 1)), kDvd5Bytes * kFitFill);
            EXPECT_GE(fit.bytes, kDvd5Bytes * 95 / 100);
        }
        // LowRate is set exactly when the fitted rate is under kLowVideoKbps; Fits and CannotFit
        // cases must stay at or above it.
        EXPECT_EQ(fit.videoKbps < kLowVideoKbps, c.verdict == FitVerdict::LowRate);
    }
    BudgetInput shortList;
    shortList.titles = 1;
    shortList.knownMs = 30 * 60'000;
    EXPECT_EQ(FitVideoRate(shortList, kDvd5Bytes).videoKbps, kMaxVideoKbps);
    // A dual-layer disc takes two hours at nearly twice the rate.
    BudgetInput twoHours = shortList;
    twoHours.knownMs = 120 * 60'000;
    // The same two hours on the larger disc must fit at over 8000 kbit/s.
    const FitResult dvd9 = FitVideoRate(twoHours, kDvd9Bytes);
    EXPECT_GT(dvd9.videoKbps, 8000);
    EXPECT_LE(dvd9.bytes, kDvd9Bytes);
}

TEST(SizeBudget, FittingDrivesTheBarAndBurnsQuestions)
{
    // Resets the message text to its defaults, so the prompts this test counts are built from
    // known catalogue entries.
    ResetCatalogue();
    BudgetSettings settings;
    settings.quality = 6400;
    settings.fitToDisc = true;

    // The bar follows the picked rate: two hours fit instead of showing red.
    const TitleList twoHours = ListOf({"01:00:00.000", "01:00:00.000"});
    const SizeBarState bar = ComputeSizeBar(twoHours, settings);
    EXPECT_LT(bar.videoKbps, 6400);
    EXPECT_FALSE(bar.warn);
    EXPECT_EQ(bar.videoKbps, RunVideoKbps(twoHours, settings));

    // Each case supplies one scripted answer. The expected box count and result show that a fit
    // below the low rate asks the user, a list that cannot fit is refused even after Ok, and with
    // fitting off no question is asked however long the list.
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        bool fit;
        MsgResult answer;
        std::size_t boxes;
        bool goesOn;
    } cases[] = {
        {"fits: no question", {"02:00:00.000"}, true, MsgResult::Ok, 0, true},
        {"low rate, the user goes on", {"06:00:00.000"}, true, MsgResult::Ok, 1, true},
        {"low rate, the user stops", {"06:00:00.000"}, true, MsgResult::Cancel, 1, false},
        {"cannot fit: refused", {"05:00:00.000", "04:00:00.000"}, true, MsgResult::Ok, 1, false},
        {"fitting off: nothing asked", {"09:00:00.000"}, false, MsgResult::Ok, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.fitToDisc = c.fit;
        // A fresh prompt recorder per case keeps the box counts from adding up across cases.
        test::ScriptedPrompts prompts;
        prompts.answers.push_back(c.answer);
        EXPECT_EQ(ConfirmDiscFit(ListOf(c.titles), settings, prompts), c.goesOn);
        ASSERT_EQ(prompts.shown.size(), c.boxes);
        if (c.boxes == 1) {
            EXPECT_EQ(prompts.shown[0].kind, MsgKind::Warning);
        }
    }
}

TEST(SizeBudget, RunTakesTheFittedRateOnlyWhenFittingIsOn)
{
    // Options and NoMenuDvd are globals read by the run snapshot; they are saved here and restored
    // at the end so later tests see the original values.
    const TOptions saved = Options;
    const bool savedNoMenus = NoMenuDvd;
    const TitleList twoHours = ListOf({"02:00:00.000"});
    Options.Quality = 6400;
    NoMenuDvd = true;
    Options.FitBitRateToDisc = false;
    // With fitting off the stored quality passes through unchanged; with it on, two hours get a
    // rate between the low line and 6400.
    EXPECT_EQ(SnapshotRun(twoHours, tl::StoredRunSettings()).settings.quality, 6400);
    Options.FitBitRateToDisc = true;
    const std::int32_t fitted = SnapshotRun(twoHours, tl::StoredRunSettings()).settings.quality;
    EXPECT_EQ(fitted, RunVideoKbps(twoHours, BudgetSettingsFor(StoredRunSettings())));
    EXPECT_LT(fitted, 6400);
    EXPECT_GT(fitted, kLowVideoKbps);
    Options = saved;
    NoMenuDvd = savedNoMenus;
}

TEST(SizeBudget, EmptyListHasNoBar)
{
    TitleList list;
    test::ScriptedPrompts prompts;
    // An empty list draws no bar at all (width 0), unlike zero-length titles, which still get the
    // 1-pixel minimum.
    SizeBarState s = UpdateSizeBar(list, 6400, prompts);
    EXPECT_EQ(s.width, 0);
    EXPECT_FALSE(s.warn);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST(SizeBudget, WarningAtEveryRecomputationWhileTooBig)
{
    ResetCatalogue();
    TitleList list = ListOf({"02:00:00.000"});
    test::ScriptedPrompts prompts;
    // Calling twice must show two boxes: the warning repeats at every recomputation while the size
    // is too big, not only once.
    UpdateSizeBar(list, 6400, prompts);
    UpdateSizeBar(list, 6400, prompts);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].text, "Note: Burning file is much more than DVD-5 disc.");
    EXPECT_EQ(prompts.shown[0].caption, "Warning");
    EXPECT_EQ(prompts.shown[0].kind, MsgKind::Warning);
    EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::Ok);
    // A lower bit rate brings it under the limit: no box.
    UpdateSizeBar(list, 3000, prompts);
    EXPECT_EQ(prompts.shown.size(), 2u);
}

TEST(SizeBudget, ScaleGeometry)
{
    ResetCatalogue();
    SizeScale scale = SizeScaleGeometry();
    ASSERT_EQ(scale.ticks.size(), 22u);
    // Ticks are 19 pixels apart from x = 10; every fourth tick is long (20 pixels), so the long
    // ticks fall at 10, 86, 162, 238, 314 and 390.
    for (int i = 0; i < 22; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scale.ticks[i].x, 10 + 19 * i);
        EXPECT_EQ(scale.ticks[i].y0, 0);
        EXPECT_EQ(scale.ticks[i].y1, i % 4 == 0 ? 20 : 8);
    }
    // A scale step of 19 pixels is 250 units, the same ratio the bar uses.
    EXPECT_EQ(scale.ticks[20].x - scale.ticks[0].x, SizeBarForEstimate(5000).width);

    // The 1000MB to 5000MB labels are centred on the long ticks 4, 8, 12, 16 and 20; only "0MB"
    // sits at 12 instead of 10.
    const std::vector<std::pair<std::string, int>> labels = {{"0MB", 12},     {"1000MB", 86},  {"2000MB", 162},
                                                             {"3000MB", 238}, {"4000MB", 314}, {"5000MB", 390}};
    ASSERT_EQ(scale.labels.size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(scale.labels[i].text, labels[i].first);
        EXPECT_EQ(scale.labels[i].centreX, labels[i].second);
        EXPECT_EQ(scale.labels[i].top, 20);
    }
    EXPECT_EQ(scale.markers[0].x, 348);
    EXPECT_EQ(scale.markers[0].colour, kBarRed);
    EXPECT_EQ(scale.markers[1].x, 333);
    EXPECT_EQ(scale.markers[1].colour, kMarkerYellow);
    for (const ScaleMarker& m : scale.markers) {
        EXPECT_EQ(m.y0, 0);
        EXPECT_EQ(m.y1, 20);
        EXPECT_EQ(m.penWidth, 3);
    }
    EXPECT_EQ(scale.ink, (Rgb{68, 68, 62}));
    EXPECT_STREQ(scale.fontName, "Tahoma");
    EXPECT_EQ(scale.fontPoints, 8);
}

TEST(SizeBudget, ScaleLabelsFollowTheLanguage)
{
    ResetCatalogue();
    // Replacing the unit text shows that labels are built from the catalogue; resetting right
    // after keeps the changed text from reaching other tests.
    SetCatalogueText(CatalogueIndex("STR_MB"), "Mo");
    SizeScale scale = SizeScaleGeometry();
    ResetCatalogue();
    ASSERT_FALSE(scale.labels.empty());
    EXPECT_EQ(scale.labels.back().text, "5000Mo");
}

} // namespace
