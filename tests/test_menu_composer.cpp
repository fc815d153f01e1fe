// Step 2: menu pages drawn from small generated templates, the pictures they
// are made of, and the menu-image worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "platform/Error.h"
#include "authoring/MenuComposer.h"
#include "authoring/Picture.h"
#include "lang/Catalogue.h"
#include "support/TempFolder.h"
#include "support/TestLoop.h"

using namespace tl;
using tl::test::TempFolder;
using tl::test::TestLoop;
namespace fs = std::filesystem;

namespace {

using Rgb = std::array<int, 3>;

// ---- fixture colours and geometry -------------------------------------------------

constexpr int kPageW = 160;
// The page is 160 x 120 pixels; both backgrounds and both mask backgrounds are written at this
// size, and a mask background of any other size is one of the damaged cases below.
constexpr int kPageH = 120;
// PAL and NTSC backgrounds differ in colour so a test can tell which one videoFormat picked: 0
// gives the PAL one and 1 the NTSC one.
const Rgb kPalBackground{30, 60, 90};
const Rgb kNtscBackground{90, 30, 60};
const Rgb kFrameColour{240, 220, 20};
// Title k's thumbnail is filled with kThumbColours[k % 5], so in a five-title run no two titles on
// a page share a colour and a misplaced thumbnail shows up.
const Rgb kThumbColours[] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 200}, {120, 0, 120}};
// Each navigation picture has its own colour, so a sampled page pixel shows which button was drawn
// there.
const Rgb kFirstColour{250, 130, 0};
const Rgb kPreColour{0, 200, 200};
const Rgb kNextColour{255, 255, 255};
// Mask shapes: the blue mask uses one colour per shape, the red mask another.
const Rgb kBlueFrame{0, 0, 255};
const Rgb kRedFrame{255, 0, 0};
// The navigation mask colours differ from the frame mask colours, so a mask's set of colours shows
// which shapes reached it.
const Rgb kBlueNav{0, 128, 255};
const Rgb kRedNav{255, 128, 0};

// Thumbnails are 32 x 24 here, the frame 48 x 40 with an 8-pixel ring, drawn
// Diff = (8, 8) up and left of each thumbnail, so the ring's inside is exactly
// the thumbnail.
constexpr int kThumbW = 32;
constexpr int kThumbH = 24;
// The frame is the thumbnail plus the ring on each side: 32 + 2 * 8 = 48 wide and 24 + 2 * 8 = 40
// high.
constexpr int kFrameW = 48;
constexpr int kFrameH = 40;
constexpr int kRing = 8;

// Template layout text in the INI form the reader expects, with CRLF line ends. Diff's x is
// written as hex 0x8 and still places the frames at 8, so hex must parse. Frames land at (16 - 8,
// 16 - 8) = (8, 8) and (96 - 8, 16 - 8) = (88, 8); only First gives a size.
std::string DatDat()
{
    return "[Button1]\r\nx=16\r\ny=16\r\n[Button2]\r\nx=96\r\ny=16\r\n[Diff]\r\nx=0x8\r\ny=8\r\n"
           "[First]\r\nx=8\r\ny=80\r\nwidth=24\r\nheight=24\r\n[Pre]\r\nx=64\r\ny=80\r\n[Next]\r\nx=120\r\ny=80\r\n";
}

// The alpha byte is set even when hasAlpha is false, since pictures keep four bytes per pixel
// either way.
Picture Solid(int w, int h, const Rgb& c, int alpha = 255, bool hasAlpha = false)
{
    Picture p = MakePicture(w, h, hasAlpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = p.Pixel(x, y);
            px[0] = static_cast<std::uint8_t>(c[0]);
            px[1] = static_cast<std::uint8_t>(c[1]);
            px[2] = static_cast<std::uint8_t>(c[2]);
            px[3] = static_cast<std::uint8_t>(alpha);
        }
    return p;
}

