// fuzz-libs: cartovane_archive
// Extracts any bytes as an ARJ archive (methods 0 to 4, volume notices).
#include "ExtractFuzz.h"
#include "archive/UnARJ.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzExtract(data, size, "input.arj", [](TArcType t) -> std::unique_ptr<TUnBase> {
        if (IsArjKind(t)) return std::make_unique<TUnARJ>();
        return nullptr;
    });
}
