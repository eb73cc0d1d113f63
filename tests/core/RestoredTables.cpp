// The tables this binary's code has, put back after every test.
#include "core/RestoredCoreTables.h"

namespace {
[[maybe_unused]] const bool restored = RestoreCoreTables();
} // namespace
