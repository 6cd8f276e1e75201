// The signals that end a run from outside (SIGINT, SIGTERM, SIGHUP), taken on a watcher thread
// of their own rather than in a handler, so that a backend can finish its files and give the
// host back on a thread that may do so. A signal ignored at start (nohup, a background job)
// stays ignored. posix_signals.cpp holds this host's side.
#pragma once

// Blocks the signals in the calling thread and every thread it starts from now, and starts the
// watcher, which calls onSignal(signal) on its own thread for the first that comes. onSignal
// must end the process (DieBySignal, once the backend is done or given up on).
void WatchEndSignals(void (*onSignal)(int signal));

// The backend that watched them gives the run to another (the window, to headless after a
// failed open): the calling thread's mask is as it was found, and a signal the old watcher
// takes from now is sent on to the process, for the next watcher.
void HandOverEndSignals();

// Ends the process as the signal's default action does, so the parent sees the signal.
[[noreturn]] void DieBySignal(int signal);
