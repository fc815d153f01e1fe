/*
 * Decodes JPEG and PNG files held wholly in memory into 8-bit RGBA Picture values, encodes
 * pictures back into memory before one write of the file, and scales and composites them. Each
 * library gets a guard struct whose destructor releases its state. Each library also gets an error
 * hook that throws a local failure type out of the library call, and every public function catches
 * that type and rethrows it as tl::Error with the path. The loaders check the header size with
 * CheckSize before any pixel buffer is allocated. DrawBlended and DrawMaskShape share
 * ForEachOverlap for clipping, and Resampled builds its filters from Spans.
 */
#include "authoring/Picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "platform/Error.h"
#include "platform/WholeFile.h"

namespace tl {

namespace {

// ---- JPEG ---------------------------------------------------------------------------
// The library reports errors through error_exit, which must not return; ours
// raises a C++ exception that the RAII guards below clean up after.

struct JpegFailure {
    // The library's formatted message text, carried out to the public function that adds the path.
    std::string message;
};

// Installed as error_exit in both JPEG guards. The throw leaves the library call and lands in the
// catch of the calling function, and on the way the guard's destructor runs jpeg_destroy_*.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    // Zeroed, so the buffer is a terminated string even if format_message writes nothing.
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    throw JpegFailure{text};
}

// Installed as emit_message, so warnings and trace messages are dropped instead of printed; only
// error_exit stops the work.
void JpegSilentMessage(j_common_ptr, int) {}

struct JpegDecompressor {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    JpegDecompressor()
    {
        cinfo.err = jpeg_std_error(&err);
        err.error_exit = JpegErrorExit;
        err.emit_message = JpegSilentMessage;
        jpeg_create_decompress(&cinfo);
    }
    ~JpegDecompressor() { jpeg_destroy_decompress(&cinfo); }
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;
};

// The compressing counterpart. buffer and size are filled by jpeg_mem_dest during compression and
// belong to this object until its destructor.
struct JpegCompressor {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    JpegCompressor()
    {
        cinfo.err = jpeg_std_error(&err);
        err.error_exit = JpegErrorExit;
        err.emit_message = JpegSilentMessage;
        jpeg_create_compress(&cinfo);
    }
    ~JpegCompressor()
    {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer); // allocated by the library's memory destination
    }
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;
};

// ---- PNG ----------------------------------------------------------------------------

struct PngFailure {
    // The libpng message, or a placeholder when libpng gives none.
    std::string message;
};

// Installed as the error function of both PNG guards; it never returns, and its throw takes
// control to the catch in LoadPng or SavePng.
[[noreturn]] void PngError(png_structp, png_const_charp message)
{
    throw PngFailure{message ? message : "unknown error"};
}

// Warnings are ignored and decoding goes on.
void PngWarning(png_structp, png_const_charp) {}

// Read cursor over a file in memory; offset counts the bytes already handed to libpng and never
// passes bytes->size().
struct PngMemoryReader {
    const std::string* bytes;
    std::size_t offset;
};

// Read callback that copies the next count bytes. When fewer remain, png_error reports through
// PngError, which throws, so the copy never runs past the end.
void PngReadBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<PngMemoryReader*>(png_get_io_ptr(png));
    if (reader->bytes->size() - reader->offset < count)
        png_error(png, "the file ends too early");
    std::memcpy(out, reader->bytes->data() + reader->offset, count);
    reader->offset += count;
}

// Write callback that appends each piece libpng produces to the output string; PngFlush has
// nothing to flush for a string.
void PngWriteBytes(png_structp png, png_bytep data, png_size_t count)
{
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), count);
}

void PngFlush(png_structp) {}

// png or info stays null when creation fails, and LoadPng checks both before use; the destructor
// passes whatever was created to png_destroy_read_struct.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngReader()
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

// The writing counterpart, checked the same way by SavePng.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngWriter()
    {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
};

// Pictures larger than this are not menu pages; the limit keeps a damaged
// header from asking for gigabytes.
constexpr int kMaxSide = 8192;

