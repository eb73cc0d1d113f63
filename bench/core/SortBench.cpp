// The cancellable sort against std::stable_sort on a million file records
// sorted by name, with the same comparison. Goal: at most twice the time.
#include "core/ItemRecords.h"
#include "core/Utils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// A million file records with names as disks hold them: many share stems
// and extensions, some names repeat in other folders.
struct TRecords {
    std::vector<TFileRecord*> records;
    TRecords() {
        static const char* const stems[] = {"IMG_",   "DSC",      "track", "Report ", "setup",
                                            "readme", "invoice-", "photo", "backup_", "notes"};
        static const char* const exts[] = {".jpg", ".txt", ".mp3", ".pdf",  ".exe",
                                           ".doc", ".zip", ".png", ".html", ""};
        std::mt19937 random(7);
        records.reserve(1'000'000);
        for (int i = 0; i < 1'000'000; ++i) {
            const unsigned r = random();
            std::string name = stems[r % 10];
            name += std::to_string((r >> 4) % 40000);
            name += exts[(r >> 20) % 10];
            records.push_back(NewFileRecord(name));
        }
    }
    ~TRecords() {
        for (auto* r : records)
            FreeFileRecord(r);
    }
};

TRecords& Records() {
    static TRecords records;
    return records;
}

int CompareNames(const TFileRecord* a, const TFileRecord* b) {
    const int c = a->Name().compare(b->Name());
    return (c > 0) - (c < 0);
}

void BM_SortListCancellable(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TFileRecord*> list = Records().records;
        state.ResumeTiming();
        SortListCancellable(list, CompareNames);
        benchmark::DoNotOptimize(list.data());
    }
}

void BM_StdStableSort(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TFileRecord*> list = Records().records;
        state.ResumeTiming();
        std::stable_sort(list.begin(), list.end(), [](const TFileRecord* a, const TFileRecord* b) {
            return CompareNames(a, b) < 0;
        });
        benchmark::DoNotOptimize(list.data());
    }
}

} // namespace

BENCHMARK(BM_SortListCancellable)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_StdStableSort)->Unit(benchmark::kMillisecond)->MinTime(2);
