// Inflating a 100 MB deflated member (360 MB of output), against gzip -dc
// on the same file.
// Goal: the extraction (read, inflate, CRC, write) takes at most 1.5 times
// as long as gzip -dc writing the same output. Each runs once (Iterations(1)):
// the figure that counts is one run, as a user meets it.
//
//   ./build-release/bench/archive/archive_bench --benchmark_filter=Gzip
#include "archive/Inflate.h"
#include "archive/UnGZIP.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// About 360 MB of data that gzip -6 packs into a member of about 100 MB.
constexpr size_t DataSize = 360u << 20;

// Text-like data with repeats near and far, noise and runs: compresses to
// about a third with gzip -6.
std::string MakeData(size_t size) {
    static const char* const words[] = {"catalog ", "disk ",  "folder ", "archive ", "member ",
                                        "the ",     "of ",    "and ",    "\n",       "size ",
                                        "volume ",  "label ", "serial ", "file ",    "date "};
    // Same generator as the other benchmarks but a different seed.
    std::string s;
    s.reserve(size + 512);
    uint32_t x = 2463534242u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    while (s.size() < size) {
        // Kinds 0 to 6 add a word, 7 to 11 random characters, 12 a run of up to 63 spaces. Kinds
        // 13 to 15 add a back-copy once more than 40,000 bytes exist.
        const uint32_t kind = next() % 16;
        if (kind < 7) {
            s += words[next() % 15];
        } else if (kind < 12) {
            for (int i = int(next() % 32); i > 0; --i)
                s += char('0' + next() % 75);
        } else if (kind < 13) {
            s.append(next() % 64, ' ');
        } else if (s.size() > 40000) {
            // Distances stay within 32,768, the deflate window, and lengths are 3 to 122 bytes, so
            // gzip can use each repeat.
            const size_t dist = 1 + next() % 32768;
            const size_t len = 3 + next() % 120;
            const size_t from = s.size() - dist;
            for (size_t i = 0; i < len; ++i)
                s += s[from + i];
        }
    }
    // Trims the overshoot of the last step.
    s.resize(size);
    return s;
}

struct TFixture {
    fs::path Dir;
    fs::path Gz;
    int64_t GzSize = 0;
    TFixture() {
        Dir = fs::temp_directory_path() / "archive_bench_inflate";
        fs::create_directories(Dir);
        Gz = Dir / "data.txt.gz";
        // gzip -f replaces data.txt with data.txt.gz, so no plain copy stays behind. -n keeps the
        // name and time out of the header. A failed gzip aborts the whole run.
        if (!fs::exists(Gz)) {
            const fs::path plain = Dir / "data.txt";
            std::ofstream(plain, std::ios::binary) << MakeData(DataSize);
            const std::string cmd = "gzip -6 -n -f '" + plain.string() + "'";
            if (std::system(cmd.c_str()) != 0) std::abort();
        }
        GzSize = int64_t(fs::file_size(Gz));
    }
};

const TFixture& Fixture() {
    // The 100 MB member is made once and shared by the three benchmarks.
    static const TFixture f;
    return f;
}

// Written by BM_GzipDc and read by BM_UnGzipExtract. It stays 0, and no ratio is reported, if the
// gzip benchmark did not run first.
double g_gzipSeconds = 0;

void BM_GzipDc(benchmark::State& state) {
    const TFixture& f = Fixture();
    const fs::path out = f.Dir / "gzip.out";
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The output is sent to a file, so gzip, like the extractor, pays for writing 360 MB.
        const std::string cmd = "gzip -dc '" + f.Gz.string() + "' > '" + out.string() + "'";
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("gzip failed");
        g_gzipSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetBytesProcessed(int64_t(DataSize));
    fs::remove(out);
}

void BM_UnGzipExtract(benchmark::State& state) {
    const TFixture& f = Fixture();
    const fs::path outDir = f.Dir / "out";
    // The folder is made once. With Iterations(1), a single extraction writes into it.
    fs::create_directories(outDir);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        TUnGZIP x;
        x.SetArchiveFile(f.Gz.string());
        x.SetExtractDir(outDir.string());
        try {
            x.Extract();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // For example 3.0 s against 2.4 s for gzip -dc gives 1.25.
        if (g_gzipSeconds > 0) state.counters["x_gzip_dc"] = s / g_gzipSeconds;
    }
    state.SetBytesProcessed(int64_t(DataSize));
    fs::remove_all(outDir);
}

// The decoder alone, output discarded.
void BM_InflateOnly(benchmark::State& state) {
    const TFixture& f = Fixture();
    // The whole .gz is read into memory before the timed loop, so file reads do not count here.
    std::ifstream in(f.Gz, std::ios::binary);
    std::string gz((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct TNull : TDecodeSink {
        bool Put(const uint8_t*, size_t) override { return true; }
    };
    struct TMem : TDecodeSource {
        const std::string& s;
        // Starting at 10 skips the fixed gzip header. Because of -n there is no stored name after
        // it, so the deflate data begins right there.
        size_t pos = 10;
        explicit TMem(const std::string& data) : s(data) {}
        size_t Get(uint8_t* b, size_t max) override {
            // At the end, n is 0 and the source reports no more input.
            const size_t n = std::min(max, s.size() - pos);
            std::copy(s.data() + pos, s.data() + pos + n, b);
            pos += n;
            return n;
        }
    };
    for (auto _ : state) {
        // A new source each iteration restarts at byte 10.
        TMem source(gz);
        TNull sink;
        TInflater inflater;
        if (inflater.Inflate(source, sink) != dsOk) state.SkipWithError("inflate failed");
    }
    // Three iterations each decode DataSize bytes.
    state.SetBytesProcessed(int64_t(DataSize) * state.iterations());
}

} // namespace

BENCHMARK(BM_GzipDc)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UnGzipExtract)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
