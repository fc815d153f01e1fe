// Menu pages that say what is on the disc, drawn from the installed templates:
// each title's name with its picture (read back by OCR), the disc title at the
// top, buttons whose masks and areas take in the names, and thumbnails shown
// in their true shape on PAL and NTSC pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "authoring/DvdXmlWriter.h"
#include "authoring/MenuComposer.h"
#include "authoring/MenuTemplate.h"
#include "authoring/MenuText.h"
#include "authoring/MenuXml.h"
#include "authoring/Picture.h"
#include "support/TestOcr.h"
#include "support/TempFolder.h"

using namespace tl;
using tl::test::TempFolder;
namespace fs = std::filesystem;

namespace {

const std::string kDist = std::string(TESSALINE_DIST_DIR) + "/";

Picture Solid(int w, int h, std::uint8_t grey)
{
    Picture p = MakePicture(w, h, false);
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = p.rgba[i + 1] = p.rgba[i + 2] = grey;
        p.rgba[i + 3] = 255;
    }
    return p;
}

// A thumbnail as the transcoder makes it: a picture of the given shape
// fitted into 150 x 114 square pixels, between black bars.
Picture AdapterThumbnail(double shownAspect, std::uint8_t grey = 220)
{
    Picture thumbnail = Solid(kThumbnailWidth, kThumbnailHeight, 0);
    int w = kThumbnailWidth;
    int h = kThumbnailHeight;
    if (shownAspect > static_cast<double>(w) / h)
        h = static_cast<int>(std::lround(w / shownAspect));
    else
        w = static_cast<int>(std::lround(h * shownAspect));
    DrawBlended(thumbnail, Solid(w, h, grey), (kThumbnailWidth - w) / 2, (kThumbnailHeight - h) / 2);
    return thumbnail;
}

// The bright part of a picture: the box of its pixels brighter than grey 100.
TextArea BrightBox(const Picture& p, const TextArea& within)
{
    TextArea box;
    for (int y = within.y; y < within.Bottom(); ++y)
        for (int x = within.x; x < within.Right(); ++x)
            if (p.Pixel(x, y)[1] > 100)
                box = Union(box, {x, y, 1, 1});
    return box;
}

// A run of the installed template `k` with thumbnails in the working folder.
struct PageRun {
    TempFolder work{"tl-captions"};
    MenuRunInputs run;

    PageRun(int k, int videoFormat, const std::vector<std::string>& names, const std::string& discTitle)
    {
        run.titleCount = static_cast<int>(names.size());
        run.videoFormat = videoFormat;
        run.tempDir = work.Dir();
        run.templateDir = TemplateFolder(kDist, k);
        run.resourcesDir = kDist + "resources/";
        run.titleNames = names;
        run.discTitle = discTitle;
        for (int t = 0; t < run.titleCount; ++t)
            SaveJpeg(run.tempDir + std::to_string(t) + ".jpg", AdapterThumbnail(16.0 / 9.0, 60 + 40 * (t % 4)), 90);
    }

    TemplateLayout Layout() const { return ReadTemplateLayout(run.templateDir); }
    CaptionLayout Captions() const { return ReadCaptionLayout(run.templateDir, Layout()); }
    void Draw(int page) const { DrawMenuPage(run, Layout(), page); }
    Picture PagePicture(int page) const { return LoadJpeg(MenuPagePicturePath(run.tempDir, page)); }
};

} // namespace

// The names read back from the drawn pages, each in its own caption area,
// and the disc title on every page.
TEST(MenuCaptions, NamesAndDiscTitleCanBeReadOnEveryPage)
{
    const std::vector<std::string> names = {"Summer holiday 2026", "Grandma's birthday",
                                            "Grand-m\xc3\xa8re \xc3\xa0 No\xc3\xabl"};
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE("template " + std::to_string(k));
        const PageRun r(k, 0, names, "Family 2026");
        const CaptionLayout captions = r.Captions();
        for (int page = 0; page < 2; ++page) {
            r.Draw(page);
            const Picture picture = r.PagePicture(page);
            EXPECT_EQ(test::Folded(test::ReadTextIn(picture, captions.title, captions.titleStyle.fill, r.work.Dir())),
                      "family2026");
            for (int slot = 0; slot < TitlesOnPage(page, 3); ++slot) {
                const std::string& name = names[2 * static_cast<std::size_t>(page) + static_cast<std::size_t>(slot)];
                EXPECT_EQ(test::Folded(test::ReadTextIn(picture, captions.captions[slot], captions.captionStyle.fill,
                                                        r.work.Dir())),
                          test::Folded(name))
                    << name;
            }
        }
    }
}

