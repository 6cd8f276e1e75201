/*
 * Turns the end signals into a call on a separate thread. WatchEndSignals blocks them and starts a
 * watcher in sigwait; threads started later inherit that mask. HandOverEndSignals retires the
 * watcher and restores the first mask.
 */
#include "platform/kit/end_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

struct SignalWatch {
    sigset_t Before; // the mask found by the first watch
    bool Started = false;
    // Counts the hand-overs: a watcher of an earlier count passes what it takes on.
    std::atomic<unsigned> Generation{0};
};
SignalWatch Watch;

void AwaitSignal(sigset_t set, unsigned generation, void (*onSignal)(int signal))
{
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    // A retired watcher still waits and may take a signal; it sends it to the process again.
    if (generation != Watch.Generation.load(std::memory_order_acquire)) {
        kill(getpid(), signal);
        return;
    }
    onSignal(signal);
}

} // namespace

void WatchEndSignals(void (*onSignal)(int signal))
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction found {};
        // An ignored signal stays ignored, as SIGHUP under nohup.
        if (sigaction(signal, nullptr, &found) == 0 && found.sa_handler != SIG_IGN)
            sigaddset(&set, signal);
    }
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &set, &before);
    // A later watch could find the signals already blocked, so only the first mask is kept.
    if (!Watch.Started)
        Watch.Before = before;
    Watch.Started = true;
    std::thread(AwaitSignal, set, Watch.Generation.load(std::memory_order_acquire), onSignal).detach();
}

void HandOverEndSignals()
{
    Watch.Generation.fetch_add(1, std::memory_order_acq_rel);
    pthread_sigmask(SIG_SETMASK, &Watch.Before, nullptr);
}

void DieBySignal(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // Reached only if raise returns; SIGTERM (15) gives 143.
    _exit(128 + signal);
}
