// fuzz-libs: cartovane_archive
// Extracts any bytes as an ARC archive (stored, packed, squeezed, crunched,
// squashed).
#include "ExtractFuzz.h"
#include "archive/UnARC.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzExtract(data, size, "input.arc", [](TArcType t) -> std::unique_ptr<TUnBase> {
        if (t == TArcType::ARC || t == TArcType::ArcExe) return std::make_unique<TUnARC>();
        return nullptr;
    });
}
