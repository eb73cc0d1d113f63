/*
 * Exercises TDirTree against an in-memory folder source that counts every read and a drive service
 * holding a fixed root, a labelled removable stick and a remote share. Each test builds the drive
 * list or opens a path, then checks item texts, the selected path and the per-path read counts, so
 * laziness is measured as reads rather than assumed. Paths in the source carry a trailing slash,
 * the same form the tree uses in the paths it reads. SetUp registers every drive and folder before
 * handing the source to the tree.
 */
#include "components/DirTree.h"
#include "platform/FakeDrives.h"

#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace {

// Folders by path; every read is counted.
class FakeFolders : public TFolderSource {
public:
    // Keyed by the exact path string, trailing slash included; a path not in the map reads as a
    // missing folder.
    std::map<QString, std::vector<TFolderEntry>> Folders;
    // Incremented on every ReadFolders call, even for missing paths, so a test can prove a folder
    // was never touched.
    std::map<QString, int> Reads;

    // Replaces any earlier list for the same path, so a test can redefine a folder after SetUp.
    void Add(const QString& path, std::vector<TFolderEntry> entries) {
        Folders[path] = std::move(entries);
    }
    // Counts the read before the lookup, copies the stored list out and returns false for a path
    // never added.
    bool ReadFolders(const QString& path, std::vector<TFolderEntry>& folders) override {
        ++Reads[path];
        auto it = Folders.find(path);
        if (it == Folders.end()) return false;
        folders = it->second;
        return true;
    }
    // Existence checks are not counted, so only list reads show up in Reads.
    bool FolderExists(const QString& path) override { return Folders.count(path) != 0; }
    // Sums the counts over all paths; used to prove a collapse and re-expand caused no new read.
    int TotalReads() const {
        int n = 0;
        for (const auto& [path, count] : Reads)
            n += count;
        return n;
    }
};

class DirTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        drives.Add("/", TDriveKind::Fixed);
        // The stick gets a label, and the tree is expected to show that label instead of its mount
        // path; the share has none and shows its path.
        drives.Add("/media/stick", TDriveKind::Removable, 13).Drive.Label = "STICK";
        drives.Add("/mnt/share", TDriveKind::Remote, 11);
        // The third field of an entry is set only for the stick and share mount points listed
        // under /media/ and /mnt/.
        folders.Add(
            "/",
            {{"media", 0, false}, {"mnt", 0, false}, {"home", 0, false}, {".hidden", 0x02, false}});
        folders.Add("/home/", {{"Zed", 0, false}, {"alice", 0, false}});
        folders.Add("/home/alice/", {{"Docs", 0, false}});
        folders.Add("/home/alice/Docs/", {});
        folders.Add("/home/Zed/", {});
        folders.Add("/mnt/", {{"share", 0, true}});
        folders.Add("/media/", {{"stick", 0, true}});
        folders.Add("/media/stick/", {{"photos", 0, false}});
        folders.Add("/mnt/share/", {{"big", 0, false}});
        tree.SetFolderSource(&folders);
    }
    // Collects a node's direct children in row order, which is how sort order is asserted.
    QStringList ChildTexts(QStandardItem* node) {
        QStringList texts;
        for (int row = 0; row < node->rowCount(); ++row)
            texts << node->child(row)->text();
        return texts;
    }
    // Top-level rows are the drives, in the order the drive list puts them.
    QStandardItem* Top(int row) { return tree.TreeModel()->item(row); }

    TFakeDriveService drives;
    FakeFolders folders;
    TDirTree tree;
};

// Building the list reads only the fixed root, once, to decide its expand button; the stick and
// share get a placeholder child instead of a read, and with nothing selected GetSelectedPath
// reports "?".
TEST_F(DirTreeTest, DrivesListedWithoutTouchingSlowOrRemovableMedia) {
    tree.BuildDriveList();
    ASSERT_EQ(tree.TreeModel()->rowCount(), 3);
    EXPECT_EQ(Top(0)->text(), QStringLiteral("/"));
    EXPECT_EQ(Top(1)->text(), QStringLiteral("STICK"));
    EXPECT_EQ(Top(2)->text(), QStringLiteral("/mnt/share"));
    // Only the fixed root was read (for its expand button).
    EXPECT_EQ(folders.Reads, (std::map<QString, int>{{"/", 1}}));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Top(row)->rowCount(), 1) << row; // placeholders
    EXPECT_EQ(tree.GetSelectedPath(), QStringLiteral("?"));
}

