// The main window's tables and those below, put back after every test
// (support/RestoredTables.h).
#pragma once

#include "mainwindow/ApplySettings.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainWindowHooks.h"
#include "scanner/RestoredScannerTables.h"

// Registers them once; true.
inline bool RestoreMainWindowTables() {
    static const bool done = [] {
        RestoreScannerTables();
        test_process::RestoreAfterEachTest(MainWindowHooks);
        test_process::RestoreAfterEachTest(CommandHooks);
        test_process::RestoreAfterEachTest(ApplySettingsHooks);
        test_process::RestoreAfterEachTest(ItemWindowHooks);
        return true;
    }();
    return done;
}
