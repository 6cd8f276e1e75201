// GIF through giflib's streaming encoder: a logical screen without a global table, a loop
// extension and a comment, then per frame a graphic control extension (its delay, its
// transparent entry, the frame left in place) and an image of the changed rectangle with its
// own colour table. The comparisons are made on the PC's 320 x 200 pixels; the enlargement
// repeats rows and columns, so the rectangle and the transparency carry over to the output.
#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "platform/record/frame_encoders.h"

namespace {

// A pixel's colour as the DAC shows it: its three 6-bit components in 18 bits. Equal colours
// are equal numbers, since the converter widens each component the same way.
using DacColour = uint32_t;
constexpr int ColourBits = 18;

struct GifState {
    GifFileType* File = nullptr;
    ColorMapObject* Tables[9] = {};   // by bits per pixel, 1 to 8
    RecordSink* Sink = nullptr;
    const RecordPicture* Plan = nullptr;
    bool HaveLast = false;
    uint8_t LastPixels[FramePixels];  // the frame shown now, which the next one is drawn over
    DacColour LastColours[256];
    // The frame's table, made afresh for each frame: where each colour went (valid where its
    // stamp is the frame's), and each index's entry.
    std::vector<uint32_t> ColourStamp;
    std::vector<uint8_t> ColourEntry;
    uint32_t Stamp = 0;
    uint8_t Entry[256];
    uint8_t Mapped[ScreenWidth];      // a source row's entries, across the rectangle
    std::vector<GifByteType> Line;    // an output row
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

GifColorType Widened(DacColour colour)
{
    return {ExpandIntensity(uint8_t(colour >> 12)), ExpandIntensity(uint8_t(colour >> 6 & 0x3F)),
            ExpandIntensity(uint8_t(colour & 0x3F))};
}

// The smallest rectangle around the pixels whose colour differs from the frame shown; false
// when none does.
bool ChangedRectangle(const uint8_t* pixels, const DacColour* colours, int& left, int& top, int& right, int& bottom)
{
    left = ScreenWidth;
    right = -1;
    top = -1;
    bottom = -1;
    for (int y = 0; y < ScreenHeight; ++y) {
        const uint8_t* now = pixels + y * ScreenWidth;
        const uint8_t* before = Gif.LastPixels + y * ScreenWidth;
        int first = 0;
        while (first < ScreenWidth && colours[now[first]] == Gif.LastColours[before[first]])
            ++first;
        if (first == ScreenWidth)
            continue;
        int last = ScreenWidth - 1;
        while (colours[now[last]] == Gif.LastColours[before[last]])
            --last;
        if (top < 0)
            top = y;
        bottom = y;
        left = first < left ? first : left;
        right = last > right ? last : right;
    }
    return top >= 0;
}

} // namespace

bool BeginGif(RecordSink& sink, const RecordPicture& plan, const std::string& comment, std::string& error)
{
    int code = 0;
    Gif.File = nullptr;
    for (ColorMapObject*& table : Gif.Tables)
        table = nullptr;
    Gif.Sink = &sink;
    Gif.Plan = &plan;
    Gif.HaveLast = false;
    Gif.ColourStamp.assign(size_t(1) << ColourBits, 0);
    Gif.ColourEntry.assign(size_t(1) << ColourBits, 0);
    Gif.Stamp = 0;
    Gif.Line.assign(size_t(plan.Width), 0);
    Gif.File = EGifOpen(&sink, WriteToSink, &code);
    if (!Gif.File)
        return Failed(code, error);
    for (int bits = 1; bits <= 8; ++bits)
        if (!(Gif.Tables[bits] = GifMakeMapObject(1 << bits, nullptr)))
            return Failed(E_GIF_ERR_NOT_ENOUGH_MEM, error);
    EGifSetGifVersion(Gif.File, true);
    static const GifByteType LoopForEver[3] = {1, 0, 0};
    if (EGifPutScreenDesc(Gif.File, plan.Width, plan.Height, 8, 0, nullptr) == GIF_ERROR ||
        EGifPutExtensionLeader(Gif.File, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(Gif.File, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(Gif.File, 3, LoopForEver) == GIF_ERROR || EGifPutExtensionTrailer(Gif.File) == GIF_ERROR ||
        (!comment.empty() && EGifPutComment(Gif.File, comment.c_str()) == GIF_ERROR))
        return Failed(Gif.File->Error, error);
    return true;
}

bool AddGifFrame(const uint8_t* pixels, const uint8_t* dac, uint16_t delay, std::string& error)
{
    DacColour colours[256];
    for (int k = 0; k < 256; ++k)
        colours[k] = DacColour(dac[3 * k] & 0x3F) << 12 | DacColour(dac[3 * k + 1] & 0x3F) << 6 | (dac[3 * k + 2] & 0x3F);

    // The first frame is whole; a later one the changed rectangle, or a transparent pixel.
    int left = 0, top = 0, right = ScreenWidth - 1, bottom = ScreenHeight - 1;
    bool changed = !Gif.HaveLast || ChangedRectangle(pixels, colours, left, top, right, bottom);
    if (!changed)
        left = top = right = bottom = 0;

    // The table: each colour that a changed pixel shows, once, in the order of the indices.
    bool used[256] = {};
    for (int y = top; changed && y <= bottom; ++y) {
        const uint8_t* now = pixels + y * ScreenWidth;
        const uint8_t* before = Gif.LastPixels + y * ScreenWidth;
        for (int x = left; x <= right; ++x)
            if (!Gif.HaveLast || colours[now[x]] != Gif.LastColours[before[x]])
                used[now[x]] = true;
    }
    if (++Gif.Stamp == 0) {
        Gif.ColourStamp.assign(Gif.ColourStamp.size(), 0);
        Gif.Stamp = 1;
    }
    ColorMapObject* table = Gif.Tables[8];
    int entries = 0;
    for (int k = 0; k < 256; ++k) {
        if (!used[k])
            continue;
        DacColour colour = colours[k];
        if (Gif.ColourStamp[colour] != Gif.Stamp) {
            Gif.ColourStamp[colour] = Gif.Stamp;
            Gif.ColourEntry[colour] = uint8_t(entries);
            table->Colors[entries++] = Widened(colour);
        }
    }
    // A free entry is the transparent one. Where all 256 are taken, every colour of the DAC is
    // in the table, and the unchanged pixels are drawn again in their own.
    int transparent = Gif.HaveLast && entries < 256 ? entries : NO_TRANSPARENT_COLOR;
    int size = entries + (transparent != NO_TRANSPARENT_COLOR ? 1 : 0);
    int bits = 1;
    while ((1 << bits) < size)
        ++bits;
    ColorMapObject* sized = Gif.Tables[bits];
    if (sized != table)
        std::memcpy(sized->Colors, table->Colors, size_t(entries) * sizeof(GifColorType));
    for (int k = entries; k < (1 << bits); ++k)
        sized->Colors[k] = {0, 0, 0};
    for (int k = 0; k < 256; ++k)
        Gif.Entry[k] = Gif.ColourStamp[colours[k]] == Gif.Stamp ? Gif.ColourEntry[colours[k]] : uint8_t(0);

    const RecordPicture& plan = *Gif.Plan;
    int outLeft = plan.FirstColumn[left];
    int outWidth = plan.FirstColumn[right + 1] - outLeft;
    int outTop = plan.FirstRow[top];
    int outHeight = plan.FirstRow[bottom + 1] - outTop;
    if (!changed)
        outWidth = outHeight = 1;
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, transparent};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(Gif.File, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR ||
        EGifPutImageDesc(Gif.File, outLeft, outTop, outWidth, outHeight, false, sized) == GIF_ERROR)
        return Failed(Gif.File->Error, error);
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* now = pixels + y * ScreenWidth;
        const uint8_t* before = Gif.LastPixels + y * ScreenWidth;
        for (int x = left; x <= right; ++x) {
            bool same = !changed || (Gif.HaveLast && colours[now[x]] == Gif.LastColours[before[x]]);
            Gif.Mapped[x] = same && transparent != NO_TRANSPARENT_COLOR ? uint8_t(transparent) : Gif.Entry[now[x]];
        }
        GifByteType* line = Gif.Line.data();
        for (int x = left; x <= right; ++x)
            for (int at = plan.FirstColumn[x]; at < plan.FirstColumn[x + 1]; ++at)
                *line++ = Gif.Mapped[x];
        int repeats = changed ? plan.FirstRow[y + 1] - plan.FirstRow[y] : 1;
        // giflib masks a line's indices to the table's bits in place, which changes none of these.
        for (int copy = 0; copy < repeats; ++copy)
            if (EGifPutLine(Gif.File, Gif.Line.data(), outWidth) == GIF_ERROR)
                return Failed(Gif.File->Error, error);
    }
    std::memcpy(Gif.LastPixels, pixels, FramePixels);
    std::memcpy(Gif.LastColours, colours, sizeof colours);
    Gif.HaveLast = true;
    return true;
}

bool EndGif(std::string& error)
{
    bool ok = true;
    if (Gif.File) {
        int code = 0;
        if (EGifCloseFile(Gif.File, &code) == GIF_ERROR)
            ok = Failed(code, error);
        Gif.File = nullptr;
    }
    for (ColorMapObject*& table : Gif.Tables) {
        if (table)
            GifFreeMapObject(table);
        table = nullptr;
    }
    Gif.Sink = nullptr;
    Gif.Plan = nullptr;
    Gif.ColourStamp = {};
    Gif.ColourEntry = {};
    Gif.Line = {};
    return ok;
}
