// The catalog file at a million files in 100,000 folders: opening (first
// level), reading everything, memory per loaded file, rewriting, and saving
// with nothing loaded against a plain copy of the file. The catalog is made
// once through the writer in a temporary folder.
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <string>

namespace {

// 100 top folders with 999 subfolders each make 100 + 99,900 = 100,000 folders; at 10 files each,
// that is 1,000,000 files.
constexpr int TopFolders = 100;
constexpr int SubfoldersEach = 999; // 100 + 99,900 = 100,000 folders
constexpr int FilesPerFolder = 10;  // 1,000,000 files

// The temporary folder and the catalog in it live until the end of the run. NameBytes and Files
// feed the memory figure.
struct TBenchCatalog {
    QTemporaryDir Dir;
    QString File;
    size_t NameBytes = 0;
    long Files = 0;

    TBenchCatalog() {
        File = Dir.filePath("bench.ctf");
        TTreeNodes tree;
        // The hooks point at the building tree only while it is made and written, and are cleared
        // at the end.
        CatalogHooks().Tree = &tree;
        TCatalogRecord* cat = NewCatalogRecord();
        cat->Modified = 1;
        TTreeNode* catNode = tree.AddChild(nullptr, "Bench", cat);
        cat->Node = catNode;
        TDiskRecord* disk = NewDiskRecord();
        TTreeNode* diskNode = tree.AddChild(catNode, "Disk", disk);
        disk->Node = diskNode;
        long n = 0;
        auto addFiles = [&](TTreeNode* owner, TFolderRecord* folder) {
            // link starts at the Next field of the folder node's record and moves down each new
            // record's Next, so the files chain in creation order.
            TFileRecord** link = &owner->Data->Next;
            // n counts across all folders, so every file name is unique.
            for (int i = 0; i < FilesPerFolder; ++i, ++n) {
                const std::string name = "file_" + std::to_string(n) + ".dat";
                TFileRecord* f = NewFileRecord(name);
                f->Node = owner;
                f->Size = int32_t(n * 37 % 100000);
                f->Modified = uint32_t(0x5A000000 + n);
                if (n % 10 == 0)
                    SetRecordText(f->Description, "Description of file " + std::to_string(n));
                *link = f;
                link = &f->Next;
                NameBytes += name.size();
            }
            folder->FileCount = FilesPerFolder;
        };
        auto addFolder = [&](TTreeNode* parent, const std::string& name) {
            TFolderRecord* f = NewFolderRecord();
            TTreeNode* node = tree.AddChild(parent, name, f);
            f->Node = node;
            f->DiskNode = diskNode;
            f->Size = 10000LL * 1000;
            addFiles(node, f);
            return node;
        };
        // Every folder, top level or sub, gets its own 10 files.
        for (int t = 0; t < TopFolders; ++t) {
            TTreeNode* top = addFolder(diskNode, "Folder " + std::to_string(t));
            for (int s = 0; s < SubfoldersEach; ++s)
                addFolder(top, "Sub " + std::to_string(s));
        }
        Files = n;
        // The tree is written and then deleted, so the benchmarks see only the file.
        WriteCatalogFile(catNode, File, false);
        DeleteCatalogNode(catNode);
        CatalogHooks().Tree = nullptr;
    }
};

TBenchCatalog& Catalog() {
    // Each benchmark calls Catalog() before its loop, so making the catalog is never timed.
    static TBenchCatalog catalog;
    return catalog;
}

// Only one TOpen may live at a time, since its constructor points the shared hooks at its own tree
// and its destructor clears them.
struct TOpen {
    TTreeNodes Tree;
    TTreeNode* Cat = nullptr;
    TOpen() { CatalogHooks().Tree = &Tree; }
    void Open() { Cat = OpenCatalogFile(Tree, Catalog().File); }
    void LoadAll(bool withFiles) {
        for (TTreeNode* disk : Cat->Children())
            LoadWholeSubtree(disk, withFiles);
    }
    ~TOpen() {
        // The destructor deletes the tree's last item until none are left.
        while (Tree.Count() > 0)
            DeleteCatalogNode(Tree.Item(Tree.Count() - 1));
        CatalogHooks().Tree = nullptr;
    }
};

void BM_OpenFirstLevel(benchmark::State& state) {
    Catalog();
    for (auto _ : state) {
        // The TOpen is allocated on the heap so its deletion can fall in the paused section.
        auto* open = new TOpen;
        open->Open();
        state.PauseTiming();
        benchmark::DoNotOptimize(open->Cat);
        delete open; // closing is not part of opening
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(QFile(Catalog().File).size()) / 1e6;
}

void BM_LoadEverything(benchmark::State& state) {
    Catalog();
    for (auto _ : state) {
        auto* open = new TOpen;
        open->Open();
        open->LoadAll(true);
        state.PauseTiming();
        delete open;
        state.ResumeTiming();
    }
}

// Heap bytes the file lists take, per file, beyond the bytes of its name.
void BM_MemoryPerLoadedFile(benchmark::State& state) {
    Catalog();
    for (auto _ : state) {
        TOpen open;
        open.Open();
        open.LoadAll(false);
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        open.LoadAll(true);
        const size_t after = mallinfo2().uordblks;
        state.counters["bytes_per_file_beyond_name"] =
            (double(after - before) - double(Catalog().NameBytes)) / double(Catalog().Files);
    }
}

// Opening, loading everything and setting Modified on each disk record are all paused; only the
// write is timed.
void BM_Rewrite(benchmark::State& state) {
    Catalog();
    const QString out = Catalog().Dir.filePath("rewrite.ctf");
    for (auto _ : state) {
        state.PauseTiming();
        auto* open = new TOpen;
        open->Open();
        open->LoadAll(true);
        for (TTreeNode* disk : open->Cat->Children())
            static_cast<TDiskRecord*>(disk->Data)->Modified = 1;
        state.ResumeTiming();
        WriteCatalogFile(open->Cat, out, false);
        state.PauseTiming();
        delete open;
        state.ResumeTiming();
    }
}

// Only the first level is opened, so the write runs with no folder or file lists loaded.
void BM_SaveAsNothingLoaded(benchmark::State& state) {
    Catalog();
    const QString out = Catalog().Dir.filePath("saveas.ctf");
    for (auto _ : state) {
        state.PauseTiming();
        auto* open = new TOpen;
        open->Open();
        state.ResumeTiming();
        WriteCatalogFile(open->Cat, out, false);
        state.PauseTiming();
        delete open;
        state.ResumeTiming();
    }
}

// The yardstick for the raw save: copying the file and forcing it to disk.
void BM_CopyFile(benchmark::State& state) {
    Catalog();
    const QString out = Catalog().Dir.filePath("copy.ctf");
    for (auto _ : state) {
        // The old copy is removed first, since QFile::copy does not overwrite an existing file.
        QFile::remove(out);
        QFile::copy(Catalog().File, out);
        QFile f(out);
        f.open(QIODevice::ReadWrite);
        f.flush();
        // fsync forces the copy to disk, like the catalog writer's save it is measured against.
        fsync(f.handle());
    }
}

} // namespace

// The memory benchmark runs once, and the others run three or five times.
BENCHMARK(BM_OpenFirstLevel)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadEverything)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemoryPerLoadedFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Rewrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveAsNothingLoaded)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->Iterations(5);
