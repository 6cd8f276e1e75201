/*
 * Creates output files in two stages: CreateTemporaryBeside opens a new file in the target's own
 * folder, the caller writes to the descriptor, CloseWrittenFile flushes and closes it, and
 * PublishTemporary or ReplaceWithTemporary gives it the final name. Checks on folders and names
 * and a bounded read of whole files stand beside this. Where a system call fails, its errno
 * becomes the text handed back, read before a later call can change it.
 */
#include "platform/kit/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstring>

#include "platform/kit/outside_text.h"

namespace {

// Shared by all threads, so each temporary of this process draws its own number. Relaxed order is
// enough: the number guards no other memory.
std::atomic<unsigned> TemporaryCount{0};

} // namespace

std::string FolderOfPath(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "/x" gives "/", where cutting at the slash would leave nothing; "a/b/c" gives "a/b".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An empty folder means the current one. reason is set for Unreachable and Unwritable, and left as
// it was otherwise.
FolderState CheckFolderForNewFiles(const std::string& folder, std::string& reason)
{
    struct stat status {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &status) != 0) {
        reason = std::strerror(errno);
        return FolderState::Unreachable;
    }
    if (!S_ISDIR(status.st_mode))
        return FolderState::NotFolder;
    // Making a file takes both write and search permission on its folder.
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) {
        reason = std::strerror(errno);
        return FolderState::Unwritable;
    }
    return FolderState::Ready;
}

bool PathTaken(const std::string& path, std::string& reason)
{
    reason.clear();
    struct stat status {};
    // lstat looks at a link itself, so a link that points nowhere still counts as taken.
    if (::lstat(path.c_str(), &status) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    // Any other failure leaves the question open: the name counts as taken, and the filled reason
    // tells this from a name that was found.
    reason = std::strerror(errno);
    return true;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool CloseWrittenFile(int file, std::string& error)
{
    // A descriptor that cannot be synced (a pipe, say) has nothing to put on a disk.
    bool written = ::fsync(file) == 0 || errno == EINVAL;
    if (!written)
        error = std::string("cannot write: ") + std::strerror(errno);
    // Closes after a failed sync too, so the descriptor is not leaked; the sync's error is then
    // the one kept.
    if (::close(file) != 0 && written) {
        written = false;
        error = std::string("cannot write: ") + std::strerror(errno);
    }
    return written;
}

std::string PrepareOutputFolder(const std::string& folder, const char* role)
{
    std::string named = std::string("the ") + role + " " + QuoteText(folder);
    // Makes the last level only. A name that exists passes here whatever it is; the stat below
    // tells folders from files.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return "cannot create " + named + ": " + std::strerror(errno);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return named + " is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write into " + named + ": " + std::strerror(errno);
    return {};
}

// The temporary's name for name: ".NAME.PID.N.tmp", NAME cut short (at a character's start)
// where the whole would not fit in limit bytes, so that every name the folder takes has one.
std::string TemporaryName(const std::string& name, size_t limit)
{
    std::string suffix = "." + std::to_string(getpid()) + "." +
                         std::to_string(TemporaryCount.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
    // With limit 255 and the suffix ".1234.0.tmp" (11 bytes), room is 243: the leading dot takes
    // one more. The comparison keeps the unsigned subtraction from wrapping for a tiny limit.
    size_t room = limit > suffix.size() + 2 ? limit - suffix.size() - 1 : 1;
    size_t kept = name.size();
    if (kept > room) {
        kept = room;
        // name[kept] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx),
        // the cut lies inside a character and moves back.
        while (kept > 1 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
            --kept;
    }
    return "." + name.substr(0, kept) + suffix;
}

int CreateTemporaryBeside(const std::string& path, std::string& temporary, std::string& error)
{
    size_t slash = path.rfind('/');
    // Keeps its slash, so that the name can follow directly. The same folder normally means the
    // same file system, which rename and link need.
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = NAME_MAX;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Each attempt draws a new number, so a name left behind by an earlier process with this
        // id costs one attempt.
        temporary = folder + TemporaryName(name, size_t(limit));
        int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file >= 0)
            return file;
        if (errno != EEXIST) {
            // The user named path; the temporary name would only puzzle them.
            error = "cannot write " + QuoteText(path) + ": " + std::strerror(errno);
            return -1;
        }
    }
    error = "cannot create a temporary file beside " + QuoteText(path) + ": every name tried is taken";
    return -1;
}

bool PublishTemporary(const std::string& temporary, const std::string& path, std::string& error, bool& taken)
{
    taken = false;
    // One step where the file system has it; a hard link and an unlink where it has not.
    int result = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    // link refuses a taken name as well, so nothing is replaced on this way either. The errno read
    // below is that of whichever call failed last.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        result = link(temporary.c_str(), path.c_str());
        if (result == 0)
            unlink(temporary.c_str());
    }
    if (result == 0)
        return true;
    taken = errno == EEXIST;
    error = taken ? QuoteText(path) + " already exists and is not replaced"
                  : "cannot name the file " + QuoteText(path) + ": " + std::strerror(errno);
    return false;
}

bool ReplaceWithTemporary(const std::string& temporary, const std::string& path, std::string& error)
{
    // Replaces an existing file in one step. On failure the temporary stays for the caller to deal
    // with.
    if (::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    error = "cannot name the file " + QuoteText(path) + ": " + std::strerror(errno);
    return false;
}

bool ReadSmallFile(const std::string& path, size_t limit, std::string& text, std::string& error)
{
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(file, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(file);
        error = "it is a folder";
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(file, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            error = std::strerror(errno);
            ::close(file);
            return false;
        }
        if (count == 0)
            break;
        // Checked before appending; a file of exactly limit bytes passes. text is not cleared
        // first, so what it already held counts too, and a failure leaves the part read so far.
        if (text.size() + size_t(count) > limit) {
            error = "it is longer than " + std::to_string(limit / (1024 * 1024)) + " MB";
            ::close(file);
            return false;
        }
        text.append(buffer, size_t(count));
    }
    ::close(file);
    return true;
}
