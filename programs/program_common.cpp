/*
 * Brackets a program's run; what StartProgram returns must be handed to EndProgram, which does not
 * return.
 */
#include "programs/program_common.h"

#include "platform/pc/pc.h"

uint8_t StartProgram()
{
    // Keeps the upper four bits only: 0x23 is saved as 0x20.
    uint8_t saved = PeekBios(LockFlagsOffset) & 0xF0;
    PokeBios(LockFlagsOffset, 0);
    SeedFromClock();
    SetVideoMode(GraphicsMode);
    return saved;
}

void EndProgram(uint8_t savedLockFlags, PaletteTable& table, uint8_t rotation, uint16_t textMode,
                void (*showCredits)())
{
    PokeBios(LockFlagsOffset, savedLockFlags);
    FadeOut(table, rotation);
    EnterTextMode(textMode);
    showCredits();
    ExitProgram(0);
}
