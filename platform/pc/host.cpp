/*
 * Keeps the one installed host, a stub until a backend replaces it, so callers need no null check.
 */
#include "platform/pc/host.h"

#include <cstdlib>

namespace {

uint64_t NoClock() { return 0; }
void NoSleep(uint64_t) {}
void NoExit(int code) { std::_Exit(code); }

Host Installed{NoClock, NoSleep, nullptr, nullptr, nullptr, NoExit, nullptr};

} // namespace

void InstallHost(const Host& host) { Installed = host; }
const Host& ActiveHost() { return Installed; }
