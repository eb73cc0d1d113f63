#include "platform/Seams.h"

#include <malloc.h>

namespace {
TClock g_systemClock;
TClock* g_clock = nullptr;
TKeyState g_noKeys;
TKeyState* g_keyState = nullptr;
THeapMeter g_allocatorMeter;
THeapMeter* g_heapMeter = nullptr;
} // namespace

TClock& Clock() {
    return g_clock ? *g_clock : g_systemClock;
}

void SetClock(TClock* clock) {
    g_clock = clock;
}

TKeyState& KeyState() {
    return g_keyState ? *g_keyState : g_noKeys;
}

void SetKeyState(TKeyState* state) {
    g_keyState = state;
}

size_t THeapMeter::BytesInUse() const {
    // Summed over all arenas: the blocks in use plus those large enough to
    // have been mapped on their own.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

THeapMeter& HeapMeter() {
    return g_heapMeter ? *g_heapMeter : g_allocatorMeter;
}

void SetHeapMeter(THeapMeter* meter) {
    g_heapMeter = meter;
}
