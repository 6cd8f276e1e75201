#include "platform/pc/observer.h"

#include "platform/pc/devices.h"

namespace {

PcObserver Observer;

} // namespace

void InstallObserver(const PcObserver& observer) { Observer = observer; }
const PcObserver& ActiveObserver() { return Observer; }
void ResetObserver() { Observer = PcObserver{}; }
