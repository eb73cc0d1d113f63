// walk_bench FOLDER: walks a tree with the scanner's folder reader, one
// folder open at a time, and prints the counts (compare with find -printf).
#include "platform/DirScan.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> pending{argv[1]};
    uint64_t files = 0, folders = 0, bytes = 0;
    TDirReader reader;
    TDirEntry e;
    while (!pending.empty()) {
        const std::string path = pending.back();
        pending.pop_back();
        if (!reader.Open(path)) continue;
        while (reader.Next(e)) {
            if (e.Type == TEntryType::Folder) {
                ++folders;
                if (!e.OtherDevice) pending.push_back(path + '/' + e.Name);
            } else {
                ++files;
                bytes += e.Size;
            }
        }
        reader.Close();
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu files, %llu folders, %llu bytes in %.3f s\n", (unsigned long long)files,
                (unsigned long long)folders, (unsigned long long)bytes, s);
}
