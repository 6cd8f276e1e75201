// GIF through giflib's streaming encoder: a logical screen without a global table, a loop
// extension, then per frame a graphic control extension (its delay) and an image with its own
// 256-colour table.
#include <gif_lib.h>

#include <cstring>

#include "platform/pc/vga.h"
#include "platform/record/frame_encoders.h"

namespace {

struct GifState {
    GifFileType* File = nullptr;
    ColorMapObject* Colours = nullptr;
    RecordSink* Sink = nullptr;
    int Width = 0;
    int Height = 0;
};
GifState Gif;

int WriteToSink(GifFileType* file, const GifByteType* bytes, int count)
{
    auto* sink = static_cast<RecordSink*>(file->UserData);
    return SinkWrite(*sink, bytes, size_t(count)) ? count : 0;
}

bool Failed(int code, std::string& error)
{
    if (Gif.Sink && Gif.Sink->Error != 0)
        error = std::string("cannot write: ") + std::strerror(Gif.Sink->Error);
    else
        error = std::string("GIF encoder: ") + (GifErrorString(code) ? GifErrorString(code) : "failed");
    return false;
}

} // namespace

bool BeginGif(RecordSink& sink, int width, int height, std::string& error)
{
    int code = 0;
    Gif = GifState{};
    Gif.Sink = &sink;
    Gif.Width = width;
    Gif.Height = height;
    Gif.File = EGifOpen(&sink, WriteToSink, &code);
    if (!Gif.File)
        return Failed(code, error);
    Gif.Colours = GifMakeMapObject(256, nullptr);
    if (!Gif.Colours)
        return Failed(E_GIF_ERR_NOT_ENOUGH_MEM, error);
    EGifSetGifVersion(Gif.File, true);
    static const GifByteType LoopForEver[3] = {1, 0, 0};
    if (EGifPutScreenDesc(Gif.File, width, height, 8, 0, nullptr) == GIF_ERROR ||
        EGifPutExtensionLeader(Gif.File, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(Gif.File, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(Gif.File, 3, LoopForEver) == GIF_ERROR || EGifPutExtensionTrailer(Gif.File) == GIF_ERROR)
        return Failed(Gif.File->Error, error);
    return true;
}

bool AddGifFrame(uint8_t* pixels, const uint8_t* dac, uint16_t delay, std::string& error)
{
    for (int k = 0; k < 256; ++k)
        Gif.Colours->Colors[k] = {ExpandIntensity(dac[3 * k]), ExpandIntensity(dac[3 * k + 1]),
                                  ExpandIntensity(dac[3 * k + 2])};
    // Each frame covers the whole screen, so what is left of the one before does not matter.
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(Gif.File, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR ||
        EGifPutImageDesc(Gif.File, 0, 0, Gif.Width, Gif.Height, false, Gif.Colours) == GIF_ERROR ||
        EGifPutLine(Gif.File, pixels, Gif.Width * Gif.Height) == GIF_ERROR)
        return Failed(Gif.File->Error, error);
    return true;
}

bool EndGif(std::string& error)
{
    bool ok = true;
    if (Gif.File) {
        int code = 0;
        if (EGifCloseFile(Gif.File, &code) == GIF_ERROR)
            ok = Failed(code, error);
    }
    if (Gif.Colours)
        GifFreeMapObject(Gif.Colours);
    Gif = GifState{};
    return ok;
}
