// The four programs of the menu video chain: how each one's command line
// becomes the Debian tool's, what a wrong one gives, and one page made the way
// menu.bat makes it, from a shipped template's background and masks to the
// final menu video with its button subpicture.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/DvdXmlWriter.h"
#include "authoring/MenuToolAdapters.h"
#include "platform/BatchInterpreter.h"
#include "platform/IniFile.h"
#include "support/ChildProgram.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

namespace fs = std::filesystem;
using tl::MenuTool;

namespace {

// Every installed program, template folder and resource below is looked up under this folder.
// TESSALINE_DIST_DIR comes from the build, and the trailing slash added here lets names be
// appended directly.
const std::string kDist = std::string(TESSALINE_DIST_DIR) + "/";

// ---- the argument mapping -------------------------------------------------------

struct MappingCase {
    // Used as the test name by the name generator, so each label must be unique and made only of
    // letters and digits.
    const char* what;
    MenuTool tool;
    std::vector<std::string> args;
    std::string program;               // expected tool; empty when an error is expected
    std::vector<std::string> expected; // its arguments, or
    std::string error;                 // a text the error names
};

// gtest finds this overload by argument-dependent lookup in this namespace and uses it to print a
// case in failure messages. Printing just the label keeps messages short instead of dumping the
// argument vectors.
void PrintTo(const MappingCase& c, std::ostream* os)
{
    *os << c.what;
}

class MenuToolMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(MenuToolMapping, Maps)
{
    const MappingCase& c = GetParam();
    // MapMenuToolArguments returns program, arguments and error together. Success is recognised
    // only by an empty error.
    const tl::MappedToolCommand mapped = tl::MapMenuToolArguments(c.tool, c.args);
    // A case with an empty program is an error case: only the substring check on the error runs,
    // and program and arguments are ignored. Otherwise the error must be empty, and program and
    // argument list must match exactly, order included.
    if (c.program.empty()) {
        EXPECT_NE(mapped.error.find(c.error), std::string::npos) << "error was: " << mapped.error;
        return;
    }
    EXPECT_EQ(mapped.error, "");
    EXPECT_EQ(mapped.program, c.program);
    EXPECT_EQ(mapped.args, c.expected);
}

// The space in this folder name shows that arguments travel as separate vector entries, so no
// quoting is added or expected.
const std::string kT = "/tmp/run 1/";

// Each case is one command line as menu.bat writes it for a program, or a broken variant of it.
// The expected arguments show the normalisation. StillStream's options come out in the fixed order
// -n, -I, -f, -j, whatever order they came in. VideoEncoder gains -a 2 before -o. Percent signs
// are doubled only in names a tool reads as a printf format: jpeg2yuv's -j and mplex's -o, but not
// mplex's inputs. A subpicture file name starting with a dash gets a ./ prefix, so spumux cannot
// read it as an option.
INSTANTIATE_TEST_SUITE_P(
    MenuBatLines, MenuToolMapping,
    ::testing::Values(
        MappingCase{"StillPal",
                    MenuTool::StillStream,
                    {"-n", "50", "-I", "p", "-f", "25", "-j", kT + "menu_0.jpg"},
                    "jpeg2yuv",
                    {"-n", "50", "-I", "p", "-f", "25", "-j", kT + "menu_0.jpg"},
                    ""},
        // jpeg2yuv reads the picture name as a printf format.
        MappingCase{"StillNtscPercent",
                    MenuTool::StillStream,
                    {"-n", "50", "-I", "p", "-f", "29.97", "-j", "/tmp/50% off/menu_1.jpg"},
                    "jpeg2yuv",
                    {"-n", "50", "-I", "p", "-f", "29.97", "-j", "/tmp/50%% off/menu_1.jpg"},
                    ""},
        MappingCase{"StillOrderFree",
                    MenuTool::StillStream,
                    {"-j", "a.jpg", "-f", "25", "-I", "p", "-n", "5"},
                    "jpeg2yuv",
                    {"-n", "5", "-I", "p", "-f", "25", "-j", "a.jpg"},
                    ""},
        // An unknown TV system leaves {fps} empty in menu.bat.
        MappingCase{"StillEmptyRate",
                    MenuTool::StillStream,
                    {"-n", "50", "-I", "p", "-f", "-j", "a.jpg"},
                    "",
                    {},
                    "option -f needs a value"},
        MappingCase{"StillNoPicture",
                    MenuTool::StillStream,
                    {"-n", "50", "-I", "p", "-f", "25"},
                    "",
                    {},
                    "option -j is missing"},
        MappingCase{"StillBadRate",
                    MenuTool::StillStream,
                    {"-n", "50", "-I", "p", "-f", "fast", "-j", "a.jpg"},
                    "",
                    {},
                    "bad frame rate fast"},
        MappingCase{"StillBadCount",
                    MenuTool::StillStream,
                    {"-n", "0", "-I", "p", "-f", "25", "-j", "a.jpg"},
                    "",
                    {},
                    "bad frame count 0"},
        MappingCase{"StillUnknown",
                    MenuTool::StillStream,
                    {"-n", "50", "-I", "p", "-f", "25", "-j", "a.jpg", "-x", "1"},
                    "",
                    {},
                    "unknown option -x"},
        MappingCase{"StillStray",
                    MenuTool::StillStream,
                    {"-n", "50", "-I", "p", "-f", "25", "-j", "a.jpg", "b.jpg"},
                    "",
                    {},
                    "unexpected argument b.jpg"},
        MappingCase{"StillTwice",
                    MenuTool::StillStream,
                    {"-n", "50", "-n", "40", "-I", "p", "-f", "25", "-j", "a"},
                    "",
                    {},
                    "option -n given twice"},
        // The still picture has square pixels; the menu is a 4:3 picture.
        MappingCase{"EncoderPal",
                    MenuTool::VideoEncoder,
                    {"-n", "p", "-f", "8", "-o", kT + "menu_back_0.m2v"},
                    "mpeg2enc",
                    {"-n", "p", "-f", "8", "-a", "2", "-o", kT + "menu_back_0.m2v"},
                    ""},
        // mpeg2enc takes its output name literally.
        MappingCase{"EncoderNtscPercent",
                    MenuTool::VideoEncoder,
                    {"-n", "n", "-f", "8", "-o", "/t/50%/b.m2v"},
                    "mpeg2enc",
                    {"-n", "n", "-f", "8", "-a", "2", "-o", "/t/50%/b.m2v"},
                    ""},
        MappingCase{"EncoderEmptyNorm",
                    MenuTool::VideoEncoder,
                    {"-n", "-f", "8", "-o", "b.m2v"},
                    "",
                    {},
                    "option -n needs a value"},
        MappingCase{
            "EncoderBadNorm", MenuTool::VideoEncoder, {"-n", "x", "-f", "8", "-o", "b.m2v"}, "", {}, "bad TV norm x"},
        MappingCase{"EncoderNoOutput", MenuTool::VideoEncoder, {"-n", "p", "-f", "8"}, "", {}, "option -o is missing"},
        MappingCase{"Muxer",
                    MenuTool::Muxer,
                    {"-f", "8", "-o", kT + "menu_0.mpg", kT + "menu_back_0.m2v", "/x/resources/silence.mp2"},
                    "mplex",
                    {"-f", "8", "-o", kT + "menu_0.mpg", kT + "menu_back_0.m2v", "/x/resources/silence.mp2"},
                    ""},
        // mplex reads the output name as a printf format (for split files).
        MappingCase{"MuxerPercent",
                    MenuTool::Muxer,
                    {"-f", "8", "-o", "/t/%d %s.mpg", "/t/%d.m2v"},
                    "mplex",
                    {"-f", "8", "-o", "/t/%%d %%s.mpg", "/t/%d.m2v"},
                    ""},
        MappingCase{
            "MuxerDashInput", MenuTool::Muxer, {"-f", "8", "-o", "o.mpg", "-v.m2v"}, "", {}, "unknown option -v.m2v"},
        MappingCase{"MuxerNoInput", MenuTool::Muxer, {"-f", "8", "-o", "o.mpg"}, "", {}, "no input streams"},
        MappingCase{"SubMuxer", MenuTool::SubMuxer, {kT + "0.xml"}, "spumux", {kT + "0.xml"}, ""},
        MappingCase{"SubMuxerDashName", MenuTool::SubMuxer, {"-0.xml"}, "spumux", {"./-0.xml"}, ""},
        MappingCase{"SubMuxerNothing", MenuTool::SubMuxer, {}, "", {}, "exactly one subpicture file"},
        MappingCase{"SubMuxerTwo", MenuTool::SubMuxer, {"0.xml", "1.xml"}, "", {}, "exactly one subpicture file"}),
    [](const ::testing::TestParamInfo<MappingCase>& p) { return std::string(p.param.what); });

// ---- the installed programs -------------------------------------------------------

// An installed program with PATH alone as its environment.
tl::test::Finished RunProgram(const std::vector<std::string>& argv, const std::string& path, const fs::path& folder)
{
    // With envOnly and a single PATH entry, the child sees no other variable from the test's
    // environment. Which helper tools it finds therefore depends only on the path passed in.
    return tl::test::RunChild(argv, {.logDir = folder, .env = {"PATH=" + path}, .envOnly = true});
}

TEST(MenuToolPrograms, AreInstalledUnderTheirNames)
{
    // The four chain programs are installed under these .dll names and are run directly by path in
    // the tests below.
    for (const char* name : {"stillstream.dll", "videoencoder.dll", "muxer.dll", "submuxer.dll"})
        EXPECT_TRUE(fs::is_regular_file(kDist + name)) << name;
    // The muxer's second input in menu.bat, a silent audio track. The page chain test passes it by
    // this installed path.
    EXPECT_TRUE(fs::is_regular_file(kDist + "resources/silence.mp2"));
}

TEST(MenuToolPrograms, WrongArgumentsOrAMissingToolGiveAnErrorAndNothingOnTheStream)
{
    // Serves as the children's log folder and, in the second run, as an empty directory for PATH.
    tl::test::TempFolder folder("tl-menutool");
    // -n followed directly by -f leaves the norm without a value, the same refusal the mapping
    // table expects for EncoderEmptyNorm.
    const tl::test::Finished bad =
        RunProgram({kDist + "videoencoder.dll", "-n", "-f", "8", "-o", "x.m2v"}, "/usr/bin:/bin", folder.Path());
    // Exit code 2 marks a refused command line, distinct from 127 below for a tool that cannot be
    // started. Stdout stays empty, so nothing reaches a pipe the program would write into.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("Error: videoencoder.dll: option -n needs a value"), std::string::npos) << bad.err;

    // No spumux along PATH.
    const tl::test::Finished missing = RunProgram({kDist + "submuxer.dll", "0.xml"}, folder.Dir(), folder.Path());
    // The temporary folder holds no spumux, so the argument is valid but the tool cannot be
    // started. 127 is the exit code shells use for a command that is not found.
    EXPECT_EQ(missing.exitCode, 127);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("Error: submuxer.dll: cannot run spumux"), std::string::npos) << missing.err;
}

