#include "platform/pc/pc.h"
   #  include <platform/pc/random.h>
