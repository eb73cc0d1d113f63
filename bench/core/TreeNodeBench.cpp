// Memory and speed of the catalog tree at a million nodes.
#include "core/TreeNode.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

static void BM_TreeNodeBytes(benchmark::State& state) {
    const int folders = int(state.range(0));
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        TTreeNodes tree;
        TTreeNode* disk = tree.AddChild(tree.AddChild(nullptr, "Catalog"), "Disk");
        // 1000 folders of about folders/1000 subfolders each, short names as on real disks.
        for (int i = 0; i < 1000; ++i) {
            TTreeNode* f = tree.AddChild(disk, "Folder " + std::to_string(i));
            for (int j = 0; j < folders / 1000; ++j)
                tree.AddChild(f, "Sub" + std::to_string(j));
        }
        const size_t after = mallinfo2().uordblks;
        state.counters["bytes_per_node"] = double(after - before) / double(tree.NodeCount());
        state.counters["nodes"] = double(tree.NodeCount());
    }
}
BENCHMARK(BM_TreeNodeBytes)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