// A button's masks light up its name with its picture, in the colour of its
// frame shape and nothing else, and the button's area (what the subpicture
// file gives the player) takes the name in.
TEST(MenuCaptions, TheButtonCoversItsCaptionInBothMasksAndInTheSubpictureFile)
{
    const PageRun r(1, 1, {"Summer holiday 2026", "Grandma's birthday"}, "Family 2026");
    r.Draw(0);
    const TemplateLayout layout = r.Layout();
    const CaptionLayout captions = r.Captions();
    const std::vector<TextArea> buttons = TitleButtonAreas(r.run, layout, captions, 0);
    ASSERT_EQ(buttons.size(), 2u);
    const std::vector<std::string> xml = SubpictureXmlLines(r.run.tempDir, layout, buttons, 0);

    const Picture page = r.PagePicture(0);
    for (const char* which : {"_mask_red.png", "_mask_blue.png"}) {
        SCOPED_TRACE(which);
        const Picture mask = LoadPng(MenuPageFile(r.run.tempDir, 0, which));
        const Picture frameShape =
            LoadPng(r.run.templateDir + (std::string(which) == "_mask_red.png" ? kFrameMaskRed : kFrameMaskBlue));
        const auto colour = MaskColour(frameShape);
        ASSERT_TRUE(colour);
        std::set<std::array<int, 3>> colours;
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x)
                colours.insert({mask.Pixel(x, y)[0], mask.Pixel(x, y)[1], mask.Pixel(x, y)[2]});
        EXPECT_LE(colours.size(), 4u);
        for (int slot = 0; slot < 2; ++slot) {
            SCOPED_TRACE("slot " + std::to_string(slot));
            const TextArea& area = captions.captions[slot];
            int lit = 0;
            int letters = 0;
            for (int y = area.y; y < area.Bottom(); ++y)
                for (int x = area.x; x < area.Right(); ++x) {
                    const std::uint8_t* m = mask.Pixel(x, y);
                    const bool inColour = m[0] == (*colour)[0] && m[1] == (*colour)[1] && m[2] == (*colour)[2];
                    const std::uint8_t* p = page.Pixel(x, y);
                    const bool letter = p[0] > 200 && p[1] > 200 && p[2] > 200;
                    lit += inColour ? 1 : 0;
                    letters += letter ? 1 : 0;
                    if (inColour) {
                        EXPECT_FALSE(Intersect({x, y, 1, 1}, buttons[static_cast<std::size_t>(slot)]).Empty());
                    }
                }
            // The mask shows the letters: about as many pixels as the page's white ones.
            EXPECT_GT(letters, 200);
            EXPECT_GT(lit, letters / 2);
            EXPECT_LT(lit, letters * 3);
            // The button's area holds the whole caption area.
            EXPECT_EQ(Union(buttons[static_cast<std::size_t>(slot)], area), buttons[static_cast<std::size_t>(slot)]);
        }
    }
    const TextArea& b1 = buttons[0];
    EXPECT_EQ(xml[4], "<button x0=\"" + std::to_string(b1.x) + "\" y0=\"" + std::to_string(b1.y) + "\" x1=\"" +
                          std::to_string(b1.Right()) + "\" y1=\"" + std::to_string(b1.Bottom()) +
                          "\"  name=\"Button1\" />");
    EXPECT_GT(b1.Bottom(), layout.button1.y + kTitleButtonHeight);
}

// A title without a name has no caption: its button is the picture's own
// 160 x 124, and its masks carry only the frame shape.
TEST(MenuCaptions, ATitleWithoutANameKeepsThePlainButton)
{
    const PageRun r(1, 0, {"", "  "}, "");
    const TemplateLayout layout = r.Layout();
    const std::vector<TextArea> buttons = TitleButtonAreas(r.run, layout, r.Captions(), 0);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].x, layout.button1.x);
    EXPECT_EQ(buttons[0].y, layout.button1.y);
    EXPECT_EQ(buttons[0].width, kTitleButtonWidth);
    EXPECT_EQ(buttons[0].height, kTitleButtonHeight);
    EXPECT_EQ(SubpictureXmlLines(r.run.tempDir, layout, buttons, 0), SubpictureXmlLines(r.run.tempDir, layout, 2, 0));
}

// Whatever the names, the text drawn on a page stays inside the title-safe
// area: the page differs from one drawn without any text only there.
TEST(MenuCaptions, TextStaysInsideTheTitleSafeArea)
{
    const std::string longName(200, 'M');
    for (const int videoFormat : {0, 1}) {
        for (int k = 1; k <= 5; ++k) {
            SCOPED_TRACE("template " + std::to_string(k) + (videoFormat ? " NTSC" : " PAL"));
            const PageRun named(k, videoFormat, {longName, "\xd8\xb9\xd9\x8a\xd8\xaf " + longName}, longName);
            const PageRun bare(k, videoFormat, {"", ""}, "");
            named.Draw(0);
            bare.Draw(0);
            const Picture a = named.PagePicture(0);
            const Picture b = bare.PagePicture(0);
            const TextArea safe = TitleSafeArea(a.width, a.height);
            TextArea changed;
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x) {
                    const std::uint8_t* p = a.Pixel(x, y);
                    const std::uint8_t* q = b.Pixel(x, y);
                    // JPEG spreads a change a few pixels around its 8 x 8 blocks.
                    if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24)
                        changed = Union(changed, {x, y, 1, 1});
                }
            ASSERT_FALSE(changed.Empty());
            EXPECT_TRUE(changed.x >= safe.x && changed.y >= safe.y && changed.Right() <= safe.Right() &&
                        changed.Bottom() <= safe.Bottom())
                << changed.x << "," << changed.y << " " << changed.width << "x" << changed.height;
        }
    }
}

