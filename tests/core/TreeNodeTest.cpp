/*
 * Tests TTreeNodes, the owner of its TTreeNode children: indexes, siblings and levels, and
 * deletion of whole subtrees. It checks the notification sequence an observer gets for inserts,
 * removals, moves, sorts and changes. It also checks that very deep chains are freed and moved
 * without recursion. TakeTopLevel moves every top-level node of one tree, with its subtree, below
 * a node of another tree in one announcement. TRecorder turns each observer call into a short
 * string: "+?" and "+" for insertion, "-?" and "-" for removal, "L?" and "L" for layout, "~" for a
 * change. Each string carries the parent's text, or "<top>" for null, and the index range.
 */
#include "core/TreeNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the notifications as text, the way a model would see them.
class TRecorder : public TTreeObserver {
public:
    std::vector<std::string> Log;
    static std::string Name(TTreeNode* n) { return n ? n->Text() : "<top>"; }
    void NodesAboutToBeInserted(TTreeNode* p, int f, int l) override {
        Log.push_back("+?" + Name(p) + Range(f, l));
    }
    void NodesInserted(TTreeNode* p, int f, int l) override {
        Log.push_back("+" + Name(p) + Range(f, l));
    }
    void NodesAboutToBeRemoved(TTreeNode* p, int f, int l) override {
        Log.push_back("-?" + Name(p) + Range(f, l));
    }
    void NodesRemoved(TTreeNode* p, int f, int l) override {
        Log.push_back("-" + Name(p) + Range(f, l));
    }
    void LayoutAboutToBeChanged(TTreeNode* p) override { Log.push_back("L?" + Name(p)); }
    void LayoutChanged(TTreeNode* p) override { Log.push_back("L" + Name(p)); }
    void NodeChanged(TTreeNode* n) override { Log.push_back("~" + Name(n)); }
    static std::string Range(int f, int l) {
        return " " + std::to_string(f) + ".." + std::to_string(l);
    }
};

} // namespace

TEST(TreeNode, BuildNavigateAndDelete) {
    TTreeNodes tree;
    TTreeNode* cat = tree.AddChild(nullptr, "Catalog");
    TTreeNode* disk = tree.AddChild(cat, "Disk");
    TTreeNode* a = tree.AddChild(disk, "A");
    TTreeNode* c = tree.AddChild(disk, "C");
    // Inserting at index 1 puts B between A and C, so C moves to index 2.
    TTreeNode* b = tree.InsertChild(disk, 1, "B");
    tree.AddChild(b, "B1");
    // Six nodes: Catalog, Disk, A, B, C and B's child B1.
    EXPECT_EQ(tree.NodeCount(), 6u);
    EXPECT_EQ(b->Index(), 1);
    EXPECT_EQ(c->Index(), 2);
    EXPECT_EQ(a->GetNextSibling(), b);
    EXPECT_EQ(c->GetPrevSibling(), b);
    EXPECT_EQ(c->GetNextSibling(), nullptr);
    // Levels count from 0 at the top: Catalog 0, Disk 1, B 2.
    EXPECT_EQ(b->Level(), 2);
    EXPECT_TRUE(b->HasChildren());
    EXPECT_FALSE(a->HasChildren());
    a->SetHasChildren(true); // children known to exist but not read yet
    EXPECT_TRUE(a->HasChildren());
    EXPECT_TRUE(tree.IsConsistent());

    // Deleting B also frees B1: 6 - 2 = 4 nodes, and C's index drops to 1.
    tree.Delete(b);
    EXPECT_EQ(tree.NodeCount(), 4u);
    EXPECT_EQ(c->Index(), 1);
    EXPECT_TRUE(tree.IsConsistent());
    disk->DeleteChildren();
    EXPECT_EQ(tree.NodeCount(), 2u);
    EXPECT_TRUE(tree.IsConsistent());
}

TEST(TreeNode, NotifiesObserver) {
    TTreeNodes tree;
    TRecorder rec;
    tree.SetObserver(&rec);
    TTreeNode* cat = tree.AddChild(nullptr, "Cat");
    TTreeNode* z = tree.AddChild(cat, "z");
    tree.AddChild(cat, "y");
    z->SetBold(true);
    z->SetBold(true); // no change, no notice
    // Sorting puts y before z and is announced as one layout change of Cat.
    cat->SortChildren([](TTreeNode* l, TTreeNode* r) { return l->Text() < r->Text(); });
    EXPECT_EQ(cat->Item(0)->Text(), "y");
    EXPECT_EQ(z->Index(), 1);
    // Moving z to the top level is announced as a removal from Cat at 1, then an insertion at the
    // top at 1.
    z->MoveTo(nullptr);
    tree.Delete(cat);
    const std::vector<std::string> expected = {
        "+?<top> 0..0", "+<top> 0..0",  "+?Cat 0..0",  "+Cat 0..0",    "+?Cat 1..1",
        "+Cat 1..1",    "~z",           "L?Cat",       "LCat",         "-?Cat 1..1",
        "-Cat 1..1",    "+?<top> 1..1", "+<top> 1..1", "-?<top> 0..0", "-<top> 0..0",
    };
    // Deleting Cat announces only its own removal from the top level, not the removal of its child
    // y.
    EXPECT_EQ(rec.Log, expected);
    EXPECT_EQ(z->Index(), 0);
    EXPECT_TRUE(tree.IsConsistent());
}

