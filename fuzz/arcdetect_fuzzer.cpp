// fuzz-libs: cartovane_archive
// Detection over arbitrary bytes, also as a self-extractor named ".tar".
#include "ArcFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = (FuzzFolder() / "input.tar").string();
    if (!WriteFuzzFile(path, data, size)) return 0;
    for (int bufSize : {0, 100, 32767}) {
        TDetectResult r = DetectArchive(path, bufSize);
        if (r.StartOffset < 1) __builtin_trap();
    }
    return 0;
}
