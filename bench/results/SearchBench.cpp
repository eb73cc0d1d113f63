// The search over a million files in 100,000 folders, read from a catalog
// opened with nothing loaded (the catalog benchmark's layout): a name-mask
// search cold (the search loads and frees the file lists) and warm
// (everything loaded), "grep -c" over a text dump of the same names as the
// yardstick, the memory left after a cold search against the memory of the
// fully loaded catalog, and how long Cancel takes in the middle of a
// search.
//   ./build/bench/results/results_bench
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "results/SearchEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int TopFolders = 100;
constexpr int SubfoldersEach = 999; // 100,000 folders
constexpr int FilesPerFolder = 10;  // 1,000,000 files
// 111 hits: file_1234.dat, file_12340.dat .. file_12349.dat, file_123400.dat ..
const char* const Mask = "*_1234*.dat";
const char* const GrepPattern = "_1234.*\\.dat";

struct TBenchCatalog {
    QTemporaryDir Dir;
    QString File, Names;

    TBenchCatalog() {
        File = Dir.filePath("bench.ctf");
        Names = Dir.filePath("names.txt");
        QFile names(Names);
        names.open(QIODevice::WriteOnly);
        TTreeNodes tree;
        CatalogHooks().Tree = &tree;
        TCatalogRecord* cat = NewCatalogRecord();
        cat->Modified = 1;
        TTreeNode* catNode = tree.AddChild(nullptr, "Bench", cat);
        cat->Node = catNode;
        TDiskRecord* disk = NewDiskRecord();
        disk->KindFlags |= kfInScope;
        TTreeNode* diskNode = tree.AddChild(catNode, "Disk", disk);
        disk->Node = diskNode;
        long n = 0;
        auto addFolder = [&](TTreeNode* parent, const std::string& name) {
            TFolderRecord* f = NewFolderRecord();
            TTreeNode* node = tree.AddChild(parent, name, f);
            f->Node = node;
            f->DiskNode = diskNode;
            f->Size = 10000LL * 1000;
            TFileRecord** link = &f->Next;
            for (int i = 0; i < FilesPerFolder; ++i, ++n) {
                const std::string fileName = "file_" + std::to_string(n) + ".dat";
                TFileRecord* r = NewFileRecord(fileName);
                r->Node = node;
                r->Size = int32_t(n * 37 % 100000);
                r->Modified = uint32_t(0x5A000000 + n);
                *link = r;
                link = &r->Next;
                names.write((fileName + "\n").c_str());
            }
            f->FileCount = FilesPerFolder;
            return node;
        };
        for (int t = 0; t < TopFolders; ++t) {
            TTreeNode* top = addFolder(diskNode, "Folder " + std::to_string(t));
            for (int s = 0; s < SubfoldersEach; ++s)
                addFolder(top, "Sub " + std::to_string(s));
        }
        disk->TotalFiles = int32_t(n);
        disk->TotalFolders = 65535;
        WriteCatalogFile(catNode, File, false);
        DeleteCatalogNode(catNode);
        CatalogHooks().Tree = nullptr;
    }
};

TBenchCatalog& Catalog() {
    static TBenchCatalog catalog;
    return catalog;
}

TSearchCriteria MaskCriteria() {
    TCriteriaInput in;
    in.ByName = true;
    in.NameMode = nmMask;
    in.NameText = QString::fromLatin1(Mask);
    return PrepareCriteria(in);
}

struct TOpen {
    TTreeNodes Tree;
    TTreeNode* Cat = nullptr;
    TOpen() {
        CatalogHooks().Tree = &Tree;
        Cat = OpenCatalogFile(Tree, Catalog().File);
    }
    ~TOpen() {
        while (Tree.Count() > 0)
            DeleteCatalogNode(Tree.Item(Tree.Count() - 1));
        CatalogHooks().Tree = nullptr;
    }
};

int Search(TSearchEngine& engine, TTreeNodes& tree) {
    engine.NormalList.Clear();
    engine.Start(MaskCriteria(), TSearchEngine::ScopeOf(tree));
    engine.WaitForEnd();
    return engine.NormalList.Count();
}

