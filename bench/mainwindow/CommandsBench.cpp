// UpdateCommands over a list of a million selected file rows, the worst case
// of the item commands: every file is in the user list and outside any
// archive, so the looks for Add to User List and Extract walk the whole
// selection (Set Category stops at the first file). Also the plain case of
// one selected row.
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "mainwindow/CatalogCommands.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int Rows = 1'000'000;
constexpr int Runs = 20;

// The host keeps the tree and the list rows in memory. Its callbacks are stubs, and it reports the
// list as the active control, so the timing covers only UpdateCommands.
class TBenchHost final : public TCommandHost {
public:
    TTreeNodes Nodes;
    TTreeNode* Selected = nullptr;
    std::vector<TItemHeader*> Items;
    bool AllSelected = true;

    TTreeNodes& Tree() override { return Nodes; }
    TTreeNode* SelectedNode() const override { return Selected; }
    void SelectNode(TTreeNode* node) override { Selected = node; }
    bool TreeIsActiveControl() const override { return false; }
    bool ListIsActiveControl() const override { return true; }
    void FocusTree() override {}
    int ListRowCount() const override { return int(Items.size()); }
    int FocusedRow() const override { return 0; }
    TItemHeader* RowRecord(int row) const override { return Items[size_t(row)]; }
    bool IsBackRow(int) const override { return false; }
    bool ListShowsDisks() const override { return false; }
    // With AllSelected set, every row is tested until one passes. Otherwise only row 0 is tested,
    // so this flag alone decides how large the selection is.
    bool AnySelectedRecord(const std::function<bool(const TItemHeader*)>& test) const override {
        const size_t count = AllSelected ? Items.size() : 1;
        for (size_t i = 0; i < count; ++i)
            if (test(Items[i])) return true;
        return false;
    }
    void RemoveListRow(int) override {}
    int ViewStyle() const override { return 3; }
    void EditNodeText(TTreeNode*) override {}
    void EditRowText(int) override {}
    bool UpdatesAllowed() const override { return true; }
    void TreeChanged(TTreeNode*) override {}
    void RepaintLists() override {}
    void UpdateStatusBar() override {}
    void SortTreeChildren(TTreeNode*) override {}
    void SortFileList() override {}
    QObject* CommandRoot() override { return nullptr; }
};

// Returns the mean time in milliseconds of one UpdateCommands(cgAll) call over Runs calls.
double Measure(TCatalogCommands& commands) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Runs; ++i)
        commands.UpdateCommands(cgAll);
    return double(timer.nsecsElapsed()) / Runs / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TBenchHost host;
    TCatalogRecord* catalog = NewCatalogRecord();
    TTreeNode* catalogNode = host.Nodes.AddChild(nullptr, "Catalog", catalog);
    catalog->Node = catalogNode;
    TDiskRecord* disk = NewDiskRecord();
    TTreeNode* diskNode = host.Nodes.AddChild(catalogNode, "Disk", disk);
    disk->Node = diskNode;
    host.Selected = diskNode;
    // Each row is a separate file record with the same name, attached to the disk node, with its
    // slotUserList entry set to 0.
    for (int i = 0; i < Rows; ++i) {
        TFileRecord* f = NewFileRecord("file.dat");
        f->Node = diskNode;
        f->ListSlots[slotUserList] = 0;
        host.Items.push_back(f);
    }
    TCatalogCommands commands(host);
    const double all = Measure(commands);
    // The same host and rows are reused, but only one row now counts as selected.
    host.AllSelected = false;
    const double one = Measure(commands);
    std::printf("UpdateCommands(255), %d selected file rows: %.2f ms\n", Rows, all);
    std::printf("UpdateCommands(255), one selected row: %.4f ms\n", one);
    // The file records are freed through the host's list before the tree is cleared. The disk and
    // catalog records are freed after that.
    for (TItemHeader* item : host.Items)
        FreeFileRecord(static_cast<TFileRecord*>(item));
    host.Nodes.Clear();
    FreeDiskRecord(disk);
    FreeCatalogRecord(catalog);
    return 0;
}
