/*
 * Tests a Qt item model over a tree of nodes and the tree view that shows it. The model follows
 * inserts, removals, moves and text, font, icon and expand-button changes. Expanding a node calls
 * the view's OnExpanding handler each time, and sorting keeps the selection and expanded nodes. A
 * TTreeUpdate batch or a held subtree folds many changes into few model signals. Every test gets a
 * fresh node tree, a model over it, a QAbstractItemModelTester watching that model, and the view
 * shown on screen.
 */
#include "components/CatalogTreeView.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFont>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order, so the view goes before the nodes; TearDown clears the
// nodes itself after dropping the tester and the handlers.
class CatalogTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        model = new TCatalogTreeModel(&nodes, &view);
        // In Warning mode the tester reports a broken model rule as a warning rather than aborting
        // the run.
        tester = std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Warning);
        view.SetTreeModel(model);
        view.resize(300, 400);
        view.show();
        // An ASSERT in SetUp stops the test when the window is never exposed; expand, collapse and
        // indexBelow below need a shown view.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void TearDown() override {
        // The tester goes first so the clearing below runs without its checks on the model's
        // signals.
        tester.reset();
        view.OnChange = nullptr; // the handlers capture the tests' locals
        view.OnExpanding = nullptr;
        nodes.Clear();
    }
    // Display text of column 0 at the given row; the default empty parent index means the top
    // level.
    QString TextAt(int row, const QModelIndex& parent = {}) {
        return model->index(row, 0, parent).data().toString();
    }

    TTreeNodes nodes;
    THETreeView view;
    TCatalogTreeModel* model = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(CatalogTreeTest, FollowsInsertsRemovesAndTexts) {
    TTreeNode* cat = nodes.AddChild(nullptr, "Catalog");
    TTreeNode* disk = nodes.AddChild(cat, "Disk 1");
    nodes.AddChild(disk, "Folder");
    // Inserting at position 0 puts "Disk 0" before "Disk 1", so row 0 under the catalog reads
    // "Disk 0".
    nodes.InsertChild(cat, 0, "Disk 0");
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->rowCount(model->IndexOf(cat)), 2);
    EXPECT_EQ(TextAt(0, model->IndexOf(cat)), QStringLiteral("Disk 0"));
    EXPECT_EQ(model->parent(model->IndexOf(disk)), model->IndexOf(cat));
    // The bytes are UTF-8 for an accented e; the model must hand the text back decoded.
    disk->SetText("Renamed \xC3\xA9");
    EXPECT_EQ(TextAt(1, model->IndexOf(cat)), QStringLiteral("Renamed é"));
    // Moving to no parent makes the disk a second top-level row.
    disk->MoveTo(nullptr);
    EXPECT_EQ(model->rowCount(), 2);
    nodes.Delete(cat);
    EXPECT_EQ(model->rowCount(), 1);
    // Deleting the catalog takes "Disk 0" with it, leaving the moved disk alone at row 0.
    EXPECT_EQ(model->NodeOf(model->index(0, 0)), disk);
}

TEST_F(CatalogTreeTest, BoldIconsAndExpandButtons) {
    QIcon a = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    QIcon b = QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
    model->SetImages({a, b});
    TTreeNode* cat = nodes.AddChild(nullptr, "Catalog");
    view.SetNodeBold(cat, true);
    view.SetNodeBold(nullptr, true); // nothing
    EXPECT_TRUE(model->IndexOf(cat).data(Qt::FontRole).value<QFont>().bold());
    view.SetNodeBold(cat, false);
    // Unbolding removes the font role entirely rather than returning a non-bold font.
    EXPECT_FALSE(model->IndexOf(cat).data(Qt::FontRole).isValid());
    cat->SetImageIndex(0);
    cat->SetSelectedIndex(1);
    EXPECT_TRUE(model->IndexOf(cat).data(Qt::DecorationRole).isValid());
    EXPECT_TRUE(model->IndexOf(cat).data(TCatalogTreeModel::SelectedIconRole).isValid());
    // With no children and no flag there is no expand button; the flag alone gives one.
    EXPECT_FALSE(model->hasChildren(model->IndexOf(cat)));
    cat->SetHasChildren(true);
    EXPECT_TRUE(model->hasChildren(model->IndexOf(cat)));
}

