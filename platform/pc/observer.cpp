/*
 * Holds one observer by value; installing another replaces both callbacks at once.
 */
#include "platform/pc/observer.h"

#include "platform/pc/devices.h"

PcObserver Observer;

void InstallObserver(const PcObserver& observer) { Observer = observer; }
const PcObserver& ActiveObserver() { return Observer; }
void ResetObserver() { Observer = PcObserver{}; }
