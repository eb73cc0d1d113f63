// fuzz-libs: cartovane_core
// Feeds arbitrary bytes to the catalog reader as a catalog file: open, read
// every folder level and file list, save the result as a new file and read
// that back, then close. Damage must end in the reader's errors, never in a
// crash, a hang or an allocation sized by a stored field. What the writer
// made must open again, and saving it once more must give the same bytes:
// a save never changes what a catalog holds.
#include "FuzzFolder.h"
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

void CloseAll(TTreeNodes& tree) {
    while (tree.Count() > 0)
        DeleteCatalogNode(tree.Item(tree.Count() - 1));
}

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens file, reads all of it, marks every disk changed and saves it as out.
void RewriteAll(TTreeNodes& tree, const std::string& file, const std::string& out) {
    TTreeNode* cat = OpenCatalogFile(tree, QString::fromStdString(file));
    for (TTreeNode* disk : cat->Children()) {
        LoadWholeSubtree(disk, true);
        static_cast<TDiskRecord*>(disk->Data)->Modified = 1;
    }
    WriteCatalogFile(cat, QString::fromStdString(out), false);
    CloseAll(tree);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = (FuzzFolder() / "in.ctf").string();
    const std::string out = (FuzzFolder() / "out.ctf").string();
    const std::string again = (FuzzFolder() / "again.ctf").string();
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    TTreeNodes tree;
    CatalogHooks().Tree = &tree;
    bool saved = false;
    try {
        RewriteAll(tree, in, out);
        saved = true;
    } catch (const std::exception&) {
    }
    CloseAll(tree);
    if (saved) {
        try {
            RewriteAll(tree, out, again);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "A saved catalog does not open again: %s\n", e.what());
            std::abort();
        }
        if (ReadFile(out) != ReadFile(again)) {
            std::fprintf(stderr, "Saving a saved catalog again changed its bytes\n");
            std::abort();
        }
    }
    CatalogHooks().Tree = nullptr;
    ::unlink(out.c_str());
    ::unlink(again.c_str());
    return 0;
}
