// A logic header that reaches past the emulated PC.
#pragma once

#include "platform/pc/vga.h"
#include "platform/window/window.h"
#include "platform/pc/../kit/files.h"
