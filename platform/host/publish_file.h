// Files that appear whole or not at all, and never in place of another: the writer fills a
// temporary file beside the final name, then publishes it under that name only if the name is
// free. Shared by everything that writes files the user asked for.
#pragma once

#include <string>

// Creates a new, empty file in the folder of path under a hidden temporary name (".NAME.PID.N.tmp"),
// exclusively: never an existing file, never through a symbolic link. Returns its descriptor
// (close-on-exec, open for writing) and its name in temporary; or -1 with a one-line reason in
// error.
int CreateTemporaryBeside(const std::string& path, std::string& temporary, std::string& error);

// Gives the finished file temporary the name path, atomically and only if path does not exist
// (a file that is there, even one that appeared meanwhile, is never replaced). On success the
// temporary name is gone. On failure returns false with a one-line reason in error and leaves
// temporary in place; taken is then true when path was already there.
bool PublishTemporary(const std::string& temporary, const std::string& path, std::string& error, bool& taken);
