/*
 * Powers the machine on again by calling each device's own reset in turn.
 */
#include "platform/pc/machine.h"

#include "platform/pc/devices.h"

void ResetPc()
{
    ResetVga();
    ResetBiosKeyboard();
    ResetKeyboardInterrupt();
    ResetConsole();
    ResetDos();
    ResetRandom();
    ResetObserver();
    ResetCpuSpeed();
}
