#include "platform/pc/bios_keyboard.h"

#include "platform/pc/console.h"
#include "platform/pc/devices.h"
#include "platform/pc/dos.h"
#include "platform/pc/host.h"

#include <atomic>

namespace {

// The standard buffer: 16 words at 0040:001E, the head and tail words holding offsets into it.
// One slot always stays free, so it holds 15 keys.
constexpr uint16_t BufferStart = 0x1E;
constexpr uint16_t BufferEnd = 0x3E;
constexpr uint16_t BreakFlagOffset = 0x71;
constexpr uint8_t BreakFlagBit = 0x80;
// The BIOS's second keyboard flags byte; its hold bit is set while Pause holds the PC.
constexpr uint16_t HoldFlagsOffset = 0x18;
constexpr uint8_t HoldBit = 0x08;
// How often a held CPU looks again, as NextKey does while it waits.
constexpr uint64_t HoldPollNs = 1'000'000;

struct BiosKeyboardState {
    // The data area at 0040:0000. The keyboard interrupt (a host thread) and the emulated CPU
    // both touch it, a byte at a time, as on the PC.
    std::atomic<uint8_t> Data[0x100];
    // NextKey's second code of an extended key; the emulated CPU's alone.
    bool SecondCodeHeld = false;
    uint8_t HeldSecondCode = 0;
};
BiosKeyboardState Bios;

uint16_t LoadWord(uint16_t offset, std::memory_order order)
{
    uint8_t low = Bios.Data[offset].load(order);
    uint8_t high = Bios.Data[offset + 1].load(std::memory_order_relaxed);
    return uint16_t(low | high << 8);
}

// The low byte goes last with release order: a reader that sees it sees the rest.
void StoreWord(uint16_t offset, uint16_t value, std::memory_order order)
{
    Bios.Data[offset + 1].store(uint8_t(value >> 8), std::memory_order_relaxed);
    Bios.Data[offset].store(uint8_t(value), order);
}

uint16_t NextSlot(uint16_t slot) { return slot + 2 == BufferEnd ? BufferStart : uint16_t(slot + 2); }

// InstallHost overwrites the one host in place, so its address is taken once: the programs
// poll the BIOS a few times in every pass, and each poll saves a call this way.
const Host& InstalledHost = ActiveHost();

void PollHost()
{
    if (auto poll = InstalledHost.Poll)
        poll();
    HoldWhilePaused();
}

bool BufferHoldsKey()
{
    return Bios.Data[BufferHeadOffset].load(std::memory_order_acquire) !=
           Bios.Data[BufferTailOffset].load(std::memory_order_acquire);
}

void EmptyBuffer()
{
    StoreWord(BufferHeadOffset, LoadWord(BufferTailOffset, std::memory_order_acquire), std::memory_order_release);
}

} // namespace

uint8_t PeekBios(uint16_t offset)
{
    PollHost();
    if ((offset & 0xFF) == BufferHeadOffset)
        PaceKeyCheck();
    return Bios.Data[offset & 0xFF].load(std::memory_order_acquire);
}

void PokeBios(uint16_t offset, uint8_t value)
{
    Bios.Data[offset & 0xFF].store(value, std::memory_order_release);
    // On the PC the keyboard's lights follow the lock states that a program writes.
    if ((offset & 0xFF) == LockFlagsOffset)
        if (auto written = ActiveHost().LocksWritten)
            written(value);
}

void StoreKey(uint16_t word)
{
    uint16_t tail = LoadWord(BufferTailOffset, std::memory_order_relaxed);
    uint16_t next = NextSlot(tail);
    if (next == LoadWord(BufferHeadOffset, std::memory_order_acquire))
        return;
    StoreWord(tail, word, std::memory_order_relaxed);
    StoreWord(BufferTailOffset, next, std::memory_order_release);
}

void RaiseBreak()
{
    Bios.Data[BreakFlagOffset].fetch_or(BreakFlagBit, std::memory_order_release);
    StoreKey(0x0000);
}

uint8_t ReadLockFlags() { return Bios.Data[LockFlagsOffset].load(std::memory_order_acquire); }
void ToggleLockFlags(uint8_t bits) { Bios.Data[LockFlagsOffset].fetch_xor(bits, std::memory_order_acq_rel); }
void SetLockFlags(uint8_t flags) { Bios.Data[LockFlagsOffset].store(flags, std::memory_order_release); }

void SetLockFlagBits(uint8_t bits, bool on)
{
    if (on)
        Bios.Data[LockFlagsOffset].fetch_or(bits, std::memory_order_acq_rel);
    else
        Bios.Data[LockFlagsOffset].fetch_and(uint8_t(~bits), std::memory_order_acq_rel);
}

void HoldWhilePaused()
{
    // On the PC the CPU stays inside the keyboard interrupt of the Pause key, reading the hold
    // bit until the next key's interrupt clears it; here it sleeps between the reads.
    while (Bios.Data[HoldFlagsOffset].load(std::memory_order_acquire) & HoldBit) {
        if (auto poll = InstalledHost.Poll)
            poll();
        WaitForHost(InstalledHost.Now() + HoldPollNs);
    }
}

void PausePc() { Bios.Data[HoldFlagsOffset].fetch_or(HoldBit, std::memory_order_release); }

bool ResumePc()
{
    return Bios.Data[HoldFlagsOffset].fetch_and(uint8_t(~HoldBit), std::memory_order_acq_rel) & HoldBit;
}

bool PcPaused() { return Bios.Data[HoldFlagsOffset].load(std::memory_order_acquire) & HoldBit; }

void CheckBreak()
{
    HoldWhilePaused();
    if (!(Bios.Data[BreakFlagOffset].fetch_and(uint8_t(~BreakFlagBit), std::memory_order_acq_rel) & BreakFlagBit))
        return;
    EmptyBuffer();
    Bios.SecondCodeHeld = false;
    ConsoleSink("^C\n", 3);
    ExitProgram(255);
}

bool KeyWaiting()
{
    PollHost();
    PaceKeyCheck();
    return Bios.SecondCodeHeld || BufferHoldsKey();
}

uint8_t NextKey()
{
    CheckBreak();
    if (Bios.SecondCodeHeld) {
        Bios.SecondCodeHeld = false;
        return Bios.HeldSecondCode;
    }
    while (!BufferHoldsKey()) {
        PollHost();
        WaitForHost(ActiveHost().Now() + 1'000'000);
        CheckBreak();
    }
    uint16_t head = LoadWord(BufferHeadOffset, std::memory_order_relaxed);
    uint16_t word = LoadWord(head, std::memory_order_relaxed);
    StoreWord(BufferHeadOffset, NextSlot(head), std::memory_order_release);
    uint8_t character = uint8_t(word);
    uint8_t scan = uint8_t(word >> 8);
    if (word == 0x0000)
        return 3;
    if (character == 0) {
        Bios.SecondCodeHeld = true;
        Bios.HeldSecondCode = scan;
    }
    return character;
}

void ResetBiosKeyboard()
{
    Rebuild(Bios);
    StoreWord(BufferHeadOffset, BufferStart, std::memory_order_relaxed);
    StoreWord(BufferTailOffset, BufferStart, std::memory_order_relaxed);
    // Where the BIOS records the buffer's bounds.
    StoreWord(0x80, BufferStart, std::memory_order_relaxed);
    StoreWord(0x82, BufferEnd, std::memory_order_release);
}