TEST(TreeNode, DeepChainsFreeWithoutRecursion) {
    TTreeNodes tree;
    TTreeNode* n = tree.AddChild(nullptr, "root");
    // A 200001-node chain: Clear must free it without recursion, which at this depth could exhaust
    // the stack.
    for (int i = 0; i < 200000; ++i)
        n = tree.AddChild(n, "x");
    tree.Clear();
    EXPECT_EQ(tree.NodeCount(), 0u);
}

// A subtree built in a tree of its own joins the observed tree in one
// announcement, below the children already there, whole and in order.
TEST(TreeNode, TakenTopLevelNodesAreAnnouncedOnce) {
    TTreeNodes tree;
    TRecorder rec;
    TTreeNode* cat = tree.AddChild(nullptr, "Cat");
    TTreeNode* disk = tree.AddChild(cat, "Disk");
    tree.AddChild(disk, "old");
    // The observer is attached after the tree is built, so the log holds only what follows.
    tree.SetObserver(&rec);

    TTreeNodes building;
    TTreeNode* a = building.AddChild(nullptr, "a");
    TTreeNode* a1 = building.AddChild(a, "a1");
    TTreeNode* a2 = building.AddChild(a, "a2");
    TTreeNode* deep = building.AddChild(building.AddChild(a1, "a1x"), "a1xy");
    TTreeNode* b = building.AddChild(nullptr, "b");
    building.AddChild(b, "b1");
    // Building holds two top-level nodes with seven nodes in all. They go after "old", at indexes
    // 1..2 of Disk, in one announcement that names no descendants.
    tree.TakeTopLevel(disk, building);

    EXPECT_EQ(rec.Log, (std::vector<std::string>{"+?Disk 1..2", "+Disk 1..2"}));
    EXPECT_EQ(building.NodeCount(), 0u);
    EXPECT_EQ(building.Count(), 0);
    EXPECT_TRUE(building.IsConsistent());
    // 3 existing nodes + 7 taken = 10. The building tree is left empty and consistent.
    EXPECT_EQ(tree.NodeCount(), 10u);
    EXPECT_TRUE(tree.IsConsistent());
    ASSERT_EQ(disk->Count(), 3);
    EXPECT_EQ(disk->Item(1), a);
    EXPECT_EQ(disk->Item(2), b);
    EXPECT_EQ(b->Index(), 2);
    EXPECT_EQ(a->Parent(), disk);
    EXPECT_EQ(a2->GetPrevSibling(), a1);
    // Levels continue from the new parent: Cat 0, Disk 1, a 2, a1 3, a1x 4, a1xy 5.
    EXPECT_EQ(deep->Level(), 5);
    for (const TTreeNode* n : {a, a1, a2, deep, b, b->Item(0)})
        EXPECT_EQ(n->Owner(), &tree) << n->Text();

    // The taken nodes are the tree's own now: they change, move and go as
    // any other, announced as usual; nothing is taken from an empty tree.
    rec.Log.clear();
    deep->SetBold(true);
    // a2 leaves a at index 1 and joins b after b1, at index 1.
    a2->MoveTo(b);
    // Deleting a removes it with a1, a1x and a1xy, leaving 10 - 4 = 6 nodes, since a2 moved to b.
    tree.Delete(a);
    // Taking from the now-empty building tree adds nothing and logs nothing.
    tree.TakeTopLevel(disk, building);
    EXPECT_EQ(rec.Log, (std::vector<std::string>{"~a1xy", "-?a 1..1", "-a 1..1", "+?b 1..1",
                                                 "+b 1..1", "-?Disk 1..1", "-Disk 1..1"}));
    EXPECT_EQ(tree.NodeCount(), 6u);
    EXPECT_TRUE(tree.IsConsistent());

    // A folder chain too deep for recursion is taken whole.
    TTreeNode* n = building.AddChild(nullptr, "chain");
    for (int i = 0; i < 200000; ++i)
        n = building.AddChild(n, "x");
    // A null parent puts the chain at the top level. 200001 chain nodes + 6 = 200007.
    tree.TakeTopLevel(nullptr, building);
    EXPECT_EQ(n->Owner(), &tree);
    EXPECT_EQ(tree.NodeCount(), 200007u);
    EXPECT_TRUE(tree.IsConsistent());
    tree.Clear();
}
