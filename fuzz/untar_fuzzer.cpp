// fuzz-libs: cartovane_archive
// Extracts any bytes as a TAR archive: links, long names, pax records and
// sparse maps included; no link may lead outside the output folder.
#include "ExtractFuzz.h"
#include "archive/UnTar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzExtract(data, size, "input.tar", [](TArcType t) -> std::unique_ptr<TUnBase> {
        if (t == TArcType::TAR) return std::make_unique<TUnTAR>();
        return nullptr;
    });
}
