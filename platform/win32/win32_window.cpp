#include "platform/window/window.h"

std::string CheckWindowSettings(const WindowSettings&) { return {}; }

bool RunWindow(const WindowSettings&, const RecordSettings&, void (*)()) { return false; }
