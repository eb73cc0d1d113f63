// fuzz-libs: cartovane_core
// Feeds arbitrary bytes to the catalog reader as a catalog file: open, read
// every folder level and file list, save the result as a new file and read
// that back, then close. Damage must end in the reader's errors, never in a
// crash, a hang or an allocation sized by a stored field.
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string TempDir() {
    static std::string dir = [] {
        char pattern[] = "/tmp/ctf-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        return std::string(made);
    }();
    return dir;
}

void CloseAll(TTreeNodes& tree) {
    while (tree.Count() > 0)
        DeleteCatalogNode(tree.Item(tree.Count() - 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = TempDir() + "/in.ctf";
    const std::string out = TempDir() + "/out.ctf";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    TTreeNodes tree;
    CatalogHooks().Tree = &tree;
    try {
        TTreeNode* cat = OpenCatalogFile(tree, QString::fromStdString(in));
        for (TTreeNode* disk : cat->Children()) {
            LoadWholeSubtree(disk, true);
            static_cast<TDiskRecord*>(disk->Data)->Modified = 1;
        }
        WriteCatalogFile(cat, QString::fromStdString(out), false);
        CloseAll(tree);
        // What the writer made of it must read back whole.
        TTreeNode* again = OpenCatalogFile(tree, QString::fromStdString(out));
        for (TTreeNode* disk : again->Children())
            LoadWholeSubtree(disk, true);
    } catch (const std::exception&) {
    }
    CloseAll(tree);
    CatalogHooks().Tree = nullptr;
    ::unlink(out.c_str());
    return 0;
}