// A ring of the given colour, transparent inside; one semi-transparent
// pixel (alpha 100, at (1, 0)) shows that such pixels never reach a mask.
Picture Ring(const Rgb& c)
{
    // Clears alpha on x 8..39 and y 8..31: a 32 x 24 hole, which is exactly the thumbnail's size.
    Picture p = Solid(kFrameW, kFrameH, c, 255, true);
    for (int y = kRing; y < kFrameH - kRing; ++y)
        for (int x = kRing; x < kFrameW - kRing; ++x)
            p.Pixel(x, y)[3] = 0;
    // The test checks mask pixel (9, 8), this pixel's place once the frame sits at (8, 8), and
    // expects black there.
    p.Pixel(1, 0)[3] = 100;
    return p;
}

// A navigation button: left half opaque, right half fully transparent.
Picture HalfButton(const Rgb& c)
{
    // Columns 12 to 23 are cleared, so only the left 12 x 24 shows on the page; the matching masks
    // are solid and cover the full 24 x 24.
    Picture p = Solid(24, 24, c, 255, true);
    for (int y = 0; y < 24; ++y)
        for (int x = 12; x < 24; ++x)
            p.Pixel(x, y)[3] = 0;
    return p;
}

// Writes a complete template and N thumbnails; returns the run's inputs.
struct Fixture {
    // Every file of the run lives under this one temporary folder.
    TempFolder root{"tl-menu"};
    MenuRunInputs run;

    // tempName lets a test choose a working folder whose name has blanks or quotes.
    explicit Fixture(int titles, int videoFormat = 0, const std::string& tempName = "work")
    {
        run.titleCount = titles;
        run.videoFormat = videoFormat;
        // The folder paths end in '/' because file names are appended to them directly.
        run.templateDir = root.Dir() + "template1/";
        run.tempDir = root.Dir() + tempName + "/";
        run.resourcesDir = root.Dir() + "resources/";
        fs::create_directories(run.templateDir);
        fs::create_directories(run.tempDir);
        const std::string& m = run.templateDir;
        root.Write("template1/dat.dat", DatDat());
        SaveJpeg(m + "bg_pal.jpg", Solid(kPageW, kPageH, kPalBackground), 95);
        SaveJpeg(m + "bg_ntsc.jpg", Solid(kPageW, kPageH, kNtscBackground), 95);
        // Opaque black mask backgrounds without alpha; the first test expects the written masks to
        // keep that lack of alpha.
        SavePng(m + "bg_pal_mask.png", Solid(kPageW, kPageH, {0, 0, 0}));
        SavePng(m + "bg_ntsc_mask.png", Solid(kPageW, kPageH, {0, 0, 0}));
        SavePng(m + "frame.png", Ring(kFrameColour));
        SavePng(m + "frame_mask_blue.png", Ring(kBlueFrame));
        SavePng(m + "frame_mask_red.png", Ring(kRedFrame));
        SavePng(m + "first.png", HalfButton(kFirstColour));
        SavePng(m + "pre.png", HalfButton(kPreColour));
        SavePng(m + "next.png", HalfButton(kNextColour));
        // Navigation masks are solid squares, unlike the half-transparent navigation pictures.
        for (const char* name : {"first", "pre", "next"}) {
            SavePng(m + name + "_mask_blue.png", Solid(24, 24, kBlueNav));
            SavePng(m + name + "_mask_red.png", Solid(24, 24, kRedNav));
        }
        // Thumbnails are named 0.jpg, 1.jpg and so on by title index; the worker tests expect all
        // of them deleted when it ends.
        for (int k = 0; k < titles; ++k)
            SaveJpeg(run.tempDir + std::to_string(k) + ".jpg", Solid(kThumbW, kThumbH, kThumbColours[k % 5]), 95);
    }
};

