/*
 * Encodes a palette picture with libpng into a temporary file, then gives that file its final
 * name. WriteIndexedPng widens the DAC's components into a palette, has CreateTemporary open the
 * stream, runs EncodePng, and flushes and closes before Publish, so that a failed write is known
 * before the name is given. libpng's errors travel by longjmp with their text in a PngFailure;
 * other failures come back as a return value and a message.
 */
#include "platform/png/indexed_png.h"

#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/kit/files.h"
#include "platform/pc/vga.h"

namespace {

// A plain array, since it is filled just before a longjmp and needs no destructor.
struct PngFailure {
    char Message[200];
};

// libpng requires that its error handler not return. The message, cut to 199 characters if longer,
// goes to EncodePng's caller, and the jump lands at the setjmp there.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->Message, sizeof failure->Message, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Kept free of objects with destructors: libpng leaves it by longjmp on an error.
bool EncodePng(std::FILE* file, const uint8_t* pixels, const png_color* palette, bool withPixelAspect,
               PngFailure& failure)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
    if (!png) {
        std::snprintf(failure.Message, sizeof failure.Message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(failure.Message, sizeof failure.Message, "out of memory");
        return false;
    }
    // Reached again with a nonzero value when a later libpng call fails. png and info are set
    // before this line and unchanged when a jump comes, so both are still good for the cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, ScreenWidth, ScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 256);
    // pHYs counts pixels per unit: 6 across for every 5 down makes a pixel 1.2 times as tall.
    if (withPixelAspect)
        png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    // The palette and the pixel aspect must be set by now, as this writes the chunks that precede
    // the image data.
    png_write_info(png, info);
    for (int y = 0; y < ScreenHeight; ++y)
        png_write_row(png, pixels + y * ScreenWidth);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The shared temporary beside path, opened as a stream for libpng.
bool CreateTemporary(const char* path, std::string& temporary, std::FILE*& file, std::string& error)
{
    int descriptor = CreateTemporaryBeside(path, temporary, error);
    if (descriptor < 0)
        return false;
    file = ::fdopen(descriptor, "wb");
    if (file)
        return true;
    // Without a stream the descriptor must be closed here; with one, the later fclose does it.
    error = "cannot write " + temporary + ": " + std::strerror(errno);
    ::close(descriptor);
    ::unlink(temporary.c_str());
    return false;
}

PngWrite Publish(const std::string& temporary, const char* path, std::string& error)
{
    bool taken = false;
    if (PublishTemporary(temporary, path, error, taken))
        return PngWrite::Written;
    if (taken) {
        error = std::string(path) + " is already there; it is not replaced";
        return PngWrite::NameTaken;
    }
    return PngWrite::Failed;
}

} // namespace

PngWrite WriteIndexedPng(const char* path, const uint8_t* pixels, const uint8_t* dac6bit, std::string& error,
                         bool withPixelAspect)
{
    png_color palette[256];
    for (int k = 0; k < 256; ++k)
        palette[k] = {ExpandIntensity(dac6bit[3 * k]), ExpandIntensity(dac6bit[3 * k + 1]),
                      ExpandIntensity(dac6bit[3 * k + 2])};

    std::string temporary;
    std::FILE* file = nullptr;
    if (!CreateTemporary(path, temporary, file, error))
        return PngWrite::Failed;
    PngFailure failure{};
    bool encoded = EncodePng(file, pixels, palette, withPixelAspect, failure);
    // ferror also catches a write that failed earlier, which a successful last flush would not
    // show. errno is kept at once because fclose may change it.
    bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    int flushError = errno;
    bool closed = std::fclose(file) == 0;
    if (!encoded || !flushed || !closed) {
        if (!encoded)
            error = "cannot write " + temporary + ": " + failure.Message;
        else
            error = "cannot write " + temporary + ": " + std::strerror(flushed ? errno : flushError);
        ::unlink(temporary.c_str());
        return PngWrite::Failed;
    }
    PngWrite published = Publish(temporary, path, error);
    if (published != PngWrite::Written)
        ::unlink(temporary.c_str());
    return published;
}
