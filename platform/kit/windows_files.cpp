#include "platform/kit/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/kit/outside_text.h"

namespace {

std::atomic<unsigned> TemporaryCount{0};

// The C library's number for a system error, so that messages read as they do on Linux.
int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANNOT_MAKE:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    default:
        return 0;
    }
}

// The reason for a failed call, in the C library's words where it has them.
std::string SystemReason(DWORD error)
{
    if (int number = ErrnoOf(error); number != 0)
        return std::strerror(number);
    char text[256] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.'))
        text[--length] = 0;
    if (length == 0)
        return "system error " + std::to_string(error);
    return text;
}

std::string LastReason() { return SystemReason(GetLastError()); }

// A UTF-8 path as the wide APIs take it; false where it is not UTF-8.
bool WidePath(const std::string& path, std::wstring& wide)
{
    wide.clear();
    if (path.empty())
        return true;
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(size_t(length));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), wide.data(), length);
    return true;
}

constexpr const char* NotUtf8 = "the name is not UTF-8";

} // namespace

std::string FolderOfPath(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string(".");
    // "C:\x" is in "C:\", "\x" in "\", "C:x" on the drive's current folder.
    if (slash == 0 || (slash == 2 && path[1] == ':'))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

FolderState CheckFolderForNewFiles(const std::string& folder, std::string& reason)
{
    std::wstring wide;
    if (!WidePath(folder.empty() ? std::string(".") : folder, wide)) {
        reason = NotUtf8;
        return FolderState::Unreachable;
    }
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        reason = LastReason();
        return FolderState::Unreachable;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return FolderState::NotFolder;
    // Windows says who may write into a folder through its access lists, which no attribute
    // shows: a file made there, and gone again when closed, is the answer.
    std::wstring probe = wide;
    if (probe.back() != L'\\' && probe.back() != L'/')
        probe += L'\\';
    probe += L".write-test." + std::to_wstring(GetCurrentProcessId()) + L"." +
             std::to_wstring(TemporaryCount.fetch_add(1, std::memory_order_relaxed)) + L".tmp";
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = LastReason();
        return FolderState::Unwritable;
    }
    CloseHandle(file);
    return FolderState::Ready;
}

std::string PrepareOutputFolder(const std::string& folder, const char* role)
{
    std::string named = std::string("the ") + role + " " + QuoteText(folder);
    std::wstring wide;
    if (!WidePath(folder, wide))
        return "cannot create " + named + ": " + NotUtf8;
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return "cannot create " + named + ": " + LastReason();
    std::string reason;
    switch (CheckFolderForNewFiles(folder, reason)) {
    case FolderState::Ready:
        return {};
    case FolderState::Unwritable:
        return "cannot write into " + named + ": " + reason;
    default:
        return named + " is not a folder";
    }
}

// The temporary's name for name: ".NAME.PID.N.tmp", NAME cut short (at a character's start)
// where the whole would be longer than 255 bytes: the longest name a Windows folder takes is
// 255 UTF-16 units, never fewer than its UTF-8 bytes.
std::string TemporaryName(const std::string& name)
{
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about literal + string.
    constexpr size_t Limit = 255;
    std::string suffix = ".";
    suffix += std::to_string(GetCurrentProcessId());
    suffix += '.';
    suffix += std::to_string(TemporaryCount.fetch_add(1, std::memory_order_relaxed));
    suffix += ".tmp";
    size_t room = Limit - suffix.size() - 1;
    size_t kept = name.size();
    if (kept > room) {
        kept = room;
        while (kept > 1 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
            --kept;
    }
    std::string temporary = ".";
    temporary.append(name, 0, kept);
    temporary += suffix;
    return temporary;
}

int CreateTemporaryBeside(const std::string& path, std::string& temporary, std::string& error)
{
    size_t slash = path.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + TemporaryName(name);
        std::wstring wide;
        if (!WidePath(temporary, wide)) {
            error = "cannot write " + QuoteText(path) + ": " + NotUtf8;
            return -1;
        }
        // CREATE_NEW: never an existing file, nor whatever a link there points to. The handle
        // is not inherited by child processes.
        HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
            if (descriptor >= 0)
                return descriptor;
            CloseHandle(file);
            DeleteFileW(wide.c_str());
            error = "cannot write " + QuoteText(path) + ": " + std::strerror(EMFILE);
            return -1;
        }
        DWORD failure = GetLastError();
        if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) {
            // The user named path; the temporary name would only puzzle them.
            error = "cannot write " + QuoteText(path) + ": " + SystemReason(failure);
            return -1;
        }
    }
    error = "cannot create a temporary file beside " + QuoteText(path) + ": every name tried is taken";
    return -1;
}

bool PublishTemporary(const std::string& temporary, const std::string& path, std::string& error, bool& taken)
{
    taken = false;
    std::wstring from;
    std::wstring to;
    if (!WidePath(temporary, from) || !WidePath(path, to)) {
        error = "cannot name the file " + QuoteText(path) + ": " + NotUtf8;
        return false;
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails where the name is taken, in one step.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    DWORD failure = GetLastError();
    taken = failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS;
    error = taken ? QuoteText(path) + " already exists and is not replaced"
                  : "cannot name the file " + QuoteText(path) + ": " + SystemReason(failure);
    return false;
}

bool ReplaceWithTemporary(const std::string& temporary, const std::string& path, std::string& error)
{
    std::wstring from;
    std::wstring to;
    if (!WidePath(temporary, from) || !WidePath(path, to)) {
        error = "cannot name the file " + QuoteText(path) + ": " + NotUtf8;
        return false;
    }
    // The C library's rename refuses a name that is taken; this move replaces it, but never a folder.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = "cannot name the file " + QuoteText(path) + ": " + SystemReason(GetLastError());
    return false;
}

bool PathTaken(const std::string& path, std::string& reason)
{
    reason.clear();
    std::wstring wide;
    if (!WidePath(path, wide)) {
        reason = NotUtf8;
        return true;
    }
    if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    DWORD failure = GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND)
        return false;
    reason = SystemReason(failure);
    return true;
}

void RemoveFile(const std::string& path)
{
    std::wstring wide;
    if (WidePath(path, wide))
        DeleteFileW(wide.c_str());
}

bool CloseWrittenFile(int file, std::string& error)
{
    bool written = _commit(file) == 0;
    if (!written)
        error = std::string("cannot write: ") + std::strerror(errno);
    if (_close(file) != 0 && written) {
        written = false;
        error = std::string("cannot write: ") + std::strerror(errno);
    }
    return written;
}

bool ReadSmallFile(const std::string& path, size_t limit, std::string& text, std::string& error)
{
    std::wstring wide;
    if (!WidePath(path, wide)) {
        error = NotUtf8;
        return false;
    }
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "it is a folder";
        return false;
    }
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = LastReason();
        return false;
    }
    char buffer[65536];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &count, nullptr)) {
            DWORD failure = GetLastError();
            // A pipe whose writer is done ends so.
            if (failure == ERROR_BROKEN_PIPE)
                break;
            error = SystemReason(failure);
            CloseHandle(file);
            return false;
        }
        if (count == 0)
            break;
        if (text.size() + size_t(count) > limit) {
            error = "it is longer than " + std::to_string(limit / (1024 * 1024)) + " MB";
            CloseHandle(file);
            return false;
        }
        text.append(buffer, size_t(count));
    }
    CloseHandle(file);
    return true;
}
