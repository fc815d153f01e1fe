// The menu templates installed in the installation folder: every file a page
// is drawn from, with the sizes and picture kinds the composer and the
// subpicture multiplexer rely on, and masks that a subpicture can carry.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <png.h>
#include <set>
#include <string>
#include <vector>

#include "authoring/MenuTemplate.h"
#include "platform/IniFile.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

namespace fs = std::filesystem;
using tl::test::JpegFacts;
using tl::test::PngPicture;

namespace {

const fs::path kDist = TESSALINE_DIST_DIR;

constexpr int kTitleButtonW = 160, kTitleButtonH = 124; // from the thumbnail's corner
constexpr int kThumbW = 150, kThumbH = 114;

struct Rect {
    int x0, y0, x1, y1;
    bool Overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool Inside(int w, int h) const { return x0 >= 0 && y0 >= 0 && x1 <= w && y1 <= h; }
};

struct Layout {
    int b1x, b1y, b2x, b2y, dx, dy, fx, fy, w, h, px, py, nx, ny;
};

Layout ReadLayout(const fs::path& dir)
{
    const std::string dat = (dir / "dat.dat").string();
    auto v = [&](const char* section, const char* key) {
        return static_cast<int>(tl::IniReadInteger(dat, section, key, -99999));
    };
    return {v("Button1", "x"), v("Button1", "y"), v("Button2", "x"), v("Button2", "y"),   v("Diff", "x"),
            v("Diff", "y"),    v("First", "x"),   v("First", "y"),   v("First", "width"), v("First", "height"),
            v("Pre", "x"),     v("Pre", "y"),     v("Next", "x"),    v("Next", "y")};
}

std::vector<fs::path> InstalledTemplates()
{
    std::vector<fs::path> dirs;
    for (int k = 1; fs::is_directory(kDist / ("template" + std::to_string(k))); ++k)
        dirs.push_back(kDist / ("template" + std::to_string(k)));
    return dirs;
}

// A button mask: transparent black, or one opaque colour; nothing between.
struct MaskFacts {
    bool hardEdged = true;
    std::set<std::array<int, 3>> colours; // of the opaque pixels
    std::set<std::pair<int, int>> shape;
};

MaskFacts ExamineMask(const PngPicture& p)
{
    MaskFacts facts;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* px = p.At(x, y);
            if (px[3] == 0) {
                if (px[0] != 0 || px[1] != 0 || px[2] != 0)
                    facts.hardEdged = false; // colour hidden under no alpha would show if alpha were dropped
                continue;
            }
            if (px[3] != 255)
                facts.hardEdged = false;
            facts.colours.insert({px[0], px[1], px[2]});
            facts.shape.insert({x, y});
        }
    return facts;
}

class InstalledTemplate : public ::testing::TestWithParam<int> {
protected:
    fs::path Dir() const { return kDist / ("template" + std::to_string(GetParam())); }
    std::string File(const std::string& name) const { return (Dir() / name).string(); }
};

TEST(MenuTemplates, InstalledAreTheNumberedFoldersWithALayout)
{
    const tl::test::TempFolder install("tl-installed");
    for (const char* name :
         {"template1/dat.dat", "template10/dat.dat", "template2/frame.png", "template01/dat.dat", "templatex/dat.dat",
          "template0/dat.dat", "template3", "template-4/dat.dat", "template5 /dat.dat"})
        install.Write(name, "[Button1]\r\nx=1\r\n");
    EXPECT_EQ(tl::InstalledTemplates(install.Dir()), (std::vector<int>{1, 10}));
    EXPECT_TRUE(tl::InstalledTemplates(install.Dir() + "missing/").empty());
    EXPECT_EQ(tl::InstalledTemplates(kDist.string() + "/").size(), InstalledTemplates().size());
}

TEST(MenuTemplates, AtLeastFourAreInstalledEachWithItsPreview)
{
    const std::vector<fs::path> dirs = InstalledTemplates();
    ASSERT_GE(dirs.size(), 4u);
    for (std::size_t k = 1; k <= dirs.size(); ++k) {
        const std::string preview = (kDist / "preview" / (std::to_string(k) + ".jpg")).string();
        ASSERT_TRUE(fs::is_regular_file(preview)) << preview;
        const JpegFacts facts = tl::test::ReadJpegFacts(preview);
        EXPECT_GT(facts.width, 100);
        EXPECT_EQ(facts.components, 3);
    }
    // Nothing in the preview folder beyond the templates' own previews: the
    // chooser lists the folder and position p must stand for template p + 1.
    std::size_t previews = 0;
    for (const auto& entry : fs::directory_iterator(kDist / "preview"))
        previews += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(previews, dirs.size());
}

