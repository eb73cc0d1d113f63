// The tables this binary's code has, put back after every test.
#include "results/RestoredResultTables.h"

namespace {
[[maybe_unused]] const bool restored = RestoreResultTables();
} // namespace
