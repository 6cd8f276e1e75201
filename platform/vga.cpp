#include "platform/host.h"
#include "platform/pc.h"
#include "platform/pc_internal.h"
#include "platform/stats.h"

std::atomic<uint8_t> VideoMemory[VideoWindowSize];

namespace {

std::atomic<uint8_t> DacRegisters[DacBytes];

// The DAC's write side belongs to the emulated CPU; only the published cursor is shared.
uint8_t WriteStart;
uint8_t WriteIndex;
uint8_t WriteComponent;
uint32_t DataWrites;

// Cursor: writes so far, the index last written to 3C8h, the current index and component.
// A presenter trusts the registers only when the current position is back at the start.
std::atomic<uint32_t> DacCursor;

uint32_t PackCursor()
{
    return (DataWrites << 18) | (uint32_t(WriteStart) << 10) | (uint32_t(WriteIndex) << 2) | WriteComponent;
}

bool CursorAtRest(uint32_t cursor)
{
    return (cursor & 3) == 0 && ((cursor >> 2) & 0xFF) == ((cursor >> 10) & 0xFF);
}

uint8_t PresentedDac[DacBytes];

int LastStatusRead = -1;
std::atomic<bool> InGraphics;

PortWriteRecorder Recorder;

uint8_t ReadInputStatus()
{
    const Host& host = ActiveHost();
    uint64_t now = host.Now();
    uint64_t frame = FrameAt(now);
    uint64_t start = FrameStart(frame);
    uint8_t bit = now - start < RetraceNs ? 1 : 0;
    if (bit == LastStatusRead) {
        // A poll loop would read this value until the next edge; sleep there instead. The
        // poll has seen the edge even if the sleep overshoots a short retrace.
        host.SleepUntil(bit ? start + RetraceNs : FrameStart(frame + 1));
        bit ^= 1;
    }
    LastStatusRead = bit;
    return bit ? RetraceBit : 0;
}

} // namespace

void SetPortWriteRecorder(PortWriteRecorder recorder) { Recorder = recorder; }

void PortOut(uint16_t port, uint8_t value)
{
    if (Recorder)
        Recorder(port, value);
    switch (port) {
    case DacWriteIndexPort:
        if (StatsWanted)
            CountPaletteLoad(ActiveHost().Now());
        WriteStart = value;
        WriteIndex = value;
        WriteComponent = 0;
        DacCursor.store(PackCursor(), std::memory_order_release);
        break;
    case DacDataPort:
        DacRegisters[WriteIndex * 3 + WriteComponent].store(value & 0x3F, std::memory_order_relaxed);
        if (++WriteComponent == 3) {
            WriteComponent = 0;
            ++WriteIndex;
        }
        ++DataWrites;
        DacCursor.store(PackCursor(), std::memory_order_release);
        break;
    default:
        break;
    }
}

uint8_t PortIn(uint16_t port)
{
    if (port == InputStatusPort)
        return ReadInputStatus();
    return 0xFF;
}

void SetVideoMode(uint8_t mode)
{
    if (mode != GraphicsMode)
        return;
    for (auto& byte : VideoMemory)
        byte.store(0, std::memory_order_relaxed);
    if (!InGraphics.exchange(true, std::memory_order_acq_rel) && ActiveHost().EnterGraphics)
        ActiveHost().EnterGraphics();
}

bool GraphicsModeActive() { return InGraphics.load(std::memory_order_acquire); }

void LeaveGraphicsMode()
{
    if (InGraphics.exchange(false, std::memory_order_acq_rel) && ActiveHost().LeaveGraphics)
        ActiveHost().LeaveGraphics();
}

void SnapshotPixels(uint8_t* pixels)
{
    for (int i = 0; i < FramePixels; ++i)
        pixels[i] = VideoMemory[i].load(std::memory_order_relaxed);
}

void SnapshotDac(uint8_t* dac)
{
    uint32_t before = DacCursor.load(std::memory_order_acquire);
    if (CursorAtRest(before)) {
        uint8_t copy[DacBytes];
        // Acquire loads keep the cursor's second read after them.
        for (int i = 0; i < DacBytes; ++i)
            copy[i] = DacRegisters[i].load(std::memory_order_acquire);
        if (DacCursor.load(std::memory_order_relaxed) == before)
            for (int i = 0; i < DacBytes; ++i)
                PresentedDac[i] = copy[i];
    }
    for (int i = 0; i < DacBytes; ++i)
        dac[i] = PresentedDac[i];
}

void ResetVga()
{
    for (auto& byte : VideoMemory)
        byte.store(0, std::memory_order_relaxed);
    for (auto& reg : DacRegisters)
        reg.store(0, std::memory_order_relaxed);
    for (auto& reg : PresentedDac)
        reg = 0;
    WriteStart = WriteIndex = WriteComponent = 0;
    DataWrites = 0;
    DacCursor.store(0, std::memory_order_release);
    LastStatusRead = -1;
    InGraphics.store(false, std::memory_order_release);
    Recorder = nullptr;
}
