// BeginVideo, AddVideoFrame and EndVideo through the video module (video_module.h).
// LoadVideoEncoder (a video --record's path check, or the first BeginVideo) loads it from the
// running executable's own installation, found by /proc/self/exe: never by the current folder
// or the environment, which whoever starts the program chooses, as the code it loads must not
// be. A loaded module stays for the rest of the run; one that cannot be loaded is tried again
// by the next BeginVideo.
#include "platform/record/video_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/kit/outside_text.h"

namespace {

// Set on the recorder's owning thread before a recording's encoder thread starts, which then
// reads it alone.
const VideoProcedures* Video = nullptr;

// The module's path: the executable's folder's folder, then VideoModuleFromTop. Empty, with
// why in error, where the executable's path cannot be read.
std::string ModulePath(std::string& error)
{
    char program[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program);
    if (length <= 0 || size_t(length) >= sizeof program) {
        error = std::string("cannot find the video encoder: /proc/self/exe: ") +
                (length < 0 ? std::strerror(errno) : "the path is too long");
        return {};
    }
    std::string path(program, size_t(length));
    // A replaced executable's link ends " (deleted)", in its name: the folders are the same.
    for (int up = 0; up < 2; ++up)
        path.erase(std::max<size_t>(path.rfind('/'), 1));
    if (path == "/")
        path.clear();
    return path + "/" + VideoModuleFromTop;
}

} // namespace

std::string LoadVideoEncoder()
{
    if (Video)
        return {};
    std::string error;
    std::string path = ModulePath(error);
    if (path.empty())
        return error;
    auto cannot = [&path](const char* reason) {
        // dlerror() starts with the file's name where it names it; the line names it once.
        std::string why = reason ? reason : "unknown error";
        if (why.starts_with(path + ": "))
            why.erase(0, path.size() + 2);
        return "cannot load the video encoder " + QuoteText(path) + ": " + why;
    };
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return cannot(dlerror());
    void* entry = dlsym(module, VideoModuleEntry);
    if (!entry) {
        std::string why = cannot(dlerror());
        dlclose(module);
        return why;
    }
    Video = reinterpret_cast<decltype(&VelorinVideoProcedures)>(entry)();
    return {};
}

bool BeginVideo(RecordSink& sink, RecordFormat format, const RecordPicture& plan, const std::string& comment,
                std::string& error)
{
    if (std::string why = LoadVideoEncoder(); !why.empty()) {
        error = why;
        return false;
    }
    return Video->Begin(sink, format, plan, comment, error);
}

bool AddVideoFrame(const uint8_t* pixels, const uint8_t* dac, uint32_t delay, std::string& error)
{
    if (!Video) {
        error = "no video recording has begun";
        return false;
    }
    return Video->Add(pixels, dac, delay, error);
}

bool EndVideo(std::string& error) { return Video ? Video->End(error) : true; }
