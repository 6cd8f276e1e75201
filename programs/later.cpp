/*
 * Runs one animation loop for three variants, which differ in their texts and in the rule that
 * picks the drawing colour. The start-up resets the shared state, notes the variant for the
 * closing text and picks a palette from the arguments. Passes then turn the palette and step the
 * corner until a key ends them. The colour rules work on the same global state, so the reset also
 * restarts their counter.
 */
#include "programs/later.h"

#include "platform/pc/pc.h"
#include "programs/program_common.h"

LaterState Later;

namespace {

// Set by StartLaterProgram and null before it. The closing text needs it because EndProgram calls
// ShowLaterCredits without arguments.
const LaterVariant* Running;

// Counts before it returns: the first colour after a start is 1, and 255 is followed by 0.
uint8_t CountingColour() { return ++Later.ColourCounter; }
uint8_t RowColour() { return uint8_t(Later.TheCorner.Y); }
uint8_t RandomCountingColour()
{
    // Adds 0, 1 or 2, so a colour may repeat; the sum wraps within a byte.
    Later.ColourCounter = uint8_t(Later.ColourCounter + RandomBelow(3));
    return Later.ColourCounter;
}

// Eight bands of 32 entries: a rising band, then a falling one.
enum class Ramp { Zero, Up, Down, HalfUp, HalfDown, QuarterUp, QuarterDown };

uint8_t RampValue(Ramp ramp, uint8_t i)
{
    // Over i from 0 to 31, Up gives 0, 2 to 62 and Down gives 63, 61 to 1, so a rising band meets
    // its falling one a single step apart. The half ramps peak at 31 and the quarter ramps at 15.
    switch (ramp) {
    case Ramp::Zero: return 0;
    case Ramp::Up: return uint8_t(2 * i);
    case Ramp::Down: return uint8_t(63 - 2 * i);
    case Ramp::HalfUp: return i;
    case Ramp::HalfDown: return uint8_t(31 - i);
    case Ramp::QuarterUp: return uint8_t(i / 2);
    case Ramp::QuarterDown: return uint8_t((31 - i) / 2);
    }
    return 0;
}

struct BandDesign {
    Ramp Red, Green, Blue;
};

void FillBands(PaletteTable& table, const BandDesign (&bands)[8])
{
    for (uint8_t i = 0; i < 32; ++i)
        for (int b = 0; b < 8; ++b)
            table.Entries[32 * b + i] = {RampValue(bands[b].Red, i), RampValue(bands[b].Green, i),
                                         RampValue(bands[b].Blue, i)};
    // Loading belongs to picking a design: arguments that pick none never get here, and the table
    // is first loaded by a pass with Num Lock off.
    LoadPalette(table, 0);
}

using enum Ramp;
constexpr BandDesign CoolBands[8] = {
    {Zero, Zero, Up},          {Zero, Zero, Down},         {HalfUp, Zero, Up},     {HalfDown, Zero, Down},
    {Zero, HalfUp, Zero},      {Zero, HalfDown, Zero},     {HalfUp, QuarterUp, Up}, {HalfDown, QuarterDown, Down},
};
// Red takes the full ramp in all eight bands, as blue does in six of the cool ones.
constexpr BandDesign WarmBands[8] = {
    {Up, Zero, Zero},          {Down, Zero, Zero},         {Up, Zero, HalfUp},     {Down, Zero, HalfDown},
    {Up, Up, Zero},            {Down, Down, Zero},         {Up, QuarterUp, HalfUp}, {Down, QuarterDown, HalfDown},
};

void ShowLaterCredits()
{
    WriteLine(Running->TitleLine);
    WriteLine("");
    TextColour = 14;
    WriteLine("A happy (warm color) palette may be selected by starting");
    WriteLine("this program with the :) option.");
    WriteText("Example:  ");
    TextColour = 13;
    WriteLine(Running->ExampleCommand);
    TextColour = 7;
    WriteLine("");
    WriteLine("Keys: Num Lock toggles palette rotation.");
    WriteLine("      Scroll Lock toggles drawing.");
    WriteLine("");
}

} // namespace

const LaterVariant Velorin2{"Velorin 2 - by Brannoch (" VELORIN_CONTACT ")", "velorin2 :)", CountingColour};
const LaterVariant Velorin3{"Velorin 3 - by Brannoch (" VELORIN_CONTACT ")", "velorin3 :)", RowColour};
const LaterVariant Velorin4{"Velorin 4 - by Brannoch (" VELORIN_CONTACT ")", "velorin4 :)", RandomCountingColour};

void CoolPalette(PaletteTable& table) { FillBands(table, CoolBands); }
void WarmPalette(PaletteTable& table) { FillBands(table, WarmBands); }

bool LaterPass(const LaterVariant& variant)
{
    if (!(PeekBios(LockFlagsOffset) & NumLockBit)) {
        // Turns on every pass, without the first program's count to ten.
        ++Later.Rotation;
        LoadPalette(Later.Palette, Later.Rotation);
    }
    // The colour rule is called only when a step is drawn, so the counter stands still while
    // Scroll Lock is on.
    if (!(PeekBios(LockFlagsOffset) & ScrollLockBit))
        StepCorner(Later.TheCorner, variant.DrawColour());
    BounceCorner(Later.TheCorner);
    // NextKey only when a key waits, so the loop never waits; an extended key's first code
    // is 0 and ends nothing.
    return KeyWaiting() && NextKey() != 0;
}

void StartLaterProgram(const LaterVariant& variant)
{
    // The state starts as a fresh process has it, so a command line that picks no design
    // leaves an all-black table.
    Later = LaterState{};
    Running = &variant;

    Later.SavedLockFlags = StartProgram();
    // Two or more arguments, or a single one other than :), pick neither palette.
    ProgramArgumentsResult arguments = ProgramArguments();
    if (arguments.Count == 0)
        CoolPalette(Later.Palette);
    else if (arguments.Count == 1 && arguments.First == ":)")
        WarmPalette(Later.Palette);
    Later.TheCorner.X = int16_t(RandomBelow(ScreenWidth));
    Later.TheCorner.Y = int16_t(RandomBelow(ScreenHeight));
    Later.TheCorner.StepX = 1;
    Later.TheCorner.StepY = 1;
    Later.Rotation = 0;
}

void EndLaterProgram()
{
    EndProgram(Later.SavedLockFlags, Later.Palette, Later.Rotation, ColourTextMode, ShowLaterCredits);
}

void RunLaterProgram(const LaterVariant& variant)
{
    StartLaterProgram(variant);
    // The body is empty because the condition does the whole pass.
    while (!LaterPass(variant)) {
    }
    EndLaterProgram();
}
