/*
 * Finds installed menu templates, reads their dat.dat layout and the optional captions.dat text
 * layout, and decides whether a template folder can make menu pages for a TV system. Numbers from
 * both files go through TryParseTemplateValue. LayoutFrom fixes the order in which dat.dat keys
 * are read, and both ReadTemplateLayout and the checker use it. TemplateCheck runs its stages in a
 * fixed order, each filling state the next one reads, and MenuTemplateProblem wraps its first
 * finding in a message that names the folder. The run-input helpers turn a RunContext into
 * MenuRunInputs and derive each page's title button areas from the template and caption layouts.
 */
#include "authoring/MenuTemplate.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <array>
#include <limits>
#include <map>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <string_view>
#include <system_error>

#include "app/Format.h"
#include "authoring/DvdXmlWriter.h"
#include "authoring/Picture.h"
#include "lang/Catalogue.h"
#include "project/RunContext.h"
#include "project/TitleList.h"
#include "platform/WholeFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/IniFile.h"

namespace tl {

const char* PageBackgroundName(int videoFormat)
{
    return videoFormat == 1 ? "bg_ntsc.jpg" : "bg_pal.jpg";
}

const char* MaskBackgroundName(int videoFormat)
{
    return videoFormat == 1 ? "bg_ntsc_mask.png" : "bg_pal_mask.png";
}

std::string TemplateFolder(const std::string& installDir, int templateIndex)
{
    return installDir + "template" + std::to_string(templateIndex) + "/";
}

std::vector<int> InstalledTemplates(const std::string& installDir)
{
    namespace fs = std::filesystem;
    std::vector<int> found;
    std::error_code ec;
    // Iteration stops at the first error, so a missing or unreadable installDir gives an empty
    // list rather than an exception.
    for (fs::directory_iterator it(installDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view prefix = "template";
        // A bare "template" has no number and is skipped.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        int number = 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        // from_chars accepts a leading minus, but the number < 1 test drops it, and the
        // leading-zero test drops "template0" and "template012", so each number has one spelling.
        // Example: "template12" gives 12, while "template12a" stops before 'a' and is skipped.
        const auto [stop, error] = std::from_chars(first, last, number);
        if (error != std::errc() || stop != last || number < 1 || *first == '0')
            continue;
        std::error_code fileError;
        // A folder counts only when dat.dat in it is a regular file; a failing status check counts
        // as absent.
        if (fs::is_regular_file(it->path() / kTemplateLayoutFile, fileError))
            found.push_back(number);
    }
    // Directory order is unspecified, so sorting gives the increasing order the header promises.
    std::sort(found.begin(), found.end());
    return found;
}

std::string TemplatePreviewPath(const std::string& installDir, int templateIndex)
{
    return installDir + "preview/" + std::to_string(templateIndex) + ".jpg";
}

std::optional<int> TryParseTemplateValue(const std::string& text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    // A 0x or 0X prefix switches to base 16, so "-0x1F" reads as -31.
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // from_chars would take a second sign; only digits may follow here
    if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits.front())))
        return std::nullopt;
    // Read into 64 bits so that the magnitude of "-2147483648" can be parsed and negated before
    // the range test.
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // Trailing characters such as "12px" reject the whole text, and so does a magnitude beyond 64
    // bits.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    if (negative)
        value = -value;
    // Example: "2147483648" fits the 64-bit read but exceeds int, so it gives nothing.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

int ParseTemplateValue(const std::string& text)
{
    // A missing or malformed value reads as 0, so callers cannot tell "0" from nothing;
    // TemplateCheck uses TryParseTemplateValue for that.
    return TryParseTemplateValue(text).value_or(0);
}

namespace {

// The layout of dat.dat, each value as value(section, key) gives it.
template <typename Value>
TemplateLayout LayoutFrom(Value value)
{
    const auto point = [&value](const char* section) {
        return TemplatePoint{value(section, "x"), value(section, "y")};
    };
    TemplateLayout layout;
    // The calls run in this order, and x before y within a point, so a value function that keeps
    // only its first failure reports Button1 x before any later key.
    layout.button1 = point("Button1");
    layout.button2 = point("Button2");
    layout.diff = point("Diff");
    layout.first = point("First");
    layout.buttonWidth = value("First", "width");
    layout.buttonHeight = value("First", "height");
    layout.pre = point("Pre");
    layout.next = point("Next");
    return layout;
}

} // namespace

