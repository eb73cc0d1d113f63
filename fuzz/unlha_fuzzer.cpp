// fuzz-libs: cartovane_archive
// Extracts any bytes as an LHA archive (stored, -lh1-, -lh4- to -lh7-,
// folder entries).
#include "ExtractFuzz.h"
#include "archive/UnLHA.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzExtract(data, size, "input.lzh", [](TArcType t) -> std::unique_ptr<TUnBase> {
        if (IsLhaKind(t)) return std::make_unique<TUnLHA>();
        return nullptr;
    });
}
