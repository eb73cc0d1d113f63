// Extracting one 100 MB member from a TAR archive (against tar -xO) and from
// a RAR 5 archive (against bsdtar -xO), each writing the same output file.
// Goals: TAR at most 1.2 times tar -xO; RAR 5 at most 1.5 times bsdtar -xO.
// No RAR 5 packer is at hand, so the RAR 5 member is stored: the figure
// measures the path through the library layer (read, CRC, write).
// Each runs once (Iterations(1)): one run, as a user meets it.
//
//   ./build-release/bench/archive/archive_bench --benchmark_filter='Tar|Rar'
#include "archive/UnRAR.h"
#include "archive/UnTar.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t MemberSize = 100u << 20;

uint32_t Crc32Of(const std::string& s) {
    static uint32_t table[256];
    if (!table[1])
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : s)
        crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void Vint(std::string& out, uint64_t v) {
    do {
        uint8_t b = uint8_t(v & 0x7F);
        v >>= 7;
        if (v) b |= 0x80;
        out += char(b);
    } while (v);
}

// A RAR 5 block: CRC-32 of the size field and the header, the size, the header.
std::string Rar5Block(const std::string& header) {
    std::string sized;
    Vint(sized, header.size());
    sized += header;
    const uint32_t crc = Crc32Of(sized);
    std::string b;
    for (int i = 0; i < 4; ++i)
        b += char(crc >> (8 * i));
    return b + sized;
}

// A RAR 5 archive holding data stored under name.
std::string StoredRar5(const std::string& name, const std::string& data) {
    std::string a("Rar!\x1A\x07\x01\x00", 8);
    std::string main;
    Vint(main, 1); // main archive header
    Vint(main, 0); // header flags
    Vint(main, 0); // archive flags
    a += Rar5Block(main);
    std::string file;
    Vint(file, 2);      // file header
    Vint(file, 0x0002); // a data area follows
    Vint(file, data.size());
    Vint(file, 0x0004); // the data CRC is present
    Vint(file, data.size());
    Vint(file, 0x20); // attributes
    const uint32_t crc = Crc32Of(data);
    for (int i = 0; i < 4; ++i)
        file += char(crc >> (8 * i));
    Vint(file, 0); // version 0, stored
    Vint(file, 1); // made on Unix
    Vint(file, name.size());
    file += name;
    a += Rar5Block(file) + data;
    std::string end;
    Vint(end, 5);
    Vint(end, 0);
    Vint(end, 0);
    return a + Rar5Block(end);
}

struct TFixture {
    fs::path Dir;
    fs::path Tar, Rar;
    TFixture() {
        Dir = fs::temp_directory_path() / "archive_bench_tarrar";
        fs::create_directories(Dir);
        Tar = Dir / "big.tar";
        Rar = Dir / "big.rar";
        if (fs::exists(Tar) && fs::exists(Rar)) return;
        std::string data(MemberSize, '\0');
        uint32_t x = 2463534242u;
        for (char& c : data) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x);
        }
        std::ofstream(Dir / "member.bin", std::ios::binary) << data;
        const std::string cmd =
            "tar -cf '" + Tar.string() + "' -C '" + Dir.string() + "' member.bin";
        if (std::system(cmd.c_str()) != 0) std::abort();
        std::ofstream(Rar, std::ios::binary) << StoredRar5("member.bin", data);
        fs::remove(Dir / "member.bin");
    }
};

const TFixture& Fixture() {
    static const TFixture f;
    return f;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double g_tarSeconds = 0, g_bsdtarSeconds = 0;

void RunTool(benchmark::State& state, const std::string& tool, const fs::path& archive,
             double& seconds) {
    const TFixture& f = Fixture();
    const fs::path out = f.Dir / "tool.out";
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::string cmd =
            tool + " -xOf '" + archive.string() + "' member.bin > '" + out.string() + "'";
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("the tool failed");
        seconds = Seconds(t0);
    }
    state.SetBytesProcessed(int64_t(MemberSize));
    fs::remove(out);
}

template <typename TExtractor>
void RunExtractor(benchmark::State& state, const fs::path& archive, double reference,
                  const char* counter) {
    const fs::path outDir = Fixture().Dir / "out";
    fs::create_directories(outDir);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        TExtractor x;
        x.SetArchiveFile(archive.string());
        x.SetExtractDir(outDir.string());
        try {
            x.Extract();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
        const double s = Seconds(t0);
        if (reference > 0) state.counters[counter] = s / reference;
    }
    state.SetBytesProcessed(int64_t(MemberSize));
    fs::remove_all(outDir);
}

void BM_TarXO(benchmark::State& state) {
    RunTool(state, "tar", Fixture().Tar, g_tarSeconds);
}
void BM_UnTarExtract(benchmark::State& state) {
    RunExtractor<TUnTAR>(state, Fixture().Tar, g_tarSeconds, "x_tar_xO");
}
void BM_BsdtarRar5XO(benchmark::State& state) {
    RunTool(state, "bsdtar", Fixture().Rar, g_bsdtarSeconds);
}
void BM_UnRarRar5Extract(benchmark::State& state) {
    RunExtractor<TUnRAR>(state, Fixture().Rar, g_bsdtarSeconds, "x_bsdtar_xO");
}

} // namespace

BENCHMARK(BM_TarXO)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UnTarExtract)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BsdtarRar5XO)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UnRarRar5Extract)->Unit(benchmark::kMillisecond)->Iterations(1);