Rgb At(const Picture& p, int x, int y)
{
    const std::uint8_t* px = p.Pixel(x, y);
    return {px[0], px[1], px[2]};
}

// JPEG is lossy: flat areas come back within a few steps.
::testing::AssertionResult Near(const Rgb& got, const Rgb& want, const char* where)
{
    // Each channel may be off by up to 12 steps, which covers JPEG's rounding on flat areas.
    for (int c = 0; c < 3; ++c)
        if (std::abs(got[static_cast<std::size_t>(c)] - want[static_cast<std::size_t>(c)]) > 12)
            return ::testing::AssertionFailure() << where << ": got (" << got[0] << "," << got[1] << "," << got[2]
                                                 << ") want (" << want[0] << "," << want[1] << "," << want[2] << ")";
    return ::testing::AssertionSuccess();
}

std::set<Rgb> Colours(const Picture& p)
{
    std::set<Rgb> colours;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            colours.insert(At(p, x, y));
    return colours;
}

} // namespace

// ---- one page, both slot counts ---------------------------------------------------------

TEST(MenuComposer, PagePictureAndMasksForOneAndTwoTitles)
{
    struct Case {
        int titles;
        bool secondSlot;
    };
    // With one title the second slot must stay plain background; with two it holds title 2.
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE("titles " + std::to_string(c.titles));
        Fixture f(c.titles);
        const TemplateLayout layout = ReadTemplateLayout(f.run.templateDir);
        DrawMenuPage(f.run, layout, 0);

        const Picture page = LoadJpeg(f.run.tempDir + "menu_0.jpg");
        ASSERT_EQ(page.width, kPageW);
        ASSERT_EQ(page.height, kPageH);
        // The thumbnail's corner sits exactly on the Button point (a few pixels
        // in, away from JPEG block edges), the frame ring Diff further out,
        // and the frame's transparent middle lets the thumbnail through.
        EXPECT_TRUE(Near(At(page, 16 + 10, 16 + 10), kThumbColours[0], "thumbnail 1"));
        // (11, 11) lies in the ring's top-left band, which spans 8..15 on both axes.
        EXPECT_TRUE(Near(At(page, 16 - 8 + 3, 16 - 8 + 3), kFrameColour, "frame 1 ring"));
        EXPECT_TRUE(Near(At(page, 4, 4), kPalBackground, "background"));
        if (c.secondSlot) {
            EXPECT_TRUE(Near(At(page, 96 + 10, 16 + 10), kThumbColours[1], "thumbnail 2"));
            EXPECT_TRUE(Near(At(page, 96 - 8 + 3, 16 - 8 + 3), kFrameColour, "frame 2 ring"));
        } else {
            EXPECT_TRUE(Near(At(page, 96 + 10, 16 + 10), kPalBackground, "no thumbnail 2"));
            EXPECT_TRUE(Near(At(page, 96 - 8 + 3, 16 - 8 + 3), kPalBackground, "no frame 2"));
        }
        // Navigation buttons: the opaque half shows, the transparent half does not.
        EXPECT_TRUE(Near(At(page, 8 + 4, 80 + 12), kFirstColour, "first"));
        EXPECT_TRUE(Near(At(page, 64 + 4, 80 + 12), kPreColour, "pre"));
        EXPECT_TRUE(Near(At(page, 120 + 4, 80 + 12), kNextColour, "next"));
        // x 140 is Next's transparent half (132..143), so the background shows through.
        EXPECT_TRUE(Near(At(page, 120 + 20, 80 + 12), kPalBackground, "next, transparent half"));

        struct MaskCase {
            const char* file;
            Rgb frame;
            Rgb nav;
        };
        for (const MaskCase& m : {MaskCase{"menu_0_mask_blue.png", kBlueFrame, kBlueNav},
                                  MaskCase{"menu_0_mask_red.png", kRedFrame, kRedNav}}) {
            SCOPED_TRACE(m.file);
            const Picture mask = LoadPng(f.run.tempDir + m.file);
            // The mask follows its background, which was written without alpha.
            EXPECT_FALSE(mask.hasAlpha); // like the mask background
            ASSERT_EQ(mask.width, kPageW);
            EXPECT_EQ(At(mask, 8, 8), m.frame); // ring corner: Button1 - Diff
            // The ring's top-right corner: 8 + 48 - 1 = 55.
            EXPECT_EQ(At(mask, 8 + kFrameW - 1, 8), m.frame);
            // Pixel (7, 8) lies just left of the frame, so it must stay the black mask background.
            EXPECT_EQ(At(mask, 7, 8), (Rgb{0, 0, 0}));
            EXPECT_EQ(At(mask, 9, 8), (Rgb{0, 0, 0}));             // the alpha-100 pixel
            EXPECT_EQ(At(mask, 16 + 10, 16 + 10), (Rgb{0, 0, 0})); // inside the ring
            // The whole 24 x 24 navigation mask is drawn, including the part under the picture's
            // transparent half.
            EXPECT_EQ(At(mask, 8, 80), m.nav);
            EXPECT_EQ(At(mask, 8 + 23, 80 + 23), m.nav);
            EXPECT_EQ(At(mask, 64, 80), m.nav);
            EXPECT_EQ(At(mask, 120, 80), m.nav);
            // (88, 8) is frame 2's corner, 96 - 8; it is coloured only when a second title exists.
            EXPECT_EQ(At(mask, 88, 8), (c.secondSlot ? m.frame : Rgb{0, 0, 0}));
            // Nothing but the template's own colours; the ring corner drawn
            // at alpha 100 did not blend in a new one.
            std::set<Rgb> expected = {{0, 0, 0}, m.frame, m.nav};
            EXPECT_EQ(Colours(mask), expected);
        }
    }
}

