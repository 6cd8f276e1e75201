/*
 * Runs an animation loop over one global state. The start-up fills it; each pass then takes at
 * most one key, turns the palette and steps the corner; the end hands the saved lock flags, the
 * palette and its rotation to the shared shut-down. The start must come before the first pass,
 * which relies on the palette and corner it sets. Num Lock and Scroll Lock are read as BIOS flags,
 * not as keys.
 */
#include "programs/first.h"

#include "platform/pc/pc.h"
#include "programs/program_common.h"

FirstState First;

namespace {

void ShowFirstCredits()
{
    WriteLine("Velorin - by Brannoch (" VELORIN_CONTACT ")");
    WriteLine("");
    WriteLine("Keys: Num Lock toggles palette rotation.");
    WriteLine("      Scroll Lock toggles drawing.");
    WriteLine("      SPACE uses new \"random\" numbers.");
    WriteLine("      ENTER clears the screen.");
}

void NewSteps(Corner& corner)
{
    // With RandomBelow(4) at 0 to 3 a step is 2 to 5, so neither direction can stand still.
    corner.StepX = int16_t(RandomBelow(4) + 2);
    corner.StepY = int16_t(RandomBelow(4) + 2);
}

// The buffer's pointers always lie in the 32-byte buffer, so equal low bytes mean equal words.
bool BiosBufferHoldsKey() { return PeekBios(BufferHeadOffset) != PeekBios(BufferTailOffset); }

} // namespace

void BandedPalette(PaletteTable& table)
{
    // A closed ring: each band begins where the one before it ends, and the last ends in the
    // black that the first begins with.
    for (uint8_t i = 0; i < 64; ++i) {
        // Runs from 0 to 31, so red climbs to 31 in the first band, holds there in the second and
        // goes on from 32 to 63 in the third.
        uint8_t half = uint8_t(i / 2);
        uint8_t down = uint8_t(63 - i);
        table.Entries[i] = {half, 0, i};
        table.Entries[64 + i] = {31, i, 63};
        table.Entries[128 + i] = {uint8_t(half + 32), down, down};
        table.Entries[192 + i] = {down, 0, 0};
    }
}

void FirstPass()
{
    if (BiosBufferHoldsKey()) {
        switch (NextKey()) {
        case 13: ClearScreen(); break;
        case 27: First.QuitRequested = true; break;
        case 32: NewSteps(First.TheCorner); break;
        default: break;
        }
    }
    if (!(PeekBios(LockFlagsOffset) & NumLockBit)) {
        // The palette turns on every tenth pass. Rotation is a byte, so it wraps from 255 to 0, in
        // step with the 256 entries.
        if (++First.RotationTick == 10) {
            ++First.Rotation;
            LoadPalette(First.Palette, First.Rotation);
            First.RotationTick = 0;
        }
    }
    if (!(PeekBios(LockFlagsOffset) & ScrollLockBit))
        StepCorner(First.TheCorner, 1);
    // Runs with Scroll Lock on as well; only StepCorner is held back.
    BounceCorner(First.TheCorner);
}

void StartFirstProgram()
{
    First = FirstState{};
    // Comes before the RandomBelow calls below, because StartProgram seeds the random source.
    First.SavedLockFlags = StartProgram();
    BandedPalette(First.Palette);
    First.Rotation = 0;
    LoadPalette(First.Palette, First.Rotation);
    First.TheCorner.X = int16_t(RandomBelow(ScreenWidth));
    First.TheCorner.Y = int16_t(RandomBelow(ScreenHeight));
    NewSteps(First.TheCorner);
    First.RotationTick = 0;
    First.QuitRequested = false;
}

void EndFirstProgram()
{
    EndProgram(First.SavedLockFlags, First.Palette, First.Rotation, StartVideoMode, ShowFirstCredits);
}

void RunFirstProgram()
{
    StartFirstProgram();
    do
        FirstPass();
    while (!First.QuitRequested);
    EndFirstProgram();
}
