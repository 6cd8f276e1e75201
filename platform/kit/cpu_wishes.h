// The handoff between an emulated CPU on a thread of its own and the backend's main thread,
// which owns the screen: the CPU asks, the main thread carries out on every turn of its loop.
// The window and the terminal share it.
#pragma once

#include <atomic>
#include <cstdint>

struct CpuWishes {
    // The wish for the picture: a sequence number above bit 0, shown in bit 0.
    std::atomic<uint32_t> Visibility{0};
    // The sequence number of the last wish that the main thread has carried out.
    std::atomic<uint32_t> VisibilityDone{0};
    // The exit code asked for; -1 while none is.
    std::atomic<int> Exit{-1};
    // The lock states the program last wrote, for the keyboard's lights; -1 when none is new.
    std::atomic<int> Lights{-1};
};

// CPU thread: asks for the picture shown or hidden; returns the wish's sequence number.
uint32_t WishVisibility(CpuWishes& wishes, bool shown);
// CPU thread: asks for the picture hidden and waits until the main thread has hidden it, so
// that console text never appears while the picture is still up.
void HidePictureAndWait(CpuWishes& wishes);
// CPU thread: asks the main thread to end the process with code, and waits for it there.
[[noreturn]] void WishExitAndWait(CpuWishes& wishes, int code);

// Main thread: the newest visibility wish not yet carried out, in shown; false if none.
bool TakeVisibilityWish(CpuWishes& wishes, bool& shown, uint32_t& sequence);
// Main thread: the wish of that sequence number is carried out; wakes a CPU waiting for it.
void MarkVisibilityDone(CpuWishes& wishes, uint32_t sequence);