TemplateLayout ReadTemplateLayout(const std::string& templateDir)
{
    // Values are parsed as ReadString returns them, without the Trim that TemplateCheck::Layout
    // applies first.
    const IniDocument ini(templateDir + kTemplateLayoutFile);
    return LayoutFrom(
        [&ini](const char* section, const char* key) { return ParseTemplateValue(ini.ReadString(section, key, "")); });
}

int MenuPageHeight(int videoFormat)
{
    return videoFormat == 1 ? 480 : 576;
}

namespace {

using Fmt = std::int64_t;

// A rectangle on the page, in 64 bits so that no layout value wraps around.
struct Area {
    std::string what;
    long long x = 0;
    long long y = 0;
    long long width = 0;
    long long height = 0;
};

bool Overlap(const Area& a, const Area& b)
{
    // Half-open rectangles, so edges that only touch do not overlap. Example: a at x 0 with width
    // 160 and b at x 160 give 160 < 160, which is false, so there is no overlap.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// One template folder looked at for one TV system; the first problem found
// ends the look.
class TemplateCheck {
public:
    TemplateCheck(std::string folder, int videoFormat) : folder_(std::move(folder)), videoFormat_(videoFormat) {}

    // Each stage runs only when the earlier ones found nothing, because Areas reads layout_,
    // sizes_ and page_, which Layout and Pictures fill; call it once per object.
    std::string Problem()
    {
        std::string problem = Layout();
        if (problem.empty())
            problem = Pictures();
        if (problem.empty())
            problem = Areas();
        return problem;
    }

private:
    // dat.dat: a number for every key.
    std::string Layout()
    {
        try {
            // Read only to learn whether the file can be opened; the INI reader below parses it
            // again.
            ReadWholeFile(folder_ + kTemplateLayoutFile);
        } catch (const std::exception&) {
            return Format(Text("TLAPP_TemplateFileMissing"), {std::string(kTemplateLayoutFile)});
        }
        const IniDocument ini(folder_ + kTemplateLayoutFile);
        std::string problem;
        // Gives 0 for a missing or malformed value so LayoutFrom still fills every field, but
        // keeps only the first complaint, in LayoutFrom's key order.
        const auto value = [&](const char* section, const char* key) {
            const std::optional<int> v = TryParseTemplateValue(Trim(ini.ReadString(section, key, "")));
            if (!v && problem.empty())
                problem = Format(Text("TLAPP_TemplateValueMissing"), {std::string(key), std::string(section)});
            return v.value_or(0);
        };
        layout_ = LayoutFrom(value);
        // The size is judged only when every value was read, so a missing width is reported as
        // missing, not as zero.
        if (problem.empty() && (layout_.buttonWidth <= 0 || layout_.buttonHeight <= 0))
            problem =
                Format(Text("TLAPP_TemplateSizeNotPositive"), {Fmt{layout_.buttonWidth}, Fmt{layout_.buttonHeight}});
        return problem;
    }

    // Every picture: there, readable from its header, no larger than a page.
    std::string Pictures()
    {
        const long long maxHeight = MenuPageHeight(videoFormat_);
        // Fourteen names: both backgrounds for this TV system, then the picture, blue mask and red
        // mask for the frame and for each of the three navigation buttons.
        for (const char* name : {PageBackgroundName(videoFormat_), MaskBackgroundName(videoFormat_), kFramePicture,
                                 kFrameMaskBlue, kFrameMaskRed, kFirstPicture, kFirstMaskBlue, kFirstMaskRed,
                                 kPrePicture, kPreMaskBlue, kPreMaskRed, kNextPicture, kNextMaskBlue, kNextMaskRed}) {
            const std::string path = folder_ + name;
            std::error_code ec;
            // A directory, or a file this process cannot read, counts as missing.
            if (!std::filesystem::is_regular_file(path, ec) || ::access(path.c_str(), R_OK) != 0)
                return Format(Text("TLAPP_TemplateFileMissing"), {std::string(name)});
            PictureSize size;
            try {
                // Only the header is read; a throw and a non-positive size both count as
                // unreadable.
                size = ReadPictureSize(path);
            } catch (const std::exception&) {
                return Format(Text("TLAPP_TemplatePictureUnreadable"), {std::string(name)});
            }
            if (size.width <= 0 || size.height <= 0)
                return Format(Text("TLAPP_TemplatePictureUnreadable"), {std::string(name)});
            if (size.width > kMenuPageWidth || size.height > maxHeight)
                return Format(
                    Text("TLAPP_TemplatePictureTooLarge"),
                    {std::string(name), Fmt{size.width}, Fmt{size.height}, Fmt{kMenuPageWidth}, Fmt{maxHeight}});
            sizes_[name] = size;
        }
        // Areas measures everything against the page background's own size, which may be smaller
        // than a full page.
        page_ = sizes_[PageBackgroundName(videoFormat_)];
        const PictureSize mask = sizes_[MaskBackgroundName(videoFormat_)];
        if (mask.width != page_.width || mask.height != page_.height)
            return Format(Text("TLAPP_TemplateMaskSize"),
                          {std::string(MaskBackgroundName(videoFormat_)), Fmt{mask.width}, Fmt{mask.height},
                           Fmt{page_.width}, Fmt{page_.height}});
        return {};
    }

    // Everything drawn or made a button lies on the page; the title buttons
    // lie apart.
    std::string Areas()
    {
        std::vector<Area> areas;
        using Names = std::array<const char*, 3>;
        // Adds one area for each named picture at (x, y), sized as Pictures found it; every name
        // is in sizes_ because Pictures succeeded.
        const auto picturesAt = [&](const std::string& section, long long x, long long y, const Names& names) {
            for (const char* name : names) {
                const PictureSize& size = sizes_[name];
                areas.push_back({"[" + section + "] " + name, x, y, size.width, size.height});
            }
        };
        const std::pair<const char*, TemplatePoint> titles[] = {{"Button1", layout_.button1},
                                                                {"Button2", layout_.button2}};
        std::vector<Area> titleButtons;
        for (const auto& [section, at] : titles) {
            titleButtons.push_back(
                {std::string("[") + section + "]", at.x, at.y, kTitleButtonWidth, kTitleButtonHeight});
            areas.push_back(titleButtons.back());
            // Frame and masks sit diff left of and above the thumbnail. Example: Button1 at (100,
            // 200) with Diff (5, 5) puts them at (95, 195).
            picturesAt(section, static_cast<long long>(at.x) - layout_.diff.x,
                       static_cast<long long>(at.y) - layout_.diff.y,
                       Names{kFramePicture, kFrameMaskBlue, kFrameMaskRed});
        }
        const std::tuple<const char*, TemplatePoint, Names> buttons[] = {
            {"First", layout_.first, Names{kFirstPicture, kFirstMaskBlue, kFirstMaskRed}},
            {"Pre", layout_.pre, Names{kPrePicture, kPreMaskBlue, kPreMaskRed}},
            {"Next", layout_.next, Names{kNextPicture, kNextMaskBlue, kNextMaskRed}},
        };
        for (const auto& [section, at, names] : buttons) {
            // Each navigation button is checked both as the shared button area and as its three
            // pictures, all at the same point.
            areas.push_back({std::string("[") + section + "]", at.x, at.y, layout_.buttonWidth, layout_.buttonHeight});
            picturesAt(section, at.x, at.y, names);
        }
        for (const Area& a : areas) {
            // Areas are checked in the order they were added, so the message names the first one
            // that sticks out; the sums stay in long long.
            if (a.x < 0 || a.y < 0 || a.x + a.width > page_.width || a.y + a.height > page_.height)
                return Format(Text("TLAPP_TemplateOutsidePage"), {a.what, Fmt{a.width}, Fmt{a.height}, Fmt{a.x},
                                                                  Fmt{a.y}, Fmt{page_.width}, Fmt{page_.height}});
        }
        // Only the two title buttons are tested against each other; navigation buttons and
        // pictures may overlap anything.
        if (Overlap(titleButtons[0], titleButtons[1]))
            return Format(Text("TLAPP_TemplateButtonsOverlap"), {Fmt{kTitleButtonWidth}, Fmt{kTitleButtonHeight}});
        return {};
    }

    std::string folder_;
    int videoFormat_;
    TemplateLayout layout_;
    // Picture sizes by file name, filled by Pictures and read by Areas.
    std::map<std::string, PictureSize> sizes_;
    PictureSize page_;
};

} // namespace

std::string MenuTemplateProblem(const std::string& templateDir, int videoFormat)
{
    // TemplateCheck appends file names directly to the folder, so it gets a trailing separator
    // first; the message shows the folder without it.
    const std::string folder = AddTrailingBackslash(templateDir);
    std::string problem = TemplateCheck(folder, videoFormat).Problem();
    if (problem.empty())
        return problem;
    return Format(Text("TLAPP_TemplateUnusable"), {VisibleControls(RemoveTrailingBackslash(folder)), problem});
}

namespace {

// Below this many pixels between the top of the title-safe area and the
// highest frame or button there is no room for the disc title: the default
// rule then puts it there all the same, over what it must.
constexpr int kMinTitleBand = 30;
// The title-safe top for both TV systems (10 % of 576 lines; NTSC's 48 is above it).
constexpr int kSafeTop = 58;
// 10 % of the 720-pixel width, as TitleSafeArea(720, ...) gives; kSafeWidth is 720 minus both
// margins.
constexpr int kSafeLeft = 72;
constexpr int kSafeWidth = 576;
constexpr int kCaptionGap = 8; // room for a frame's shadow

TextStyle CaptionStyle()
{
    TextStyle style;
    style.pixelSize = 20;
    return style;
}

TextStyle TitleStyle()
{
    TextStyle style;
    style.pixelSize = 32;
    return style;
}

} // namespace

CaptionLayout DefaultCaptionLayout(const TemplateLayout& layout)
{
    CaptionLayout captions;
    captions.captionStyle = CaptionStyle();
    captions.titleStyle = TitleStyle();
    const TemplatePoint buttons[] = {layout.button1, layout.button2};
    // Two lines of the caption's font.
    const int captionHeight = 2 * (captions.captionStyle.pixelSize * 5 / 4) + 4;
    // Worked out wide: the layout's values may lie anywhere in int's range.
    const std::int64_t dx = layout.diff.x;
    const std::int64_t dy = layout.diff.y;
    // With the default 20-pixel caption font the height is 2 * 25 + 4 = 54. Example: Button1 at
    // (100, 200) with Diff (5, 5) gives the area (95, 327, 160, 54), where 327 = 200 + 114 + 5 +
    // 8.
    for (int k = 0; k < 2; ++k) {
        const TemplatePoint& b = buttons[k];
        captions.captions[k] =
            AreaFrom(b.x - dx, b.y + kThumbnailHeight + dy + kCaptionGap, kThumbnailWidth + 2 * dx, captionHeight);
    }
    // The disc title: between the top of the title-safe area and whatever
    // the page shows highest, at most two title lines high.
    const std::int64_t highest = std::min({layout.button1.y - dy, layout.button2.y - dy, std::int64_t{layout.first.y},
                                           std::int64_t{layout.pre.y}, std::int64_t{layout.next.y}});
    const int maxHeight = 2 * (captions.titleStyle.pixelSize * 5 / 4);
    // Example: highest 195 gives 195 - 8 - 58 = 129, which is capped to 2 * 40 = 80; highest 90
    // gives 24, which is below kMinTitleBand, so the band becomes 32 * 3 / 2 = 48.
    int band = static_cast<int>(std::min<std::int64_t>(highest - kCaptionGap - kSafeTop, maxHeight));
    if (band < kMinTitleBand)
        band = captions.titleStyle.pixelSize * 3 / 2;
    captions.title = {kSafeLeft, kSafeTop, kSafeWidth, band};
    return captions;
}

CaptionLayout ReadCaptionLayout(const std::string& templateDir, const TemplateLayout& layout)
{
    // Defaults come from the built-in font sizes before captions.dat is read, so titlesize and
    // captionsize in the file do not resize default areas.
    CaptionLayout captions = DefaultCaptionLayout(layout);
    std::error_code ec;
    // With no captions.dat, or one that is not a regular file, the whole default rule applies.
    if (!std::filesystem::is_regular_file(templateDir + kCaptionLayoutFile, ec))
        return captions;
    const IniDocument ini(templateDir + kCaptionLayoutFile);
    auto value = [&ini](const char* section, const char* key) {
        return ParseTemplateValue(ini.ReadString(section, key, ""));
    };
    // Only an area that the file gives as non-empty replaces the default; align is trimmed and
    // lower-cased, and only "start" changes it.
    auto area = [&](const char* section, TextArea& into, TextAlign* align) {
        const TextArea read{value(section, "x"), value(section, "y"), value(section, "width"),
                            value(section, "height")};
        if (!read.Empty())
            into = read;
        if (align && AsciiLower(Trim(ini.ReadString(section, "align", ""))) == "start")
            *align = TextAlign::Start;
    };
    area("Title", captions.title, nullptr);
    // Both captions write the same captionStyle.align, so "start" in either section left-aligns
    // both; the title never reads align.
    area("Caption1", captions.captions[0], &captions.captionStyle.align);
    area("Caption2", captions.captions[1], &captions.captionStyle.align);
    auto size = [&](const char* key, int& into) {
        // Zero, negative and unreadable sizes keep the default; any other size is raised to at
        // least kMinTextPixelSize.
        if (const int px = value("Text", key); px > 0)
            into = std::max(px, kMinTextPixelSize);
    };
    size("titlesize", captions.titleStyle.pixelSize);
    size("captionsize", captions.captionStyle.pixelSize);
    auto colour = [&ini](const char* key, std::uint32_t fallback) {
        const std::string text = Trim(ini.ReadString("Text", key, ""));
        // A blank key keeps the fallback; anything else keeps only its low 24 bits, so -1 gives
        // 0xFFFFFF and a non-number gives 0, which is black.
        return text.empty() ? fallback : static_cast<std::uint32_t>(ParseTemplateValue(text)) & 0xFFFFFFu;
    };
    const std::uint32_t fill = colour("color", captions.captionStyle.fill);
    const std::uint32_t outline = colour("outline", captions.captionStyle.outline);
    // The title takes the caption colours, so one color key and one outline key colour all text.
    for (TextStyle* style : {&captions.captionStyle, &captions.titleStyle}) {
        style->fill = fill;
        style->outline = outline;
    }
    return captions;
}

TextArea TitleButtonArea(const TemplatePoint& button, const TextArea& caption)
{
    // Union returns the other side when one is empty, so a title with an empty caption area covers
    // just its 160 x 124.
    return Union({button.x, button.y, kTitleButtonWidth, kTitleButtonHeight}, caption);
}

MenuRunInputs MenuRunInputsFor(const RunContext& run)
{
    MenuRunInputs inputs;
    inputs.titleCount = run.TitleCount();
    inputs.tempDir = run.workDir;
    inputs.templateDir = run.templateDir;
    inputs.resourcesDir = run.resourcesDir;
    inputs.videoFormat = static_cast<int>(run.settings.videoFormat);
    for (const RunTitle& title : run.titles)
        inputs.titleNames.push_back(title.name);
    inputs.discTitle = MenuTitleOf(run.settings);
    return inputs;
}

std::string CaptionOf(const MenuRunInputs& run, int title)
{
    // There may be fewer names than titles; any index outside the list has no caption.
    if (title < 0 || static_cast<std::size_t>(title) >= run.titleNames.size())
        return {};
    return TitleNameOnOneLine(run.titleNames[static_cast<std::size_t>(title)]);
}

TextArea StandardPage(int videoFormat)
{
    return {0, 0, 720, videoFormat == 1 ? 480 : 576};
}

std::vector<TextArea> TitleButtonAreas(const MenuRunInputs& run, const TemplateLayout& layout,
                                       const CaptionLayout& captions, int page)
{
    // The title-safe area of the full page is (72, 58, 576, 460) for PAL and (72, 48, 576, 384)
    // for NTSC.
    const TextArea page0 = StandardPage(run.videoFormat);
    const TextArea safe = TitleSafeArea(page0.width, page0.height);
    const TemplatePoint corners[] = {layout.button1, layout.button2};
    std::vector<TextArea> areas;
    // Two titles per page: slot s of page p shows title 2p + s. corners holds two points, so
    // TitlesOnPage must give at most 2 here.
    for (int slot = 0; slot < TitlesOnPage(page, run.titleCount); ++slot) {
        const bool named = !CaptionOf(run, 2 * page + slot).empty();
        // A caption is cut to the safe area before it joins the button area; a title without a
        // name gets only its thumbnail area.
        areas.push_back(TitleButtonArea(corners[slot], named ? Intersect(captions.captions[slot], safe) : TextArea{}));
    }
    return areas;
}

} // namespace tl
