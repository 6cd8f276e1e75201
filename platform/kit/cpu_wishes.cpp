/*
 * Passes requests between the two threads through atomics: a picture wish carries a number, which
 * the main thread stores back once it is done. A newer wish overwrites one not yet taken.
 */
#include "platform/kit/cpu_wishes.h"

#include <chrono>
#include <thread>

uint32_t WishVisibility(CpuWishes& wishes, bool shown)
{
    // The first wish, to show, stores 3 (number 1, bit set); a hide after it stores 4.
    uint32_t sequence = (wishes.Visibility.load(std::memory_order_relaxed) >> 1) + 1;
    wishes.Visibility.store((sequence << 1) | (shown ? 1u : 0u), std::memory_order_release);
    return sequence;
}

void HidePictureAndWait(CpuWishes& wishes)
{
    uint32_t sequence = WishVisibility(wishes, false);
    // The wait sleeps only while the value is still done, so a completion just after the load is
    // not missed.
    for (uint32_t done = wishes.VisibilityDone.load(std::memory_order_acquire); done < sequence;
         done = wishes.VisibilityDone.load(std::memory_order_acquire))
        wishes.VisibilityDone.wait(done, std::memory_order_acquire);
}

void WishExitAndWait(CpuWishes& wishes, int code)
{
    // The mask keeps -1 free to mean no wish: code -1 is stored as 255.
    wishes.Exit.store(code & 0xFF, std::memory_order_release);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

bool TakeVisibilityWish(CpuWishes& wishes, bool& shown, uint32_t& sequence)
{
    uint32_t wish = wishes.Visibility.load(std::memory_order_acquire);
    sequence = wish >> 1;
    if (sequence == wishes.VisibilityDone.load(std::memory_order_relaxed))
        return false;
    shown = (wish & 1) != 0;
    return true;
}

void MarkVisibilityDone(CpuWishes& wishes, uint32_t sequence)
{
    wishes.VisibilityDone.store(sequence, std::memory_order_release);
    wishes.VisibilityDone.notify_all();
}
