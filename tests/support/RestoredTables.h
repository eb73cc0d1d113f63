// Process-wide tables (the hook tables that windows and commands fill in)
// that each test finds as the test before it did: the test mains save them
// before every test and put them back after it, once the fixture is gone.
// So no hook is left pointing into a window or fixture a test freed, and no
// test runs on what another one installed, in whatever order they run.
//
// A binary names the tables its code has before main runs, in a file of its
// own (RestoredTables.cpp in each test folder):
//
//     test_process::RestoreAfterEachTest(CatalogHooks);
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace test_process {

// Each entry saves its table and returns what puts it back.
using TTableSaver = std::function<std::function<void()>()>;

inline std::vector<TTableSaver>& RestoredTables() {
    static std::vector<TTableSaver> tables;
    return tables;
}

template <typename T> bool RestoreAfterEachTest(T& (*table)()) {
    RestoredTables().push_back(
        [table] { return std::function<void()>([table, saved = table()] { table() = saved; }); });
    return true;
}

class TRestoringListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        m_restore.clear();
        for (const TTableSaver& save : RestoredTables())
            m_restore.push_back(save());
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (auto it = m_restore.rbegin(); it != m_restore.rend(); ++it)
            (*it)();
        m_restore.clear();
    }

private:
    std::vector<std::function<void()>> m_restore;
};

// Call in main after InitGoogleTest.
inline void RestoreTablesAfterEachTest() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TRestoringListener);
}

} // namespace test_process
