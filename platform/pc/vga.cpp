// Ports of the emulated VGA:
//   3C8h  write  DAC write index: selects colour register k; the next data byte is its red.
//   3C9h  write  DAC data: red, green, blue of the selected register, low 6 bits kept; after
//                the blue the index moves to the next register (255 wraps to 0).
//   3DAh  read   input status 1: bit 3 is 1 during the vertical retrace, the first 2 of the
//                449 lines of each 70 Hz frame.
// Video memory: 64 KiB at A000h; mode 13h shows its first 64000 bytes, 320 to a row.
//
// The DAC cursor, published to presenters after every write, packs the data writes so far,
// the index last written to 3C8h, the current index and the current component. Invariant:
// when the current index equals the index last written and the component is 0, every load
// begun at 3C8h has ended on a whole register, so the registers hold a whole palette (the
// programs load all 256 registers per index write). A presenter copies the registers only at
// such a cursor, and only if the cursor is unchanged after the copy.
#include "platform/pc/vga.h"

#include <cstring>

#include "platform/pc/devices.h"
#include "platform/pc/frame_clock.h"
#include "platform/pc/host.h"
#include "platform/pc/observer.h"

uint64_t VideoWords[VideoWindowSize / 8];

namespace {

struct VgaState {
    std::atomic<uint8_t> Registers[DacBytes];
    // The DAC's write side belongs to the emulated CPU; only the cursor is shared.
    uint8_t WriteStart = 0;
    uint8_t WriteIndex = 0;
    uint8_t WriteComponent = 0;
    uint32_t DataWrites = 0;
    std::atomic<uint32_t> Cursor;
    // The retrace bit of the last 3DAh read; -1 before the first.
    int LastStatusRead = -1;
    std::atomic<bool> InGraphics;
};
VgaState Vga;

uint32_t PackCursor()
{
    return (Vga.DataWrites << 18) | (uint32_t(Vga.WriteStart) << 10) | (uint32_t(Vga.WriteIndex) << 2) |
           Vga.WriteComponent;
}

bool CursorAtRest(uint32_t cursor)
{
    return (cursor & 3) == 0 && ((cursor >> 2) & 0xFF) == ((cursor >> 10) & 0xFF);
}

uint8_t ReadInputStatus()
{
    const Host& host = ActiveHost();
    uint64_t now = host.Now();
    uint64_t frame = FrameAt(now);
    uint64_t start = FrameStart(frame);
    uint8_t bit = now - start < RetraceNs ? 1 : 0;
    if (bit == Vga.LastStatusRead) {
        // A poll loop would read this value until the next edge; sleep there instead. The
        // poll has seen the edge even if the sleep overshoots a short retrace.
        WaitForHost(bit ? start + RetraceNs : FrameStart(frame + 1));
        bit ^= 1;
    }
    Vga.LastStatusRead = bit;
    return bit ? RetraceBit : 0;
}

void ClearVideoMemory()
{
    for (uint32_t k = 0; k < VideoWindowSize / 8; ++k)
        StoreRelaxed(VideoWords + k, 0);
}

} // namespace

void PortOut(uint16_t port, uint8_t value)
{
    // A held CPU stops at the start of a palette load, not at each of its data bytes.
    if (port == DacWriteIndexPort)
        HoldWhilePaused();
    if (auto written = Observer.PortWritten)
        written(port, value);
    switch (port) {
    case DacWriteIndexPort:
        Vga.WriteStart = value;
        Vga.WriteIndex = value;
        Vga.WriteComponent = 0;
        Vga.Cursor.store(PackCursor(), std::memory_order_release);
        break;
    case DacDataPort:
        Vga.Registers[Vga.WriteIndex * 3 + Vga.WriteComponent].store(value & 0x3F, std::memory_order_relaxed);
        if (++Vga.WriteComponent == 3) {
            Vga.WriteComponent = 0;
            ++Vga.WriteIndex;
        }
        ++Vga.DataWrites;
        Vga.Cursor.store(PackCursor(), std::memory_order_release);
        break;
    default:
        break;
    }
}

uint8_t PortIn(uint16_t port)
{
    HoldWhilePaused();
    if (port == InputStatusPort)
        return ReadInputStatus();
    return 0xFF;
}

void SetVideoMode(uint8_t mode)
{
    if (mode != GraphicsMode)
        return;
    ClearVideoMemory();
    if (!Vga.InGraphics.exchange(true, std::memory_order_acq_rel) && ActiveHost().EnterGraphics)
        ActiveHost().EnterGraphics();
}

bool GraphicsModeActive() { return Vga.InGraphics.load(std::memory_order_acquire); }

void LeaveGraphicsMode()
{
    if (Vga.InGraphics.exchange(false, std::memory_order_acq_rel) && ActiveHost().LeaveGraphics)
        ActiveHost().LeaveGraphics();
}

void SnapshotPixels(uint8_t* pixels)
{
    for (uint32_t k = 0; k < FramePixels / 8; ++k) {
        uint64_t word = LoadRelaxed(VideoWords + k);
        std::memcpy(pixels + 8 * k, &word, sizeof word);
    }
}

bool SnapshotDac(uint8_t* dac)
{
    uint32_t before = Vga.Cursor.load(std::memory_order_acquire);
    if (!CursorAtRest(before))
        return false;
    uint8_t copy[DacBytes];
    // Acquire loads keep the cursor's second read after them.
    for (int i = 0; i < DacBytes; ++i)
        copy[i] = Vga.Registers[i].load(std::memory_order_acquire);
    if (Vga.Cursor.load(std::memory_order_relaxed) != before)
        return false;
    for (int i = 0; i < DacBytes; ++i)
        dac[i] = copy[i];
    return true;
}

void ResetVga()
{
    ClearVideoMemory();
    Rebuild(Vga);
}
