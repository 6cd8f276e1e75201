/*
 * Builds one status text from the recording's file name and two lock bits, with a comma only where
 * both parts are present.
 */
#include "platform/kit/state_words.h"

#include "platform/pc/bios_keyboard.h"

std::string RunStateWords(std::string_view recordingPath, uint8_t lockFlags)
{
    std::string words;
    if (!recordingPath.empty()) {
        size_t slash = recordingPath.rfind('/');
        words = "recording ";
        words += slash == std::string_view::npos ? recordingPath : recordingPath.substr(slash + 1);
    }
    bool rotation = lockFlags & NumLockBit;
    bool drawing = lockFlags & ScrollLockBit;
    if (rotation || drawing) {
        if (!words.empty())
            words += ", ";
        // Both bits share one phrase; with neither set, this block adds nothing.
        words += rotation && drawing ? "rotation and drawing stopped"
                 : rotation          ? "rotation stopped"
                                     : "drawing stopped";
    }
    return words;
}
