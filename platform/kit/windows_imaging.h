// Windows only: the Windows Imaging Component as the PNG writer and the GIF recorder use it,
// the factory shared by every thread and a DAC made a palette.
#pragma once

#include <windows.h>

#include <wincodec.h>

#include <cstdint>
#include <string>

// The imaging factory, with COM started on the calling thread first (once per thread); null
// with the reason in error where Windows has none.
IWICImagingFactory* ImagingFactory(std::string& error);

// A 256-entry palette from the DAC's 768 6-bit components, each expanded to 8 bits as
// ExpandIntensity does; null with the reason in error on failure. The caller releases it.
IWICPalette* DacPalette(IWICImagingFactory* factory, const uint8_t* dac6bit, std::string& error);

// A failed call's code and what Windows calls it, for one-line messages: "what (0x8000ffff ...)".
std::string ImagingFailure(const char* what, HRESULT result);

// Releases a COM object on leaving a scope.
template <typename T>
struct Released {
    T* Object = nullptr;
    Released() = default;
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    ~Released()
    {
        if (Object)
            Object->Release();
    }
    T** operator&() { return &Object; }
    T* operator->() const { return Object; }
    explicit operator bool() const { return Object != nullptr; }
};
