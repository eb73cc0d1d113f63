// The folder a fuzz target writes its inputs to: one per process, made
// below the temporary folder (TMPDIR) and removed when the process exits.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz_folder {

// A plain array: the path object below is gone by the time the exit
// handler runs.
inline char g_path[4096];

inline void Remove() {
    std::error_code ec;
    std::filesystem::remove_all(g_path, ec);
}

} // namespace fuzz_folder

inline const std::filesystem::path& FuzzFolder() {
    static const std::filesystem::path dir = [] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "cartovane-fuzz-XXXXXX").string();
        if (tmpl.size() >= sizeof fuzz_folder::g_path || !::mkdtemp(tmpl.data())) std::abort();
        std::copy(tmpl.begin(), tmpl.end(), fuzz_folder::g_path);
        std::atexit(fuzz_folder::Remove);
        return std::filesystem::path(tmpl);
    }();
    return dir;
}
