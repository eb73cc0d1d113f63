// fuzz-libs: cartovane_archive
// The TAR and GZIP lister over arbitrary bytes.
#include "ArcFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzArchive(data, size, "input.tar",
                       [](TArcType t) { return t == TArcType::TAR || t == TArcType::GZip; });
}
