// The words for a run's state that the window's title and the terminal's status line share.
#include <gtest/gtest.h>

#include "platform/kit/state_words.h"
#include "platform/pc/bios_keyboard.h"

namespace {

TEST(StateWords, RecordingThenWhatTheLockStatesStop)
{
    struct Case {
        const char* Recording;
        uint8_t LockFlags;
        const char* Words;
    } cases[] = {
        {"", 0, ""},
        // The shift keys and the other lock states stop nothing.
        {"", uint8_t(CapsLockBit | InsertBit | LeftShiftBit | AltBit), ""},
        {"", NumLockBit, "rotation stopped"},
        {"", ScrollLockBit, "drawing stopped"},
        {"", uint8_t(NumLockBit | ScrollLockBit | CapsLockBit), "rotation and drawing stopped"},
        {"shots/velorin2-0001.gif", 0, "recording velorin2-0001.gif"},
        {"/a/b/run.webp", ScrollLockBit, "recording run.webp, drawing stopped"},
        {"run.gif", uint8_t(NumLockBit | ScrollLockBit), "recording run.gif, rotation and drawing stopped"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunStateWords(c.Recording, c.LockFlags), c.Words) << c.Recording << " " << int(c.LockFlags);
}

} // namespace