size_t HeapBytes() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

void BM_NameMaskCold(benchmark::State& state) {
    Catalog();
    TSearchEngine engine;
    int hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* open = new TOpen;
        state.ResumeTiming();
        hits = Search(engine, open->Tree);
        state.PauseTiming();
        engine.NormalList.Clear();
        delete open;
        state.ResumeTiming();
    }
    state.counters["hits"] = hits;
    state.counters["gui_calls"] = engine.SyncCalls();
}

void BM_NameMaskWarm(benchmark::State& state) {
    Catalog();
    TSearchEngine engine;
    TOpen open;
    for (TTreeNode* disk : open.Cat->Children())
        LoadWholeSubtree(disk, true);
    int hits = 0;
    for (auto _ : state)
        hits = Search(engine, open.Tree);
    engine.NormalList.Clear();
    state.counters["hits"] = hits;
}

// The floor under the warm search: the name test over every loaded file
// record, in one loop, without the engine around it.
void BM_NameMaskLoopOnly(benchmark::State& state) {
    Catalog();
    TOpen open;
    std::vector<TTreeNode*> owners;
    for (TTreeNode* disk : open.Cat->Children()) {
        LoadWholeSubtree(disk, true);
        std::vector<TTreeNode*> stack{disk};
        while (!stack.empty()) {
            TTreeNode* node = stack.back();
            stack.pop_back();
            owners.push_back(node);
            for (TTreeNode* child : node->Children())
                stack.push_back(child);
        }
    }
    const TSearchCriteria criteria = MaskCriteria();
    TRecordMatcher matcher(criteria);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (TTreeNode* owner : owners)
            for (TFileRecord* f = owner->Data->Next; f; f = f->Next)
                hits += matcher.MatchFile(f) ? 1 : 0;
    }
    state.counters["hits"] = hits;
}

// The yardstick: grep -c over the names, one per line, as a whole process.
// Its count goes to a file: with /dev/null GNU grep stops at the first match.
void BM_GrepCount(benchmark::State& state) {
    Catalog();
    const std::string command = std::string("grep -c -i '") + GrepPattern + "' " +
                                Catalog().Names.toStdString() + " > '" +
                                Catalog().Dir.filePath("count").toStdString() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("grep found nothing");
}

void BM_MemoryAfterSearch(benchmark::State& state) {
    Catalog();
    TSearchEngine engine;
    for (auto _ : state) {
        const size_t base = HeapBytes();
        double full = 0, after = 0;
        {
            TOpen open;
            for (TTreeNode* disk : open.Cat->Children())
                LoadWholeSubtree(disk, true);
            full = double(HeapBytes() - base);
        }
        {
            TOpen open;
            Search(engine, open.Tree);
            after = double(HeapBytes() - base);
            engine.NormalList.Clear();
        }
        state.counters["loaded_MB"] = full / 1e6;
        state.counters["after_search_MB"] = after / 1e6;
        state.counters["ratio"] = after / full;
    }
}

// Cancel pressed when about a third of the files are visited (from the
// status call, on the GUI thread, as the window's button would).
void BM_CancelMidSearch(benchmark::State& state) {
    Catalog();
    TSearchEngine engine;
    double worstMs = 0;
    for (auto _ : state) {
        TOpen open;
        double ms = -1;
        engine.OnStatus = [&](int checked, int) {
            if (ms >= 0 || checked < 330000 || !engine.Searching()) return;
            const auto t0 = std::chrono::steady_clock::now();
            engine.Cancel();
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count();
        };
        Search(engine, open.Tree);
        engine.OnStatus = nullptr;
        engine.NormalList.Clear();
        if (ms < 0) state.SkipWithError("the search ended before Cancel");
        worstMs = std::max(worstMs, ms);
    }
    state.counters["cancel_ms_worst"] = worstMs;
}

} // namespace

BENCHMARK(BM_NameMaskCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NameMaskWarm)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NameMaskLoopOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GrepCount)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MemoryAfterSearch)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CancelMidSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