TEST(MenuComposer, PagesTakeTitlesTwoAtATimeAndTheTvSystemPicksTheBackgrounds)
{
    // Three NTSC titles: page 0 holds titles 1 and 2, page 1 holds title 3 in its first slot.
    Fixture f(3, 1);
    const TemplateLayout layout = ReadTemplateLayout(f.run.templateDir);
    DrawMenuPage(f.run, layout, 0);
    DrawMenuPage(f.run, layout, 1);
    const Picture page0 = LoadJpeg(f.run.tempDir + "menu_0.jpg");
    const Picture page1 = LoadJpeg(f.run.tempDir + "menu_1.jpg");
    EXPECT_TRUE(Near(At(page0, 4, 4), kNtscBackground, "NTSC background"));
    EXPECT_TRUE(Near(At(page0, 106, 26), kThumbColours[1], "page 0, title 2"));
    EXPECT_TRUE(Near(At(page1, 26, 26), kThumbColours[2], "page 1, title 3"));
    // Page 1's second slot is empty, so the NTSC background shows at (106, 26).
    EXPECT_TRUE(Near(At(page1, 106, 26), kNtscBackground, "page 1 has one title"));
}

TEST(MenuComposer, PageIsABaselineJpegAtQualityNinety)
{
    Fixture f(1);
    DrawMenuPage(f.run, ReadTemplateLayout(f.run.templateDir), 0);
    const std::string bytes = TempFolder::Read(f.run.tempDir + "menu_0.jpg");
    // 0xFF 0xC0 is the JPEG start-of-frame marker for baseline coding, 0xFF 0xC2 the one for
    // progressive.
    EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos); // baseline frame
    EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos); // no progressive frame
    // The first luminance quantizer: 16 scaled to quality 90 is 3.
    const auto dqt = bytes.find("\xFF\xDB");
    ASSERT_NE(dqt, std::string::npos);
    EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(bytes[dqt + 5])), 3);
}

