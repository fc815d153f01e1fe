// The menu templates installed in the installation folder: every file a page
// is drawn from, with the sizes and picture kinds the composer and the
// subpicture multiplexer rely on, and masks that a subpicture can carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <png.h>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>

#include "authoring/MenuTemplate.h"
#include "authoring/MenuXml.h"
#include "authoring/Picture.h"
#include "platform/IniFile.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

namespace fs = std::filesystem;
using tl::test::JpegFacts;
using tl::test::PngPicture;

namespace {

const fs::path kDist = TESSALINE_DIST_DIR;

// The title button's size, measured from the thumbnail's top-left corner, which is the Button1 or
// Button2 position in dat.dat; the frame-mask check below puts every opaque mask pixel inside this
// 160 x 124 box.
constexpr int kTitleButtonW = 160, kTitleButtonH = 124; // from the thumbnail's corner
constexpr int kThumbW = 150, kThumbH = 114;

// Half-open rectangle: x1 and y1 lie one past the last pixel, so {0,0,10,10} and {10,0,20,10}
// touch without overlapping, because 10 < 10 is false.
struct Rect {
    int x0, y0, x1, y1;
    bool Overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool Inside(int w, int h) const { return x0 >= 0 && y0 >= 0 && x1 <= w && y1 <= h; }
};

struct Layout {
    // Field order matches the brace list in ReadLayout: two title-button corners, Diff, First's
    // corner and size, then the Pre and Next corners.
    int b1x, b1y, b2x, b2y, dx, dy, fx, fy, w, h, px, py, nx, ny;
};

// Reads every layout value from the template's dat.dat. A key that is absent reads as -99999,
// which fails the positive-size ASSERTs or the Inside checks instead of passing unnoticed.
Layout ReadLayout(const fs::path& dir)
{
    const std::string dat = (dir / "dat.dat").string();
    auto v = [&](const char* section, const char* key) {
        return static_cast<int>(tl::IniReadInteger(dat, section, key, -99999));
    };
    // Each value's place in this list decides which Layout field it lands in, so the list must
    // keep the struct's field order.
    return {v("Button1", "x"), v("Button1", "y"), v("Button2", "x"), v("Button2", "y"),   v("Diff", "x"),
            v("Diff", "y"),    v("First", "x"),   v("First", "y"),   v("First", "width"), v("First", "height"),
            v("Pre", "x"),     v("Pre", "y"),     v("Next", "x"),    v("Next", "y")};
}

// Counts template1, template2, and so on, stopping at the first number with no folder. With
// template1 to template3 and template5 present, this returns three paths and never looks at
// template5.
std::vector<fs::path> InstalledTemplates()
{
    std::vector<fs::path> dirs;
    for (int k = 1; fs::is_directory(kDist / ("template" + std::to_string(k))); ++k)
        dirs.push_back(kDist / ("template" + std::to_string(k)));
    return dirs;
}

// A button mask: transparent black, or one opaque colour; nothing between.
struct MaskFacts {
    // Starts true and is only ever cleared, so one stray pixel anywhere makes the whole mask soft.
    bool hardEdged = true;
    // Collects the RGB of every pixel whose alpha is not zero. A hard-edged mask of one colour
    // leaves exactly one entry here.
    std::set<std::array<int, 3>> colours; // of the opaque pixels
    // The (x, y) of every pixel that is not fully transparent. The blue and red masks of one
    // picture are compared on this set.
    std::set<std::pair<int, int>> shape;
};

// Visits each pixel once. Alpha 0 must come with black, and any other alpha must be 255. A partly
// transparent pixel clears hardEdged but still counts towards colours and shape.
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
    // The test parameter is the template's number, so parameter 3 reads the installed folder
    // template3.
    fs::path Dir() const { return kDist / ("template" + std::to_string(GetParam())); }
    std::string File(const std::string& name) const { return (Dir() / name).string(); }
};

TEST(MenuTemplates, InstalledAreTheNumberedFoldersWithALayout)
{
    // Builds a fake installation. By the expectation below, only template1 and template10 count: a
    // leading zero, letters, zero, a minus sign or a trailing space in the name all exclude a
    // folder. So do a folder without dat.dat (template2) and a plain file named template3.
    const tl::test::TempFolder install("tl-installed");
    for (const char* name :
         {"template1/dat.dat", "template10/dat.dat", "template2/frame.png", "template01/dat.dat", "templatex/dat.dat",
          "template0/dat.dat", "template3", "template-4/dat.dat", "template5 /dat.dat"})
        install.Write(name, "[Button1]\r\nx=1\r\n");
    EXPECT_EQ(tl::InstalledTemplates(install.Dir()), (std::vector<int>{1, 10}));
    // A folder that does not exist yields no templates rather than an error.
    EXPECT_TRUE(tl::InstalledTemplates(install.Dir() + "missing/").empty());
    // The library's reader, given the real installation with a trailing slash, must agree in count
    // with the gap-stopping local count.
    EXPECT_EQ(tl::InstalledTemplates(kDist.string() + "/").size(), InstalledTemplates().size());
}

