// Shared body of the extractor fuzz targets: the input becomes an archive
// file in a private folder and is extracted below it by the extractor for
// the kind that detection reports, when that kind belongs to the target's
// family. Every damage must end in a numbered error or a notice, and
// nothing may be written outside the output folder.
#pragma once

#include "archive/ArcBase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace extract_fuzz {

inline char g_workDir[4096];

inline void RemoveWorkDir() {
    std::error_code ec;
    std::filesystem::remove_all(g_workDir, ec);
}

inline const std::filesystem::path& WorkDir() {
    static const std::filesystem::path dir = [] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "extract_fuzz.XXXXXX").string();
        if (tmpl.size() >= sizeof g_workDir || !::mkdtemp(tmpl.data())) std::abort();
        std::copy(tmpl.begin(), tmpl.end(), g_workDir);
        std::atexit(RemoveWorkDir);
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

} // namespace extract_fuzz

// make: the extractor for a detected kind, or nullptr for kinds outside the
// family. fileName: the archive's name (volume sets follow its extension).
template <class Make>
int FuzzExtract(const uint8_t* data, size_t size, const char* fileName, Make make) {
    namespace fs = std::filesystem;
    const fs::path archive = extract_fuzz::WorkDir() / fileName;
    const fs::path out = extract_fuzz::WorkDir() / "out";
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
    for (const auto& e : fs::directory_iterator(extract_fuzz::WorkDir()))
        if (e.path() != archive) std::abort();
    return 0;
}