TEST_F(CatalogTreeTest, ExpansionAsksTheWindowEachTime) {
    TTreeNode* cat = nodes.AddChild(nullptr, "Catalog");
    TTreeNode* disk = nodes.AddChild(cat, "Disk");
    disk->SetHasChildren(true);
    std::vector<TTreeNode*> asked;
    view.OnExpanding = [&](TTreeNode* node) {
        asked.push_back(node);
        // Children are loaded only on the first expansion, while the handler is still asked every
        // time.
        if (node == disk && disk->Count() == 0) nodes.AddChild(disk, "Loaded");
    };
    view.expand(model->IndexOf(cat));
    view.expand(model->IndexOf(disk));
    QApplication::processEvents();
    EXPECT_EQ(asked, (std::vector<TTreeNode*>{cat, disk}));
    EXPECT_TRUE(disk->Expanded());
    EXPECT_EQ(model->rowCount(model->IndexOf(disk)), 1);
    EXPECT_TRUE(view.isExpanded(model->IndexOf(disk)));
    view.collapse(model->IndexOf(disk));
    EXPECT_FALSE(disk->Expanded());
    // A second expansion of the already loaded disk still asks the handler, making three calls.
    view.expand(model->IndexOf(disk));
    EXPECT_EQ(asked.size(), 3u);
    // The core expanding a node expands the view.
    disk->SetExpanded(false);
    EXPECT_FALSE(view.isExpanded(model->IndexOf(disk)));
}

TEST_F(CatalogTreeTest, SortingEveryLevelKeepsSelectionAndExpansion) {
    TTreeNode* c2 = nodes.AddChild(nullptr, "b-cat");
    TTreeNode* c1 = nodes.AddChild(nullptr, "a-cat");
    TTreeNode* z = nodes.AddChild(c2, "z");
    TTreeNode* y = nodes.AddChild(c2, "y");
    nodes.AddChild(y, "2");
    nodes.AddChild(y, "1");
    view.expand(model->IndexOf(c2));
    view.SetSelected(z);
    // A null comparison sorts every level by text: "a-cat" before "b-cat", "y" before "z", "1"
    // before "2".
    ASSERT_TRUE(view.CustomSort(nullptr));
    EXPECT_EQ(nodes.Item(0), c1);
    EXPECT_EQ(c2->Item(0), y);
    EXPECT_EQ(y->Item(0)->Text(), "1");
    EXPECT_EQ(view.Selected(), z);
    EXPECT_TRUE(view.isExpanded(model->IndexOf(c2)));
    EXPECT_TRUE(nodes.IsConsistent());
    // A node comparison of the window's own, on one node's children.
    view.SortChildren(c2, [](TTreeNode* a, TTreeNode* b) { return -a->Text().compare(b->Text()); });
    EXPECT_EQ(c2->Item(0), z);
    EXPECT_EQ(view.Selected(), z);
    // stText sorts the whole tree as soon as it is set.
    view.CustomSort([](TTreeNode* a, TTreeNode* b) { return -a->Text().compare(b->Text()); });
    EXPECT_EQ(nodes.Item(0), c2);
    // Setting the text sort type re-sorts ascending at once, undoing the descending order above.
    view.SetSortType(stText);
    EXPECT_EQ(nodes.Item(0), c1);
}

TEST_F(CatalogTreeTest, ChangeReportsTheSelectedNode) {
    TTreeNode* a = nodes.AddChild(nullptr, "a");
    TTreeNode* b = nodes.AddChild(nullptr, "b");
    std::vector<TTreeNode*> changes;
    view.OnChange = [&](TTreeNode* node) { changes.push_back(node); };
    view.SetSelected(b);
    view.SetSelected(a);
    // One change report per selection, in the order the selections were made.
    EXPECT_EQ(changes, (std::vector<TTreeNode*>{b, a}));
    EXPECT_EQ(view.Selected(), a);
}

} // namespace