// Pages are shown at 4:3, so their pixels are wider (PAL) or narrower (NTSC)
// than square; a thumbnail is fitted to show its picture in the shape the
// source has, its bars measured in pixels.
TEST(MenuCaptions, ThumbnailsShowTheSourcesShapeOnPalAndNtscPages)
{
    struct Page {
        const char* name;
        int width, height;
    };
    for (const Page page : {Page{"PAL", 720, 576}, Page{"NTSC", 720, 480}}) {
        for (const double shape : {16.0 / 9.0, 4.0 / 3.0, 9.0 / 16.0}) {
            SCOPED_TRACE(std::string(page.name) + " " + std::to_string(shape));
            const double pixel = PagePixelAspect(page.width, page.height);
            const Picture fitted = FittedThumbnail(AdapterThumbnail(shape), pixel);
            ASSERT_EQ(fitted.width, kThumbnailWidth);
            ASSERT_EQ(fitted.height, kThumbnailHeight);
            const TextArea box = BrightBox(fitted, {0, 0, fitted.width, fitted.height});
            const double shown = box.width * pixel / box.height;
            EXPECT_NEAR(shown / shape, 1.0, 0.03);
            // Centred, touching two opposite edges.
            EXPECT_NEAR(box.x, kThumbnailWidth - box.Right(), 2);
            EXPECT_NEAR(box.y, kThumbnailHeight - box.Bottom(), 2);
        }
    }
    // A thumbnail that says its pixels are not square is shown by that shape.
    Picture wide = Solid(kThumbnailWidth, kThumbnailHeight, 220);
    wide.pixelAspect = (16.0 / 9.0) / (150.0 / 114.0);
    const double pal = PagePixelAspect(720, 576);
    const TextArea box = BrightBox(FittedThumbnail(wide, pal), {0, 0, kThumbnailWidth, kThumbnailHeight});
    EXPECT_NEAR(box.width * pal / box.height, 16.0 / 9.0, 0.05);
    // Already in the page's shape: left as it is.
    Picture square = Solid(40, 30, 220);
    EXPECT_EQ(FittedThumbnail(square, 1.0).rgba, square.rgba);
}

// Without a captions file a template gets captions below each frame and the
// disc title above everything, inside the title-safe area.
TEST(MenuCaptions, TemplatesWithoutACaptionsFileFollowTheDefaultRule)
{
    TemplateLayout layout;
    layout.button1 = {100, 150};
    layout.button2 = {400, 150};
    layout.diff = {10, 10};
    layout.first = layout.pre = layout.next = {300, 380};
    const CaptionLayout captions = DefaultCaptionLayout(layout);
    for (int k = 0; k < 2; ++k) {
        const TemplatePoint b = k == 0 ? layout.button1 : layout.button2;
        const TextArea& c = captions.captions[k];
        EXPECT_GE(c.y, b.y + kThumbnailHeight + layout.diff.y);
        EXPECT_EQ(c.x, b.x - layout.diff.x);
        EXPECT_EQ(c.width, kThumbnailWidth + 2 * layout.diff.x);
        EXPECT_GE(c.height, 2 * captions.captionStyle.pixelSize);
    }
    const TextArea safe = Intersect(TitleSafeArea(720, 576), TitleSafeArea(720, 480));
    EXPECT_EQ(Intersect(captions.title, safe).width, captions.title.width);
    EXPECT_LE(captions.title.Bottom(), layout.button1.y - layout.diff.y);
    EXPECT_GE(captions.title.height, captions.titleStyle.pixelSize);

    // A file that gives some of it: the rest follows the rule.
    const TempFolder dir("tl-captions-file");
    dir.Write("captions.dat", "[Caption2]\r\nx=0x190\r\ny=300\r\nwidth=200\r\nheight=60\r\nalign=start\r\n"
                              "[Text]\r\ncaptionsize=8\r\ncolor=0x102030\r\n");
    const CaptionLayout read = ReadCaptionLayout(dir.Dir(), layout);
    EXPECT_EQ(read.captions[0].y, captions.captions[0].y);
    EXPECT_EQ(read.captions[1].x, 400);
    EXPECT_EQ(read.captions[1].height, 60);
    EXPECT_EQ(read.captionStyle.align, TextAlign::Start);
    EXPECT_EQ(read.captionStyle.pixelSize, kMinTextPixelSize); // never too small to read
    EXPECT_EQ(read.titleStyle.fill, 0x102030u);
    EXPECT_EQ(read.title.y, captions.title.y);
}
