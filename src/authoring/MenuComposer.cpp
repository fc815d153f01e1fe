/*
 * Draws each menu page's picture and its two button masks from the template folder and the titles'
 * thumbnails, and runs that drawing as the step-2 worker. PageSlots maps a page to at most two
 * titles and their thumbnail corners. DrawMenuPage composes the picture from fitted thumbnails,
 * frames, buttons and captions, then reuses the same slots and captions for the blue and red
 * masks. The worker reads the layouts once, draws the pages in order, deletes the thumbnails
 * whether the pages failed or not, and reports progress and outcome through its JobThread.
 */
#include "authoring/MenuComposer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <utility>

#include "platform/Error.h"
#include "authoring/DvdXmlWriter.h"
#include "authoring/MenuText.h"
#include "authoring/Picture.h"
#include "lang/Catalogue.h"
#include "platform/UiThread.h"

namespace tl {

namespace {

// Where the frame of a thumbnail goes; worked out in 64 bits, so a damaged
// layout is refused instead of wrapping around to some point on the page.
TemplatePoint FramePoint(const TemplatePoint& thumbnail, const TemplatePoint& diff)
{
    // For example, x 2000000000 minus diff.x -500000000 gives 2500000000, above the int range, so
    // it throws instead of wrapping.
    const long long x = static_cast<long long>(thumbnail.x) - diff.x;
    const long long y = static_cast<long long>(thumbnail.y) - diff.y;
    if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max() ||
        y < std::numeric_limits<int>::min() || y > std::numeric_limits<int>::max())
        throw Error("The frame of a title lies far outside the page (" + std::to_string(x) + ", " + std::to_string(y) +
                    ")");
    return {static_cast<int>(x), static_cast<int>(y)};
}

// The title slots of a page: the thumbnail corner of each title it shows.
struct Slot {
    // Title index from 0: 2 * page + slot.
    int title;
    // The thumbnail's top-left corner, from button1 or button2.
    TemplatePoint at;
};

std::vector<Slot> PageSlots(const TemplateLayout& layout, int page, int titleCount)
{
    std::vector<Slot> slots;
    // Slot 0 takes button1 and slot 1 takes button2; this relies on TitlesOnPage giving at most
    // two.
    const TemplatePoint corners[] = {layout.button1, layout.button2};
    slots.reserve(std::size(corners));
    for (int slot = 0; slot < TitlesOnPage(page, titleCount); ++slot)
        slots.push_back({2 * page + slot, corners[slot]});
    return slots;
}

// One mask of a page: the mask background with the frame shape at every
// title slot, the caption's letters of every named title in the frame
// shape's colour, and the three navigation button shapes.
void DrawMask(Picture& mask, const std::string& templateDir, const TemplateLayout& layout,
              const std::vector<Slot>& slots, const std::vector<MenuText>& captions, const char* frameShape,
              const char* const (&buttonShapes)[3])
{
    // Loaded once per mask and stamped at every slot, offset by layout.diff just as on the page
    // picture.
    const Picture frame = LoadPng(templateDir + frameShape);
    for (const Slot& slot : slots) {
        const TemplatePoint at = FramePoint(slot.at, layout.diff);
        DrawMaskShape(mask, frame, at.x, at.y);
    }
    // A frame shape with no opaque pixel gives no colour, and then no caption is drawn into this
    // mask.
    if (const auto colour = MaskColour(frame)) {
        const std::uint8_t rgb[3] = {(*colour)[0], (*colour)[1], (*colour)[2]};
        for (const MenuText& caption : captions)
            caption.DrawShape(mask, rgb);
    }
    // Paired with buttonShapes in the same order: first, previous, next.
    const TemplatePoint points[] = {layout.first, layout.pre, layout.next};
    for (int b = 0; b < 3; ++b)
        DrawMaskShape(mask, LoadPng(templateDir + buttonShapes[b]), points[b].x, points[b].y);
}

} // namespace

std::string MenuPagePicturePath(const std::string& tempDir, int page)
{
    return MenuPageFile(tempDir, page, ".jpg");
}

std::string MenuPageMaskBluePath(const std::string& tempDir, int page)
{
    return MenuPageFile(tempDir, page, "_mask_blue.png");
}

std::string MenuPageMaskRedPath(const std::string& tempDir, int page)
{
    return MenuPageFile(tempDir, page, "_mask_red.png");
}