TEST_P(InstalledTemplate, EveryFileIsThere)
{
    for (const char* name :
         {"dat.dat", "bg_pal.jpg", "bg_ntsc.jpg", "bg_pal_mask.png", "bg_ntsc_mask.png", "frame.png",
          "frame_mask_blue.png", "frame_mask_red.png", "first.png", "pre.png", "next.png", "first_mask_blue.png",
          "pre_mask_blue.png", "next_mask_blue.png", "first_mask_red.png", "pre_mask_red.png", "next_mask_red.png"})
        EXPECT_TRUE(fs::is_regular_file(Dir() / name)) << name;
}

TEST_P(InstalledTemplate, BackgroundsFitTheTvSystemAndTheStillPictureTool)
{
    struct Case {
        const char* picture;
        const char* mask;
        int height;
    };
    for (const Case& c : {Case{"bg_pal.jpg", "bg_pal_mask.png", 576}, Case{"bg_ntsc.jpg", "bg_ntsc_mask.png", 480}}) {
        SCOPED_TRACE(c.picture);
        const JpegFacts jpeg = tl::test::ReadJpegFacts(File(c.picture));
        EXPECT_EQ(jpeg.width, 720);
        EXPECT_EQ(jpeg.height, c.height);
        EXPECT_EQ(jpeg.components, 3);
        EXPECT_FALSE(jpeg.progressive);
        // The still-picture tool reads 4:2:0 and 4:2:2 only.
        EXPECT_EQ(jpeg.lumaH, 2);
        EXPECT_TRUE(jpeg.lumaV == 2 || jpeg.lumaV == 1);
        EXPECT_EQ(jpeg.chromaH, 1);
        EXPECT_EQ(jpeg.chromaV, 1);

        const PngPicture mask = tl::test::ReadPng(File(c.mask));
        EXPECT_EQ(mask.width, 720);
        EXPECT_EQ(mask.height, c.height);
        EXPECT_EQ(mask.colorType, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(mask.bitDepth, 8);
        bool allBlack = true;
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x)
                allBlack = allBlack && mask.At(x, y)[0] == 0 && mask.At(x, y)[1] == 0 && mask.At(x, y)[2] == 0;
        EXPECT_TRUE(allBlack);
    }
}

