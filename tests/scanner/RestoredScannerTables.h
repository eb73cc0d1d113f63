// The scanner's tables and those below, put back after every test
// (support/RestoredTables.h).
#pragma once

#include "core/RestoredCoreTables.h"
#include "scanner/AddDiskHooks.h"
#include "scanner/ScanHooks.h"

// Registers them once; true.
inline bool RestoreScannerTables() {
    static const bool done = [] {
        RestoreCoreTables();
        test_process::RestoreAfterEachTest(ScanHooks);
        test_process::RestoreAfterEachTest(AddDiskHooks);
        return true;
    }();
    return done;
}