TEST_F(DirTreeTest, FoldersAreReadWhenExpanded) {
    tree.BuildDriveList();
    // Cleared so only reads caused by the expand are counted.
    folders.Reads.clear();
    tree.expand(tree.TreeModel()->indexFromItem(Top(0)));
    // The root once, then each child only for its expand button; mounted
    // removable and network folders are not touched.
    EXPECT_EQ(ChildTexts(Top(0)), (QStringList{".hidden", "home", "media", "mnt"})); // sorted
    EXPECT_EQ(folders.Reads["/"], 1);
    EXPECT_EQ(folders.Reads["/home/"], 1);
    EXPECT_EQ(folders.Reads.count("/media/stick/"), 0u);
    EXPECT_EQ(folders.Reads.count("/mnt/share/"), 0u);
    // alice is a grandchild of the expanded node, so it is not read yet.
    EXPECT_EQ(folders.Reads.count("/home/alice/"), 0u);
    const int before = folders.TotalReads();
    // Collapsing and expanding again reads nothing.
    tree.collapse(tree.TreeModel()->indexFromItem(Top(0)));
    tree.expand(tree.TreeModel()->indexFromItem(Top(0)));
    EXPECT_EQ(folders.TotalReads(), before);
    // Expanding the removable drive reads it then.
    tree.expand(tree.TreeModel()->indexFromItem(Top(1)));
    EXPECT_EQ(folders.Reads["/media/stick/"], 1);
    EXPECT_EQ(ChildTexts(Top(1)), QStringList{"photos"});
}

// OnChange records the path of each reported node, so the test can show that reopening the
// selected path or opening a missing one reports nothing.
TEST_F(DirTreeTest, OpenPathSelectsAndRemembersPerDrive) {
    std::vector<QString> changes;
    tree.OnChange = [&](QStandardItem* node) { changes.push_back(tree.NodePath(node)); };
    tree.OpenPath("/home/alice/Docs");
    EXPECT_EQ(tree.GetSelectedPath(), QStringLiteral("/home/alice/Docs/"));
    EXPECT_EQ(tree.LastPath("/"), QStringLiteral("/home/alice/Docs/"));
    // Docs has an empty list, so its selection reports no subfolders; alice, which holds Docs,
    // reports some.
    EXPECT_FALSE(tree.SelectedHasSubfolders);
    ASSERT_FALSE(changes.empty());
    const size_t n = changes.size();
    tree.OpenPath("/home/alice/Docs/"); // the selected one: nothing
    tree.OpenPath("/home/nobody/");     // missing: nothing
    EXPECT_EQ(changes.size(), n);
    EXPECT_EQ(tree.GetSelectedPath(), QStringLiteral("/home/alice/Docs/"));
    tree.OpenPath("/home/alice/");
    EXPECT_TRUE(tree.SelectedHasSubfolders);
    // Another drive and back: the last folder of each drive.
    tree.SetDrive("/media/stick");
    EXPECT_EQ(tree.GetSelectedPath(), QStringLiteral("/media/stick/"));
    tree.SetDrive("/");
    EXPECT_EQ(tree.GetSelectedPath(), QStringLiteral("/home/alice/"));
    // Cleared because the lambda captures this test's locals by reference.
    tree.OnChange = nullptr;
}

TEST_F(DirTreeTest, SelectDriveAndFilters) {
    // Set before building, SelectDrive limits the list to that one drive.
    tree.SelectDrive = "/media/stick";
    tree.BuildDriveList();
    ASSERT_EQ(tree.TreeModel()->rowCount(), 1);
    EXPECT_EQ(tree.NodePath(Top(0)), QStringLiteral("/media/stick/"));
    tree.SelectDrive.clear();
    // With network drives disallowed the remote share drops, leaving the root and the stick.
    tree.SetAllowNetwork(false);
    EXPECT_EQ(tree.TreeModel()->rowCount(), 2);
    // Hidden folders need dtHidden once dtAll is off; the window may refuse.
    tree.SetDirType(dtNormal | dtHidden);
    // The callback receives the full path with trailing slash and vetoes /mnt/, so it vanishes
    // though the type filter would keep it.
    tree.OnAddDir = [](const QString& name, bool& doAdd) { doAdd = name != "/mnt/"; };
    tree.expand(tree.TreeModel()->indexFromItem(Top(0)));
    EXPECT_EQ(ChildTexts(Top(0)), (QStringList{".hidden", "home", "media"}));
    tree.OnAddDir = nullptr;
}

