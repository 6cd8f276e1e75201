#include "platform/terminal/terminal_mode.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace {

// The sequences out of the picture's screen. CAN first: a sequence cut off by a signal would
// otherwise swallow the start of these.
constexpr char LeaveWithKitty[] = "\x18\x1b[<u\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char LeaveWithoutKitty[] = "\x18\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char EnterScreen[] = "\x1b[?1049h\x1b[?25l";
// Flags 1, 2 and 8: keys disambiguated, press, repeat and release reported, and every key
// (the lock keys among them) as an escape code.
constexpr char PushKitty[] = "\x1b[>11u";

constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct ModesState {
    int Fd = -1;
    termios Saved{};
    termios Raw{};
    std::atomic<bool> RawOn{false};
    std::atomic<bool> PictureOn{false};
    std::atomic<bool> KittyPushed{false};
    std::atomic<bool> GivenBack{false};
    // Standard error's own file, and the memory file that holds its text while the picture
    // shows; -1 where standard error is no terminal.
    int OwnStderr = -1;
    int HeldStderr = -1;
    std::atomic<bool> StderrHeld{false};
    std::atomic<bool> Resized{false};
    std::atomic<bool> Resumed{false};
    struct sigaction PreviousCrash[std::size(CrashSignals)] = {};
};
ModesState Modes;

// write() to the end, for the signal path as well: no allocation, no locks.
void WriteRaw(int fd, const char* bytes, size_t count)
{
    while (count > 0) {
        ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        count -= size_t(written);
    }
}

void ReleaseStderr()
{
    if (!Modes.StderrHeld.exchange(false))
        return;
    ::dup2(Modes.OwnStderr, STDERR_FILENO);
    char buffer[512];
    off_t offset = 0;
    for (ssize_t got; (got = ::pread(Modes.HeldStderr, buffer, sizeof buffer, offset)) > 0; offset += got)
        WriteRaw(STDERR_FILENO, buffer, size_t(got));
    // The held file shares its offset with the standard error it stood for.
    ::ftruncate(Modes.HeldStderr, 0);
    ::lseek(Modes.HeldStderr, 0, SEEK_SET);
}

void HoldStderr()
{
    if (Modes.OwnStderr < 0 || Modes.HeldStderr < 0 || Modes.StderrHeld.load())
        return;
    if (::dup2(Modes.HeldStderr, STDERR_FILENO) >= 0)
        Modes.StderrHeld.store(true);
}

void LeaveScreenNow()
{
    if (!Modes.PictureOn.exchange(false))
        return;
    if (Modes.KittyPushed.exchange(false))
        WriteRaw(STDOUT_FILENO, LeaveWithKitty, sizeof LeaveWithKitty - 1);
    else
        WriteRaw(STDOUT_FILENO, LeaveWithoutKitty, sizeof LeaveWithoutKitty - 1);
    ReleaseStderr();
}

void OnEndSignal(int signal)
{
    GiveTerminalBack();
    // Installed with SA_RESETHAND | SA_NODEFER: the default action, death, is taken here.
    ::raise(signal);
}

void OnCrash(int signal)
{
    GiveTerminalBack();
    for (size_t i = 0; i < std::size(CrashSignals); ++i)
        if (CrashSignals[i] == signal)
            ::sigaction(signal, &Modes.PreviousCrash[i], nullptr);
    // Whoever handled it before (the default, or a sanitizer's report) takes it from here.
    ::raise(signal);
}

void OnStop(int);

// Gives the terminal back and stops as the default action would; on SIGCONT, asks for the
// modes again.
void StopHere()
{
    GiveTerminalBack();
    ::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    // Continued.
    struct sigaction action {};
    action.sa_handler = OnStop;
    action.sa_flags = SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTSTP, &action, nullptr);
    Modes.Resumed.store(true);
}

void OnStop(int)
{
    int savedErrno = errno;
    StopHere();
    errno = savedErrno;
}

void OnContinue(int) { Modes.Resumed.store(true); }
void OnResize(int) { Modes.Resized.store(true); }

void Install(int signal, void (*handler)(int), int flags, struct sigaction* previous = nullptr)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, previous);
}

} // namespace

std::string OpenTerminalModes(int fd)
{
    if (::tcgetattr(fd, &Modes.Saved) != 0)
        return std::strerror(errno);
    Modes.Fd = fd;
    Modes.Raw = Modes.Saved;
    Modes.Raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    Modes.Raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    Modes.Raw.c_cflag |= CS8;
    Modes.Raw.c_cc[VMIN] = 1;
    Modes.Raw.c_cc[VTIME] = 0;
    if (::isatty(STDERR_FILENO)) {
        Modes.OwnStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        Modes.HeldStderr = ::memfd_create("held-stderr", MFD_CLOEXEC);
    }
    for (int signal : EndSignals)
        Install(signal, OnEndSignal, SA_RESETHAND | SA_NODEFER);
    for (size_t i = 0; i < std::size(CrashSignals); ++i)
        Install(CrashSignals[i], OnCrash, SA_NODEFER, &Modes.PreviousCrash[i]);
    Install(SIGTSTP, OnStop, SA_NODEFER);
    Install(SIGCONT, OnContinue, SA_RESTART);
    Install(SIGWINCH, OnResize, SA_RESTART);
    // Writes to a vanished terminal fail with an error of their own.
    ::signal(SIGPIPE, SIG_IGN);
    return {};
}

void EnterRawInput()
{
    Modes.GivenBack.store(false);
    ::tcsetattr(Modes.Fd, TCSANOW, &Modes.Raw);
    Modes.RawOn.store(true);
}

void EnterPictureScreen(bool kittyKeyboard)
{
    if (Modes.PictureOn.load())
        return;
    WriteRaw(STDOUT_FILENO, EnterScreen, sizeof EnterScreen - 1);
    // The protocol keeps a stack of flags for each screen: pushed on the alternate one.
    if (kittyKeyboard)
        WriteRaw(STDOUT_FILENO, PushKitty, sizeof PushKitty - 1);
    Modes.KittyPushed.store(kittyKeyboard);
    HoldStderr();
    Modes.PictureOn.store(true);
}

void LeavePictureScreen() { LeaveScreenNow(); }

void GiveTerminalBack()
{
    if (Modes.GivenBack.exchange(true))
        return;
    LeaveScreenNow();
    if (Modes.RawOn.exchange(false))
        ::tcsetattr(Modes.Fd, TCSANOW, &Modes.Saved);
}

// Not through the handler: a sanitizer that defers signals to its own points would stop the
// process late, or not at all.
void SuspendProcess() { StopHere(); }

bool TakeResize() { return Modes.Resized.exchange(false); }
bool TakeResume() { return Modes.Resumed.exchange(false); }

bool TerminalWrite(const char* bytes, size_t count)
{
    while (count > 0) {
        if (Modes.GivenBack.load(std::memory_order_relaxed))
            return true;
        ssize_t written = ::write(STDOUT_FILENO, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            ::poll(&out, 1, 100);
            continue;
        }
        if (written <= 0)
            return false;
        bytes += written;
        count -= size_t(written);
    }
    return true;
}
