#include "platform/Seams.h"

namespace {
TClock g_systemClock;
TClock* g_clock = nullptr;
TKeyState g_noKeys;
TKeyState* g_keyState = nullptr;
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