// Takes long long so the header values of either library fit unchanged. A side that is zero,
// negative or above kMaxSide raises tl::Error: 720 x 576 passes, 9000 x 10 does not.
void CheckSize(const std::string& path, long long width, long long height)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        throw Error("The picture \"" + path + "\" has an unusable size (" + std::to_string(width) + " x " +
                    std::to_string(height) + ")");
}

} // namespace

// Only the header is parsed: a PNG by hand at fixed offsets, a JPEG by the library reading markers
// up to the frame header. The size is returned without CheckSize, so callers judge it. The whole
// file is still read into memory.
PictureSize ReadPictureSize(const std::string& path)
{
    const std::string bytes = ReadWholeFile(path);
    // The 8-byte PNG signature decides the format; a file shorter than 8 bytes falls through to
    // the JPEG test.
    if (bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0) {
        // The first chunk is IHDR: 13 bytes, width and height first, each
        // four bytes, most significant first.
        if (bytes.size() < 24 || bytes.compare(8, 8, std::string("\0\0\0\x0dIHDR", 8)) != 0)
            throw Error("The picture \"" + path + "\" is not a readable PNG picture (no IHDR chunk)");
        // Big-endian 32-bit value at offset at: the bytes 00 00 02 D0 give 720. The IHDR check
        // above guarantees that offsets 16 to 23 exist.
        const auto number = [&bytes](std::size_t at) {
            long long value = 0;
            for (std::size_t i = 0; i < 4; ++i)
                value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
            return value;
        };
        // Width at 16 and height at 20, after 8 signature bytes, 4 length bytes and 4 type bytes.
        return PictureSize{number(16), number(20)};
    }
    // A JPEG starts with the start-of-image marker FF D8.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8) {
        try {
            JpegDecompressor d;
            jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                         static_cast<unsigned long>(bytes.size()));
            // TRUE makes a file that holds only tables and no image an error.
            jpeg_read_header(&d.cinfo, TRUE);
            return PictureSize{d.cinfo.image_width, d.cinfo.image_height};
        } catch (const JpegFailure& f) {
            throw Error("The picture \"" + path + "\" is not a readable JPEG picture (" + f.message + ")");
        }
    }
    throw Error("The picture \"" + path + "\" is neither a JPEG nor a PNG picture");
}

// Pixel storage of width x height x 4 zero bytes, which makes every pixel transparent black. Sizes
// are not checked here; in this file the loaders call it only after CheckSize.
Picture MakePicture(int width, int height, bool hasAlpha)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.hasAlpha = hasAlpha;
    picture.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    return picture;
}

// Decodes the whole picture into RGBA with alpha 255 everywhere; each library failure becomes
// tl::Error naming the path.
Picture LoadJpeg(const std::string& path)
{
    const std::string bytes = ReadWholeFile(path);
    try {
        JpegDecompressor d;
        jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&d.cinfo, TRUE);
        // from the header, before the library sets out to decode
        CheckSize(path, d.cinfo.image_width, d.cinfo.image_height);
        // tl::Error is not a JpegFailure, so this refusal leaves the function with its own
        // message, not rewrapped.
        if (d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK)
            throw Error("The picture \"" + path + "\" is a CMYK JPEG; menu pictures must be RGB or greyscale");
        // The library turns greyscale and YCbCr input into three-component RGB, so every scanline
        // is width x 3 bytes.
        d.cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d.cinfo);
        Picture picture =
            MakePicture(static_cast<int>(d.cinfo.output_width), static_cast<int>(d.cinfo.output_height), false);
        // One scanline buffer, reused for every row.
        std::vector<unsigned char> row(static_cast<std::size_t>(picture.width) * 3);
        while (d.cinfo.output_scanline < d.cinfo.output_height) {
            // Read before jpeg_read_scanlines, which advances output_scanline.
            const int y = static_cast<int>(d.cinfo.output_scanline);
            unsigned char* rows[] = {row.data()};
            jpeg_read_scanlines(&d.cinfo, rows, 1);
            std::uint8_t* out = picture.Pixel(0, y);
            // Widens RGB to RGBA: pixel x moves from byte 3x to byte 4x and becomes opaque.
            for (std::size_t x = 0; x < static_cast<std::size_t>(picture.width); ++x) {
                out[4 * x] = row[3 * x];
                out[4 * x + 1] = row[3 * x + 1];
                out[4 * x + 2] = row[3 * x + 2];
                out[4 * x + 3] = 255;
            }
        }
        jpeg_finish_decompress(&d.cinfo);
        // JFIF without units gives the shape of a pixel (x:y, as writers of
        // non-square pictures put it there).
        if (d.cinfo.saw_JFIF_marker && d.cinfo.density_unit == 0 && d.cinfo.X_density > 0 && d.cinfo.Y_density > 0)
            picture.pixelAspect = static_cast<double>(d.cinfo.X_density) / d.cinfo.Y_density;
        return picture;
    } catch (const JpegFailure& f) {
        throw Error("The picture \"" + path + "\" is not a readable JPEG picture (" + f.message + ")");
    }
}

