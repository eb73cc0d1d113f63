// Detecting and listing many small archives, as a scan of /usr does (about
// 25,000 .gz files there): 2,000 GZIP files of 1-6 KB in one folder, each
// detected and listed through one open file (the scan's way), through two
// (SetArchiveFile, then Activate), and the reference: the system calls the
// headers need at the least (open, fstat, a read of the 10 header bytes
// and one of the 8-byte trailer, close), all in the same run.
// Run: ./build-rel/bench/archive/archive_bench --benchmark_filter=SmallGz
#include "archive/ZipTV.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FileCount = 2000;

struct TSmallFiles {
    std::string Folder;
    std::vector<std::string> Paths;
    ~TSmallFiles() {
        for (const std::string& path : Paths)
            ::unlink(path.c_str());
        if (!Paths.empty()) ::rmdir(Folder.c_str());
    }
};

// Written once: a GZIP header with a stored name, data, CRC and size.
const TSmallFiles& SmallGzFiles() {
    static TSmallFiles files;
    if (!files.Paths.empty()) return files;
    char tmpl[] = "/tmp/cartovane-bench-gz-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    files.Folder = dir ? dir : "/tmp";
    uint32_t seed = 1;
    for (int i = 0; i < FileCount; ++i) {
        const std::string name = "page" + std::to_string(i) + ".1";
        std::string bytes = {'\x1F', '\x8B', 8, 8, 0, 0x53, 0x5F, 0x60, 0, 3};
        bytes += name;
        bytes += '\0';
        const size_t size = 1000 + (i * 2654435761u) % 5000;
        for (size_t k = 0; k < size; ++k) {
            seed = seed * 1103515245u + 12345u;
            bytes += char(seed >> 16);
        }
        bytes += std::string(8, '\x11');
        const std::string path = files.Folder + "/" + name + ".gz";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        files.Paths.push_back(path);
    }
    return files;
}

void Count(benchmark::State& state, int listed) {
    if (listed != FileCount) state.SkipWithError("not every file was listed");
    state.SetItemsProcessed(state.iterations() * FileCount);
}

// A lister that counts the members it reports.
struct TCountingLister {
    TZipTV Tv;
    int Listed = 0;
    TCountingLister() {
        Tv.Loaded();
        Tv.OnRead = [this](TZipTV&, int64_t, int) { ++Listed; };
    }
};

void BM_SmallGzOneOpen(benchmark::State& state) {
    const TSmallFiles& files = SmallGzFiles();
    const int folder = ::open(files.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    TCountingLister lister;
    TZipTV& tv = lister.Tv;
    int& listed = lister.Listed;
    for (auto _ : state) {
        listed = 0;
        for (const std::string& path : files.Paths)
            tv.ListArchive(path, folder);
    }
    ::close(folder);
    Count(state, listed);
}
BENCHMARK(BM_SmallGzOneOpen)->Unit(benchmark::kMillisecond);

void BM_SmallGzTwoOpens(benchmark::State& state) {
    const TSmallFiles& files = SmallGzFiles();
    TCountingLister lister;
    TZipTV& tv = lister.Tv;
    int& listed = lister.Listed;
    for (auto _ : state) {
        listed = 0;
        for (const std::string& path : files.Paths) {
            tv.SetArchiveFile(path);
            tv.Activate();
        }
    }
    Count(state, listed);
}
BENCHMARK(BM_SmallGzTwoOpens)->Unit(benchmark::kMillisecond);

// The reference: what the headers cost the system at the least.
void BM_SmallGzSystemCallsAlone(benchmark::State& state) {
    const TSmallFiles& files = SmallGzFiles();
    const int folder = ::open(files.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int listed = 0;
    for (auto _ : state) {
        listed = 0;
        for (const std::string& path : files.Paths) {
            const int fd = ::openat(folder, path.c_str() + files.Folder.size() + 1,
                                    O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            struct stat st {};
            char header[10], trailer[8];
            if (fd >= 0 && ::fstat(fd, &st) == 0 && ::pread(fd, header, 10, 0) == 10 &&
                ::pread(fd, trailer, 8, st.st_size - 8) == 8)
                ++listed;
            if (fd >= 0) ::close(fd);
        }
    }
    ::close(folder);
    Count(state, listed);
}
BENCHMARK(BM_SmallGzSystemCallsAlone)->Unit(benchmark::kMillisecond);

} // namespace
