/*
 * Creates the folder if needed, then checks its kind and its permissions in turn; the first step
 * that fails words the message.
 */
#include "platform/host/output_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/outside_text.h"

std::string PrepareOutputFolder(const std::string& folder, const char* role)
{
    std::string named = std::string("the ") + role + " " + QuoteText(folder);
    // An existing name passes here, even a plain file's; the stat below refuses that.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return "cannot create " + named + ": " + std::strerror(errno);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return named + " is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write into " + named + ": " + std::strerror(errno);
    return {};
}
