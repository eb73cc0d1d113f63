/*
 * Tests moving and copying disk nodes between catalogs in the main window's tree: which drops are
 * accepted, that moved or copied disks arrive with all their folders and files, and that this
 * survives saving and reopening. The fixture opens sample catalogs written to the test directory.
 * A recursive helper turns a subtree into a text listing that the tests compare. Search result
 * lists are simulated through catalog hooks that each test sets and clears itself, so entries can
 * be checked after a move or a copy.
 */
#include "mainwindow/DiskDragDrop.h"
#include "MainFormTestSupport.h"
#include "core/CatalogReader.h"
#include "mainwindow/CatManager.h"
#include "mainwindow/MainWindowHooks.h"

#include <functional>

namespace {

// Everything below a node, loaded whole: "folder/" and "folder/file" lines.
std::string Contents(TTreeNode* node, const std::string& prefix = {}) {
    // The whole subtree is loaded first, so the listing does not depend on which folders were
    // browsed before.
    LoadWholeSubtree(node, true);
    std::string text;
    // Files hang off the folder record as a linked list starting at Data->Next, and each one must
    // point back to this node.
    for (const TFileRecord* f = node->Data->Next; f; f = f->Next) {
        EXPECT_EQ(f->Node, node);
        text += prefix + std::string(f->Name()) + "\n";
    }
    // Each child folder is listed as "name/" and then recursed with a longer prefix. For a folder
    // Alpha holding a.txt, the text gains "Alpha/" and then "Alpha/a.txt". Each folder record must
    // also point back to its node and to the same disk node.
    for (TTreeNode* child : node->Children()) {
        EXPECT_EQ(child->Data->Node, child);
        EXPECT_EQ(static_cast<TFolderRecord*>(child->Data)->DiskNode, DiskNodeOf(node));
        text += prefix + child->Text() + "/\n" + Contents(child, prefix + child->Text() + "/");
    }
    return text;
}

// Returns the disk names of a catalog in tree order, so tests can check how duplicate names are
// suffixed.
std::vector<std::string> DiskNames(TTreeNode* catalog) {
    std::vector<std::string> names;
    for (TTreeNode* disk : catalog->Children())
        names.push_back(disk->Text());
    return names;
}

class DiskDragDropTest : public TMainFormTest {
protected:
    // Writes one sample catalog per name as name.ctf and opens them all in a new form; the catalog
    // nodes then carry those names.
    TMainForm& Open(const QStringList& names) {
        WriteRevisionMarker();
        QStringList files;
        for (const QString& name : names)
            files << WriteSampleCatalog(m_dir.File(name + QStringLiteral(".ctf")),
                                        name.toStdString());
        return MakeForm(files);
    }
    // Looks up a top-level catalog by its text and returns nullptr when none matches.
    TTreeNode* Catalog(const std::string& name) {
        for (TTreeNode* node : m_form->Nodes.TopLevel())
            if (node->Text() == name) return node;
        return nullptr;
    }
    // The file names are collected before closing because the nodes are destroyed by
    // CloseAllCatalogs. Any node pointers held before this call must be looked up again
    // afterwards.
    void SaveAllAndReopen() {
        for (TTreeNode* node : m_form->Nodes.TopLevel())
            ASSERT_TRUE(SaveCatalog(node, false));
        QStringList files;
        for (TTreeNode* node : m_form->Nodes.TopLevel())
            files << QString::fromStdString(static_cast<TCatalogRecord*>(node->Data)->FileName);
        CloseAllCatalogs(false);
        ASSERT_EQ(m_form->Nodes.Count(), 0);
        OpenCatalogs(&files, TOpenSource::ByName);
    }
};

TEST_F(DiskDragDropTest, DropIsAcceptedOnlyForADiskOnAnotherCatalog) {
    TMainForm& form = Open({QStringLiteral("A"), QStringLiteral("B")});
    TTreeNode* a = Catalog("A");
    TTreeNode* b = Catalog("B");
    TTreeNode* disk = a->Item(0);
    LoadSubfolders(disk, false, false);
    TTreeNode* folder = Child(disk, "Alpha");
    // A drop is accepted only for a disk node dropped on a catalog other than its source.
    EXPECT_TRUE(CanDropDisks(disk, a, b));
    EXPECT_FALSE(CanDropDisks(disk, a, a));          // its own catalog
    EXPECT_FALSE(CanDropDisks(disk, a, b->Item(0))); // a disk
    EXPECT_FALSE(CanDropDisks(disk, a, folder));     // a folder
    EXPECT_FALSE(CanDropDisks(folder, a, b));        // only disks travel
    EXPECT_FALSE(CanDropDisks(disk, a, nullptr));    // empty space

    // While a search runs the drop is refused with a message.
    MainWindowHooks().SearchRunning = [] { return true; };
    // The queued OK answers the refusal message. The move returns no nodes, and both catalogs keep
    // their single disk.
    m_messages.Answer(mrOk);
    EXPECT_TRUE(MoveDisksToCatalog({disk}, b).empty());
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Caption, QStringLiteral("Can't Update Data"));
    EXPECT_EQ(a->Count(), 1);
    EXPECT_EQ(b->Count(), 1);
    // The hook is cleared so that later tests are not refused.
    MainWindowHooks().SearchRunning = nullptr;
    (void)form;
}

