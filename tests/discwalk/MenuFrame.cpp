// The picture of a menu page with a button selected, drawn as a player draws
// it: the page's video frame (decoded by ffmpeg), the page's subpicture (the
// run-length coded 2-bit picture the subpicture multiplexer made from the
// masks) and the button's select colours from the navigation pack.
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/Picture.h"
#include "discwalk/DiscWalk.h"
#include "platform/WholeFile.h"

namespace tl::test {

namespace {

namespace fs = std::filesystem;

// x and y place the area on the frame; index holds one colour index per pixel, row by row, width
// times height entries.
struct SubPicture {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint8_t> index; // 0..3 per pixel
};

// Nibble reader over the run-length data of one field.
struct Nibbles {
    const std::vector<std::uint8_t>& data;
    std::size_t pos; // in nibbles
    unsigned Next()
    {
        const std::size_t byte = pos / 2;
        const unsigned value = byte < data.size() ? data[byte] : 0;
        // For example, pos 5 reads the low nibble of byte 2.
        return (pos++ % 2 == 0) ? value >> 4 : value & 0xF;
    }
    void AlignToByte() { pos += pos % 2; }
};

// The first control sequence is walked command by command until 0xFF. Commands 0x00 to 0x02 take
// no bytes, 0x03 and 0x04 take two, 0x05 takes six and 0x06 four. Any other command, or a
// truncated 0x05 or 0x06, fails the decode.
bool DecodeSubPicture(const std::vector<std::uint8_t>& spu, SubPicture& out)
{
    if (spu.size() < 4)
        return false;
    const std::size_t control = static_cast<std::size_t>(spu[2]) << 8 | spu[3];
    std::size_t fieldOffset[2] = {0, 0};
    bool haveArea = false;
    std::size_t at = control + 4; // the first control sequence, after its delay and link
    while (at < spu.size() && spu[at] != 0xFF) {
        const std::uint8_t command = spu[at++];
        if (command <= 0x02)
            continue;
        if (command == 0x03 || command == 0x04) {
            at += 2;
        } else if (command == 0x05 && at + 6 <= spu.size()) {
            const std::uint8_t* c = &spu[at];
            // Four 12-bit values are packed into three bytes per axis. Bytes 01 23 45, for
            // example, give x1 = 0x012 = 18 and x2 = 0x345 = 837, so the width is 820.
            const int x1 = c[0] << 4 | c[1] >> 4, x2 = (c[1] & 0xF) << 8 | c[2];
            const int y1 = c[3] << 4 | c[4] >> 4, y2 = (c[4] & 0xF) << 8 | c[5];
            out.x = x1;
            out.y = y1;
            out.width = x2 - x1 + 1;
            out.height = y2 - y1 + 1;
            haveArea = out.width > 0 && out.height > 0;
            at += 6;
        } else if (command == 0x06 && at + 4 <= spu.size()) {
            fieldOffset[0] = static_cast<std::size_t>(spu[at]) << 8 | spu[at + 1];
            fieldOffset[1] = static_cast<std::size_t>(spu[at + 2]) << 8 | spu[at + 3];
            at += 4;
        } else {
            return false;
        }
    }
    // Both an area of positive size and a first field offset are required.
    if (!haveArea || fieldOffset[0] == 0)
        return false;
    out.index.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    // The fields interleave: field 0 fills rows 0, 2, 4 and so on, and field 1 fills the odd rows.
    for (int field = 0; field < 2; ++field) {
        Nibbles n{spu, fieldOffset[field] * 2};
        for (int row = field; row < out.height; row += 2) {
            int x = 0;
            while (x < out.width) {
                // A code is 1 to 4 nibbles long; small leading values take another nibble. Nibbles
                // 1, 2 give v = 0x12, which is at least 0x10, so the code stops there with colour
                // 2 and run 4.
                unsigned v = n.Next();
                if (v < 0x4) {
                    v = v << 4 | n.Next();
                    if (v < 0x10) {
                        v = v << 4 | n.Next();
                        if (v < 0x40)
                            v = v << 4 | n.Next();
                    }
                }
                const int colour = static_cast<int>(v & 3);
                int run = static_cast<int>(v >> 2);
                // A run of 0 fills the rest of the line.
                if (run == 0)
                    run = out.width - x; // to the end of the line
                // A run longer than the line's remainder is cut, so x never passes the width.
                run = std::min(run, out.width - x);
                std::fill_n(out.index.begin() + static_cast<std::ptrdiff_t>(row) * out.width + x, run,
                            static_cast<std::uint8_t>(colour));
                x += run;
            }
            // Each line's code starts on a byte boundary.
            n.AlignToByte();
        }
    }
    return true;
}

// Clamps into 0..255, then truncates toward zero.
std::uint8_t Clamp(double v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// std::system runs the command through the shell; a command that does not end normally, for
// example one killed by a signal, gives -1.
int Run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::string RenderFirstMenuPage(const std::string& folder, int button, const std::string& pngPath)
{
    DiscWalk walk(folder);
    const NavPlace place = walk.Run();
    if (!place.IsMenu(1))
        return "the disc does not start on menu page 1 but on " + place.Describe();
    // Mode 0 asks for the select colours; a 0 result is taken as the button being absent.
    const unsigned colours = walk.ButtonColours(button, 0);
    const auto area = std::find_if(place.buttons.begin(), place.buttons.end(),
                                   [button](const ButtonArea& b) { return b.number == button; });
    if (colours == 0 || area == place.buttons.end())
        return "menu page 1 has no button " + std::to_string(button);

    // The first video frame and the first subpicture of the menu file.
    const std::string vob = folder + "/VIDEO_TS/VTS_01_0.VOB";
    const std::string frame = pngPath + ".frame.png";
    const std::string spuFile = pngPath + ".spu";
    // The frame is written next to the output as a temporary file.
    if (Run("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + vob + "' -map 0:v:0 -frames:v 1 '" + frame +
            "'") != 0)
        return "ffmpeg could not take the menu's video frame";
    // The raw bytes of the first subpicture stream are copied unchanged.
    if (Run("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + vob + "' -map 0:s:0 -c copy -f data '" + spuFile +
            "'") != 0)
        return "ffmpeg could not take the menu's subpicture";
    const std::string bytes = ReadWholeFile(spuFile);
    std::vector<std::uint8_t> spu(bytes.begin(), bytes.end());
    // The first two bytes give the unit's size, so the data is cut to the first subpicture unit.
    if (spu.size() >= 2)
        spu.resize(std::min(spu.size(), static_cast<std::size_t>(spu[0]) << 8 | spu[1]));
    SubPicture sub;
    if (!DecodeSubPicture(spu, sub))
        return "the menu's subpicture cannot be read";

    Picture picture = LoadPng(frame);
    // The temporary files are removed once the frame is loaded.
    fs::remove(frame);
    fs::remove(spuFile);
    const std::vector<unsigned>& clut = walk.ColourTable();
    // Only pixels inside both the button's area and the frame are drawn, and those outside the
    // subpicture are skipped.
    for (int y = area->y0; y <= area->y1 && y < picture.height; ++y)
        for (int x = area->x0; x <= area->x1 && x < picture.width; ++x) {
            const int sx = x - sub.x, sy = y - sub.y;
            if (sx < 0 || sy < 0 || sx >= sub.width || sy >= sub.height)
                continue;
            const int i = sub.index[static_cast<std::size_t>(sy) * sub.width + sx];
            // The top 16 bits hold four colour numbers and the low 16 bits four contrasts. Index
            // 2, for example, takes bits 24..27 for the colour and bits 8..11 for the contrast,
            // and contrast 15 gives alpha 1, which replaces the pixel.
            const unsigned colour = (colours >> (16 + 4 * i)) & 0xF;
            const double alpha = ((colours >> (4 * i)) & 0xF) / 15.0;
            if (alpha == 0)
                continue;
            const unsigned ycrcb = clut[colour];
            // Converts YCrCb to RGB with the BT.601 coefficients, then blends the result into the
            // first three channels.
            const double Y = (ycrcb >> 16) & 0xFF, Cr = ((ycrcb >> 8) & 0xFF) - 128.0, Cb = (ycrcb & 0xFF) - 128.0;
            const double rgb[3] = {Y + 1.402 * Cr, Y - 0.344 * Cb - 0.714 * Cr, Y + 1.772 * Cb};
            std::uint8_t* p = picture.Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = Clamp(p[c] * (1 - alpha) + rgb[c] * alpha);
        }
    SavePng(pngPath, picture);
    return {};
}

} // namespace tl::test