std::optional<std::array<std::uint8_t, 3>> MaskColour(const Picture& shape)
{
    // Only pixels with alpha of 128 or more count; on a tie, max_element keeps the first maximum,
    // which is the smallest colour in the map's key order.
    std::map<std::array<std::uint8_t, 3>, long> counts;
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x) {
            const std::uint8_t* px = shape.Pixel(x, y);
            if (px[3] >= 128)
                ++counts[{px[0], px[1], px[2]}];
        }
    if (counts.empty())
        return std::nullopt;
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

Picture FittedThumbnail(const Picture& thumbnail, double pagePixelAspect)
{
    const int w = thumbnail.width;
    const int h = thumbnail.height;
    const double shown = w * thumbnail.pixelAspect / h; // the picture's shape on screen
    const double box = w * pagePixelAspect / h;         // the same pixels' shape on the page
    int fitW = w;
    int fitH = h;
    // A 0.5% tolerance leaves near matches alone. Example: a 160 x 120 thumbnail with square
    // pixels on a 720 x 576 page gives shown 1.333 and box 1.422, so the width becomes lround(120
    // x 1.333 / 1.067) = 150.
    if (shown > box * 1.005)
        fitH = static_cast<int>(std::lround(w * pagePixelAspect / shown));
    else if (shown < box / 1.005)
        fitW = static_cast<int>(std::lround(h * shown / pagePixelAspect));
    if (fitW == w && fitH == h)
        return thumbnail;
    Picture fitted = MakePicture(w, h, false);
    // Alpha sits at every fourth byte (3, 7, ...); making it opaque lets the bars cover the page
    // background.
    for (std::size_t i = 3; i < fitted.rgba.size(); i += 4)
        fitted.rgba[i] = 255; // black bars
    // The lower bound of 1 keeps an extreme shape from asking for a zero-sized picture.
    const Picture scaled = Resampled(thumbnail, std::max(1, fitW), std::max(1, fitH));
    // In the example, (160 - 150) / 2 puts 5-pixel bars left and right; with an odd leftover, the
    // extra pixel goes right or bottom.
    DrawBlended(fitted, scaled, (w - scaled.width) / 2, (h - scaled.height) / 2);
    return fitted;
}

double PagePixelAspect(int pageWidth, int pageHeight)
{
    return 4.0 * pageHeight / (3.0 * pageWidth);
}

void DrawMenuPage(const MenuRunInputs& run, const TemplateLayout& layout, int page)
{
    // Reads the caption layout for this one page; the worker reads it once and calls the other
    // overload for every page.
    DrawMenuPage(run, layout, ReadCaptionLayout(run.templateDir, layout), page);
}

void DrawMenuPage(const MenuRunInputs& run, const TemplateLayout& layout, const CaptionLayout& captionLayout, int page)
{
    const std::string& t = run.tempDir;
    const std::string& m = run.templateDir;
    const std::vector<Slot> slots = PageSlots(layout, page, run.titleCount);

    Picture picture = LoadJpeg(m + PageBackgroundName(run.videoFormat));
    const std::string maskBackground = m + MaskBackgroundName(run.videoFormat);
    Picture blue = LoadPng(maskBackground);
    // Both masks are drawn at the picture's coordinates, so their background must match its size.
    if (blue.width != picture.width || blue.height != picture.height)
        throw Error("The mask background \"" + maskBackground + "\" is " + std::to_string(blue.width) + " x " +
                    std::to_string(blue.height) + " pixels, but the page background is " +
                    std::to_string(picture.width) + " x " + std::to_string(picture.height));
    // Copied before anything is drawn on blue, so both masks start from the same background.
    Picture red = blue;

    // The page picture: thumbnails in their true shape with their frames,
    // the buttons, then the names and the disc title over everything.
    const double pixelAspect = PagePixelAspect(picture.width, picture.height);
    const Picture frame = LoadPng(m + kFramePicture);
    for (const Slot& slot : slots) {
        // The thumbnail file is named by title index; the frame is drawn after it so it lies on
        // top.
        DrawBlended(picture, FittedThumbnail(LoadJpeg(t + std::to_string(slot.title) + ".jpg"), pixelAspect), slot.at.x,
                    slot.at.y);
        const TemplatePoint at = FramePoint(slot.at, layout.diff);
        DrawBlended(picture, frame, at.x, at.y);
    }
    DrawBlended(picture, LoadPng(m + kFirstPicture), layout.first.x, layout.first.y);
    DrawBlended(picture, LoadPng(m + kPrePicture), layout.pre.x, layout.pre.y);
    DrawBlended(picture, LoadPng(m + kNextPicture), layout.next.x, layout.next.y);

    const TextArea safe = TitleSafeArea(picture.width, picture.height);
    std::vector<MenuText> captions;
    // captionLayout.captions is indexed by slot position, and these captions are reused for the
    // masks so their letters match the picture.
    for (std::size_t k = 0; k < slots.size(); ++k)
        captions.emplace_back(CaptionOf(run, slots[k].title), captionLayout.captions[k], safe,
                              captionLayout.captionStyle);
    for (const MenuText& caption : captions)
        caption.Draw(picture);
    MenuText(run.discTitle, captionLayout.title, safe, captionLayout.titleStyle).Draw(picture);
    SaveJpeg(MenuPagePicturePath(t, page), picture, kMenuJpegQuality);

    // Written after the page picture, and blue before red.
    DrawMask(blue, m, layout, slots, captions, kFrameMaskBlue, {kFirstMaskBlue, kPreMaskBlue, kNextMaskBlue});
    SavePng(MenuPageMaskBluePath(t, page), blue);

    DrawMask(red, m, layout, slots, captions, kFrameMaskRed, {kFirstMaskRed, kPreMaskRed, kNextMaskRed});
    SavePng(MenuPageMaskRedPath(t, page), red);
}

