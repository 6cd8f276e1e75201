// The identifiers of the screensaver's settings dialog, shared by its resource and its code.
#pragma once

#define VELORIN_SAVER_DIALOG 100
#define VELORIN_SAVER_WARM 101
#define VELORIN_SAVER_SCALE 102
