// Listing speed: a ZIP of 20,000 members through the lister, against
// "unzip -l" on the same file in the same run (goal: at most 1.5 times).
// Run: ./build-release/bench/archive/archive_bench
#include "archive/Crc.h"
#include "archive/ZipTV.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Appends the value little-endian, low byte first: 0x031E becomes the bytes 0x1E, 0x03, as every
// ZIP field expects.
void Put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
// Writes the low 16 bits, then the high 16 bits, which gives a 4-byte little-endian field.
void Put32(std::string& s, uint32_t v) {
    Put16(s, static_cast<uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<uint16_t>(v >> 16));
}

// Writes a stored ZIP of `count` small members in 100 folders, once.
const std::string& BenchZip(int count) {
    // The path stays cached for the whole run, so only the first call writes the file; later calls
    // return it at once and ignore their count.
    static std::string path;
    if (!path.empty()) return path;
    // mkdtemp fills in the X's of the buffer itself; if it fails, the archive goes straight into
    // /tmp.
    char tmpl[] = "/tmp/cartovane-bench-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    path = std::string(dir ? dir : "/tmp") + "/members.zip";
    std::string local, central;
    for (int i = 0; i < count; ++i) {
        char name[64];
        // i % 100 spreads the members over folder000 to folder099. Each name is 28 bytes long, for
        // example folder007/document_00007.txt.
        std::snprintf(name, sizeof name, "folder%03d/document_%05d.txt", i % 100, i);
        const std::string data = "member " + std::to_string(i) + "\n";
        const uint32_t crc = Crc32(data.data(), data.size());
        // The member's header starts at the current end of the local part; its central entry
        // points back to this offset.
        const uint32_t offset = static_cast<uint32_t>(local.size());
        const uint16_t nameLen = static_cast<uint16_t>(std::string(name).size());
        // Local header: signature, version 10, flags 0, method 0 (stored), the time/date value,
        // CRC, then compressed and uncompressed sizes, which are equal because the data is stored
        // as is, and the name length with no extra field.
        local += "PK\x03\x04";
        Put16(local, 10);
        Put16(local, 0);
        Put16(local, 0);
        Put32(local, 0x5A8C6000);
        Put32(local, crc);
        Put32(local, static_cast<uint32_t>(data.size()));
        Put32(local, static_cast<uint32_t>(data.size()));
        Put16(local, nameLen);
        Put16(local, 0);
        local += name;
        local += data;
        // The central entry repeats the local fields, adds zero comment length, disk number and
        // internal attributes, then external attributes and the member's local offset.
        central += "PK\x01\x02";
        Put16(central, 0x031E);
        Put16(central, 10);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0x5A8C6000);
        Put32(central, crc);
        Put32(central, static_cast<uint32_t>(data.size()));
        Put32(central, static_cast<uint32_t>(data.size()));
        Put16(central, nameLen);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0x81A40000);
        Put32(central, offset);
        central += name;
    }
    // End record: both entry counts are 16-bit, which 20,000 fits. The central directory's offset
    // is local.size() because it is written straight after the last member.
    std::string end = "PK\x05\x06";
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, static_cast<uint16_t>(count));
    Put16(end, static_cast<uint16_t>(count));
    Put32(end, static_cast<uint32_t>(central.size()));
    Put32(end, static_cast<uint32_t>(local.size()));
    Put16(end, 0);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(local.data(), 1, local.size(), f);
    std::fwrite(central.data(), 1, central.size(), f);
    std::fwrite(end.data(), 1, end.size(), f);
    std::fclose(f);
    return path;
}

// Each iteration builds a fresh lister. OnRead adds every member's size and name length into
// total, so the per-member work is really done and cannot be optimised away.
void BM_ListZip20000(benchmark::State& state) {
    const std::string& path = BenchZip(20000);
    for (auto _ : state) {
        TZipTV tv;
        tv.Loaded();
        uint64_t total = 0;
        tv.OnRead = [&](TZipTV& t, int64_t, int) { total += t.UnpackedSize + t.FileName.size(); };
        tv.SetArchiveFile(path);
        tv.Activate();
        if (tv.Count != 20000) state.SkipWithError("wrong member count");
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ListZip20000)->Unit(benchmark::kMillisecond);

// The reference: the same file through "unzip -l", output discarded.
void BM_UnzipL20000(benchmark::State& state) {
    // The command is built once, outside the timed loop, from the same cached file the lister
    // reads. The loop stops at the first non-zero exit.
    const std::string cmd = "unzip -l " + BenchZip(20000) + " > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("unzip -l failed");
            break;
        }
    }
}
BENCHMARK(BM_UnzipL20000)->Unit(benchmark::kMillisecond);

} // namespace