void DeleteThumbnails(const std::string& tempDir, int titleCount)
{
    for (int k = 0; k < titleCount; ++k) {
        std::error_code ignored;
        // Errors go into the error_code, so a missing thumbnail neither throws nor stops the loop.
        std::filesystem::remove(tempDir + std::to_string(k) + ".jpg", ignored);
    }
}

// ---- the worker ---------------------------------------------------------------------

TBulidMenuImageThread::TBulidMenuImageThread(UiThread& ui, WorkerObserver& observer, MenuRunInputs run, JobSleep sleep)
    : run_(std::move(run)), thread_(ui, observer, std::move(sleep))
{}

void TBulidMenuImageThread::Start()
{
    // The run has shown this text and let it paint before the step starts.
    thread_.Observer().OnInfo(Text("STR_PROCESSOTHER_BurnDVDStep2"));
    thread_.Start([this] { Body(); });
}

void TBulidMenuImageThread::Body()
{
    std::string failure;
    thread_.Progress(0);
    // Both layouts are read once and shared by every page.
    const TemplateLayout layout = ReadTemplateLayout(run_.templateDir);
    const CaptionLayout captions = ReadCaptionLayout(run_.templateDir, layout);
    // Reaches 50 after four pauses of kPause.
    for (int percent = 10; percent <= 50; percent += 10) {
        if (percent > 10)
            thread_.Pause(kPause);
        thread_.Progress(percent);
    }
    try {
        // Caught below and reported like any drawing failure.
        if (run_.titleCount < 1)
            throw Error("There are no titles to make menu pages for");
        const int pages = MenuPageCount(run_.titleCount);
        // Cancel is checked only between pages, so a page already started is finished.
        for (int p = 0; p < pages && !thread_.Cancelled(); ++p) {
            DrawMenuPage(run_, layout, captions, p);
            // Integer division: with 3 pages, 80 / 3 = 26, giving 26, 52 and 78.
            thread_.Progress(80 / pages * (p + 1));
        }
    } catch (const std::exception& e) {
        // The first failure ends the page loop; its text is kept for the final message.
        failure = e.what();
    }
    // Runs after success, failure or cancel alike.
    DeleteThumbnails(run_.tempDir, run_.titleCount);
    for (int percent = 60; percent <= 100; percent += 10) {
        if (percent > 60)
            thread_.Pause(kPause);
        // Same pacing as the first phase: 60 to 100 with a pause before each later value.
        thread_.Progress(percent);
    }
    // On failure, the message is the catalogue text, an empty line and the captured failure text.
    if (failure.empty())
        thread_.Finish(true, std::string());
    else
        thread_.FinishWith(false, [failure] { return Text("IDS_main_MSG_BuildMenuImageError") + "\n\n" + failure; });
}

} // namespace tl