// Nodes added in a batch reach the view once: below a collapsed node they
// cost no layout, only its expand button; below an expanded one one layout
// for the whole batch, in which known rows keep their nodes (the selection)
// and new expanded nodes open. A removal within a batch is told after what
// the batch added.
TEST_F(CatalogTreeTest, ABatchIsToldOnce) {
    TTreeNode* cat = nodes.AddChild(nullptr, "Catalog");
    TTreeNode* shown = nodes.AddChild(cat, "Shown");
    TTreeNode* hidden = nodes.AddChild(cat, "Hidden");
    TTreeNode* kept = nodes.AddChild(shown, "kept");
    view.expand(model->IndexOf(cat));
    view.expand(model->IndexOf(shown));
    view.SetSelected(kept);
    QCoreApplication::processEvents();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    {
        // Everything done while this object lives is one batch, told to the model when it goes out
        // of scope.
        TTreeUpdate batch(nodes);
        for (int i = 0; i < 100; ++i) {
            TTreeNode* folder = nodes.AddChild(hidden, "folder " + std::to_string(i));
            nodes.AddChild(folder, "sub");
            folder->SetImageIndex(1);
        }
        // Inside the batch, even the icon changes of new nodes report nothing yet.
        EXPECT_EQ(changed.count(), 0);
    }
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(changed.count(), 1); // the expand button of "Hidden"
    EXPECT_TRUE(model->hasChildren(model->IndexOf(hidden)));
    view.expand(model->IndexOf(hidden));
    QCoreApplication::processEvents();
    EXPECT_EQ(model->rowCount(model->IndexOf(hidden)), 100);
    // The view's own row order shows all 100 new rows in sequence after expanding.
    EXPECT_EQ(view.indexBelow(model->IndexOf(hidden->Item(98))), model->IndexOf(hidden->Item(99)));
    view.collapse(model->IndexOf(hidden));

    TTreeNode* first = nullptr;
    TTreeNode* open = nullptr;
    {
        TTreeUpdate batch(nodes);
        first = nodes.InsertChild(shown, 0, "first"); // before the selected node
        open = nodes.AddChild(shown, "open");
        nodes.AddChild(open, "inside");
        open->SetExpanded(true);
        TTreeUpdate inner(nodes); // nested: still one batch
        nodes.AddChild(shown, "last");
    }
    EXPECT_EQ(inserted.count(), 0);
    // The five additions below the expanded node arrive as a single layout change, with no row
    // inserts.
    EXPECT_EQ(layouts.count(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.Selected(), kept);
    // "first" went before the selected node, yet the selection stays on "kept", now one row lower.
    EXPECT_EQ(view.indexBelow(model->IndexOf(first)), model->IndexOf(kept));
    EXPECT_TRUE(view.isExpanded(model->IndexOf(open)));
    EXPECT_EQ(view.indexBelow(model->IndexOf(open)), model->IndexOf(open->Item(0)));

    {
        TTreeUpdate batch(nodes);
        TTreeNode* gone = nodes.AddChild(shown, "gone");
        nodes.AddChild(shown, "stays");
        nodes.Delete(gone);
        // A removal within a batch first flushes the pending additions as one layout and then
        // reports the removal.
        EXPECT_EQ(layouts.count(), 2);
        EXPECT_EQ(removed.count(), 1);
    }
    // Ending a batch that already flushed sends no further layout change.
    EXPECT_EQ(layouts.count(), 2);
    QCoreApplication::processEvents();
    // Below "Shown": first, kept, open, last and stays, which makes five rows with "stays" last.
    EXPECT_EQ(model->rowCount(model->IndexOf(shown)), 5);
    EXPECT_EQ(TextAt(4, model->IndexOf(shown)), "stays");
    EXPECT_EQ(view.indexBelow(model->IndexOf(shown->Item(3))), model->IndexOf(shown->Item(4)));
    EXPECT_TRUE(nodes.IsConsistent());
}

TEST_F(CatalogTreeTest, AHeldDiskIsToldOnceWhenComplete) {
    TTreeNode* cat = nodes.AddChild(nullptr, "Catalog");
    TTreeNode* old = nodes.AddChild(cat, "Old disk");
    TTreeNode* archive = nodes.AddChild(old, "photos.zip");
    view.expand(model->IndexOf(cat));
    view.expand(model->IndexOf(old));
    TTreeNode* disk = nodes.AddChild(cat, "New disk");

    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // While the disk is held, changes below it send no row inserts or layout changes.
    model->HoldSubtree(disk);
    for (int i = 0; i < 50; ++i) {
        // Names count down, so sorting afterwards puts "folder 0" first.
        TTreeNode* folder = nodes.AddChild(disk, "folder " + std::to_string(49 - i));
        nodes.AddChild(folder, "sub");
        folder->SetImageIndex(1);
        folder->SortChildren([](TTreeNode* a, TTreeNode* b) { return a->Text() < b->Text(); });
    }
    disk->SortChildren([](TTreeNode* a, TTreeNode* b) { return a->Text() < b->Text(); });
    disk->SetImageIndex(2); // the held node itself is shown as it changes
    // An archive folder taken over from the old disk leaves the old one at once.
    archive->MoveTo(disk->Item(0));
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    // The single data change is the held disk's own icon.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model->rowCount(model->IndexOf(old)), 0);

    // Releasing the hold with null sends the whole held subtree as one layout change.
    model->HoldSubtree(nullptr);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(model->HeldSubtree(), nullptr);
    view.expand(model->IndexOf(disk));
    QCoreApplication::processEvents();
    EXPECT_EQ(model->rowCount(model->IndexOf(disk)), 50);
    EXPECT_EQ(TextAt(0, model->IndexOf(disk)), "folder 0");
    view.expand(model->IndexOf(disk->Item(0)));
    // The archive was moved after its new folder was sorted, so it stays at row 1 behind "sub".
    view.SetSelected(disk->Item(0)->Item(1));
    EXPECT_EQ(view.Selected(), archive);
    EXPECT_EQ(TextAt(0, model->IndexOf(disk->Item(0))), "sub");

    // A held disk that is removed (a failed scan) ends the hold.
    TTreeNode* failed = nodes.AddChild(cat, "Failed");
    model->HoldSubtree(failed);
    nodes.AddChild(failed, "half");
    nodes.Delete(failed);
    EXPECT_EQ(model->HeldSubtree(), nullptr);
    // With the failed disk deleted, the catalog keeps only the old disk and the new disk.
    EXPECT_EQ(model->rowCount(model->IndexOf(cat)), 2);
    EXPECT_TRUE(nodes.IsConsistent());
}
