// fuzz-libs: cartovane_archive
// Extracts any bytes as a ZIP or GZIP file (whatever detection says) into a
// private folder: every damage must end in a numbered error or a notice,
// and nothing may be written outside that folder.
#include "FuzzFolder.h"
#include "archive/UnGZIP.h"
#include "archive/UnZIP.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path archive = FuzzFolder() / "input.zip";
    const fs::path out = FuzzFolder() / "out";
    if (FILE* f = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    fs::create_directories(out);

    const TDetectResult kind = DetectArchive(archive.string());
    std::unique_ptr<TUnBase> x;
    if (IsZipKind(kind.Type))
        x = std::make_unique<TUnZIP>();
    else if (kind.Type == TArcType::GZip)
        x = std::make_unique<TUnGZIP>();
    if (x) {
        x->SetArchiveFile(archive.string());
        x->SetExtractDir(out.string());
        x->UseStoredDirs = true;
        x->Passwords = {"pw"};
        x->OnGetPassword = [](TUnBase&, const std::string&, std::string& pw, bool& again) {
            pw.assign(1, 'x'); // (assigning "x" trips a false -Wrestrict in GCC 12)
            again = false;
        };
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
