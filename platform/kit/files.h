// The files that runs write and read for the user: output folders made ready, files that
// appear whole or not at all and never in place of another, small files read whole. The
// portable contract; posix_files.cpp holds this host's side, and a port to another operating
// system replaces that file alone.
#pragma once

#include <cstddef>
#include <string>

// Makes folder ready before a run: creates it if it is missing (its parent must exist),
// checks that it is a folder this process may write into. role names it in the message, as in
// "capture folder". Returns why it cannot be used, in one line, or empty.
std::string PrepareOutputFolder(const std::string& folder, const char* role);

// Creates a new, empty file in the folder of path under a hidden temporary name (".NAME.PID.N.tmp",
// NAME the name of path, cut short where the whole would be longer than the folder's file
// system takes: so any name that the folder can hold has a temporary), exclusively: never an
// existing file, never through a symbolic link. Returns its descriptor (close-on-exec, open for
// writing) and its name in temporary; or -1 with a one-line reason in error, path quoted
// (outside_text.h).
int CreateTemporaryBeside(const std::string& path, std::string& temporary, std::string& error);

// Gives the finished file temporary the name path, atomically and only if path does not exist
// (a file that is there, even one that appeared meanwhile, is never replaced). On success the
// temporary name is gone. On failure returns false with a one-line reason in error and leaves
// temporary in place; taken is then true when path was already there. The reason quotes path.
bool PublishTemporary(const std::string& temporary, const std::string& path, std::string& error, bool& taken);

// Reads the file at path whole into text, at most limit bytes: a longer file (/dev/zero, say)
// is refused before it fills memory. Pipes and character devices are read as they come, a
// folder is refused. False with the reason, in a few words, in error.
bool ReadSmallFile(const std::string& path, size_t limit, std::string& text, std::string& error);
