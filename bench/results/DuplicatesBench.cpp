// The duplicate search by name and size over a million files in 100,000
// folders, read from a catalog opened with nothing loaded: every name
// occurs four times, two of them with another size, so the files form
// 500,000 pairs. The yardstick is "sort | uniq -D" over a text
// dump of the same names and sizes, as a whole process. A run of 100,000
// equal sizes grouped by size alone shows the grouping stays linear-ish.
//   ./build/bench/results/duplicates_bench
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "results/Duplicates.h"
#include "results/SearchEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int TopFolders = 100;
constexpr int SubfoldersEach = 999; // 100,000 folders
constexpr int FilesPerFolder = 10;  // 1,000,000 files
constexpr long DistinctNames = 250000;

struct TBenchCatalog {
    QTemporaryDir Dir;
    QString File, Dump;

    TBenchCatalog() {
        File = Dir.filePath("dups.ctf");
        Dump = Dir.filePath("dump.txt");
        QFile dump(Dump);
        dump.open(QIODevice::WriteOnly);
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
            f->Size = 10000LL * (200000 + n); // no folder equals a file or another folder
            TFileRecord** link = &f->Next;
            for (int i = 0; i < FilesPerFolder; ++i, ++n) {
                const long id = n % DistinctNames;
                const std::string fileName = "file_" + std::to_string(id) + ".dat";
                TFileRecord* r = NewFileRecord(fileName);
                r->Node = node;
                r->Size = int32_t((id * 37 + (n / (2 * DistinctNames))) % 100000);
                r->Modified = uint32_t(0x5A000000 + n);
                *link = r;
                link = &r->Next;
                dump.write((fileName + " " + std::to_string(r->Size) + "\n").c_str());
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

// The whole duplicate search from a freshly opened catalog.
void BM_DuplicatesNameAndSize(benchmark::State& state) {
    Catalog();
    TSearchEngine engine;
    int hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* open = new TOpen;
        state.ResumeTiming();
        engine.StartDuplicates(TSearchCriteria{}, TDuplicateKeys{},
                               TSearchEngine::ScopeOf(open->Tree));
        engine.WaitForEnd();
        hits = engine.DuplicatesList.Count();
        state.PauseTiming();
        engine.DuplicatesList.Clear();
        delete open;
        state.ResumeTiming();
    }
    state.counters["hits"] = hits;
}

// The yardstick: sort | uniq -D over the dump, as a whole process.
void BM_SortUniq(benchmark::State& state) {
    Catalog();
    const std::string command =
        "sort " + Catalog().Dump.toStdString() + " | uniq -D | wc -l > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sort failed");
}

// 100,000 files of one size, grouped by size alone, and by name and size
// (all names different): the grouping alone.
void BM_EqualSizeRun(benchmark::State& state) {
    std::vector<TFileRecord*> files;
    for (int i = 0; i < 100000; ++i) {
        files.push_back(NewFileRecord(std::string("f").append(std::to_string(i))));
        files.back()->Size = 4096;
    }
    TDuplicateKeys keys;
    keys.Name = state.range(0) != 0;
    size_t groups = 0;
    for (auto _ : state) {
        TDuplicateGrouper grouper(keys);
        for (TFileRecord* f : files)
            grouper.Add(f);
        grouper.Sort();
        groups = 0;
        grouper.Emit({}, [&](const std::vector<TItemHeader*>&) { ++groups; });
    }
    state.counters["groups"] = double(groups);
    for (TFileRecord* f : files)
        FreeFileRecord(f);
}

BENCHMARK(BM_DuplicatesNameAndSize)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortUniq)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EqualSizeRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
