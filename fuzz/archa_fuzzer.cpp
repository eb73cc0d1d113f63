// fuzz-libs: cartovane_archive
// The HA and BH listers over arbitrary bytes.
#include "ArcFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzArchive(data, size, "input.ha",
                       [](TArcType t) { return t == TArcType::HA || IsBhKind(t); });
}
