// The terminal's modes while the backend runs: raw input from the start, and while the picture
// shows, the picture's screen (the alternate screen, the cursor hidden, the kitty keyboard
// protocol's flags pushed, standard error held back so that nothing writes over the picture).
// Every way out gives the terminal back as it was found: the normal end, SIGINT, SIGTERM,
// SIGHUP and SIGQUIT (then the process dies of the signal as it would have), a crash (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, in any thread), and SIGTSTP or Ctrl+Z (the process stops
// with the terminal given back; SIGCONT asks for the modes again). The give-back path is
// async-signal-safe: the sequences are fixed and the saved modes set before any signal can
// come. One terminal per process; its state is one struct in terminal_mode.cpp.
#pragma once

#include <cstddef>
#include <string>

// Saves the modes of the terminal on fd (standard input) and installs the signal handlers;
// output goes to standard output. Returns why not (fd is no terminal), or empty.
std::string OpenTerminalModes(int fd);
// Raw input (no echo, no line editing, no signals from keys, no flow control); the output's
// line-end processing stays, so console text still ends its lines. Again after a resume.
void EnterRawInput();
// The picture's screen (the caller clears it), with the keyboard protocol's flags pushed
// if kittyKeyboard.
void EnterPictureScreen(bool kittyKeyboard);
// Back to the normal screen, the cursor shown, the flags popped, standard error's held text
// written out. Nothing if the picture's screen is not up.
void LeavePictureScreen();
// Everything back as found: the picture's screen left and the saved modes set. Async-signal-
// safe; the writers stop writing (TerminalWrite drops bytes) until the modes are asked for
// again.
void GiveTerminalBack();
// Stops the process as Ctrl+Z does in a shell, the terminal given back first; returns once
// continued, with a resume pending.
void SuspendProcess();
// True once after each SIGWINCH, and after each SIGCONT.
bool TakeResize();
bool TakeResume();
// Writes all of bytes to standard output, waiting as long as the terminal makes it; false when
// the write failed (the terminal is gone). Dropped while the terminal is given back.
bool TerminalWrite(const char* bytes, size_t count);
