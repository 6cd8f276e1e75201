#include "platform/host.h"

bool RunWindow(const PlatformOptions&, void (*)()) { return false; }
