// Seams for what tests must control: the clock, the Esc key state and the
// heap figure.
#pragma once

#include <QDateTime>

#include <cstddef>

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

// The bytes of heap the process has in use: what the C library's allocator
// has handed out and not had back, from its main arenas and its mapped
// blocks alike. 0 where the allocator keeps no such figure (the address
// sanitizer's).
class THeapMeter {
public:
    virtual ~THeapMeter() = default;
    virtual size_t BytesInUse() const;
};

TClock& Clock();
void SetClock(TClock* clock); // not owned; nullptr restores the system clock

TKeyState& KeyState();
void SetKeyState(TKeyState* state); // not owned; nullptr restores "never down"

THeapMeter& HeapMeter();
void SetHeapMeter(THeapMeter* meter); // not owned; nullptr restores the allocator's figure
