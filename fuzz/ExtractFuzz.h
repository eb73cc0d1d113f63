// Shared body of the extractor fuzz targets: the input becomes an archive
// file in a private folder and is extracted below it by the extractor for
// the kind that detection reports, when that kind belongs to the target's
// family. Every damage must end in a numbered error or a notice, and
// nothing may be written outside the output folder.
#pragma once

#include "FuzzFolder.h"
#include "archive/ArcBase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

// make: the extractor for a detected kind, or nullptr for kinds outside the
// family. fileName: the archive's name (volume sets follow its extension).
template <class Make>
int FuzzExtract(const uint8_t* data, size_t size, const char* fileName, Make make) {
    namespace fs = std::filesystem;
    const fs::path archive = FuzzFolder() / fileName;
    const fs::path out = FuzzFolder() / "out";
    if (FILE* f = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    fs::create_directories(out);
    const TDetectResult kind = DetectArchive(archive.string());
    if (std::unique_ptr<TUnBase> x = make(kind.Type)) {
        x->SetArchiveFile(archive.string());
        x->SetExtractDir(out.string());
        x->UseStoredDirs = true;
        try {
            x->Extract();
        } catch (const E_RAISE&) {
        }
    }
    std::error_code ec;
    fs::remove_all(out, ec);
    // Anything beside the input and the output folder escaped.
    for (const auto& e : fs::directory_iterator(FuzzFolder()))
        if (e.path() != archive) std::abort();
    return 0;
}