TEST_F(DiskDragDropTest, MovedDisksArriveWholeAndSurviveSaveAndReopen) {
    TMainForm& form = Open(
        {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3"), QStringLiteral("T")});
    // Every sample catalog holds the same "Disk one", so T's untouched disk gives the expected
    // listing for every moved disk.
    const std::string expected = [&] {
        TTreeNode* probe = Catalog("T")->Item(0);
        return Contents(probe);
    }();
    // One disk at a time, from catalogs whose disks were never browsed:
    // everything still in the source file comes along.
    for (const char* name : {"S2", "S3"}) {
        // Each moved disk empties its source catalog. Because S1 already has "Disk one", the
        // arrivals are renamed "Disk one (2)" and then "Disk one (3)".
        const auto moved = MoveDisksToCatalog({Catalog(name)->Item(0)}, Catalog("S1"));
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(Catalog(name)->Count(), 0);
    }
    EXPECT_EQ(DiskNames(Catalog("S1")),
              (std::vector<std::string>{"Disk one", "Disk one (2)", "Disk one (3)"}));
    SaveAllAndReopen();
    ASSERT_EQ(Catalog("S1")->Count(), 3);
    for (TTreeNode* disk : Catalog("S1")->Children())
        EXPECT_EQ(Contents(disk), expected) << disk->Text();

    // Three disks selected in the list of S1 dropped on T.
    form.DBTree->SetSelected(Catalog("S1"));
    // Selecting S1 lists its three disks. The rows are then selected and the count checked before
    // the drop.
    form.DBTreeChange(nullptr, Catalog("S1"));
    ASSERT_EQ(form.ListView->ItemCount(), 3);
    for (int row = 0; row < 3; ++row)
        form.ListView->FocusItem(row, false);
    form.ListView->ForEachSelectedRange([](int, int) {});
    ASSERT_EQ(form.ListView->SelectedCount(), 3);
    // The drop takes the list view's selected disks, so T ends with its own disk plus the three
    // from S1.
    DropDisksOnCatalog(form, false, Catalog("T"));
    EXPECT_EQ(Catalog("S1")->Count(), 0);
    EXPECT_EQ(Catalog("T")->Count(), 4);
    // The source catalog stays selected and listed (now empty).
    EXPECT_EQ(form.SelectedNode(), Catalog("S1"));
    EXPECT_EQ(form.ListView->ItemCount(), 0);
    SaveAllAndReopen();
    EXPECT_EQ(Catalog("S1")->Count(), 0);
    ASSERT_EQ(Catalog("T")->Count(), 4);
    for (TTreeNode* disk : Catalog("T")->Children())
        EXPECT_EQ(Contents(disk), expected) << disk->Text();
}

TEST_F(DiskDragDropTest, ResultListEntriesFollowAMovedDisk) {
    Open({QStringLiteral("A"), QStringLiteral("B")});
    // A search result list holding a folder and a file of the disk.
    std::vector<TItemHeader*> results;
    // One result list (index 0) is backed by the local vector, and any other index reports -1.
    CatalogHooks().ResultListCount = [&](int list) { return list == 0 ? int(results.size()) : -1; };
    CatalogHooks().ResultListAt = [&](int, int i) { return results[size_t(i)]; };
    CatalogHooks().SetResultListEntry = [&](int, int i, TItemHeader* r) { results[size_t(i)] = r; };
    CatalogHooks().ClearResultListEntry = [&](int, int i) { results[size_t(i)] = nullptr; };
    CatalogHooks().PackResultList = [&](int, int) {};
    TTreeNode* disk = Catalog("A")->Item(0);
    LoadWholeSubtree(disk, true);
    TTreeNode* beta = Child(disk, "Beta");
    TItemHeader* file = beta->Data->Next;
    results = {beta->Data, file};
    // ListSlots[slotSearch] holds each item's position in the result list, which the move uses to
    // find and update its entry.
    beta->Data->ListSlots[slotSearch] = 0;
    file->ListSlots[slotSearch] = 1;

    // Beta's folder record is replaced: its result entry is pointed at the new record, which keeps
    // slot 0. The file record moves unchanged, and only its Node changes to the new folder node.
    const auto moved = MoveDisksToCatalog({disk}, Catalog("B"));
    ASSERT_EQ(moved.size(), 1u);
    TTreeNode* newBeta = Child(moved[0], "Beta");
    ASSERT_TRUE(newBeta);
    EXPECT_EQ(results[0], newBeta->Data);
    EXPECT_EQ(newBeta->Data->ListSlots[slotSearch], 0);
    EXPECT_EQ(results[1], file); // files move as they are
    EXPECT_EQ(file->Node, newBeta);
    EXPECT_EQ(CatalogNodeOf(results[0]->Node), Catalog("B"));
    // The hooks are cleared so that later tests see no result list.
    CatalogHooks().SetResultListEntry = nullptr;
    CatalogHooks().ResultListCount = nullptr;
    CatalogHooks().ResultListAt = nullptr;
    CatalogHooks().ClearResultListEntry = nullptr;
    CatalogHooks().PackResultList = nullptr;
}

TEST_F(DiskDragDropTest, ADiskThatCannotBeReadStaysAndStopsTheMove) {
    Open({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // A's root file list claims more bytes than its block holds: it can be
    // read only in part.
    TTreeNode* a = Catalog("A")->Item(0);
    TTreeNode* c = Catalog("C")->Item(0);
    auto* diskA = static_cast<TDiskRecord*>(a->Data);
    ASSERT_EQ(diskA->FilesLoaded, 0);
    // With FileListLength 100 bytes past BlockLength, A's root file list can be read only in part.
    // FilesLoaded is 0, so the move has to read that list from the file.
    diskA->FileListLength = diskA->BlockLength + 100;
    // Any message raised during the failed read is answered with OK.
    m_messages.Fallback = [](const TMessageRequest&) { return int(mrOk); };
    // C comes before A, so C is moved before A fails. A stays where it is, and B receives only C,
    // renamed "Disk one (2)".
    const auto moved = MoveDisksToCatalog({c, a}, Catalog("B"));
    // C went, A stayed: every disk is in exactly one catalog.
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_EQ(Catalog("C")->Count(), 0);
    EXPECT_EQ(Catalog("A")->Count(), 1);
    EXPECT_EQ(DiskNames(Catalog("B")), (std::vector<std::string>{"Disk one", "Disk one (2)"}));
}

} // namespace

namespace {

TEST_F(DiskDragDropTest, ACopiedDiskLeavesTheSourceAndItsResultEntriesAlone) {
    Open({QStringLiteral("A"), QStringLiteral("B")});
    std::vector<TItemHeader*> results;
    CatalogHooks().ResultListCount = [&](int list) { return list == 0 ? int(results.size()) : -1; };
    CatalogHooks().ResultListAt = [&](int, int i) { return results[size_t(i)]; };
    CatalogHooks().SetResultListEntry = [&](int, int i, TItemHeader* r) { results[size_t(i)] = r; };
    TTreeNode* disk = Catalog("A")->Item(0);
    // Taking the listing loads the source disk whole before it is copied.
    const std::string expected = Contents(disk);
    TTreeNode* beta = Child(disk, "Beta");
    results = {beta->Data};
    beta->Data->ListSlots[slotSearch] = 0;

    // The target node is added under B with the source name. CopyDiskNode renames it "Disk one
    // (2)" because B already holds "Disk one".
    TTreeNode* copy = m_form->Nodes.AddChild(Catalog("B"), disk->Text());
    CopyDiskNode(disk, copy, false);
    EXPECT_EQ(copy->Text(), "Disk one (2)");
    EXPECT_EQ(Contents(copy), expected);
    EXPECT_EQ(Contents(disk), expected);
    EXPECT_EQ(results[0], beta->Data);
    // The copied folder gets no result list slot, and the existing entry still points at the
    // original record.
    EXPECT_FALSE(InList(Child(copy, "Beta")->Data, slotSearch));
    // The copies are records of their own.
    EXPECT_NE(Child(copy, "Beta")->Data->Next, beta->Data->Next);
    EXPECT_TRUE(static_cast<TCatalogRecord*>(Catalog("B")->Data)->Modified);
    CatalogHooks().SetResultListEntry = nullptr;
    CatalogHooks().ResultListCount = nullptr;
    CatalogHooks().ResultListAt = nullptr;
    // The original's slot is reset by hand so that it no longer claims a result entry once the
    // hooks are gone.
    beta->Data->ListSlots[slotSearch] = NoListSlot;

    // After reopening, B holds its own disk plus the copy, and A still keeps its disk.
    SaveAllAndReopen();
    ASSERT_EQ(Catalog("B")->Count(), 2);
    EXPECT_EQ(Contents(Catalog("B")->Item(1)), expected);
    EXPECT_EQ(Catalog("A")->Count(), 1);
}

} // namespace