TEST_P(InstalledTemplate, MasksAreOneHardEdgedColourMatchingInBlueAndRed)
{
    for (const std::string base : {"frame", "first", "pre", "next"}) {
        SCOPED_TRACE(base);
        const PngPicture picture = tl::test::ReadPng(File(base + ".png"));
        EXPECT_EQ(picture.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
        const PngPicture blue = tl::test::ReadPng(File(base + "_mask_blue.png"));
        const PngPicture red = tl::test::ReadPng(File(base + "_mask_red.png"));
        for (const PngPicture* mask : {&blue, &red}) {
            EXPECT_EQ(mask->colorType, PNG_COLOR_TYPE_RGB_ALPHA);
            EXPECT_EQ(mask->bitDepth, 8);
            EXPECT_EQ(mask->width, picture.width);
            EXPECT_EQ(mask->height, picture.height);
        }
        const MaskFacts b = ExamineMask(blue);
        const MaskFacts r = ExamineMask(red);
        EXPECT_TRUE(b.hardEdged);
        EXPECT_TRUE(r.hardEdged);
        ASSERT_EQ(b.colours.size(), 1u);
        ASSERT_EQ(r.colours.size(), 1u);
        const auto bc = *b.colours.begin();
        const auto rc = *r.colours.begin();
        EXPECT_GT(bc[2], bc[0] + 100) << "select colour is blue";
        EXPECT_GT(rc[0], rc[2] + 100) << "highlight colour is red";
        // The same pixels in both, so that the page's subpicture needs no more
        // than transparent, select and highlight.
        EXPECT_TRUE(b.shape == r.shape);
        // Big enough to be seen on a TV.
        EXPECT_GE(r.shape.size(), base == "frame" ? 1000u : 250u);
    }
}

TEST_P(InstalledTemplate, ShapesLieInsideTheirButtonAreasAndButtonsDoNotMeet)
{
    const Layout l = ReadLayout(Dir());
    ASSERT_GT(l.w, 0);
    ASSERT_GT(l.h, 0);
    ASSERT_GE(l.dx, 0);
    ASSERT_GE(l.dy, 0);

    // Everything lies on the smaller (NTSC) page as well.
    const std::vector<Rect> buttons = {{l.b1x, l.b1y, l.b1x + kTitleButtonW, l.b1y + kTitleButtonH},
                                       {l.b2x, l.b2y, l.b2x + kTitleButtonW, l.b2y + kTitleButtonH},
                                       {l.fx, l.fy, l.fx + l.w, l.fy + l.h},
                                       {l.px, l.py, l.px + l.w, l.py + l.h},
                                       {l.nx, l.ny, l.nx + l.w, l.ny + l.h}};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_TRUE(buttons[i].Inside(720, 480)) << "button " << i;
        for (std::size_t j = i + 1; j < buttons.size(); ++j)
            EXPECT_FALSE(buttons[i].Overlaps(buttons[j])) << "buttons " << i << " and " << j;
    }

    // The navigation pictures fill their button area exactly.
    for (const char* name : {"first.png", "pre.png", "next.png"}) {
        const PngPicture picture = tl::test::ReadPng(File(name));
        EXPECT_EQ(picture.width, l.w) << name;
        EXPECT_EQ(picture.height, l.h) << name;
    }

    // The frame mask is drawn Diff left of and above the thumbnail; its shape
    // has to stay inside the title button's area.
    const PngPicture frame = tl::test::ReadPng(File("frame.png"));
    EXPECT_TRUE(
        (Rect{l.b1x - l.dx, l.b1y - l.dy, l.b1x - l.dx + frame.width, l.b1y - l.dy + frame.height}.Inside(720, 480)));
    EXPECT_TRUE(
        (Rect{l.b2x - l.dx, l.b2y - l.dy, l.b2x - l.dx + frame.width, l.b2y - l.dy + frame.height}.Inside(720, 480)));
    EXPECT_GE(frame.width, l.dx + kThumbW);
    EXPECT_GE(frame.height, l.dy + kThumbH);
    for (const char* name : {"frame_mask_blue.png", "frame_mask_red.png"})
        for (const auto& [x, y] : ExamineMask(tl::test::ReadPng(File(name))).shape) {
            const int tx = x - l.dx, ty = y - l.dy; // relative to the thumbnail's corner
            ASSERT_TRUE(tx >= 0 && ty >= 0 && tx < kTitleButtonW && ty < kTitleButtonH)
                << name << " pixel " << x << "," << y << " lies outside the button";
        }

    // The frame leaves the thumbnail visible: its middle is see-through.
    const int cx = l.dx + kThumbW / 2, cy = l.dy + kThumbH / 2;
    EXPECT_EQ(frame.At(cx, cy)[3], 0);
    EXPECT_EQ(frame.At(l.dx + 8, l.dy + 8)[3], 0);
}

TEST_P(InstalledTemplate, AFullPageMaskHoldsAtMostFourColours)
{
    const Layout l = ReadLayout(Dir());
    for (const char* background : {"bg_pal_mask.png", "bg_ntsc_mask.png"})
        for (const char* colour : {"blue", "red"}) {
            SCOPED_TRACE(std::string(background) + " " + colour);
            PngPicture page = tl::test::ReadPng(File(background));
            const PngPicture frameMask = tl::test::ReadPng(File(std::string("frame_mask_") + colour + ".png"));
            tl::test::DrawOpaqueParts(page, frameMask, l.b1x - l.dx, l.b1y - l.dy);
            tl::test::DrawOpaqueParts(page, frameMask, l.b2x - l.dx, l.b2y - l.dy);
            tl::test::DrawOpaqueParts(page, tl::test::ReadPng(File(std::string("first_mask_") + colour + ".png")), l.fx,
                                      l.fy);
            tl::test::DrawOpaqueParts(page, tl::test::ReadPng(File(std::string("pre_mask_") + colour + ".png")), l.px,
                                      l.py);
            tl::test::DrawOpaqueParts(page, tl::test::ReadPng(File(std::string("next_mask_") + colour + ".png")), l.nx,
                                      l.ny);
            std::set<std::array<int, 3>> colours;
            for (int y = 0; y < page.height; ++y)
                for (int x = 0; x < page.width; ++x)
                    colours.insert({page.At(x, y)[0], page.At(x, y)[1], page.At(x, y)[2]});
            EXPECT_LE(colours.size(), 4u);
            EXPECT_TRUE(colours.contains({0, 0, 0}));
        }
}

std::vector<int> TemplateNumbers()
{
    std::vector<int> numbers;
    for (std::size_t k = 1; k <= InstalledTemplates().size(); ++k)
        numbers.push_back(static_cast<int>(k));
    return numbers;
}

INSTANTIATE_TEST_SUITE_P(Shipped, InstalledTemplate, ::testing::ValuesIn(TemplateNumbers()),
                         [](const ::testing::TestParamInfo<int>& p) { return "template" + std::to_string(p.param); });

} // namespace
