// The folders that runs write pictures into (headless captures, the window's screenshots).
#pragma once

#include <string>

// Makes folder ready before a run: creates it if it is missing (its parent must exist),
// checks that it is a folder this process may write into. role names it in the message, as in
// "capture folder". Returns why it cannot be used, in one line, or empty.
std::string PrepareOutputFolder(const std::string& folder, const char* role);