// Encodes into memory first, so a failure while encoding leaves the file untouched; the alpha byte
// of each pixel is dropped. WriteWholeFile sits outside the try, so its errors are not rewrapped.
void SaveJpeg(const std::string& path, const Picture& picture, int quality)
{
    std::string bytes;
    try {
        JpegCompressor c;
        // The library allocates and grows buffer and stores its length in size; JpegCompressor
        // frees it.
        jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
        c.cinfo.image_width = static_cast<JDIMENSION>(picture.width);
        c.cinfo.image_height = static_cast<JDIMENSION>(picture.height);
        c.cinfo.input_components = 3;
        c.cinfo.in_color_space = JCS_RGB;
        // jpeg_set_defaults depends on in_color_space, so in_color_space must be set first.
        jpeg_set_defaults(&c.cinfo);
        jpeg_set_quality(&c.cinfo, quality, TRUE); // baseline tables
        // TRUE writes a complete set of tables into the file.
        jpeg_start_compress(&c.cinfo, TRUE);
        std::vector<unsigned char> row(static_cast<std::size_t>(picture.width) * 3);
        while (c.cinfo.next_scanline < c.cinfo.image_height) {
            // next_scanline is the row about to be written; jpeg_write_scanlines advances it.
            const std::uint8_t* in = picture.Pixel(0, static_cast<int>(c.cinfo.next_scanline));
            for (std::size_t x = 0; x < static_cast<std::size_t>(picture.width); ++x) {
                row[3 * x] = in[4 * x];
                row[3 * x + 1] = in[4 * x + 1];
                row[3 * x + 2] = in[4 * x + 2];
            }
            unsigned char* rows[] = {row.data()};
            jpeg_write_scanlines(&c.cinfo, rows, 1);
        }
        jpeg_finish_compress(&c.cinfo);
        // Copied out while c still owns the buffer; c frees it at the end of this scope.
        bytes.assign(reinterpret_cast<const char*>(c.buffer), c.size);
    } catch (const JpegFailure& f) {
        throw Error("Cannot encode the picture \"" + path + "\" (" + f.message + ")");
    }
    WriteWholeFile(path, bytes);
}

