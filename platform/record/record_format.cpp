#include "platform/record/record.h"

#include <cctype>

bool RecordFormatOfPath(std::string_view path, RecordFormat& format)
{
    auto endsWith = [path](std::string_view ending) {
        if (path.size() <= ending.size())
            return false;
        std::string_view tail = path.substr(path.size() - ending.size());
        for (size_t k = 0; k < tail.size(); ++k)
            if (char(std::tolower(static_cast<unsigned char>(tail[k]))) != ending[k])
                return false;
        return path[path.size() - ending.size() - 1] != '/';
    };
    if (endsWith(".gif"))
        format = RecordFormat::Gif;
    else if (endsWith(".webp"))
        format = RecordFormat::Webp;
    else
        return false;
    return true;
}

const char* RecordExtension(RecordFormat format) { return format == RecordFormat::Gif ? "gif" : "webp"; }
