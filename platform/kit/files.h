// The files that runs write and read for the user: output folders made ready, files that
// appear whole or not at all and in place of another only where asked, small files read whole. The
// portable contract; posix_files.cpp holds this host's side on Linux, windows_files.cpp on
// Windows (paths in UTF-8 there too, either slash a separator).
#pragma once

#include <cstddef>
#include <string>

// Makes folder ready before a run: creates it if it is missing (its parent must exist),
// checks that it is a folder this process may write into. role names it in the message, as in
// "capture folder". Returns why it cannot be used, in one line, or empty.
std::string PrepareOutputFolder(const std::string& folder, const char* role);

// The folder that path names a file in: "." where path has no folder, the root for a file in
// the root ("/", or "C:\" on Windows, where either slash separates).
std::string FolderOfPath(const std::string& path);

// What a folder that new files are to go into is: ready, not to be found (reason says why),
// no folder, or one that this process may not write into (reason says why).
enum class FolderState { Ready, Unreachable, NotFolder, Unwritable };
FolderState CheckFolderForNewFiles(const std::string& folder, std::string& reason);

// Whether the name path is taken: by a file, a folder, or a link, even one that points
// nowhere. Anything but a clear "not there" counts as taken, with the reason it could not be
// looked at (a name too long for its folder, say) in reason; empty otherwise.
bool PathTaken(const std::string& path, std::string& reason);

// Removes the file path where it is there: a temporary given up.
void RemoveFile(const std::string& path);

// Puts what was written to the descriptor file on the disk and closes it; false with the
// reason ("cannot write: ...") where either fails. The descriptor is closed either way.
bool CloseWrittenFile(int file, std::string& error);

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

// Gives the finished file temporary the name path in place of a file of that name where one is
// there (--overwrite), in one step: whoever opens path finds the old file or the new one whole.
// A folder at path is not replaced. On success the temporary name is gone; on failure returns
// false with a one-line reason in error ("cannot name the file PATH: ...", path quoted) and
// leaves temporary in place.
bool ReplaceWithTemporary(const std::string& temporary, const std::string& path, std::string& error);

// Reads the file at path whole into text, at most limit bytes: a longer file (/dev/zero, say)
// is refused before it fills memory. Pipes and character devices are read as they come, a
// folder is refused. False with the reason, in a few words, in error.
bool ReadSmallFile(const std::string& path, size_t limit, std::string& text, std::string& error);
