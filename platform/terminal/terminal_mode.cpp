#include "platform/terminal/terminal_mode.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

// CAN first in both: a sequence cut off by a signal or a dropped write would otherwise swallow
// the start of these.
constexpr char EnterScreen[] = "\x18\x1b[?1049h\x1b[?25l";
constexpr char LeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char Cancel = '\x18';
// Flags 1, 2 and 8: keys disambiguated, press, repeat and release reported, and every key
// (the lock keys among them) as an escape code. A pop takes back one push.
constexpr char PushKitty[] = "\x1b[>11u";
constexpr char PopKitty[] = "\x1b[<u";

// How long a way back waits for a terminal that takes nothing: a dying process briefly, the
// others (a stop, the end, the picture hidden) a little longer.
constexpr uint64_t SignalWaitNs = 200'000'000;
constexpr uint64_t GiveBackWaitNs = 1'000'000'000;
// How long a kept end signal waits for the owner to finish its files before it ends the
// process all the same.
constexpr unsigned KeptSignalGraceSeconds = 3;

constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct ModesState {
    int Fd = -1;
    termios Saved{};
    termios SavedSilent{}; // the saved modes without echo, while the way out is written
    termios Raw{};
    // The thread that changes the modes; the signals that give them back are handled there.
    pthread_t Owner{};
    // The signals held off while the modes change (the end signals and SIGTSTP), and with
    // SIGTTOU for a give-back, so that one from the background sets the modes too.
    sigset_t Held{};
    sigset_t HeldGivingBack{};
    // What a give-back undoes, each recorded before the change it stands for and kept until
    // the undoing has been written whole; the signals are held off in between.
    std::atomic<bool> RawOn{false};
    std::atomic<bool> PictureOn{false};
    std::atomic<int> KittyPushes{0};
    std::atomic<bool> GivenBack{false};
    // Standard error's own file, and the memory file that holds its text while the picture
    // shows; -1 where standard error is no terminal.
    int OwnStderr = -1;
    int HeldStderr = -1;
    std::atomic<bool> StderrHeld{false};
    std::atomic<bool> Resized{false};
    std::atomic<bool> Resumed{false};
    // While the owner has files to finish (a recording), an end signal but SIGQUIT is kept for
    // it rather than taken at once; Kept is that signal, 0 while none came.
    std::atomic<bool> KeepSignals{false};
    std::atomic<int> Kept{0};
    struct sigaction PreviousCrash[std::size(CrashSignals)] = {};
};
ModesState Modes;

uint64_t NowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000 + uint64_t(now.tv_nsec);
}

