// The process's start, made alike on every host: its standard files and its command line, and
// what standard output is. posix_process.cpp holds the Linux side, windows_process.cpp the
// Windows one.
#pragma once


// First thing in main. Opens the null device on each of standard input, output and error that
// is closed, so that no file opened later takes its number and receives the program's text;
// makes a write to a reader that went away an error rather than the end of the process. On
// Windows also: argc and argv become the wide command line in UTF-8; a program without
// standard files of its own, started from a console, writes to that console; a console that
// does not take ANSI colour codes gets them as its attributes. Returns whether standard output
// was closed.
bool PrepareProcess(int& argc, char**& argv);

// Whether standard output was closed when PrepareProcess ran (it is the null device now): on
// Windows, a program started without a console (a double click) has none.
bool StandardOutputClosed();

// What standard output is: a terminal (a console on Windows) or not, and its size in character
// cells where it is one and says (0 x 0 where it does not).
struct OutputFacts {
    bool Terminal = false;
    int Columns = 0;
    int Rows = 0;
};
OutputFacts StandardOutputFacts();