// ---- one menu page through the whole chain ------------------------------------------

struct PageCase {
    int templateNumber; // 0: the last installed one
    // True selects the NTSC background and mask files and the 29.97 rate with norm n. False gives
    // PAL with 25 and norm p.
    bool ntsc;
};

// Prints the case label shown in failure messages.
void PrintTo(const PageCase& c, std::ostream* os)
{
    *os << "template " << c.templateNumber << (c.ntsc ? " NTSC" : " PAL");
}

class MenuPageChain : public ::testing::TestWithParam<PageCase> {};

// Adds CRLF after every line, the last included, matching the line endings of the product's
// subpicture files.
std::string Crlf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Builds one button element in the exact text form of the product's subpicture files, including
// the two spaces before name. Arguments are corner coordinates: x0,y0 top-left and x1,y1
// bottom-right.
std::string ButtonLine(const char* name, int x0, int y0, int x1, int y1)
{
    return "<button x0=\"" + std::to_string(x0) + "\" y0=\"" + std::to_string(y0) + "\" x1=\"" + std::to_string(x1) +
           "\" y1=\"" + std::to_string(y1) + "\"  name=\"" + name + "\" />";
}

// The number of subpicture packets (private stream 1, sub-stream 0x20) in a
// program stream.
int SubpicturePackets(const std::string& ps)
{
    int count = 0;
    // The bound keeps i + 8 inside the string, the last byte read before the header length is
    // known. Every byte offset is scanned rather than walking packet by packet, so a matching byte
    // run inside a payload would also be counted.
    for (std::size_t i = 0; i + 9 < ps.size(); ++i) {
        // A PES start code 00 00 01 followed by stream id 0xBD.
        if (ps[i] != 0 || ps[i + 1] != 0 || ps[i + 2] != 1 || static_cast<unsigned char>(ps[i + 3]) != 0xBD)
            continue;
        // Byte 8 of a PES packet is its header data length. The payload, and with it the
        // sub-stream id, starts after those header bytes at i + 9 + length. For example, a length
        // of 5 at i = 100 puts the sub-stream byte at 114.
        const std::size_t headerLength = static_cast<unsigned char>(ps[i + 8]);
        const std::size_t sub = i + 9 + headerLength;
        // The bounds check skips a packet cut off at the end of the string.
        if (sub < ps.size() && static_cast<unsigned char>(ps[sub]) == 0x20)
            ++count;
    }
    return count;
}

