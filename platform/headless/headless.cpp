#include "platform/host.h"

bool RunHeadless(const PlatformOptions&, void (*)()) { return false; }
