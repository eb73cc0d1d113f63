// Seams for what tests must control: the clock and the Esc key state.
#pragma once

#include <QDateTime>

class TClock {
public:
    virtual ~TClock() = default;
    virtual QDateTime Now() const { return QDateTime::currentDateTime(); }
};

// Long operations on the user-interface thread poll this to let Esc pause them.
class TKeyState {
public:
    virtual ~TKeyState() = default;
    // True while the Esc key is held down. Implementations may look at
    // pending input to find out, but run no window's handlers for it: the
    // caller is in the middle of its work.
    virtual bool EscapeDown() { return false; }
};

TClock& Clock();
void SetClock(TClock* clock); // not owned; nullptr restores the system clock

TKeyState& KeyState();
void SetKeyState(TKeyState* state); // not owned; nullptr restores "never down"
