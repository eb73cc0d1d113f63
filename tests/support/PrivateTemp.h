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

// A folder for the files that outside tools read and write (ToolFolder),
// when the private folder's path is too long for them. Made on first use,
// after the exit handler was registered: it must outlive the static
// objects destroyed before that handler runs, so it is never destroyed.
inline std::string& ShortFolder() {
    static std::string* folder = new std::string;
    return *folder;
}

inline void RemovePrivateFolder() {
    for (std::string* folder : {&PrivateFolder(), &ShortFolder()}) {
        if (folder->empty()) continue;
        std::error_code ec;
        std::filesystem::remove_all(*folder, ec);
        folder->clear();
    }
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

// Where tests put the files that outside tools (the archivers) read and
// write: some of them fail on long paths (arc, once an archive's path
// reaches about 86 characters). The process's temporary folder while its
// path is short, else a private folder of the process under /tmp, made on
// first use and removed with the temporary folder.
inline std::string ToolFolder() {
    constexpr std::size_t kShort = 40;
    const std::string temp = std::filesystem::temp_directory_path().string();
    if (temp.size() <= kShort) return temp;
    std::string& folder = ShortFolder();
    if (folder.empty()) {
        std::string made = "/tmp/cvt-tools-XXXXXX"; // mode 0700
        if (!::mkdtemp(made.data())) {
            std::perror("cannot make the test process's folder for outside tools");
            std::abort();
        }
        folder = made;
    }
    return folder;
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
