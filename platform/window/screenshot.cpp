#include "platform/window/screenshot.h"

#include <cstdio>

#include "platform/kit/numbered_names.h"
#include "platform/pc/dos.h"
#include "platform/png/indexed_png.h"

namespace {

NumberedSeries Shots;

} // namespace

void SaveScreenshot(const std::string& folder, const uint8_t* pixels, const uint8_t* dac)
{
    std::string path;
    std::string error;
    // The PNG's publish step is the probe: a name taken, even meanwhile, goes to the next
    // number, and no file is ever replaced.
    auto write = [&](const std::string& name) {
        PngWrite written = WriteIndexedPng(name.c_str(), pixels, dac, error, true);
        return written == PngWrite::Written     ? NameOffer::Accepted
               : written == PngWrite::NameTaken ? NameOffer::Taken
                                                : NameOffer::Failed;
    };
    if (OfferNumberedNames(Shots, folder, ProgramName(), "png", write, path) == NameOffer::Accepted)
        std::fprintf(stderr, "%s: screenshot saved as %s\n", ProgramName(), path.c_str());
    else
        std::fprintf(stderr, "%s: screenshot not saved: %s\n", ProgramName(), error.c_str());
}
