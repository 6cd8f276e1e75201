// GIF on Windows, through the Windows Imaging Component's GIF encoder: it encodes each frame
// (the image, its own 256-colour table) into a stream of ours, which passes the images to the
// sink and puts the animation's blocks around them itself: the loop extension after the
// logical screen and before each image a graphic control extension with its delay, as giflib
// writes them on Linux. The encoders' own metadata writers are not everywhere (Wine has none),
// and this way the file is the same wherever it is made.
#include <cstring>

#include "platform/kit/windows_imaging.h"
#include "platform/pc/vga.h"
#include "platform/record/frame_encoders.h"

namespace {

// Where the stream is in the GIF's block structure.
enum class GifPart {
    Header,      // signature and logical screen descriptor
    GlobalTable, // its colour table, where it has one
    Introducer,  // the byte that says what block follows
    ExtensionLabel,
    SubBlockSize, // of an extension's or an image's data
    SubBlockData,
    ImageDescriptor,
    LocalTable,
    CodeSize, // the image data's LZW minimum code size
    Done,     // after the trailer
};

// A stream that only goes forward: the encoder asks where it is, and writes.
struct SinkStream final : IStream {
    RecordSink* Sink = nullptr;
    ULONG References = 1;
    uint64_t Position = 0; // bytes the encoder has written
    GifPart Part = GifPart::Header;
    uint32_t Left = 0;       // bytes left in the current part
    uint8_t Fields[13] = {}; // the header, then an image descriptor
    bool Dropping = false;   // the extension under way is the encoder's, not written
    uint16_t Delay = 0;      // the next frame's, in centiseconds

