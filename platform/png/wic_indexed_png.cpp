// WriteIndexedPng on Windows, through the Windows Imaging Component: the picture is encoded
// into memory, then written to the temporary file and published as on Linux.
#include <io.h>

#include <cerrno>
#include <cstring>

#include "platform/kit/files.h"
#include "platform/kit/windows_imaging.h"
#include "platform/pc/vga.h"
#include "platform/png/indexed_png.h"

namespace {

// The PNG's bytes in a stream in memory; false with a one-line reason in error.
bool EncodePng(const uint8_t* pixels, const uint8_t* dac6bit, bool withPixelAspect, IStream* stream, std::string& error)
{
    IWICImagingFactory* factory = ImagingFactory(error);
    if (!factory)
        return false;
    Released<IWICPalette> palette;
    palette.Object = DacPalette(factory, dac6bit, error);
    if (!palette)
        return false;
    Released<IWICBitmapEncoder> encoder;
    Released<IWICBitmapFrameEncode> frame;
    Released<IPropertyBag2> options;
    // Names the stage under way for the error message. Each call runs only while result is a
    // success, so the first failure skips the rest and arrives at the FAILED check with its own
    // code and stage.
    const char* step = "cannot make a PNG encoder";
    HRESULT result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(result))
        result = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    if (SUCCEEDED(result))
        result = encoder->CreateNewFrame(&frame, &options);
    if (SUCCEEDED(result))
        result = frame->Initialize(options.Object);
    if (SUCCEEDED(result)) {
        step = "cannot describe the picture";
        result = frame->SetSize(ScreenWidth, ScreenHeight);
    }
    WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
    if (SUCCEEDED(result))
        result = frame->SetPixelFormat(&format);
    // SetPixelFormat can succeed yet put another format into its argument, the nearest one the
    // encoder supports. The pixels are one-byte indices, so any other format would misread them.
    if (SUCCEEDED(result) && format != GUID_WICPixelFormat8bppIndexed) {
        error = "the PNG encoder does not take 8-bit indexed pictures";
        return false;
    }
    if (SUCCEEDED(result))
        result = frame->SetPalette(palette.Object);
    // The pHYs chunk: 6000 pixels a metre across and 5000 down, a pixel 6/5 as tall as wide.
    if (SUCCEEDED(result) && withPixelAspect)
        result = frame->SetResolution(6000 * 0.0254, 5000 * 0.0254);
    if (SUCCEEDED(result)) {
        step = "cannot encode the picture";
        // 200 rows, 320 bytes from one row to the next, 64000 bytes in all. The cast is needed
        // because the parameter is not const.
        result = frame->WritePixels(ScreenHeight, ScreenWidth, FramePixels, const_cast<BYTE*>(pixels));
    }
    // The frame must be committed before the encoder, whose commit finishes the file.
    if (SUCCEEDED(result))
        result = frame->Commit();
    if (SUCCEEDED(result))
        result = encoder->Commit();
    if (FAILED(result)) {
        error = ImagingFailure(step, result);
        return false;
    }
    return true;
}

// Loops because _write may take fewer bytes than asked. It returns an int, so one call is given at
// most 1 GiB, which that type can hold. A count of zero succeeds at once.
bool WriteAll(int file, const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        int written = _write(file, bytes, unsigned(count > (1u << 30) ? (1u << 30) : count));
        if (written <= 0)
            return false;
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

} // namespace

// Encoding is finished in memory before the temporary exists, so a failure up to then leaves no
// file to remove. Once it exists, each failing path closes the descriptor and removes it.
PngWrite WriteIndexedPng(const char* path, const uint8_t* pixels, const uint8_t* dac6bit, std::string& error,
                         bool withPixelAspect)
{
    Released<IStream> stream;
    // TRUE ties the memory to the stream's release, so the handle taken from it below is not freed
    // here and is used only while stream lives.
    HRESULT made = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (FAILED(made)) {
        error = ImagingFailure("cannot make a PNG in memory", made);
        return PngWrite::Failed;
    }
    std::string reason;
    if (!EncodePng(pixels, dac6bit, withPixelAspect, stream.Object, reason)) {
        error = std::string("cannot write ") + path + ": " + reason;
        return PngWrite::Failed;
    }
    STATSTG status{};
    HGLOBAL memory = nullptr;
    // The length to write is the stream's own size from Stat, since the global block behind it may
    // be larger.
    if (FAILED(stream->Stat(&status, STATFLAG_NONAME)) || FAILED(GetHGlobalFromStream(stream.Object, &memory))) {
        error = std::string("cannot write ") + path + ": the PNG in memory is lost";
        return PngWrite::Failed;
    }
    std::string temporary;
    int file = CreateTemporaryBeside(path, temporary, error);
    if (file < 0)
        return PngWrite::Failed;
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(memory));
    bool written = bytes && WriteAll(file, bytes, size_t(status.cbSize.QuadPart));
    // _close may overwrite errno, so the write's value is kept for the message.
    int writeError = errno;
    GlobalUnlock(memory);
    bool closed = _close(file) == 0;
    if (!written || !closed) {
        error = "cannot write " + temporary + ": " + std::strerror(written ? errno : writeError);
        RemoveFile(temporary);
        return PngWrite::Failed;
    }
    bool taken = false;
    if (PublishTemporary(temporary, path, error, taken))
        return PngWrite::Written;
    RemoveFile(temporary);
    if (taken) {
        error = std::string(path) + " is already there; it is not replaced";
        return PngWrite::NameTaken;
    }
    return PngWrite::Failed;
}
