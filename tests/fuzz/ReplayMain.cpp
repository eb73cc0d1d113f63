// Runs a fuzz target over every file of the given folders or files, without
// libFuzzer: a crash, a sanitizer report or a hang fails the test. Whatever
// the target writes stays in the process's own temporary folder.
#include "support/PrivateTemp.h"
#include "support/SanitizerOptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

static void RunOne(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
    test_process::UsePrivateTempFolder();
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path p(argv[i]);
        if (fs::is_directory(p)) {
            for (const auto& e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file()) {
                    RunOne(e.path());
                    ++count;
                }
        } else if (fs::is_regular_file(p)) {
            RunOne(p);
            ++count;
        }
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}
