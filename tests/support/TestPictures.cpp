/*
 * Reads PNG pictures into 8-bit RGBA, writes them back as RGB, lays one picture over another and
 * reads a JPEG's header facts, with libpng and libjpeg. Both libraries report errors by a longjmp
 * back to a setjmp point, so each reader sets that point before the library calls that can fail
 * and turns the jump into std::runtime_error after freeing the library structs. The FILE is closed
 * by its unique_ptr as that exception leaves the function.
 */
#include "support/TestPictures.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <memory>
#include <png.h>
#include <stdexcept>

namespace tl::test {

namespace {

// Deleter that closes a FILE from Open on every exit, including the throws after a library error
// jump.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File Open(const std::string& path, const char* mode)
{
    File file(std::fopen(path.c_str(), mode));
    if (!file)
        throw std::runtime_error("cannot open " + path);
    return file;
}

// jpeg_std_error returns the address of mgr, which becomes info->err; mgr being the first member
// is what lets JpegFail cast that pointer back to the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr mgr{};
    std::jmp_buf jump{};
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back to
// ReadJpegFacts.
void JpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

} // namespace

PngPicture ReadPng(const std::string& path)
{
    File file = Open(path, "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Everything with a destructor is made before the jump point: libpng's
    // error jump back to it (a damaged picture) must not pass over one.
    PngPicture picture;
    std::vector<png_bytep> rows;
    // setjmp returns 0 when the point is set and nonzero when libpng jumps back from an error in a
    // later call, so this one branch handles both set-up failure and a damaged file.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("not a readable PNG: " + path);
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.colorType = png_get_color_type(png, info);
    picture.bitDepth = png_get_bit_depth(png, info);
    // These four transformations turn every colour type and depth into 8-bit RGBA: palette and low
    // depths expanded, 16 bits cut to 8, grey copied into RGB, and opaque alpha added where the
    // file had none. Each row then has width * 4 bytes, matching rgba.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    // Must come after the transformations and before reading, so libpng's row layout reflects
    // them.
    png_read_update_info(png, info);
    picture.rgba.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    rows.resize(static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        rows[static_cast<std::size_t>(y)] = picture.At(0, y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return picture;
}

void WriteRgbPng(const PngPicture& picture, const std::string& path)
{
    File file = Open(path, "wb");
    std::vector<png_byte> row(static_cast<std::size_t>(picture.width) * 3); // made before the jump point
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write " + path);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < 3; ++c)
                row[static_cast<std::size_t>(x) * 3 + c] = picture.At(x, y)[c];
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

void DrawOpaqueParts(PngPicture& base, const PngPicture& overlay, int x, int y)
{
    for (int j = 0; j < overlay.height; ++j)
        for (int i = 0; i < overlay.width; ++i) {
            const int bx = x + i, by = y + j;
            // Pixels that fall outside base are skipped, so the overlay may hang off any edge,
            // with negative x or y too. Alpha 0 is skipped; any other alpha copies all four bytes
            // unchanged, without blending.
            if (bx < 0 || by < 0 || bx >= base.width || by >= base.height || overlay.At(i, j)[3] == 0)
                continue;
            for (int c = 0; c < 4; ++c)
                base.At(bx, by)[c] = overlay.At(i, j)[c];
        }
}

JpegFacts ReadJpegFacts(const std::string& path)
{
    File file = Open(path, "rb");
    jpeg_decompress_struct cinfo{};
    JpegError error;
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    // JpegFail's longjmp returns here with 1 when any libjpeg call below fails.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        throw std::runtime_error("not a readable JPEG: " + path);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file.get());
    jpeg_read_header(&cinfo, TRUE);
    JpegFacts facts;
    facts.width = static_cast<int>(cinfo.image_width);
    facts.height = static_cast<int>(cinfo.image_height);
    facts.components = cinfo.num_components;
    facts.progressive = cinfo.progressive_mode != 0;
    facts.lumaH = cinfo.comp_info[0].h_samp_factor;
    facts.lumaV = cinfo.comp_info[0].v_samp_factor;
    // With a single component the chroma factors stay 0; component 1 stands for all the other
    // components.
    if (cinfo.num_components > 1) {
        facts.chromaH = cinfo.comp_info[1].h_samp_factor;
        facts.chromaV = cinfo.comp_info[1].v_samp_factor;
    }
    jpeg_destroy_decompress(&cinfo);
    return facts;
}

} // namespace tl::test
