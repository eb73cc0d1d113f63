// The catalog code's tables, put back after every test (support/RestoredTables.h).
#pragma once

#include "core/CatalogHooks.h"
#include "core/ItemCompare.h"
#include "support/RestoredTables.h"

// Registers them once; true.
inline bool RestoreCoreTables() {
    static const bool done = [] {
        test_process::RestoreAfterEachTest(CatalogHooks);
        test_process::RestoreAfterEachTest(CompareEnv);
        return true;
    }();
    return done;
}
