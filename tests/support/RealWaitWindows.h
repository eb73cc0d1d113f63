// The program's progress windows for a test, as main() installs them.
#pragma once

#include "components/WaitForms.h"

// Installs the program's progress windows for a scope: they pass pending
// events on while the program works, and keep the other windows from input.
class TRealWaitWindows {
public:
    TRealWaitWindows() { InstallWaitWindows(); }
    ~TRealWaitWindows() { SetWaitUI(nullptr); }
    TRealWaitWindows(const TRealWaitWindows&) = delete;
    TRealWaitWindows& operator=(const TRealWaitWindows&) = delete;
};