TEST(MenuComposer, MaskBackgroundWithAlphaKeepsIt)
{
    Fixture f(1);
    // A fully transparent mask background with alpha replaces the opaque one.
    SavePng(f.run.templateDir + "bg_pal_mask.png", Solid(kPageW, kPageH, {0, 0, 0}, 0, true));
    DrawMenuPage(f.run, ReadTemplateLayout(f.run.templateDir), 0);
    const Picture mask = LoadPng(f.run.tempDir + "menu_0_mask_blue.png");
    EXPECT_TRUE(mask.hasAlpha);
    // The untouched background pixel keeps alpha 0, while the ring corner at (8, 8) is drawn
    // opaque.
    EXPECT_EQ(mask.Pixel(4, 4)[3], 0);
    EXPECT_EQ(mask.Pixel(8, 8)[3], 255);
    EXPECT_EQ(At(mask, 8, 8), kBlueFrame);
}

TEST(MenuComposer, DrawingIsCutOffAtThePageEdges)
{
    // Garbage in dat.dat gives 0: the frame then lands partly off the page.
    Fixture f(1);
    // Both Button1 values are unreadable and every other section is missing, so each is taken as
    // 0. The frame then starts at (-8, -8) and the thumbnail at (0, 0).
    f.root.Write("template1/dat.dat", "[Button1]\r\nx=zz\r\ny=\r\n[Diff]\r\nx=8\r\ny=8\r\n");
    DrawMenuPage(f.run, ReadTemplateLayout(f.run.templateDir), 0);
    const Picture mask = LoadPng(f.run.tempDir + "menu_0_mask_red.png");
    EXPECT_EQ(At(mask, 0, 0), kRedNav);    // all three buttons at (0, 0), drawn last
    // x 35 is frame column 43, inside the right band (40..47), and y 0 is frame row 8.
    EXPECT_EQ(At(mask, 35, 0), kRedFrame); // the ring's right side
    const Picture page = LoadJpeg(f.run.tempDir + "menu_0.jpg");
    // (20, 12) lies inside the thumbnail at 0..31 by 0..23.
    EXPECT_TRUE(Near(At(page, 20, 12), kThumbColours[0], "thumbnail at 0,0"));
}

// ---- pictures of other kinds ---------------------------------------------------------

namespace {

void WriteCmykJpeg(const std::string& path)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer with malloc, so it is released with free once it
    // is copied to the file.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 4;
    // With CMYK input, jpeg_set_defaults also picks CMYK for the stored colour space, so the file
    // is a CMYK JPEG.
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(16 * 4, 128);
    while (cinfo.next_scanline < 16) {
        unsigned char* rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(buffer, 1, size, out);
    std::fclose(out);
    std::free(buffer);
}

// A 4-colour palette PNG whose entry 0 is fully transparent, as image
// editors save flat masks.
void WritePalettePng(const std::string& path, int w, int h, const Rgb& colour)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    // Bit depth 2 gives four palette entries per pixel index.
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 2, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4] = {
        {0, 0, 0},
        {static_cast<png_byte>(colour[0]), static_cast<png_byte>(colour[1]), static_cast<png_byte>(colour[2])},
        {1, 2, 3},
        {4, 5, 6}};
    png_set_PLTE(png, info, palette, 4);
    // A one-entry tRNS makes entry 0 fully transparent; the other entries stay opaque.
    png_byte alpha[1] = {0};
    png_set_tRNS(png, info, alpha, 1, nullptr);
    png_write_info(png, info);
    // left half index 0 (transparent), right half index 1
    std::vector<png_byte> row(static_cast<std::size_t>((w * 2 + 7) / 8), 0);
    for (int x = w / 2; x < w; ++x)
        row[static_cast<std::size_t>(x / 4)] |= static_cast<png_byte>(1 << (6 - 2 * (x % 4)));
    // Every row is the same, so the transparent half is the left 12 columns across the full
    // height.
    for (int y = 0; y < h; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

} // namespace

