// The emulated PC as the programs see it: the programs' sections of the device headers. A
// program uses nothing else of the platform.
#pragma once

#include "platform/pc/bios_keyboard.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/frame_clock.h"
#include "platform/pc/random.h"
#include "platform/pc/vga.h"