    void Emit(const uint8_t* bytes, size_t count) { SinkWrite(*Sink, bytes, count); }
    void Take(uint8_t byte);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (id == IID_IUnknown || id == IID_IStream || id == IID_ISequentialStream) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    // The stream lives in the encoder's state; the last release frees nothing.
    ULONG STDMETHODCALLTYPE Release() override { return --References; }

    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override
    {
        if (read)
            *read = 0;
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* bytes, ULONG count, ULONG* written) override
    {
        const auto* from = static_cast<const uint8_t*>(bytes);
        for (ULONG k = 0; k < count; ++k)
            Take(from[k]);
        Position += count;
        bool ok = Sink->Error == 0;
        if (written)
            *written = ok ? count : 0;
        return ok ? S_OK : STG_E_WRITEFAULT;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        // Only to where it is already: the bytes before are on their way to the file.
        bool here = (origin == STREAM_SEEK_CUR && move.QuadPart == 0) ||
                    ((origin == STREAM_SEEK_SET || origin == STREAM_SEEK_END) && uint64_t(move.QuadPart) == Position);
        if (!here)
            return STG_E_INVALIDFUNCTION;
        if (position)
            position->QuadPart = Position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return Sink->Error == 0 ? S_OK : STG_E_WRITEFAULT; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* status, DWORD) override
    {
        std::memset(status, 0, sizeof *status);
        status->type = STGTY_STREAM;
        status->cbSize.QuadPart = Position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
};

// The size of the colour table that a packed field announces, in bytes; 0 for none.
uint32_t TableBytes(uint8_t packed) { return (packed & 0x80) ? 3u * (2u << (packed & 7)) : 0; }

// Looping for ever: the application extension "NETSCAPE2.0", whose data block says 0 repeats.
constexpr uint8_t LoopForEver[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                   'E',  '2',  '.', '0', 3,   1,   0,   0,   0};

void SinkStream::Take(uint8_t byte)
{
    switch (Part) {
    case GifPart::Header:
        Fields[13 - Left] = byte;
        if (--Left > 0)
            return;
        // The extensions make it GIF89a, whatever the encoder wrote.
        std::memcpy(Fields, "GIF89a", 6);
        Emit(Fields, 13);
        Left = TableBytes(Fields[10]);
        Part = Left ? GifPart::GlobalTable : GifPart::Introducer;
        if (Part == GifPart::Introducer)
            Emit(LoopForEver, sizeof LoopForEver);
        return;
    case GifPart::GlobalTable:
        Emit(&byte, 1);
        if (--Left == 0) {
            Part = GifPart::Introducer;
            Emit(LoopForEver, sizeof LoopForEver);
        }
        return;
    case GifPart::Introducer:
        if (byte == 0x21) {
            Part = GifPart::ExtensionLabel;
        } else if (byte == 0x2C) {
            // Before each image, its graphic control extension: no disposal (each frame covers
            // the whole screen), its delay, no transparent colour; giflib's bytes.
            const uint8_t control[] = {0x21, 0xF9, 4, 0x04, uint8_t(Delay & 0xFF), uint8_t(Delay >> 8), 0xFF, 0};
            Emit(control, sizeof control);
            Emit(&byte, 1);
            Part = GifPart::ImageDescriptor;
            Left = 9;
        } else {
            // The trailer, or what no GIF has: passed on, and nothing after it.
            Emit(&byte, 1);
            Part = GifPart::Done;
        }
        return;
    case GifPart::ExtensionLabel:
        // The encoder's own graphic control, application and comment extensions give way to
        // ours; any other passes.
        Dropping = byte == 0xF9 || byte == 0xFF || byte == 0xFE;
        if (!Dropping) {
            const uint8_t start[] = {0x21, byte};
            Emit(start, 2);
        }
        Part = GifPart::SubBlockSize;
        return;
    case GifPart::SubBlockSize:
        if (!Dropping)
            Emit(&byte, 1);
        Left = byte;
        if (byte == 0) {
            Dropping = false;
            Part = GifPart::Introducer;
        } else {
            Part = GifPart::SubBlockData;
        }
        return;
    case GifPart::SubBlockData:
        if (!Dropping)
            Emit(&byte, 1);
        if (--Left == 0)
            Part = GifPart::SubBlockSize;
        return;
    case GifPart::ImageDescriptor:
        Emit(&byte, 1);
        Fields[9 - Left] = byte;
        if (--Left > 0)
            return;
        Left = TableBytes(Fields[8]);
        Part = Left ? GifPart::LocalTable : GifPart::CodeSize;
        return;
    case GifPart::LocalTable:
        Emit(&byte, 1);
        if (--Left == 0)
            Part = GifPart::CodeSize;
        return;
    case GifPart::CodeSize:
        Emit(&byte, 1);
        Part = GifPart::SubBlockSize;
        return;
    case GifPart::Done:
        return;
    }
}

struct GifState {
    SinkStream Stream;
    IWICImagingFactory* Factory = nullptr;
    IWICBitmapEncoder* Encoder = nullptr;
    int Width = 0;
    int Height = 0;
    const RecordPicture* Plan = nullptr;
    // The frame enlarged by the plan, as the encoder takes it.
    uint8_t Enlarged[MaxRecordWidth * MaxRecordHeight] = {};
};
GifState Gif;

bool Failed(const char* what, HRESULT result, std::string& error)
{
    if (Gif.Stream.Sink && Gif.Stream.Sink->Error != 0)
        error = std::string("cannot write: ") + std::strerror(Gif.Stream.Sink->Error);
    else
        error = "GIF encoder: " + ImagingFailure(what, result);
    return false;
}

} // namespace

// Whole frames: Windows' encoder has no frame rectangles of its own to give, and the comment
// has no writer there; decoded, every frame is the PC's all the same.
bool BeginGif(RecordSink& sink, const RecordPicture& plan, const std::string&, std::string& error)
{
    Gif.Stream.Sink = &sink;
    Gif.Stream.Position = 0;
    Gif.Stream.Part = GifPart::Header;
    Gif.Stream.Left = 13;
    Gif.Stream.Dropping = false;
    Gif.Width = plan.Width;
    Gif.Height = plan.Height;
    Gif.Plan = &plan;
    Gif.Factory = ImagingFactory(error);
    if (!Gif.Factory)
        return false;
    HRESULT result = Gif.Factory->CreateEncoder(GUID_ContainerFormatGif, nullptr, &Gif.Encoder);
    if (SUCCEEDED(result))
        result = Gif.Encoder->Initialize(&Gif.Stream, WICBitmapEncoderNoCache);
    if (FAILED(result))
        return Failed("cannot start", result, error);
    return true;
}

bool AddGifFrame(const uint8_t* frame320, const uint8_t* dac, uint16_t delay, std::string& error)
{
    EnlargeIndices(frame320, *Gif.Plan, Gif.Enlarged);
    uint8_t* pixels = Gif.Enlarged;
    Released<IWICPalette> palette;
    palette.Object = DacPalette(Gif.Factory, dac, error);
    if (!palette)
        return false;
    Gif.Stream.Delay = delay;
    Released<IWICBitmapFrameEncode> frame;
    Released<IPropertyBag2> options;
    HRESULT result = Gif.Encoder->CreateNewFrame(&frame, &options);
    if (SUCCEEDED(result))
        result = frame->Initialize(options.Object);
    if (SUCCEEDED(result))
        result = frame->SetSize(UINT(Gif.Width), UINT(Gif.Height));
    WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
    if (SUCCEEDED(result))
        result = frame->SetPixelFormat(&format);
    if (SUCCEEDED(result) && format != GUID_WICPixelFormat8bppIndexed)
        result = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    // The frame's palette is its local colour table.
    if (SUCCEEDED(result))
        result = frame->SetPalette(palette.Object);
    if (SUCCEEDED(result))
        result = frame->WritePixels(UINT(Gif.Height), UINT(Gif.Width), UINT(Gif.Width * Gif.Height), pixels);
    if (SUCCEEDED(result))
        result = frame->Commit();
    if (FAILED(result))
        return Failed("cannot add a frame", result, error);
    return true;
}

bool EndGif(std::string& error)
{
    bool ok = true;
    if (Gif.Encoder) {
        HRESULT result = Gif.Encoder->Commit();
        if (FAILED(result))
            ok = Failed("cannot finish", result, error);
        Gif.Encoder->Release();
    }
    Gif.Encoder = nullptr;
    Gif.Factory = nullptr;
    Gif.Stream.Sink = nullptr;
    return ok;
}
