// arcdetect FILE...: prints, per file, the name, the detected kind and the
// 1-based start offset of the archive inside the file, tab-separated.
#include "archive/ArcBase.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: arcdetect FILE...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        TDetectResult r = DetectArchive(argv[i]);
        std::printf("%s\t%s\t%lld\n", argv[i], ArcTypeName(r.Type),
                    static_cast<long long>(r.StartOffset));
    }
    return 0;
}
