// The tables this binary's code has, put back after every test.
#include "scanner/RestoredScannerTables.h"

namespace {
[[maybe_unused]] const bool restored = RestoreScannerTables();
} // namespace
