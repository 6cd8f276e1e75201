#pragma once

// Forgets which keys the keyboard interrupt thinks are down, as at power-on.
void ResetKeyboardInterrupt();
