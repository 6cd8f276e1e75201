#include "platform/window/screenshot.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/pc/dos.h"
#include "platform/png/indexed_png.h"

namespace {

unsigned NextNumber = 1;

std::string ShotPath(const std::string& folder, unsigned number)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s-%04u.png", ProgramName(), number);
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

void SaveScreenshot(const std::string& folder, const uint8_t* pixels, const uint8_t* dac)
{
    std::string path;
    std::string error;
    for (;; ++NextNumber) {
        path = ShotPath(folder, NextNumber);
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0)
            continue;
        // A name taken meanwhile goes to the next number; no file is ever replaced.
        PngWrite written = WriteIndexedPng(path.c_str(), pixels, dac, error, true);
        if (written == PngWrite::NameTaken)
            continue;
        if (written == PngWrite::Failed)
            break;
        ++NextNumber;
        std::fprintf(stderr, "%s: screenshot saved as %s\n", ProgramName(), path.c_str());
        return;
    }
    std::fprintf(stderr, "%s: screenshot not saved: %s\n", ProgramName(), error.c_str());
}
