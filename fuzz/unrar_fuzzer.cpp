// fuzz-libs: cartovane_archive
// Extracts any bytes as a RAR archive (when detection says RAR) through the
// library layer into a private folder: every damage must end in a numbered
// error or a notice, and nothing may be written outside that folder.
#include "archive/UnRAR.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

char g_workDir[4096];

void RemoveWorkDir() {
    std::error_code ec;
    fs::remove_all(g_workDir, ec);
}

const fs::path& WorkDir() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "unrar_fuzz.XXXXXX").string();
        if (tmpl.size() >= sizeof g_workDir || !::mkdtemp(tmpl.data())) std::abort();
        std::copy(tmpl.begin(), tmpl.end(), g_workDir);
        std::atexit(RemoveWorkDir);
        return fs::path(tmpl);
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path archive = WorkDir() / "input.rar";
    const fs::path out = WorkDir() / "out";
    if (FILE* f = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    fs::create_directories(out);

    const TDetectResult kind = DetectArchive(archive.string());
    if (kind.Type == TArcType::RAR || kind.Type == TArcType::RarExe) {
        TUnRAR x;
        x.SetArchiveFile(archive.string());
        x.SetExtractDir(out.string());
        x.UseStoredDirs = true;
        try {
            x.Extract();
        } catch (const E_RAISE&) {
        }
    }
    std::error_code ec;
    fs::remove_all(out, ec);
    // Anything beside the input and the output folder escaped.
    for (const auto& e : fs::directory_iterator(WorkDir()))
        if (e.path() != archive) std::abort();
    return 0;
}
