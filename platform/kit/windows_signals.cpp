// The signals that end a run, on Windows: the console's Ctrl+C, Ctrl+Break, its close, the
// user's logoff and the system's shutdown, which Windows hands to a handler on a thread of its
// own, the watcher of end_signals.h. Ctrl+C and Ctrl+Break are SIGINT, the others SIGTERM.
#include "platform/kit/end_signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace {

struct ConsoleWatch {
    std::atomic<void (*)(int)> OnSignal{nullptr};
    bool Installed = false;
};
ConsoleWatch Watch;

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    void (*onSignal)(int) = Watch.OnSignal.load(std::memory_order_acquire);
    // Between two watchers, the system's own answer: the end of the process.
    if (!onSignal)
        return FALSE;
    onSignal(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}

} // namespace

void WatchEndSignals(void (*onSignal)(int signal))
{
    Watch.OnSignal.store(onSignal, std::memory_order_release);
    if (!Watch.Installed)
        Watch.Installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

void HandOverEndSignals() { Watch.OnSignal.store(nullptr, std::memory_order_release); }

void DieBySignal(int)
{
    // With the code Windows ends a console program with on Ctrl+C when nothing handles it, and
    // at once, as a signal does: no other thread runs on, no destructor runs.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    std::_Exit(int(STATUS_CONTROL_C_EXIT));
}
