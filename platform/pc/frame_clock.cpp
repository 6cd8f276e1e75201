/*
 * Turns a relative wait into an absolute deadline on the host's clock.
 */
#include "platform/pc/frame_clock.h"

#include "platform/pc/devices.h"
#include "platform/pc/host.h"

void WaitMilliseconds(uint16_t milliseconds)
{
    if (milliseconds == 0)
        return;
    WaitForHost(ActiveHost().Now() + uint64_t(milliseconds) * 1'000'000);
}
