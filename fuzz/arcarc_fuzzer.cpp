// fuzz-libs: cartovane_archive
// The ARC and PAK lister over arbitrary bytes.
#include "ArcFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzArchive(data, size, "input.arc",
                       [](TArcType t) { return IsArcKind(t) || IsPakKind(t); });
}