TEST_P(MenuPageChain, MakesTheFinalMenuVideoWithTheButtons)
{
    // Number 0 asks for the highest installed template. Starting from 0, the loop steps up while
    // template<number+1> exists, so with template1 to template4 present it stops at 4. A gap in
    // the numbering ends the walk early.
    int number = GetParam().templateNumber;
    if (number == 0)
        while (fs::is_directory(kDist + "template" + std::to_string(number + 1)))
            ++number;
    // Fails when not even template1 is installed, rather than building paths into template0.
    ASSERT_GT(number, 0);
    const bool ntsc = GetParam().ntsc;
    const std::string m = kDist + "template" + std::to_string(number) + "/";
    const std::string dat = m + "dat.dat";
    // Reads one integer from the template's dat.dat, giving 0 when the section or key is missing.
    // The mask placement and button rectangles below all go through it.
    auto v = [&](const char* s, const char* k) { return static_cast<int>(tl::IniReadInteger(dat, s, k, 0)); };

    // A working folder whose name a shell or a printf would trip over.
    tl::test::TempFolder root("tl-menuchain");
    // The space, percent sign, ampersand and single quotes exercise three things: shell quoting in
    // the batch lines, percent doubling for jpeg2yuv and mplex, and XML escaping in 0.xml.
    const fs::path work = root.Path() / "my menu 100% & 'co'";
    fs::create_directories(work);
    const std::string t = work.string() + "/";

    // The page picture and the two masks, as the page composer leaves them.
    fs::copy_file(m + (ntsc ? "bg_ntsc.jpg" : "bg_pal.jpg"), t + "menu_0.jpg");
    // One mask per colour: blue is named as select and red as highlight in the spu element below.
    // Each starts as a fresh copy of the page's mask background.
    for (const std::string colour : {"blue", "red"}) {
        tl::test::PngPicture mask = tl::test::ReadPng(m + (ntsc ? "bg_ntsc_mask.png" : "bg_pal_mask.png"));
        const tl::test::PngPicture frame = tl::test::ReadPng(m + "frame_mask_" + colour + ".png");
        // The two title frame masks are placed at the button position minus the Diff offset. The
        // navigation masks below go at their own positions, unshifted.
        tl::test::DrawOpaqueParts(mask, frame, v("Button1", "x") - v("Diff", "x"), v("Button1", "y") - v("Diff", "y"));
        tl::test::DrawOpaqueParts(mask, frame, v("Button2", "x") - v("Diff", "x"), v("Button2", "y") - v("Diff", "y"));
        tl::test::DrawOpaqueParts(mask, tl::test::ReadPng(m + "first_mask_" + colour + ".png"), v("First", "x"),
                                  v("First", "y"));
        tl::test::DrawOpaqueParts(mask, tl::test::ReadPng(m + "pre_mask_" + colour + ".png"), v("Pre", "x"),
                                  v("Pre", "y"));
        tl::test::DrawOpaqueParts(mask, tl::test::ReadPng(m + "next_mask_" + colour + ".png"), v("Next", "x"),
                                  v("Next", "y"));
        tl::test::WriteRgbPng(mask, t + "menu_0_mask_" + colour + ".png");
    }
    // All three navigation buttons share First's width and height. The two title buttons are fixed
    // at 160 by 124.
    const int w = v("First", "width"), h = v("First", "height");
    // Write takes a path relative to the temp root, so the work folder is made relative first. The
    // mask paths inside are XML-escaped because the folder name holds & and quotes.
    root.Write(fs::relative(work / "0.xml", root.Path()).string(),
               Crlf({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<subpictures>", "<stream>",
                     "<spu transparent=\"000000\" highlight=\"" + tl::XmlEscape(t + "menu_0_mask_red.png") +
                         "\" force=\"yes\" start=\"00:00:00.00\" select=\"" +
                         tl::XmlEscape(t + "menu_0_mask_blue.png") + "\">",
                     ButtonLine("Button1", v("Button1", "x"), v("Button1", "y"), v("Button1", "x") + 160,
                                v("Button1", "y") + 124),
                     ButtonLine("Button2", v("Button2", "x"), v("Button2", "y"), v("Button2", "x") + 160,
                                v("Button2", "y") + 124),
                     ButtonLine("first", v("First", "x"), v("First", "y"), v("First", "x") + w, v("First", "y") + h),
                     ButtonLine("pre", v("Pre", "x"), v("Pre", "y"), v("Pre", "x") + w, v("Pre", "y") + h),
                     ButtonLine("next", v("Next", "x"), v("Next", "y"), v("Next", "x") + w, v("Next", "y") + h),
                     "</spu>", "</stream>", "</subpictures>"}));

    // The three lines menu.bat holds for a page, run by our interpreter.
    const std::string fps = ntsc ? "29.97" : "25", norm = ntsc ? "n" : "p";
    // These are the same three steps, in the same order, as menu.bat. First the still frames are
    // piped into the encoder. Then the encoded stream is muxed with silence into menu_0.mpg.
    // Finally spumux reads that through stdin and writes menu_final_0.mpg.
    const std::vector<std::string> lines = {
        "\"" + kDist + "stillstream.dll\" -n 50 -I p -f " + fps + " -j \"" + t + "menu_0.jpg\" | \"" + kDist +
            "videoencoder.dll\" -n " + norm + " -f 8 -o \"" + t + "menu_back_0.m2v\"",
        "\"" + kDist + "muxer.dll\" -f 8 -o \"" + t + "menu_0.mpg\" \"" + t + "menu_back_0.m2v\" \"" + kDist +
            "resources/silence.mp2\"",
        "\"" + kDist + "submuxer.dll\" \"" + t + "0.xml\" < \"" + t + "menu_0.mpg\" > \"" + t + "menu_final_0.mpg\""};
    // ParseBatchLine handles the quotes, the pipe and the redirections. Each step needs the file
    // the previous one wrote, so a parse error or a nonzero exit stops the test and names the
    // line.
    for (const std::string& text : lines) {
        const tl::BatchLine line = tl::ParseBatchLine(text);
        ASSERT_EQ(line.error, "") << text;
        ASSERT_EQ(tl::RunBatchLine(line), 0) << text;
    }

    // The encoded stream: the page's size, its TV system's rate, a 4:3 picture.
    const std::string video = tl::test::TempFolder::Read(t + "menu_back_0.m2v");
    // An MPEG-2 sequence header needs its four-byte start code plus four bytes to hold size,
    // aspect and rate.
    ASSERT_GE(video.size(), 8u);
    ASSERT_EQ(video.substr(0, 4), std::string("\0\0\1\xB3", 4));
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(video[i]); };
    // Width is the 8 bits of byte 4 followed by the high nibble of byte 5. 720 is 0x2D0, so byte 4
    // is 0x2D and byte 5 starts with 0.
    EXPECT_EQ((byte(4) << 4) | (byte(5) >> 4), 720);
    // Height is the low nibble of byte 5 followed by byte 6: 576 is 0x240 and 480 is 0x1E0.
    EXPECT_EQ(((byte(5) & 0x0F) << 8) | byte(6), ntsc ? 480 : 576);
    // In MPEG-2, the high nibble of byte 7 is the aspect ratio code and the low nibble the frame
    // rate code: 3 for 25 and 4 for 29.97.
    EXPECT_EQ(byte(7) >> 4, 2) << "aspect 4:3";
    EXPECT_EQ(byte(7) & 0x0F, ntsc ? 4 : 3) << "frame rate code";

    // The subpicture multiplexer took the masks and added the buttons.
    const std::string muxed = tl::test::TempFolder::Read(t + "menu_0.mpg");
    const std::string final = tl::test::TempFolder::Read(t + "menu_final_0.mpg");
    // The plain mux carries no subpicture, so any such packets in the final file came from spumux.
    EXPECT_EQ(SubpicturePackets(muxed), 0);
    EXPECT_GT(SubpicturePackets(final), 0);
    // Guards against a final file much shorter than its input, as a stream cut short would be.
    EXPECT_GT(final.size(), muxed.size() / 2);
}

// PAL runs template1 by number, while NTSC runs the highest installed template, so both ends of
// the range are covered when more than one is installed. Names come out as PalTemplate1 and
// NtscTemplateLast.
INSTANTIATE_TEST_SUITE_P(Templates, MenuPageChain, ::testing::Values(PageCase{1, false}, PageCase{0, true}),
                         [](const ::testing::TestParamInfo<PageCase>& p) {
                             return std::string(p.param.ntsc ? "Ntsc" : "Pal") + "Template" +
                                    (p.param.templateNumber == 0 ? std::string("Last")
                                                                 : std::to_string(p.param.templateNumber));
                         });

} // namespace
