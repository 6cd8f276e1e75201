#include "platform/window/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

// Claims the next free name by creating it exclusively: no other file is ever replaced, even
// one that appears while we look. The writer then renames the finished picture over it.
bool ClaimName(const std::string& folder, std::string& path, std::string& error)
{
    for (;; ++NextNumber) {
        path = ShotPath(folder, NextNumber);
        int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0) {
            close(file);
            ++NextNumber;
            return true;
        }
        if (errno != EEXIST) {
            error = "cannot create " + path + ": " + std::strerror(errno);
            return false;
        }
    }
}

} // namespace

void SaveScreenshot(const std::string& folder, const uint8_t* pixels, const uint8_t* dac)
{
    std::string path;
    std::string error;
    if (ClaimName(folder, path, error)) {
        if (WriteIndexedPng(path.c_str(), pixels, dac, error, true)) {
            std::fprintf(stderr, "%s: screenshot saved as %s\n", ProgramName(), path.c_str());
            return;
        }
        unlink(path.c_str());
    }
    std::fprintf(stderr, "%s: screenshot not saved: %s\n", ProgramName(), error.c_str());
}
