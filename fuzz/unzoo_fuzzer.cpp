// fuzz-libs: cartovane_archive
// Extracts any bytes as a ZOO archive (stored, LZW, LZH).
#include "ExtractFuzz.h"
#include "archive/UnZoo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzExtract(data, size, "input.zoo", [](TArcType t) -> std::unique_ptr<TUnBase> {
        if (t == TArcType::ZOO) return std::make_unique<TUnZOO>();
        return nullptr;
    });
}
