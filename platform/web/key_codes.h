// The page's physical keys (KeyboardEvent.code, US layout names) as the PC keyboard's set 1
// scan codes.
#pragma once

#include <cstdint>
#include <string_view>

// The make code of code and whether the keyboard prefixes it with E0h. False for keys the PC
// keyboard lacks and for the keys the browser keeps (F5 reload, F11 full screen, F12 tools).
bool BrowserCodeToPc(std::string_view code, uint8_t& scanCode, bool& extended);
