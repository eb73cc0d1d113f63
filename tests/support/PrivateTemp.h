// Every test process works in a folder of its own below the temporary folder
// it was given: TMPDIR points there for the whole run, and so do
// XDG_RUNTIME_DIR (a 0700 folder inside it) and the user's configuration,
// data and cache folders, for the process and for the programs its tests
// start. What a test, the code under test or the toolkit leaves in any of
// these places (a runtime folder, the program's private folders, settings
// written to the default place) goes with that folder when the process ends,
// through exit or through ExitTestProcess; nothing reaches the user's own.
// Plain C++, so that the fuzz replays use it too.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace test_process {

inline std::string& PrivateFolder() {
    static std::string folder;
    return folder;
}

inline void RemovePrivateFolder() {
    std::string& folder = PrivateFolder();
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    folder.clear();
}

// Call first in main, before anything reads the temporary folder. The name
// is short: sockets that tests make in their folders must stay within the
// 107 bytes of a socket path.
inline void UsePrivateTempFolder() {
    std::string folder =
        (std::filesystem::temp_directory_path() / "cvt-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror("cannot make the test process's temporary folder");
        std::abort();
    }
    const std::string runtime = folder + "/run";
    if (::mkdir(runtime.c_str(), 0700) != 0) {
        std::perror("cannot make the test process's runtime folder");
        std::abort();
    }
    PrivateFolder() = folder;
    ::setenv("TMPDIR", folder.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    std::atexit(RemovePrivateFolder);
}

// Leaves at once, as a process that must skip the exit-time work does (a
// death test's child), but without leaving its folder behind.
[[noreturn]] inline void ExitTestProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    RemovePrivateFolder();
    std::_Exit(code);
}

} // namespace test_process
