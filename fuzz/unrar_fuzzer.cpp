// fuzz-libs: cartovane_archive
// Extracts any bytes as a RAR archive through the RAR library layer.
#include "ExtractFuzz.h"
#include "archive/UnRAR.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzExtract(data, size, "input.rar", [](TArcType t) -> std::unique_ptr<TUnBase> {
        if (t == TArcType::RAR || t == TArcType::RarExe) return std::make_unique<TUnRAR>();
        return nullptr;
    });
}