TEST(MenuComposer, PaletteMaskShapesWithATransparentEntryDrawExactly)
{
    Fixture f(1);
    // Replaces First's blue mask with the palette picture: left half transparent, right half the
    // colour (10, 20, 250).
    WritePalettePng(f.run.templateDir + "first_mask_blue.png", 24, 24, {10, 20, 250});
    DrawMenuPage(f.run, ReadTemplateLayout(f.run.templateDir), 0);
    const Picture mask = LoadPng(f.run.tempDir + "menu_0_mask_blue.png");
    // (10, 82) is in the transparent left half and (28, 82) in the right half.
    EXPECT_EQ(At(mask, 8 + 2, 80 + 2), (Rgb{0, 0, 0}));      // transparent entry
    EXPECT_EQ(At(mask, 8 + 20, 80 + 2), (Rgb{10, 20, 250})); // the shape's own colour
}

TEST(MenuComposer, UnusableTemplatePicturesFailNamingTheFile)
{
    struct Case {
        const char* name;
        std::string file; // the damaged file, in the template folder
        void (*damage)(const std::string& path);
        const char* expected; // part of the error text
    };
    // Each case damages one template file and expects the error text to name either that file or
    // what is wrong with it.
    const Case cases[] = {
        {"missing picture", "pre_mask_red.png", [](const std::string& p) { fs::remove(p); }, "pre_mask_red.png"},
        {"mask background of another size", "bg_pal_mask.png",
         [](const std::string& p) {
             // 100 x 80 against the 160 x 120 page; the message must give the wrong size.
             SavePng(p, Solid(100, 80, {0, 0, 0}));
         },
         "100 x 80"},
        {"CMYK background", "bg_pal.jpg", [](const std::string& p) { WriteCmykJpeg(p); }, "CMYK"},
        {"JPEG where a PNG belongs", "frame.png",
         [](const std::string& p) {
             SaveJpeg(p, Solid(8, 8, {1, 2, 3}), 90);
         },
         "is not a PNG picture"},
        {"truncated PNG", "next.png",
         [](const std::string& p) {
             const std::string bytes = TempFolder::Read(p);
             std::FILE* out = std::fopen(p.c_str(), "wb");
             std::fwrite(bytes.data(), 1, bytes.size() / 2, out);
             std::fclose(out);
         },
         "next.png"},
        {"empty JPEG", "bg_pal.jpg", [](const std::string& p) { std::fclose(std::fopen(p.c_str(), "wb")); },
         "bg_pal.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case, so one case's damage never reaches the next.
        Fixture f(1);
        c.damage(f.run.templateDir + c.file);
        try {
            DrawMenuPage(f.run, ReadTemplateLayout(f.run.templateDir), 0);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// Layout values far out never wrap around into a point on the page: a frame
// that would lie beyond any page stops the drawing, and no page is written.
TEST(MenuComposer, AFrameFarOutsideThePageStopsTheDrawing)
{
    Fixture f(1);
    TemplateLayout layout = ReadTemplateLayout(f.run.templateDir);
    // Subtracting Diff's 100 from this x would go below the range of int. The test expects an
    // error that names the frame, and no page file.
    layout.button1 = {std::numeric_limits<int>::min() + 5, 10};
    layout.diff = {100, 0};
    try {
        DrawMenuPage(f.run, layout, 0);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("frame"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(f.run.tempDir + "menu_0.jpg"));
}

TEST(MenuComposer, MissingThumbnailFails)
{
    Fixture f(2);
    fs::remove(f.run.tempDir + "1.jpg");
    // Title 2's thumbnail belongs on page 0, so drawing page 0 cannot finish.
    EXPECT_THROW(DrawMenuPage(f.run, ReadTemplateLayout(f.run.templateDir), 0), Error);
}

// ---- the worker -----------------------------------------------------------------------

namespace {

// Records every report from the worker and notes whether each came on the thread that built it.
struct Recorder : WorkerObserver {
    std::vector<int> progress;
    std::vector<std::string> info;
    bool finished = false;
    bool ok = false;
    std::string reason;
    // Taken when the Recorder is built, on the test thread that also runs the loop.
    std::thread::id loopThread = std::this_thread::get_id();
    bool allOnLoop = true;

    void Check() { allOnLoop = allOnLoop && std::this_thread::get_id() == loopThread; }
    void OnProgress(int percent) override
    {
        Check();
        progress.push_back(percent);
    }
    void OnInfo(const std::string& text) override
    {
        Check();
        info.push_back(text);
    }
    void OnFinished(bool success, const std::string& why) override
    {
        Check();
        finished = true;
        ok = success;
        reason = why;
    }
};

bool ThumbnailsLeft(const MenuRunInputs& run)
{
    for (int k = 0; k < run.titleCount; ++k)
        if (fs::exists(run.tempDir + std::to_string(k) + ".jpg"))
            return true;
    return false;
}

} // namespace

TEST(MenuImageWorker, DrawsEveryPageWithItsProgressSequence)
{
    // Starts from a fresh catalogue so the info and error texts match the strings expected below.
    ResetCatalogue();
    // Five titles at two per page give three pages, 0 to 2.
    Fixture f(5); // three pages
    TestLoop loop;
    Recorder rec;
    std::vector<std::chrono::milliseconds> pauses;
    // The last argument takes the place of waiting: each pause is recorded instead of slept.
    TBulidMenuImageThread worker(loop, rec, f.run, [&](std::chrono::milliseconds d) { pauses.push_back(d); });
    worker.Start();
    ASSERT_TRUE(loop.RunUntil([&] { return rec.finished; }));

    EXPECT_TRUE(rec.ok) << rec.reason;
    EXPECT_EQ(rec.reason, "");
    EXPECT_TRUE(rec.allOnLoop);
    EXPECT_EQ(rec.info, (std::vector<std::string>{"Burn DVD Step 2 - Buliding menu images..."}));
    // The values 26, 52 and 78, one per page, come between 50 and 60; the rest rise in steps of
    // 10.
    EXPECT_EQ(rec.progress, (std::vector<int>{0, 10, 20, 30, 40, 50, 26, 52, 78, 60, 70, 80, 90, 100}));
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(8, std::chrono::milliseconds(500)));
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(fs::exists(MenuPagePicturePath(f.run.tempDir, p)));
        EXPECT_TRUE(fs::exists(MenuPageMaskBluePath(f.run.tempDir, p)));
        EXPECT_TRUE(fs::exists(MenuPageMaskRedPath(f.run.tempDir, p)));
    }
    EXPECT_FALSE(fs::exists(MenuPagePicturePath(f.run.tempDir, 3)));
    // On success every thumbnail has been removed from the working folder.
    EXPECT_FALSE(ThumbnailsLeft(f.run));
}

TEST(MenuImageWorker, MissingPictureFailsAfterWhatWasDrawnAndStillRemovesThumbnails)
{
    ResetCatalogue();
    Fixture f(2);
    // Page 0's picture and blue mask are written before the red mask needs this file, so the
    // failure comes part-way through the page.
    fs::remove(f.run.templateDir + "pre_mask_red.png");
    TestLoop loop;
    Recorder rec;
    TBulidMenuImageThread worker(loop, rec, f.run, [](std::chrono::milliseconds) {});
    worker.Start();
    ASSERT_TRUE(loop.RunUntil([&] { return rec.finished; }));

    EXPECT_FALSE(rec.ok);
    // rfind with position 0 tests only the start, so this checks the reason begins with the text.
    EXPECT_EQ(rec.reason.rfind("Create a menu picture error!", 0), 0u) << rec.reason;
    EXPECT_NE(rec.reason.find("pre_mask_red.png"), std::string::npos) << rec.reason;
    // A failed run reports no per-page values, yet progress still ends at 100.
    EXPECT_EQ(rec.progress, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_TRUE(fs::exists(f.run.tempDir + "menu_0.jpg"));
    EXPECT_TRUE(fs::exists(f.run.tempDir + "menu_0_mask_blue.png"));
    EXPECT_FALSE(fs::exists(f.run.tempDir + "menu_0_mask_red.png"));
    EXPECT_FALSE(ThumbnailsLeft(f.run));
}

TEST(MenuImageWorker, MissingTemplateFolderFails)
{
    Fixture f(1);
    // No template0 folder exists; the error must name its PAL background path.
    f.run.templateDir = f.root.Dir() + "template0/";
    TestLoop loop;
    Recorder rec;
    TBulidMenuImageThread worker(loop, rec, f.run, [](std::chrono::milliseconds) {});
    worker.Start();
    ASSERT_TRUE(loop.RunUntil([&] { return rec.finished; }));
    EXPECT_FALSE(rec.ok);
    EXPECT_NE(rec.reason.find("template0/bg_pal.jpg"), std::string::npos) << rec.reason;
    EXPECT_FALSE(ThumbnailsLeft(f.run));
}

TEST(MenuImageWorker, WorkingFolderWithBlanksAmpersandAndQuotes)
{
    // A working folder name with blanks, double and single quotes and an ampersand.
    Fixture f(2, 0, "my \"menu\" & 'work' dir");
    TestLoop loop;
    Recorder rec;
    TBulidMenuImageThread worker(loop, rec, f.run, [](std::chrono::milliseconds) {});
    worker.Start();
    ASSERT_TRUE(loop.RunUntil([&] { return rec.finished; }));
    EXPECT_TRUE(rec.ok) << rec.reason;
    EXPECT_TRUE(fs::exists(f.run.tempDir + "menu_0_mask_red.png"));
    EXPECT_FALSE(ThumbnailsLeft(f.run));
}

TEST(MenuImageWorker, CancelEndsThePausesAndReportsNothingMore)
{
    Fixture f(2);
    TestLoop loop;
    Recorder rec;
    // Without a pause function the worker really waits 500 ms at each pause.
    TBulidMenuImageThread worker(loop, rec, f.run); // real 500 ms pauses
    worker.Start();
    // Waits until the worker has reported once, so Cancel lands while it is running.
    ASSERT_TRUE(loop.RunUntil([&] { return !rec.progress.empty(); }));
    const auto start = std::chrono::steady_clock::now();
    worker.Cancel(); // waits for the thread
    // Two seconds is far less than the run's eight 500 ms pauses, so Cancel must have ended the
    // pause in progress.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    const std::size_t seen = rec.progress.size();
    // Lets the loop deliver anything still queued; no further progress and no finish may arrive.
    loop.RunFor(std::chrono::milliseconds(50));
    EXPECT_EQ(rec.progress.size(), seen);
    EXPECT_FALSE(rec.finished);
    EXPECT_FALSE(ThumbnailsLeft(f.run));
}

TEST(MenuImageWorker, ObserverMayDestroyTheWorkerWhenItEnds)
{
    Fixture f(1);
    TestLoop loop;
    // Destroys the worker from inside its own OnFinished report; the run must still end normally.
    struct Owner : Recorder {
        std::unique_ptr<TBulidMenuImageThread> worker;
        void OnFinished(bool success, const std::string& why) override
        {
            Recorder::OnFinished(success, why);
            worker.reset();
        }
    } owner;
    owner.worker = std::make_unique<TBulidMenuImageThread>(loop, owner, f.run, [](std::chrono::milliseconds) {});
    owner.worker->Start();
    ASSERT_TRUE(loop.RunUntil([&] { return owner.finished; }));
    EXPECT_TRUE(owner.ok);
    EXPECT_EQ(owner.worker, nullptr);
}
