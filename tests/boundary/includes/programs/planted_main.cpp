#include "platform/launcher/launcher.h"
