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
    TTreeNode* b = tree.InsertChild(disk, 1, "B");
    tree.AddChild(b, "B1");
    EXPECT_EQ(tree.NodeCount(), 6u);
    EXPECT_EQ(b->Index(), 1);
    EXPECT_EQ(c->Index(), 2);
    EXPECT_EQ(a->GetNextSibling(), b);
    EXPECT_EQ(c->GetPrevSibling(), b);
    EXPECT_EQ(c->GetNextSibling(), nullptr);
    EXPECT_EQ(b->Level(), 2);
    EXPECT_TRUE(b->HasChildren());
    EXPECT_FALSE(a->HasChildren());
    a->SetHasChildren(true); // children known to exist but not read yet
    EXPECT_TRUE(a->HasChildren());
    EXPECT_TRUE(tree.IsConsistent());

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
    cat->SortChildren([](TTreeNode* l, TTreeNode* r) { return l->Text() < r->Text(); });
    EXPECT_EQ(cat->Item(0)->Text(), "y");
    EXPECT_EQ(z->Index(), 1);
    z->MoveTo(nullptr);
    tree.Delete(cat);
    const std::vector<std::string> expected = {
        "+?<top> 0..0", "+<top> 0..0",  "+?Cat 0..0",  "+Cat 0..0",    "+?Cat 1..1",
        "+Cat 1..1",    "~z",           "L?Cat",       "LCat",         "-?Cat 1..1",
        "-Cat 1..1",    "+?<top> 1..1", "+<top> 1..1", "-?<top> 0..0", "-<top> 0..0",
    };
    EXPECT_EQ(rec.Log, expected);
    EXPECT_EQ(z->Index(), 0);
    EXPECT_TRUE(tree.IsConsistent());
}

TEST(TreeNode, DeepChainsFreeWithoutRecursion) {
    TTreeNodes tree;
    TTreeNode* n = tree.AddChild(nullptr, "root");
    for (int i = 0; i < 200000; ++i)
        n = tree.AddChild(n, "x");
    tree.Clear();
    EXPECT_EQ(tree.NodeCount(), 0u);
}
