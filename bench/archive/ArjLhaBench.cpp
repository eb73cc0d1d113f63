// Extracting a 100 MB ARJ method-1 member against `arj e`, and a 100 MB
// -lh5- member against `lhasa x`, on the same archives.
// Goal: each extraction (read, decode, CRC, write) takes at most 1.5 times
// as long as the archiver. Each runs once (Iterations(1)): the figure that
// counts is one run, as a user meets it. The archives are made by arj and
// jlha on first use; without them the benchmarks are skipped.
//
//   ./build-release/bench/archive/archive_bench --benchmark_filter='Arj|Lh'
#include "archive/UnARJ.h"
#include "archive/UnLHA.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// 100 << 20 = 104,857,600 bytes of uncompressed data.
constexpr size_t DataSize = 100u << 20;

// Text-like data with near and far repeats and some noise.
std::string MakeData(size_t size) {
    static const char* const words[] = {"catalog ", "disk ",  "folder ", "archive ", "member ",
                                        "the ",     "of ",    "and ",    "\n",       "size ",
                                        "volume ",  "label ", "serial ", "file ",    "date "};
    std::string s;
    s.reserve(size + 512);
    // The fixed seed of this xorshift generator makes the data, and so the archives, the same on
    // every run.
    uint32_t x = 88675123u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    while (s.size() < size) {
        // Kinds 0 to 7 (half) add a word. Kinds 8 to 12 add up to 31 characters between '0' and
        // 'z'. Kinds 13 to 15 copy an earlier stretch, but only once more than 30,000 bytes exist;
        // before that they add nothing.
        const uint32_t kind = next() % 16;
        if (kind < 8) {
            s += words[next() % 15];
        } else if (kind < 13) {
            for (int i = int(next() % 32); i > 0; --i)
                s += char('0' + next() % 75);
        } else if (s.size() > 30000) {
            // The distance is at most 25,000, below the 30,000 guard, so from never underflows.
            // Copying byte by byte lets a copy longer than its distance repeat itself.
            const size_t dist = 1 + next() % 25000;
            const size_t len = 3 + next() % 200;
            const size_t from = s.size() - dist;
            for (size_t i = 0; i < len; ++i)
                s += s[from + i];
        }
    }
    // The last step can overshoot by up to 202 bytes; resize cuts the data to exactly size.
    s.resize(size);
    return s;
}

// True only when the shell command exits with status 0.
bool Run(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0;
}

struct TFixture {
    fs::path Dir;
    fs::path Arj, Lzh;
    bool HaveArj = false, HaveLzh = false;
    TFixture() {
        Dir = fs::temp_directory_path() / "archive_bench_arjlha";
        fs::create_directories(Dir);
        Arj = Dir / "data.arj";
        Lzh = Dir / "data.lzh";
        const fs::path plain = Dir / "data.bin";
        // data.bin is regenerated whenever either archive is missing, so both archives are built
        // from the same data.
        if (!fs::exists(Arj) || !fs::exists(Lzh))
            std::ofstream(plain, std::ios::binary) << MakeData(DataSize);
        // Changing into Dir first makes the archivers store the member under the bare name
        // data.bin.
        const std::string in = "cd '" + Dir.string() + "' && ";
        if (!fs::exists(Arj)) Run(in + "arj a -m1 -y data.arj data.bin >/dev/null 2>&1");
        if (!fs::exists(Lzh)) Run(in + "jlha co5 data.lzh data.bin >/dev/null 2>&1");
        fs::remove(plain);
        // The flags come from whether the archive files exist, not from the exit status. If an
        // archiver is missing, its two benchmarks skip.
        HaveArj = fs::exists(Arj);
        HaveLzh = fs::exists(Lzh);
    }
};

const TFixture& Fixture() {
    // Built on first use and shared by all four benchmarks, so the archives are made at most once
    // per run.
    static const TFixture f;
    return f;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ToolRun stores each archiver's time here, and the matching OwnRun reads it. The ratio appears
// only when the archiver benchmark ran first, as the registration order below provides.
double g_arjSeconds = 0, g_lhasaSeconds = 0;

// The archiver, in a fresh folder.
void ToolRun(benchmark::State& state, bool have, const std::string& cmd, double& seconds) {
    const TFixture& f = Fixture();
    if (!have) return state.SkipWithError("archive not made (archiver missing)");
    const fs::path out = f.Dir / "tool.out";
    for (auto _ : state) {
        // A fresh output folder each time, so no extraction meets files left by an earlier one.
        fs::remove_all(out);
        fs::create_directories(out);
        // The timed span includes starting the shell.
        const auto t0 = std::chrono::steady_clock::now();
        if (!Run("cd '" + out.string() + "' && " + cmd + " >/dev/null 2>&1"))
            state.SkipWithError("the archiver failed");
        seconds = Seconds(t0);
    }
    state.SetBytesProcessed(int64_t(DataSize));
    fs::remove_all(out);
}

template <class T>
void OwnRun(benchmark::State& state, bool have, const fs::path& archive, double toolSeconds,
            const char* counter) {
    const TFixture& f = Fixture();
    if (!have) return state.SkipWithError("archive not made (archiver missing)");
    const fs::path out = f.Dir / "own.out";
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        const auto t0 = std::chrono::steady_clock::now();
        // Constructing the extractor is inside the timed span, as the user's run would include it.
        T x;
        x.SetArchiveFile(archive.string());
        x.SetExtractDir(out.string());
        try {
            x.Extract();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
        // Ratio to the archiver: for example 6 s here against 4 s for arj gives 1.5, the goal
        // limit.
        if (toolSeconds > 0) state.counters[counter] = Seconds(t0) / toolSeconds;
    }
    // One DataSize per run matches Iterations(1).
    state.SetBytesProcessed(int64_t(DataSize));
    fs::remove_all(out);
}

void BM_ArjE(benchmark::State& state) {
    ToolRun(state, Fixture().HaveArj, "arj e -y '" + Fixture().Arj.string() + "'", g_arjSeconds);
}
void BM_UnArjExtract(benchmark::State& state) {
    OwnRun<TUnARJ>(state, Fixture().HaveArj, Fixture().Arj, g_arjSeconds, "x_arj_e");
}
void BM_LhasaX(benchmark::State& state) {
    ToolRun(state, Fixture().HaveLzh, "lhasa xfq '" + Fixture().Lzh.string() + "'", g_lhasaSeconds);
}
void BM_UnLhaExtract(benchmark::State& state) {
    OwnRun<TUnLHA>(state, Fixture().HaveLzh, Fixture().Lzh, g_lhasaSeconds, "x_lhasa_x");
}

} // namespace

BENCHMARK(BM_ArjE)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UnArjExtract)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LhasaX)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UnLhaExtract)->Unit(benchmark::kMillisecond)->Iterations(1);
