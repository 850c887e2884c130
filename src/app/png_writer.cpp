/*
 * Writes an RGBA image as an 8-bit RGB PNG through libpng. libpng's errors go to a callback that
 * keeps the first message and jumps back into encode. writePngFile checks the image, writes to a
 * .part file, and checks each flush, close and rename step. The first failing errno, or else
 * libpng's recorded message, becomes the one-line error.
 */
#include "app/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace dp {
namespace {

// Passed to libpng as its error pointer; only the first message reported is kept.
struct PngErrorState {
    std::string message;
};

// Must leave by png_longjmp, which lands in encode's setjmp branch with a nonzero value.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    if (state && state->message.empty()) state->message = message ? message : "PNG error";
    png_longjmp(png, 1);
}

// Warnings are dropped and do not stop the write.
void onPngWarning(png_structp, png_const_charp) {}

// Everything libpng touches between setjmp and its longjmp lives here, so
// that no local with a destructor is skipped by the jump.
bool encode(std::FILE* file, const RgbaImage& image, PngErrorState& state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onPngError, onPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Returns again here when onPngError jumps; both structs are freed and encode reports failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // The rows are RGBA; the fourth byte of each pixel is dropped.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    // Rows are read at 4 bytes per pixel: width 640 gives a stride of 2560 bytes, and row y starts
    // at byte 2560*y.
    const size_t stride = static_cast<size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() + stride * static_cast<size_t>(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePngFile(const std::string& path, const RgbaImage& image, std::string& error) {
    // The pixel buffer may be longer than needed but not shorter: a 2x2 image needs at least 16
    // bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        error = "no picture to write";
        return false;
    }
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        // A failure here is ignored; fopen below then fails and reports its errno.
        std::error_code ignored;
        std::filesystem::create_directories(parent, ignored);
    }
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    PngErrorState state;
    // Cleared so that a leftover errno from earlier calls is not taken as the reason an encode
    // failed.
    errno = 0;
    bool encoded = encode(file, image, state);
    // libpng reports a failed write as "Write Error"; errno says why.
    int savedErrno = encoded ? 0 : errno;
    // A full disk may only show when the buffered bytes go out.
    if (std::fflush(file) != 0 || std::ferror(file)) {
        savedErrno = errno;
        encoded = false;
    }
    // A close failure only sets the reason when nothing failed before, so the first errno is kept.
    if (std::fclose(file) != 0 && encoded) {
        savedErrno = errno;
        encoded = false;
    }
    if (encoded && std::rename(part.c_str(), path.c_str()) != 0) {
        savedErrno = errno;
        encoded = false;
    }
    if (!encoded) {
        // The OS reason wins over libpng's generic text; with neither, the message is "cannot
        // encode".
        error = savedErrno ? std::strerror(savedErrno) : state.message.empty() ? "cannot encode" : state.message;
        std::remove(part.c_str());
        return false;
    }
    return true;
}

} // namespace dp
