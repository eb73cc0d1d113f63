// fuzz-libs: cartovane_archive
// The ARJ lister over arbitrary bytes.
#include "ArcFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzArchive(data, size, "input.arj", [](TArcType t) { return IsArjKind(t); });
}