// The signature is checked before any libpng state exists. Transforms then bring every colour type
// and bit depth to 8-bit RGBA, decoded straight into the picture's own rows.
Picture LoadPng(const std::string& path)
{
    const std::string bytes = ReadWholeFile(path);
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
        throw Error("The picture \"" + path + "\" is not a PNG picture");
    try {
        PngReader r;
        if (!r.png || !r.info)
            throw Error("Out of memory reading \"" + path + "\"");
        PngMemoryReader source{&bytes, 0};
        png_set_read_fn(r.png, &source, PngReadBytes);
        // From here on a damaged file throws PngFailure out of the library through PngError.
        png_read_info(r.png, r.info);
        CheckSize(path, png_get_image_width(r.png, r.info), png_get_image_height(r.png, r.info));
        const int colorType = png_get_color_type(r.png, r.info);
        const bool transparentColour = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
        // Decided from the file's own colour type, before the transforms: grey with alpha, RGBA,
        // or any colour type with a tRNS chunk counts as having alpha.
        const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparentColour;
        png_set_expand(r.png); // palette, low bit depths and tRNS to 8-bit RGB(A)
        png_set_strip_16(r.png);
        png_set_gray_to_rgb(r.png);
        // Files without transparency get an opaque fourth byte, so every row holds 4 bytes per
        // pixel.
        if (!hasAlpha)
            png_set_add_alpha(r.png, 0xff, PNG_FILLER_AFTER);
        // Makes png_read_image run every Adam7 pass of an interlaced file, so the rows come out
        // complete.
        png_set_interlace_handling(r.png);
        // Applies the transforms to info, so the row size read next describes the output and not
        // the file.
        png_read_update_info(r.png, r.info);
        // Rows are decoded straight into rgba, so a row must be exactly width x 4 bytes, for
        // example 2880 for width 720.
        if (png_get_rowbytes(r.png, r.info) != static_cast<png_size_t>(png_get_image_width(r.png, r.info)) * 4)
            throw Error("The picture \"" + path + "\" has a colour model that cannot be drawn");
        Picture picture = MakePicture(static_cast<int>(png_get_image_width(r.png, r.info)),
                                      static_cast<int>(png_get_image_height(r.png, r.info)), hasAlpha);
        // Row pointers into picture.rgba, so libpng decodes in place without a second copy.
        std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
        for (int y = 0; y < picture.height; ++y)
            rows[static_cast<std::size_t>(y)] = picture.Pixel(0, y);
        png_read_image(r.png, rows.data());
        // Reads the chunks after the image data too, so a file cut short there is noticed.
        png_read_end(r.png, nullptr);
        return picture;
    } catch (const PngFailure& f) {
        throw Error("The picture \"" + path + "\" is not a readable PNG picture (" + f.message + ")");
    }
}

// Same memory-first scheme as SaveJpeg: the file is written only after encoding succeeds, and
// write errors are not rewrapped.
void SavePng(const std::string& path, const Picture& picture)
{
    std::string bytes;
    try {
        PngWriter w;
        if (!w.png || !w.info)
            throw Error("Out of memory writing \"" + path + "\"");
        png_set_write_fn(w.png, &bytes, PngWriteBytes, PngFlush);
        // The colour type follows hasAlpha, while the stored picture always has 4 bytes per pixel.
        png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                     8, picture.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(w.png, w.info);
        if (!picture.hasAlpha)
            png_set_filler(w.png, 0, PNG_FILLER_AFTER); // drop the alpha byte of every pixel
        for (int y = 0; y < picture.height; ++y)
            png_write_row(w.png, const_cast<png_bytep>(picture.Pixel(0, y)));
        png_write_end(w.png, nullptr);
    } catch (const PngFailure& f) {
        throw Error("Cannot encode the picture \"" + path + "\" (" + f.message + ")");
    }
    WriteWholeFile(path, bytes);
}

namespace {

// Calls fn(basePixel, overlayPixel) for every overlay pixel that lands on the base.
template <typename Fn>
void ForEachOverlap(Picture& base, const Picture& overlay, int x, int y, Fn fn)
{
    // In 64 bits: a corner far out (a damaged layout) cannot wrap around
    // onto the picture.
    const long long left = x;
    const long long top = y;
    // Clips to the base, so the loops cover only the overlap of the two. For x = -10, an overlay
    // 50 wide and a base 720 wide: x0 = 0, x1 = 40, and base column 0 reads overlay column 10. An
    // overlay wholly outside gives x0 >= x1 and no calls.
    const auto x0 = static_cast<int>(std::max(0LL, left));
    const auto y0 = static_cast<int>(std::max(0LL, top));
    const auto x1 = static_cast<int>(std::min<long long>(base.width, left + overlay.width));
    const auto y1 = static_cast<int>(std::min<long long>(base.height, top + overlay.height));
    for (int by = y0; by < y1; ++by) {
        for (int bx = x0; bx < x1; ++bx)
            fn(base.Pixel(bx, by), overlay.Pixel(static_cast<int>(bx - left), static_cast<int>(by - top)));
    }
}

} // namespace

