// The tables this binary's code has, put back after every test.
#include "mainwindow/RestoredMainWindowTables.h"

namespace {
[[maybe_unused]] const bool restored = RestoreMainWindowTables();
} // namespace
