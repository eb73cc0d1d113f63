// The result windows' tables and those below, put back after every test
// (support/RestoredTables.h).
#pragma once

#include "mainwindow/RestoredMainWindowTables.h"
#include "platform/report/ReportWriter.h"
#include "results/ColumnsSetup.h"
#include "results/ReportSources.h"
#include "results/SearchForm.h"
#include "results/UserList.h"

// Registers them once; true.
inline bool RestoreResultTables() {
    static const bool done = [] {
        RestoreMainWindowTables();
        test_process::RestoreAfterEachTest(UserListHooks);
        test_process::RestoreAfterEachTest(SearchVerbHooks);
        test_process::RestoreAfterEachTest(ColumnListHooks);
        test_process::RestoreAfterEachTest(ReportWriterHooks);
        test_process::RestoreAfterEachTest(ReportPrintDialog);
        return true;
    }();
    return done;
}