TEST(MenuTemplates, AtLeastFourAreInstalledEachWithItsPreview)
{
    const std::vector<fs::path> dirs = InstalledTemplates();
    ASSERT_GE(dirs.size(), 4u);
    for (std::size_t k = 1; k <= dirs.size(); ++k) {
        // Previews are named 1.jpg to N.jpg, one for each template, with no gap in the numbers.
        const std::string preview = (kDist / "preview" / (std::to_string(k) + ".jpg")).string();
        ASSERT_TRUE(fs::is_regular_file(preview)) << preview;
        const JpegFacts facts = tl::test::ReadJpegFacts(preview);
        EXPECT_GT(facts.width, 100);
        EXPECT_EQ(facts.components, 3);
    }
    // Nothing in the preview folder beyond the templates' own previews: the
    // chooser lists the folder and position p must stand for template p + 1.
    std::size_t previews = 0;
    // Only regular files are counted, so a subfolder inside the preview folder does not break the
    // equality below.
    for (const auto& entry : fs::directory_iterator(kDist / "preview"))
        previews += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(previews, dirs.size());
}

TEST_P(InstalledTemplate, EveryFileIsThere)
{
    // Eighteen files: the layout and captions, a PAL and an NTSC background each with its mask,
    // and each of frame, first, pre and next with a blue and a red mask.
    for (const char* name :
         {"dat.dat", "captions.dat", "bg_pal.jpg", "bg_ntsc.jpg", "bg_pal_mask.png", "bg_ntsc_mask.png", "frame.png",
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
    // The PAL background is 576 lines high and the NTSC one 480; both are 720 wide.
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

        // Background masks are 8-bit RGB with no alpha, and every pixel must be black, so only the
        // button masks drawn over them add colour.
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
        // Every visible button picture carries an alpha channel, like its masks.
        EXPECT_EQ(picture.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
        const PngPicture blue = tl::test::ReadPng(File(base + "_mask_blue.png"));
        const PngPicture red = tl::test::ReadPng(File(base + "_mask_red.png"));
        for (const PngPicture* mask : {&blue, &red}) {
            EXPECT_EQ(mask->colorType, PNG_COLOR_TYPE_RGB_ALPHA);
            EXPECT_EQ(mask->bitDepth, 8);
            // Each mask must have exactly its picture's size, because the two are drawn at the
            // same position.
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
        // The blue component must beat the red one by more than 100, and the other way round for
        // the highlight colour.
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
    // These ASSERTs stop the test when a key is missing, since a missing key reads as -99999.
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
    // The frame's top-left corner is the button position minus Diff. For example, a button at
    // (165, 150) with Diff 12 puts the frame at (153, 138).
    EXPECT_TRUE(
        (Rect{l.b1x - l.dx, l.b1y - l.dy, l.b1x - l.dx + frame.width, l.b1y - l.dy + frame.height}.Inside(720, 480)));
    EXPECT_TRUE(
        (Rect{l.b2x - l.dx, l.b2y - l.dy, l.b2x - l.dx + frame.width, l.b2y - l.dy + frame.height}.Inside(720, 480)));
    // The frame must reach past the thumbnail's far edges, which lie Diff plus the thumbnail size
    // from the frame's corner.
    EXPECT_GE(frame.width, l.dx + kThumbW);
    EXPECT_GE(frame.height, l.dy + kThumbH);
    for (const char* name : {"frame_mask_blue.png", "frame_mask_red.png"})
        for (const auto& [x, y] : ExamineMask(tl::test::ReadPng(File(name))).shape) {
            // Mask coordinates are taken from the frame's corner, so subtracting Diff moves them
            // to the thumbnail's corner. With Diff 12, mask pixel (5, 5) becomes (-7, -7) and
            // fails.
            const int tx = x - l.dx, ty = y - l.dy; // relative to the thumbnail's corner
            ASSERT_TRUE(tx >= 0 && ty >= 0 && tx < kTitleButtonW && ty < kTitleButtonH)
                << name << " pixel " << x << "," << y << " lies outside the button";
        }

    // The frame leaves the thumbnail visible: its middle is see-through.
    const int cx = l.dx + kThumbW / 2, cy = l.dy + kThumbH / 2;
    EXPECT_EQ(frame.At(cx, cy)[3], 0);
    // A point 8 pixels inside the thumbnail's corner, which must also be see-through.
    EXPECT_EQ(frame.At(l.dx + 8, l.dy + 8)[3], 0);
}

TEST_P(InstalledTemplate, AFullPageMaskHoldsAtMostFourColours)
{
    // Builds the whole page mask as the page puts it together. Each colour's button masks are
    // drawn over the black background mask at the layout's positions, and the distinct RGB values
    // are counted. Four is the most a subpicture can hold.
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
            // Black must stay, since it is the transparent part of the page.
            EXPECT_TRUE(colours.contains({0, 0, 0}));
        }
}

TEST_P(InstalledTemplate, PassesTheTemplateCheckForBothTvSystems)
{
    // The folder is passed with a trailing slash. An empty string means no problem was found. The
    // second argument picks the TV system: in the damaged-template test, system 0 reports a 720 x
    // 576 page.
    const std::string folder = (kDist / ("template" + std::to_string(GetParam()))).string() + "/";
    EXPECT_EQ(tl::MenuTemplateProblem(folder, 0), "");
    EXPECT_EQ(tl::MenuTemplateProblem(folder, 1), "");
}

// A PNG whose header claims width x height, with no picture data after it:
// only a reader that stops at the header gets its size.
std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    // The IHDR chunk data is width and height as big-endian 32-bit numbers, then five bytes. The
    // CRC covers the chunk type and the data, not the length.
    std::string ihdr = "IHDR";
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr += static_cast<char>((v >> shift) & 0xFF);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), static_cast<uInt>(ihdr.size())));
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    // The length field is 13: eight bytes of width and height plus the five trailing bytes. No
    // IDAT or IEND follows, so only the header can be read.
    bytes += std::string("\x00\x00\x00\x0d", 4) + ihdr;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((crc >> shift) & 0xFF);
    return bytes;
}

