/*
 * Takes key events and does nothing with them.
 */
#include "platform/host.h"

void KeyboardInterrupt(uint8_t, bool, bool) {}
