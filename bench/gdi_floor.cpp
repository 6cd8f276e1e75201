// The floor for tools/measure --windows: the least a Win32 program does to keep a 320 x 200
// picture in a window at 70 frames a second through GDI. The 8-bit DIB and its colour table
// are made once; every frame is one StretchDIBits onto the window, with a wait on a
// high-resolution timer to the next frame in between, as the window backend does. Any key or
// closing the window ends it.
//
// usage: velorin_gdi_floor.exe [--stats] [--size=WxH]
// --stats reports on standard error as the programs do; --size is the client area's (default
// 960x720).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/kit/host_clock.h"
#include "platform/kit/windows_timer.h"

namespace {

constexpr uint64_t NsPerSecond = 1'000'000'000;
constexpr uint64_t FramesPerSecond = 70;
constexpr uint64_t SampleDelayNs = 2'000'000;
constexpr int Width = 320;
constexpr int Height = 200;

struct Picture {
    BITMAPINFOHEADER Header;
    RGBQUAD Colours[256];
};
Picture Bitmap;
uint8_t Pixels[Width * Height];
bool Ended = false;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        Ended = true;
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool stats = false;
    int clientWidth = 960;
    int clientHeight = 720;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stats") == 0)
            stats = true;
        else if (std::sscanf(argv[i], "--size=%dx%d", &clientWidth, &clientHeight) != 2) {
            std::fprintf(stderr, "usage: velorin_gdi_floor [--stats] [--size=WxH]\n");
            return 2;
        }
    }
    for (int k = 0; k < 256; ++k)
        Bitmap.Colours[k] = {BYTE(k), BYTE(255 - k), BYTE(k / 2), 0};
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            Pixels[y * Width + x] = uint8_t(x + y);
    Bitmap.Header.biSize = sizeof Bitmap.Header;
    Bitmap.Header.biWidth = Width;
    Bitmap.Header.biHeight = -Height;
    Bitmap.Header.biPlanes = 1;
    Bitmap.Header.biBitCount = 8;
    Bitmap.Header.biCompression = BI_RGB;
    Bitmap.Header.biClrUsed = 256;

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = L"velorin-gdi-floor";
    RegisterClassExW(&windowClass);
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"velorin_floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                  nullptr, nullptr, instance, nullptr);
    if (!window) {
        std::fprintf(stderr, "velorin_gdi_floor: cannot open a window\n");
        return 1;
    }
    HANDLE timer = CreateSleepTimer();
    uint64_t origin = MonotonicNs();
    uint64_t presented = 0;
    uint64_t first = 0;
    uint64_t last = 0;
    for (uint64_t frameNumber = 0; !Ended; ++frameNumber) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        RECT client{};
        GetClientRect(window, &client);
        HDC dc = GetDC(window);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, Width, Height, Pixels,
                      reinterpret_cast<const BITMAPINFO*>(&Bitmap), DIB_RGB_COLORS, SRCCOPY);
        ReleaseDC(window, dc);
        uint64_t now = MonotonicNs() - origin;
        if (presented++ == 0)
            first = now;
        last = now;
        uint64_t next = origin + (frameNumber + 1) * NsPerSecond / FramesPerSecond + SampleDelayNs;
        while (!Ended && MonotonicNs() < next) {
            if (SetSleepTimer(timer, next))
                MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
        }
    }
    if (stats) {
        double span = double(last - first) / double(NsPerSecond);
        std::fprintf(stderr, "{\"program\":\"velorin_gdi_floor\",\"frames_presented\":%llu,\"presents_per_s\":%.3f}\n",
                     static_cast<unsigned long long>(presented), span > 0 ? double(presented - 1) / span : 0.0);
    }
    return 0;
}