// Damaged templates: each is refused with a message that names the template
// folder and what is wrong, before anything is drawn.
TEST(MenuTemplates, ADamagedTemplateIsRefusedWithWhatIsWrong)
{
    // The layout the damaged cases start from. Each case changes one line of it through `with`.
    const std::string shipped =
        "[Button1]\nx=165\ny=150\n[Button2]\nx=405\ny=150\n[Diff]\nx=12\ny=12\n"
        "[First]\nx=256\ny=330\nwidth=64\nheight=44\n[Pre]\nx=328\ny=330\n[Next]\nx=400\ny=330\n";
    // Replaces the first occurrence of `from`. If `from` is absent, find returns npos and replace
    // throws std::out_of_range, so every `from` must occur in `shipped`.
    const auto with = [&shipped](const std::string& from, const std::string& to) {
        std::string text = shipped;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        // An empty string stands for the shipped text. That is why the empty-dat.dat case writes a
        // single newline instead.
        std::string datDat;                                    // empty: as shipped
        std::function<void(const tl::test::TempFolder&)> harm; // done to the folder besides
        std::string expected;                                  // what is wrong
    };
    // Worked numbers. x=-0x10 is read as hex, giving -16. Button2 at 265 starts 100 pixels after
    // Button1 at 165, which is less than the 160-pixel width, so they overlap. A Diff x of
    // -2147483648 puts the frame at 165 + 2147483648 = 2147483813, reported without wrapping; its
    // y is 150 - 12 = 138.
    const Case cases[] = {
        {"no dat.dat", "", [](const auto& t) { fs::remove(t.Path() / "dat.dat"); },
         "dat.dat is missing or cannot be read"},
        {"an empty dat.dat", "\n", nullptr, "dat.dat holds no number for x in section [Button1]"},
        {"garbage", "\x01\xff[Button1\nx==7", nullptr, "dat.dat holds no number for x in section [Button1]"},
        {"a value that is not a number", with("[Pre]\nx=328", "[Pre]\nx=3x8"), nullptr,
         "dat.dat holds no number for x in section [Pre]"},
        {"a value past 32 bits", with("[Button2]\nx=405", "[Button2]\nx=99999999999"), nullptr,
         "dat.dat holds no number for x in section [Button2]"},
        {"a huge value", with("[Button1]\nx=165", "[Button1]\nx=2147483600"), nullptr,
         "[Button1] (160 x 124 pixels at 2147483600, 150) does not lie inside the 720 x 576 page"},
        {"a huge distance of the frame", with("[Diff]\nx=12", "[Diff]\nx=-2147483648"), nullptr,
         "[Button1] frame.png (182 x 146 pixels at 2147483813, 138) does not lie inside the 720 x 576 page"},
        {"a negative value", with("[Next]\nx=400", "[Next]\nx=-0x10"), nullptr,
         "[Next] (64 x 44 pixels at -16, 330) does not lie inside the 720 x 576 page"},
        {"buttons without a size", with("width=64", "width=0"), nullptr,
         "the buttons of section [First] have no positive size (width 0, height 44)"},
        {"a negative button height", with("height=44", "height=-44"), nullptr,
         "the buttons of section [First] have no positive size (width 64, height -44)"},
        {"title buttons on each other", with("[Button2]\nx=405", "[Button2]\nx=265"), nullptr,
         "the title buttons of sections [Button1] and [Button2] overlap (each is 160 x 124 pixels)"},
        {"a missing picture", "", [](const auto& t) { fs::remove(t.Path() / "pre_mask_red.png"); },
         "pre_mask_red.png is missing or cannot be read"},
        {"a picture that is none", "", [](const auto& t) { t.Write("frame.png", "not a picture"); },
         "frame.png cannot be read as a picture"},
        {"a picture larger than a page", "", [](const auto& t) { t.Write("next.png", PngHeaderOnly(40000, 40000)); },
         "next.png is 40000 x 40000 pixels, larger than a 720 x 576 page"},
        {"a background larger than a page", "",
         [](const auto& t) { tl::SaveJpeg(t.Dir() + "bg_pal.jpg", tl::MakePicture(1024, 576, false), 90); },
         "bg_pal.jpg is 1024 x 576 pixels, larger than a 720 x 576 page"},
        {"a mask background of another size", "",
         [](const auto& t) { tl::SavePng(t.Dir() + "bg_pal_mask.png", tl::MakePicture(704, 576, false)); },
         "bg_pal_mask.png is 704 x 576 pixels, but the page background is 720 x 576"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tl::test::TempFolder folder("tl-template");
        // A fresh copy of template1 for each case, so one case's damage never reaches the next.
        fs::copy(kDist / "template1", folder.Path(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // dat.dat is written before the harm runs. That is why the removal case ends with no
        // dat.dat even though one was just written.
        folder.Write("dat.dat", c.datDat.empty() ? shipped : c.datDat);
        if (c.harm)
            c.harm(folder);
        EXPECT_EQ(tl::MenuTemplateProblem(folder.Dir(), 0),
                  "The menu template in \"" + folder.Path().string() + "\" cannot be used: " + c.expected +
                      ". Please choose another template, or make the disc without menus.");
    }
}

// The layout of a damaged template never wraps around in the arithmetic of
// the pages: a button far out is written as far out, not as some other
// number, and a frame that lies beyond any page stops the drawing.
// The tests' own picture reader refuses a damaged picture and leaves nothing
// behind (libpng leaves a damaged picture by a jump out of its reading).
TEST(TestPictures, ADamagedPngIsRefusedAndNothingIsLeftBehind)
{
    const tl::test::TempFolder temp("tl-png");
    PngPicture picture;
    picture.width = 64;
    picture.height = 48;
    // 64 x 48 x 4 = 12288 bytes, every byte 0x80. The size_t cast makes the product in size_t
    // rather than int.
    picture.rgba.assign(static_cast<std::size_t>(picture.width) * picture.height * 4, 0x80);
    const std::string whole = temp.Dir() + "whole.png";
    tl::test::WriteRgbPng(picture, whole);
    const std::string bytes = tl::test::TempFolder::Read(whole);
    // the signature, the header and the start of the picture data
    const std::string cut = temp.Write("cut.png", bytes.substr(0, 60));
    EXPECT_THROW(tl::test::ReadPng(cut), std::runtime_error);
    // The whole file must still read after the failed read, so the failure leaves the reader
    // usable.
    EXPECT_EQ(tl::test::ReadPng(whole).width, 64);
}

TEST(MenuTemplates, FarOutLayoutValuesDoNotWrapAround)
{
    tl::TemplateLayout layout;
    // 2147483600 + 160 and 2147483640 + 124 both exceed int's maximum; the expected line carries
    // the exact sums 2147483760 and 2147483764.
    layout.button1 = {2147483600, 2147483640};
    // With a width of 2147483647, x1 is -2147483600 + 2147483647 = 47.
    layout.first = {-2147483600, 0};
    layout.buttonWidth = 2147483647;
    layout.buttonHeight = 44;
    const std::vector<std::string> lines = tl::SubpictureXmlLines("/t/", layout, 1, 0);
    // Matched as exact strings, including the two spaces before name.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "<button x0=\"2147483600\" y0=\"2147483640\" x1=\"2147483760\" y1=\"2147483764\"  "
                        "name=\"Button1\" />"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "<button x0=\"-2147483600\" y0=\"0\" x1=\"47\" y1=\"44\"  name=\"first\" />"),
              lines.end());
}

// The names and the disc title have their own places: inside what every
// television shows (the title-safe area of PAL and of NTSC), clear of the
// frames and the buttons; and a title's button, which covers its name, meets
// no other button.
TEST_P(InstalledTemplate, CaptionsLieInTheSafeAreaAndButtonsWithTheirNamesDoNotMeet)
{
    // The library readers take the folder with a trailing slash.
    const std::string dir = Dir().string() + "/";
    ASSERT_TRUE(fs::is_regular_file(Dir() / "captions.dat"));
    const tl::TemplateLayout layout = tl::ReadTemplateLayout(dir);
    const tl::CaptionLayout captions = tl::ReadCaptionLayout(dir, layout);
    // Only the part of the page that is title-safe on both PAL and NTSC counts.
    const tl::TextArea safe = tl::Intersect(tl::TitleSafeArea(720, 576), tl::TitleSafeArea(720, 480));
    const auto inside = [](const tl::TextArea& a, const tl::TextArea& b) {
        return a.x >= b.x && a.y >= b.y && a.Right() <= b.Right() && a.Bottom() <= b.Bottom();
    };
    // Two areas meet when their intersection is not empty. As with the half-open Rect above, this
    // is taken to mean edges that only touch do not meet.
    const auto meet = [](const tl::TextArea& a, const tl::TextArea& b) { return !tl::Intersect(a, b).Empty(); };

    const PngPicture frame = tl::test::ReadPng(File("frame.png"));
    const tl::TemplatePoint buttons[] = {layout.button1, layout.button2};
    std::vector<tl::TextArea> frames;
    for (const tl::TemplatePoint& b : buttons)
        frames.push_back({b.x - layout.diff.x, b.y - layout.diff.y, frame.width, frame.height});
    std::vector<tl::TextArea> navigation;
    for (const tl::TemplatePoint& n : {layout.first, layout.pre, layout.next})
        navigation.push_back({n.x, n.y, layout.buttonWidth, layout.buttonHeight});

    // The disc title and the two title captions, which must stay clear of every frame, every
    // navigation button and each other.
    std::vector<tl::TextArea> texts = {captions.title, captions.captions[0], captions.captions[1]};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE("text area " + std::to_string(i));
        EXPECT_FALSE(texts[i].Empty());
        EXPECT_TRUE(inside(texts[i], safe));
        for (const tl::TextArea& f : frames)
            EXPECT_FALSE(meet(texts[i], f));
        for (const tl::TextArea& n : navigation)
            EXPECT_FALSE(meet(texts[i], n));
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(meet(texts[i], texts[j]));
    }
    // Room for a line of each size.
    EXPECT_GE(captions.title.height, captions.titleStyle.pixelSize);
    EXPECT_GE(captions.captions[0].height, captions.captionStyle.pixelSize);
    // The caption size must not fall below the library's smallest text size.
    EXPECT_GE(captions.captionStyle.pixelSize, tl::kMinTextPixelSize);

    // Each title button's area is derived from the button's position together with its caption, so
    // the name is covered by the button.
    std::vector<tl::TextArea> all = {tl::TitleButtonArea(layout.button1, captions.captions[0]),
                                     tl::TitleButtonArea(layout.button2, captions.captions[1])};
    all.insert(all.end(), navigation.begin(), navigation.end());
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Every button, its caption included, must lie on the smaller NTSC page.
        EXPECT_TRUE(inside(all[i], {0, 0, 720, 480})) << "button " << i;
        for (std::size_t j = i + 1; j < all.size(); ++j)
            EXPECT_FALSE(meet(all[i], all[j])) << "buttons " << i << " and " << j;
    }
}

std::vector<int> TemplateNumbers()
{
    std::vector<int> numbers;
    // The numbers run 1 to N, following the same gap-stopping count as InstalledTemplates.
    for (std::size_t k = 1; k <= InstalledTemplates().size(); ++k)
        numbers.push_back(static_cast<int>(k));
    return numbers;
}

// Each instance is named after its folder, template1, template2 and so on, so a failure names the
// template directly.
INSTANTIATE_TEST_SUITE_P(Shipped, InstalledTemplate, ::testing::ValuesIn(TemplateNumbers()),
                         [](const ::testing::TestParamInfo<int>& p) { return "template" + std::to_string(p.param); });

} // namespace