// A tree locked to one drive offers no folder of another: neither one the
// reader marks as another file system nor the mount point of another drive.
TEST_F(DirTreeTest, LockedToADriveHidesOtherMounts) {
    // A second fixed drive mounted at /srv/data; /srv/ lists it as an ordinary entry, so only its
    // being a drive's mount point sets it apart.
    drives.Add("/srv/data", TDriveKind::Fixed);
    folders.Add("/srv/", {{"data", 0, false}, {"www", 0, false}});
    folders.Add("/srv/data/", {});
    folders.Add("/srv/www/", {});
    // Appended so the root lists srv too.
    folders.Folders["/"].push_back({"srv", 0, false});
    folders.Add("/media/stick/photos/", {});
    struct Case {
        QString lock;
        QString folder;
        QStringList children;
    };
    // Each case locks to a drive (empty means unlocked), opens a folder, expands it and compares
    // the children: locked to "/", the stick, the share and /srv/data disappear, while unlocked
    // all show.
    const Case cases[] = {
        {"/", "/media/", {}},           {"/", "/mnt/", {}},
        {"/", "/srv/", {"www"}},        {"", "/media/", {"stick"}},
        {"", "/srv/", {"data", "www"}},
    };
    for (const Case& c : cases) {
        tree.SelectDrive = c.lock;
        tree.BuildDriveList();
        tree.OpenPath(c.folder);
        ASSERT_EQ(tree.GetSelectedPath(), c.folder) << c.lock.toStdString();
        QStandardItem* node = tree.TreeModel()->itemFromIndex(tree.currentIndex());
        tree.expand(tree.currentIndex());
        EXPECT_EQ(ChildTexts(node), c.children)
            << c.lock.toStdString() << " " << c.folder.toStdString();
        // An empty folder gets no expand button.
        EXPECT_EQ(tree.model()->hasChildren(tree.currentIndex()), !c.children.isEmpty());
    }
    // Locked to "/", a folder on another drive cannot be opened.
    tree.SelectDrive = "/";
    // Opening a path on the stick or on /srv/data is ignored, so the selection stays at /home/.
    tree.BuildDriveList();
    tree.OpenPath("/home/");
    tree.OpenPath("/media/stick/photos/");
    tree.OpenPath("/srv/data/");
    EXPECT_EQ(tree.GetSelectedPath(), QStringLiteral("/home/"));
}

TEST_F(DirTreeTest, AddRenameDeleteAndReload) {
    tree.OpenPath("/home/");
    QStandardItem* home = tree.TreeModel()->itemFromIndex(tree.currentIndex());
    ASSERT_NE(home, nullptr);
    // The new folder exists in the source before AddSubDir, which then selects it.
    folders.Add("/home/new/", {});
    QStandardItem* added = tree.AddSubDir(home, "/home/new");
    EXPECT_EQ(tree.GetSelectedPath(), QStringLiteral("/home/new/"));
    folders.Add("/home/renamed/", {});
    // The renamed folder is added both as a path and to /home/'s list, so the later Reload still
    // finds it.
    folders.Folders["/home/"].push_back({"renamed", 0, false});
    tree.RenameNode(added, "renamed");
    EXPECT_EQ(added->text(), QStringLiteral("renamed"));
    EXPECT_EQ(tree.GetSelectedPath(), QStringLiteral("/home/renamed/"));
    // Renaming also updates the folder remembered for the drive.
    EXPECT_EQ(tree.LastPath("/"), QStringLiteral("/home/renamed/"));
    tree.Reload();
    EXPECT_EQ(tree.GetSelectedPath(), QStringLiteral("/home/renamed/"));
    tree.DeleteNode(tree.TreeModel()->itemFromIndex(tree.currentIndex()));
    // After deletion the selection leaves the deleted folder; where it lands is not fixed by this
    // test.
    EXPECT_NE(tree.GetSelectedPath(), QStringLiteral("/home/renamed/"));
}

TEST_F(DirTreeTest, ReloadWithNothingSelectedOpensAReadyDrive) {
    // With no selection, Reload opens a drive whose folders can be read, here the root.
    tree.Reload();
    EXPECT_EQ(tree.GetSelectedPath(), QStringLiteral("/"));
}

} // namespace