namespace {

// The weights by which the old pixels along one axis make up each new pixel.
struct Span {
    // Index of the first old pixel that contributes; weights[k] belongs to old pixel first + k.
    int first = 0;
    std::vector<double> weights;
};

// New pixel i covers [i*scale, (i+1)*scale) in old pixels, with scale = from/to. Each old pixel
// weighs its covered length over scale, so the weights sum to 1. From 4 to 3: scale 1.333 gives
// 0.75, 0.25 from 0; 0.5, 0.5 from 1; 0.25, 0.75 from 2. Enlarging from 2 to 4 gives each new
// pixel a single weight of 1.
std::vector<Span> Spans(int from, int to)
{
    std::vector<Span> spans(static_cast<std::size_t>(to));
    const double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double start = i * scale;
        const double end = (i + 1) * scale;
        Span& span = spans[static_cast<std::size_t>(i)];
        span.first = static_cast<int>(start);
        // s < from keeps rounding in end from reaching past the last old pixel.
        for (int s = span.first; s < from && s < end; ++s)
            span.weights.push_back((std::min<double>(s + 1, end) - std::max<double>(s, start)) / scale);
    }
    return spans;
}

} // namespace

// The scaling is separable: columns are filtered into a double buffer of width x picture.height,
// then rows are filtered from that buffer, with rounding only at the end. The result keeps
// hasAlpha, but pixelAspect is back to 1. An unchanged size returns the picture as it is.
Picture Resampled(const Picture& picture, int width, int height)
{
    width = std::max(1, width);
    height = std::max(1, height);
    if (width == picture.width && height == picture.height)
        return picture;
    const std::vector<Span> columns = Spans(picture.width, width);
    const std::vector<Span> rows = Spans(picture.height, height);
    // Across first, then down.
    std::vector<double> across(static_cast<std::size_t>(width) * picture.height * 4);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < width; ++x) {
            const Span& span = columns[static_cast<std::size_t>(x)];
            double* out = &across[(static_cast<std::size_t>(y) * width + x) * 4];
            for (std::size_t k = 0; k < span.weights.size(); ++k) {
                const std::uint8_t* in = picture.Pixel(span.first + static_cast<int>(k), y);
                for (int c = 0; c < 4; ++c)
                    out[c] += in[c] * span.weights[k];
            }
        }
    Picture result = MakePicture(width, height, picture.hasAlpha);
    for (int y = 0; y < height; ++y) {
        const Span& span = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            double sum[4] = {};
            for (std::size_t k = 0; k < span.weights.size(); ++k) {
                const double* in =
                    &across[(static_cast<std::size_t>(span.first + static_cast<int>(k)) * width + x) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += in[c] * span.weights[k];
            }
            std::uint8_t* out = result.Pixel(x, y);
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<std::uint8_t>(std::clamp(sum[c] + 0.5, 0.0, 255.0));
        }
    }
    return result;
}

// Source-over blend in integers, with colour = (o*a + b*(255-a) + 127) / 255. For o =
// (255,0,0,128) on b = (0,0,255,255): red 128, blue 127, alpha 128 + 127 = 255. Overlay alpha 255
// replaces the base pixel, and alpha 0 leaves it unchanged.
void DrawBlended(Picture& base, const Picture& overlay, int x, int y)
{
    ForEachOverlap(base, overlay, x, y, [](std::uint8_t* b, const std::uint8_t* o) {
        const unsigned a = o[3];
        for (int c = 0; c < 3; ++c)
            b[c] = static_cast<std::uint8_t>((o[c] * a + b[c] * (255 - a) + 127) / 255);
        b[3] = static_cast<std::uint8_t>(a + (b[3] * (255 - a) + 127) / 255);
    });
}

// A threshold at 128 instead of a blend: a pixel either takes the overlay colour exactly or keeps
// the base colour, so edge pixels never get intermediate shades.
void DrawMaskShape(Picture& base, const Picture& overlay, int x, int y)
{
    ForEachOverlap(base, overlay, x, y, [](std::uint8_t* b, const std::uint8_t* o) {
        if (o[3] >= 128) {
            b[0] = o[0];
            b[1] = o[1];
            b[2] = o[2];
            b[3] = 255;
        }
    });
}

} // namespace tl