// One write() that never waits: the file is made non-blocking for the call alone. The flag
// belongs to the open file, which the shell shares, so it is put back at once.
ssize_t WriteNow(int fd, const char* bytes, size_t count)
{
    int flags = ::fcntl(fd, F_GETFL);
    bool set = flags >= 0 && !(flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    ssize_t written = ::write(fd, bytes, count);
    int error = errno;
    if (set)
        ::fcntl(fd, F_SETFL, flags);
    errno = error;
    return written;
}

void WaitWritable(int fd, int timeoutMs)
{
    pollfd out{fd, POLLOUT, 0};
    ::poll(&out, 1, timeoutMs);
}

// Writes until deadline (NowNs), for the signal path as well: no allocation, no locks. Returns
// how many bytes the terminal took.
size_t WriteWithin(int fd, const char* bytes, size_t count, uint64_t deadline)
{
    size_t done = 0;
    while (done < count) {
        ssize_t written = WriteNow(fd, bytes + done, count - done);
        if (written > 0) {
            done += size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        uint64_t now = NowNs();
        if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || now >= deadline)
            break;
        WaitWritable(fd, int((deadline - now + 999'999) / 1'000'000));
    }
    return done;
}

// Called with the signals held off: writes all of bytes, letting the signals in only while it
// waits for the terminal, so that no handler comes between a write and the record of it. False
// when the terminal was given back meanwhile (a stop) or failed; the rest is not written.
bool WriteHeld(const char* bytes, size_t count, const sigset_t& outside)
{
    while (count > 0) {
        if (Modes.GivenBack.load())
            return false;
        ssize_t written = WriteNow(STDOUT_FILENO, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        ::pthread_sigmask(SIG_SETMASK, &outside, nullptr);
        WaitWritable(STDOUT_FILENO, 100);
        ::pthread_sigmask(SIG_BLOCK, &Modes.Held, nullptr);
    }
    return true;
}

// The signals in set held off for the life of the object.
struct HoldSignals {
    sigset_t Outside;
    explicit HoldSignals(const sigset_t& set) { ::pthread_sigmask(SIG_BLOCK, &set, &Outside); }
    ~HoldSignals() { ::pthread_sigmask(SIG_SETMASK, &Outside, nullptr); }
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;
};

void ReleaseStderr(uint64_t deadline)
{
    if (!Modes.StderrHeld.exchange(false))
        return;
    ::dup2(Modes.OwnStderr, STDERR_FILENO);
    char buffer[512];
    off_t offset = 0;
    for (ssize_t got; (got = ::pread(Modes.HeldStderr, buffer, sizeof buffer, offset)) > 0; offset += got)
        if (WriteWithin(STDERR_FILENO, buffer, size_t(got), deadline) < size_t(got))
            break;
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

// With the signals held off. What the terminal took of the way back is taken off the record:
// the pops written whole, and the screen once all is written.
void LeaveScreenNow(uint64_t deadline)
{
    int pushes = Modes.KittyPushes.load();
    if (Modes.PictureOn.load() || pushes > 0) {
        constexpr int MostPops = 4;
        pushes = pushes < MostPops ? pushes : MostPops;
        char sequence[1 + MostPops * (sizeof PopKitty - 1) + sizeof LeaveScreen] = {Cancel};
        size_t length = 1;
        for (int i = 0; i < pushes; ++i, length += sizeof PopKitty - 1)
            std::memcpy(sequence + length, PopKitty, sizeof PopKitty - 1);
        std::memcpy(sequence + length, LeaveScreen, sizeof LeaveScreen - 1);
        length += sizeof LeaveScreen - 1;
        size_t written = WriteWithin(STDOUT_FILENO, sequence, length, deadline);
        int popped = written > 1 ? int((written - 1) / (sizeof PopKitty - 1)) : 0;
        Modes.KittyPushes.fetch_sub(popped < pushes ? popped : pushes);
        if (written == length)
            Modes.PictureOn.store(false);
    }
    ReleaseStderr(deadline);
}

// With the signals held off. The modes first: they need no write, so that a terminal that
// reads nothing gets them back too. Echo last: a key typed meanwhile would be echoed into the
// middle of the way out. Given back already, it writes what an earlier way out could not.
void GiveBackNow(uint64_t deadline)
{
    bool first = !Modes.GivenBack.exchange(true);
    bool raw = first && Modes.RawOn.load();
    if (raw)
        ::tcsetattr(Modes.Fd, TCSANOW, &Modes.SavedSilent);
    LeaveScreenNow(deadline);
    if (raw)
        ::tcsetattr(Modes.Fd, TCSANOW, &Modes.Saved);
    if (first)
        Modes.RawOn.store(false);
}

bool OnOwner() { return ::pthread_equal(::pthread_self(), Modes.Owner); }

void LetThrough(int signal)
{
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

void Install(int signal, void (*handler)(int), int flags, const sigset_t* mask = nullptr,
             struct sigaction* previous = nullptr);

// The owner did not end by the kept signal in time: the signal's own death, now.
void OnGraceOver(int)
{
    int signal = Modes.Kept.load();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    LetThrough(signal);
}

void OnEndSignal(int signal)
{
    // Where a change of the modes may be under way, the signal waits for its end.
    if (!OnOwner()) {
        ::pthread_kill(Modes.Owner, signal);
        return;
    }
    GiveBackNow(NowNs() + SignalWaitNs);
    if (signal != SIGQUIT && Modes.KeepSignals.load()) {
        int none = 0;
        if (Modes.Kept.compare_exchange_strong(none, signal)) {
            Install(SIGALRM, OnGraceOver, 0, &Modes.HeldGivingBack);
            ::alarm(KeptSignalGraceSeconds);
        }
        return;
    }
    // The default action, death, taken here; let through at once, whatever holds it off (this
    // handler's mask, or a sanitizer that runs handlers with every signal held).
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    LetThrough(signal);
}

void OnCrash(int signal)
{
    GiveBackNow(NowNs() + SignalWaitNs);
    for (size_t i = 0; i < std::size(CrashSignals); ++i)
        if (CrashSignals[i] == signal)
            ::sigaction(signal, &Modes.PreviousCrash[i], nullptr);
    // Whoever handled it before (the default, or a sanitizer's report) takes it from here.
    ::raise(signal);
}

void Install(int signal, void (*handler)(int), int flags, const sigset_t* mask, struct sigaction* previous)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    if (mask)
        action.sa_mask = *mask;
    else
        sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, previous);
}

// Whether the process group is orphaned, as far as this process can tell: its parent outside
// the session, or in the group. Nobody would continue a stop there.
bool Orphaned()
{
    pid_t parent = ::getppid();
    return ::getsid(parent) != ::getsid(0) || ::getpgid(parent) == ::getpgrp();
}

// Gives the terminal back and stops as SIGTSTP's default action would, but by SIGSTOP: SIGTSTP
// keeps its handler throughout, so that none that comes meanwhile (from another thread, or as a
// Ctrl+Z while the terminal is cooked) finds the default action and stops the process with the
// terminal taken again, and none waits for a mask (a sanitizer runs handlers with every signal
// held). As the kernel drops SIGTSTP's stop in an orphaned process group, so this does.
// Once continued, a resume is pending.
void StopHere()
{
    HoldSignals hold(Modes.HeldGivingBack);
    GiveBackNow(NowNs() + GiveBackWaitNs);
    if (!Orphaned())
        ::raise(SIGSTOP);
    Modes.Resumed.store(true);
}

void OnStop(int signal)
{
    int savedErrno = errno;
    if (OnOwner())
        StopHere();
    else
        ::pthread_kill(Modes.Owner, signal);
    errno = savedErrno;
}

void OnContinue(int) { Modes.Resumed.store(true); }
void OnResize(int) { Modes.Resized.store(true); }

} // namespace

std::string OpenTerminalModes(int fd)
{
    if (::tcgetattr(fd, &Modes.Saved) != 0)
        return std::strerror(errno);
    Modes.Fd = fd;
    Modes.Owner = ::pthread_self();
    Modes.SavedSilent = Modes.Saved;
    Modes.SavedSilent.c_lflag &= ~tcflag_t(ECHO | ECHONL);
    Modes.Raw = Modes.Saved;
    Modes.Raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    Modes.Raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    Modes.Raw.c_cflag |= CS8;
    Modes.Raw.c_cc[VMIN] = 1;
    Modes.Raw.c_cc[VTIME] = 0;
    sigemptyset(&Modes.Held);
    for (int signal : EndSignals)
        sigaddset(&Modes.Held, signal);
    sigaddset(&Modes.Held, SIGTSTP);
    Modes.HeldGivingBack = Modes.Held;
    sigaddset(&Modes.HeldGivingBack, SIGTTOU);
    if (::isatty(STDERR_FILENO)) {
        Modes.OwnStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        Modes.HeldStderr = ::memfd_create("held-stderr", MFD_CLOEXEC);
    }
    // A second signal waits for the first one's handler.
    for (int signal : EndSignals)
        Install(signal, OnEndSignal, 0, &Modes.HeldGivingBack);
    for (size_t i = 0; i < std::size(CrashSignals); ++i)
        Install(CrashSignals[i], OnCrash, SA_NODEFER, nullptr, &Modes.PreviousCrash[i]);
    Install(SIGTSTP, OnStop, 0, &Modes.HeldGivingBack);
    Install(SIGCONT, OnContinue, SA_RESTART);
    Install(SIGWINCH, OnResize, SA_RESTART);
    // Writes to a vanished terminal fail with an error of their own.
    ::signal(SIGPIPE, SIG_IGN);
    return {};
}

void EnterRawInput()
{
    HoldSignals hold(Modes.Held);
    Modes.RawOn.store(true);
    Modes.GivenBack.store(false);
    Modes.Resumed.store(false);
    ::tcsetattr(Modes.Fd, TCSANOW, &Modes.Raw);
}

void EnterPictureScreen(bool kittyKeyboard)
{
    HoldSignals hold(Modes.Held);
    if (Modes.GivenBack.load())
        return;
    Modes.PictureOn.store(true);
    if (!WriteHeld(EnterScreen, sizeof EnterScreen - 1, hold.Outside))
        return;
    // The protocol keeps a stack of flags for each screen: pushed on the alternate one, once.
    // Counted as its last byte goes; a push cut short is cancelled by the leave's CAN.
    if (kittyKeyboard && Modes.KittyPushes.load() == 0) {
        if (!WriteHeld(PushKitty, sizeof PushKitty - 1, hold.Outside))
            return;
        Modes.KittyPushes.fetch_add(1);
    }
    HoldStderr();
}

void LeavePictureScreen()
{
    HoldSignals hold(Modes.Held);
    LeaveScreenNow(NowNs() + GiveBackWaitNs);
}

void GiveTerminalBack()
{
    HoldSignals hold(Modes.HeldGivingBack);
    GiveBackNow(NowNs() + GiveBackWaitNs);
}

void SuspendProcess() { StopHere(); }

void KeepEndSignals(bool keep) { Modes.KeepSignals.store(keep); }

int TakeKeptSignal() { return Modes.Kept.load(); }

bool TakeResize() { return Modes.Resized.exchange(false); }
bool TakeResume() { return Modes.Resumed.load(); }

bool TerminalWrite(const char* bytes, size_t count)
{
    while (count > 0) {
        if (Modes.GivenBack.load(std::memory_order_relaxed))
            return true;
        ssize_t written = ::write(STDOUT_FILENO, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitWritable(STDOUT_FILENO, 100);
            continue;
        }
        if (written <= 0)
            return false;
        bytes += written;
        count -= size_t(written);
    }
    return true;
}
