// The terminal's modes while the backend runs: raw input from the start, and while the picture
// shows, the picture's screen (the alternate screen, the cursor hidden, the kitty keyboard
// protocol's flags pushed, standard error held back so that nothing writes over the picture).
// Every way out gives the terminal back as it was found: the normal end, SIGINT, SIGTERM,
// SIGHUP and SIGQUIT (then the process dies of the signal as it would have), a crash (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, in any thread), and SIGTSTP or Ctrl+Z (the process stops
// with the terminal given back; SIGCONT asks for the modes again). The give-back path is
// async-signal-safe: the sequences are fixed and the saved modes set before any signal can
// come. One terminal per process; its state is one struct in terminal_mode.cpp.
//
// A terminal that reads nothing (frozen, or behind a stalled link) holds no way out: a give-back
// sets the saved modes first, which needs no write (echo comes last, so that no key typed
// meanwhile is echoed into the sequences), then writes the way out of the picture's screen
// without blocking, waiting at most 0.2 s for the terminal to take it on a signal that ends the
// process and 1 s otherwise. What the terminal has not taken by then is dropped, and tried again
// by the next way out. The program's own text after that (its closing text, on the console)
// waits for the terminal as any program's does.
//
// The modes are changed on the thread that opened them, with the signals above held off, and
// what a give-back undoes is recorded before each change, so that a signal finds the record
// true whenever it comes; a handler that runs on another thread hands its signal over.
#pragma once

#include <cstddef>
#include <string>

// Saves the modes of the terminal on fd (standard input) and installs the signal handlers;
// output goes to standard output. The calling thread is the one that changes the modes from
// here on. Returns why not (fd is no terminal), or empty.
std::string OpenTerminalModes(int fd);
// Raw input (no echo, no line editing, no signals from keys, no flow control); the output's
// line-end processing stays, so console text still ends its lines. Again after a resume; it
// ends the resume that TakeResume reports.
void EnterRawInput();
// The picture's screen (entered again if up: the caller draws it afresh), with the keyboard
// protocol's flags pushed if kittyKeyboard and not pushed yet. Waits as long as the terminal
// makes it, the signals let in meanwhile; nothing while the terminal is given back, and
// nothing more once a stop gave it back meanwhile.
void EnterPictureScreen(bool kittyKeyboard);
// Back to the normal screen, the cursor shown, each push popped, standard error's held text
// written out; waits at most 1 s for the terminal to take it. Nothing if the picture's screen
// is not up.
void LeavePictureScreen();
// Everything back as found: the saved modes set, then the picture's screen left as
// LeavePictureScreen does. The writers stop writing (TerminalWrite drops bytes) until the modes
// are asked for again.
void GiveTerminalBack();
// While keep, an end signal other than SIGQUIT gives the terminal back as ever but does not end
// the process: it is kept for the owner, which finishes its files (a recording) and ends by it
// (TakeKeptSignal gives it, 0 while none came). Where the owner has not ended within a few
// seconds, the signal ends the process all the same.
void KeepEndSignals(bool keep);
int TakeKeptSignal();
// Stops the process as Ctrl+Z does in a shell, the terminal given back first; returns once
// continued, with a resume pending. The stop is SIGSTOP's (the shell sees that signal), so that
// SIGTSTP keeps its handler; none where the process group is orphaned, as for SIGTSTP.
void SuspendProcess();
// True once after each SIGWINCH.
bool TakeResize();
// True after each SIGCONT and each stop, until EnterRawInput: a stop that comes while the modes
// are asked for again is not lost.
bool TakeResume();
// Writes all of bytes to standard output, waiting as long as the terminal makes it; false when
// the write failed (the terminal is gone). Dropped while the terminal is given back.
bool TerminalWrite(const char* bytes, size_t count);
