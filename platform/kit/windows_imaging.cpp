/*
 * Hands out one shared imaging factory, makes palettes with it, and words the failures.
 * ImagingFactory starts COM on the calling thread, then creates the factory under a lock if no
 * earlier call has tried; later calls get the same pointer or the same failure. DacPalette works
 * on the factory that its caller passes in, and both report a failed HRESULT through
 * ImagingFailure.
 */
#include "platform/kit/windows_imaging.h"

#include <cstdio>
#include <mutex>

#include "platform/pc/vga.h"

namespace {

struct ImagingState {
    std::mutex Lock;
    IWICImagingFactory* Factory = nullptr;
    // S_OK until creation fails; the first failure stays, so later calls report it without trying
    // again.
    HRESULT Failure = S_OK;
};
ImagingState Imaging;

} // namespace

std::string ImagingFailure(const char* what, HRESULT result)
{
    char text[256] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(result),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    // System messages end in a period and a line break, which would spoil a one-line message.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.'))
        text[--length] = 0;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
    return std::string(what) + " (" + code + (length ? std::string(" ") + text : std::string()) + ")";
}

IWICImagingFactory* ImagingFactory(std::string& error)
{
    // Each thread that calls COM joins the process's multithreaded apartment; the factory is
    // free-threaded, so one serves all.
    thread_local bool joined = false;
    if (!joined) {
        HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // RPC_E_CHANGED_MODE means that the thread already has COM in another apartment, which
        // will do. After any other failure joined stays false, so the thread's next call tries
        // again.
        if (FAILED(result) && result != RPC_E_CHANGED_MODE) {
            error = ImagingFailure("cannot start COM", result);
            return nullptr;
        }
        joined = true;
    }
    std::lock_guard lock(Imaging.Lock);
    if (!Imaging.Factory && Imaging.Failure == S_OK) {
        HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IWICImagingFactory, reinterpret_cast<void**>(&Imaging.Factory));
        if (FAILED(result)) {
            Imaging.Factory = nullptr;
            Imaging.Failure = result;
        }
    }
    if (!Imaging.Factory)
        error = ImagingFailure("no Windows Imaging Component", Imaging.Failure);
    // No reference is added for the caller, who must not release the shared factory.
    return Imaging.Factory;
}

IWICPalette* DacPalette(IWICImagingFactory* factory, const uint8_t* dac6bit, std::string& error)
{
    WICColor colours[256];
    // A WICColor is 0xAARRGGBB, here opaque; entry 2 takes its red, green and blue from bytes 6, 7
    // and 8.
    for (int k = 0; k < 256; ++k)
        colours[k] = 0xFF000000u | uint32_t(ExpandIntensity(dac6bit[3 * k])) << 16 |
                     uint32_t(ExpandIntensity(dac6bit[3 * k + 1])) << 8 | ExpandIntensity(dac6bit[3 * k + 2]);
    IWICPalette* palette = nullptr;
    HRESULT result = factory->CreatePalette(&palette);
    if (SUCCEEDED(result))
        result = palette->InitializeCustom(colours, 256);
    if (FAILED(result)) {
        // The palette exists if only InitializeCustom failed.
        if (palette)
            palette->Release();
        error = ImagingFailure("cannot make the palette", result);
        return nullptr;
    }
    return palette;
}
