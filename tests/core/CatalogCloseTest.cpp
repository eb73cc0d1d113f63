/*
 * Tests how closing and freeing catalogs interact with result lists and with prompts to the user.
 * TResultLists installs hook callbacks, so the catalog code reads, clears and packs three plain
 * vectors through the slots stored in each record. Each test builds trees with BuildSampleCatalog
 * or NewCatalog. It then calls DeleteCatalogNode, FreeRecordChain, CloseCatalog, CloseAllCatalogs
 * or QuerySaveAllCatalogs and checks the lists, the slots, the prompts and the remaining tree.
 * TScriptedMessages answers the prompts in the order they are shown.
 */
#include "CatalogTestSupport.h"

#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

// The three result lists as plain pointer lists, wired into the hooks.
struct TResultLists {
    // One vector per result list; ClearResultListEntry leaves a null hole in it until
    // PackResultList removes it.
    std::vector<TItemHeader*> Lists[3];
    // Records each pack call as (list, start), so tests can count how many lists were packed.
    std::vector<std::pair<int, int>> Packed;
    // When false, ResultListCount reports -1 for every list.
    bool Exist = true;

    explicit TResultLists(TCatalogHooks& h) {
        h.ResultListCount = [this](int l) { return Exist ? int(Lists[l].size()) : -1; };
        h.ResultListAt = [this](int l, int i) { return Lists[l][size_t(i)]; };
        h.ClearResultListEntry = [this](int l, int i) { Lists[l][size_t(i)] = nullptr; };
        // Drops the nulls and renumbers each remaining record's slot from its new position, so
        // slots stay in step with the vector after a pack.
        h.PackResultList = [this](int l, int start) {
            Packed.push_back({l, start});
            auto& v = Lists[l];
            v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
            for (size_t i = 0; i < v.size(); ++i)
                v[i]->ListSlots[l] = ListSlotFor(int(i));
        };
    }
    // Resets the four hooks, because their lambdas capture this object and would dangle once it is
    // gone.
    ~TResultLists() {
        TCatalogHooks& h = CatalogHooks();
        h.ResultListCount = nullptr;
        h.ResultListAt = nullptr;
        h.ClearResultListEntry = nullptr;
        h.PackResultList = nullptr;
    }
    void Add(int list, TItemHeader* r) {
        // The slot is computed from the index the record is about to take.
        r->ListSlots[list] = ListSlotFor(int(Lists[list].size()));
        Lists[list].push_back(r);
    }
};

TEST(CatalogClose, FreeingRemovesRecordsFromResultListsFoundThroughSlots) {
    TTestDir dir;
    TCatalogTree t;
    TResultLists lists(CatalogHooks());
    TTreeNode* keep = BuildSampleCatalog(t);
    TTreeNode* cat = BuildSampleCatalog(t);
    // User list: 40001 entries, the record to free at 40000 (slot 7232).
    TFolderRecord* other = Folder(keep->Item(0)->Item(0));
    // 40000 fillers from the kept catalog put the disk to be freed at index 40000, where
    // ListSlotFor gives 7232 rather than the index itself.
    for (int i = 0; i < 40000; ++i)
        lists.Add(slotUserList, other);
    TDiskRecord* disk = Disk(cat->Item(0));
    lists.Add(slotUserList, disk);
    EXPECT_EQ(disk->ListSlots[slotUserList], 7232);
    lists.Add(slotSearch, disk->Next);
    lists.Add(slotSearch, keep->Item(0)->Data->Next);
    lists.Add(slotDuplicates, Folder(cat->Item(0)->Item(1)));
    lists.Add(slotUserList, cat->Data);

    // Deleting cat must remove its four listed records: the disk and the catalog from the user
    // list, one search entry and the duplicate. Three lists lose entries, hence three packs, and
    // the surviving search record is renumbered to slot 0.
    DeleteCatalogNode(cat);
    EXPECT_EQ(lists.Lists[slotUserList].size(), 40000u);
    EXPECT_EQ(lists.Lists[slotSearch], std::vector<TItemHeader*>{keep->Item(0)->Data->Next});
    EXPECT_EQ(keep->Item(0)->Data->Next->ListSlots[slotSearch], 0);
    EXPECT_TRUE(lists.Lists[slotDuplicates].empty());
    EXPECT_EQ(lists.Packed.size(), 3u);
    EXPECT_EQ(t.Tree.Count(), 1);
    EXPECT_TRUE(t.Tree.IsConsistent());
}

TEST(CatalogClose, ClosingProgramTouchesNoListAndKeepSlotsLeavesThem) {
    TCatalogTree t;
    TResultLists lists(CatalogHooks());
    TTreeNode* cat = BuildSampleCatalog(t);
    TDiskRecord* disk = Disk(cat->Item(0));
    lists.Add(slotSearch, disk->Next);
    FreeRecordChain(cat->Item(0), false, true); // unload the list only
    EXPECT_EQ(disk->Next, nullptr);
    EXPECT_EQ(disk->FilesLoaded, 0);
    // This unload leaves the list entry in place.
    EXPECT_EQ(lists.Lists[slotSearch].size(), 1u);
    EXPECT_NE(lists.Lists[slotSearch][0], nullptr);
    // Emptied so that the folder added next sits alone at index 0.
    lists.Lists[slotSearch].clear();

    lists.Add(slotSearch, Folder(cat->Item(0)->Item(0)));
    // While the program is closing, deleting the catalog neither clears nor packs any list.
    CatalogHooks().AppClosing = [] { return true; };
    DeleteCatalogNode(cat);
    EXPECT_NE(lists.Lists[slotSearch][0], nullptr);
    EXPECT_TRUE(lists.Packed.empty());
}

TEST(CatalogClose, LoadedListBlockFreedOnceAndUnloadable) {
    TTestDir dir;
    {
        TCatalogTree t;
        WriteCatalogFile(BuildSampleCatalog(t), dir.File("s.ctf"), false);
    }
    TCatalogTree t;
    TTreeNode* cat = OpenCatalogFile(t.Tree, dir.File("s.ctf"));
    TTreeNode* beta = cat->Item(0)->Item(1);
    ASSERT_TRUE(LoadFileList(beta));
    EXPECT_TRUE(Folder(beta)->KindFlags & kfListBlock);
    // The search unloads a list and may load it again.
    FreeRecordChain(beta, false, false);
    EXPECT_EQ(beta->Data->Next, nullptr);
    EXPECT_EQ(Folder(beta)->FilesLoaded, 0);
    ASSERT_TRUE(LoadFileList(beta));
    EXPECT_EQ(ListLength(beta), 2);
    LoadWholeSubtree(cat->Item(0), true);
    // The catalog is unmodified, so closing asks nothing and returns mrYes; afterwards the tree
    // holds no catalog.
    EXPECT_EQ(CloseCatalog(cat, true), mrYes); // not modified: closed
    EXPECT_EQ(t.Tree.Count(), 0);
}

TEST(CatalogClose, CloseAllGoesBackwardsAndStopsAtCancel) {
    TScriptedMessages messages;
    TCatalogTree t;
    int closedWindows = 0;
    CatalogHooks().CloseResultWindows = [&] { ++closedWindows; };
    t.NewCatalog("One");
    t.NewCatalog("Two");
    t.NewCatalog("Three");
    // Answers go to the prompts in order: Three comes first, then Two, which shows that the walk
    // runs from the last catalog back.
    messages.Answer(mrNo);
    messages.Answer(mrCancel);
    EXPECT_EQ(CloseAllCatalogs(true), mrCancel);
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(messages.Shown()[0].Text, "Save changes to catalog \"Three\" ?");
    EXPECT_EQ(messages.Shown()[0].Caption, "Confirm");
    EXPECT_EQ(messages.Shown()[0].Icon, TMsgIcon::Question);
    EXPECT_EQ(messages.Shown()[0].Buttons, unsigned(mbYesNoCancel));
    EXPECT_EQ(messages.Shown()[1].Text, "Save changes to catalog \"Two\" ?");
    // Three closed after No, and Cancel on Two stopped the walk, leaving Two and One open and no
    // result windows closed.
    ASSERT_EQ(t.Tree.Count(), 2);
    EXPECT_EQ(closedWindows, 0);

    // Without asking, the rest close unsaved; the last one closes the windows.
    EXPECT_EQ(CloseAllCatalogs(false), mrNo);
    EXPECT_EQ(t.Tree.Count(), 0);
    EXPECT_EQ(closedWindows, 1);
    // With no catalog to close, the call returns mrCancel.
    EXPECT_EQ(CloseCatalog(nullptr, true), mrCancel);
}

TEST(CatalogClose, QuerySaveAllStopsOnCancelAndFailedSave) {
    TScriptedMessages messages;
    TCatalogTree t;
    // With no catalogs open, nothing is asked and the result is mrYes.
    EXPECT_EQ(QuerySaveAllCatalogs(), mrYes);
    t.NewCatalog("One");
    TTreeNode* two = t.NewCatalog("Two");
    // Two is unmodified, so only Three and One are asked about.
    Cat(two)->Modified = 0;
    t.NewCatalog("Three");
    messages.Answer(mrNo);
    messages.Answer(mrNo);
    EXPECT_EQ(QuerySaveAllCatalogs(), mrNo);
    EXPECT_EQ(messages.Shown().size(), 2u);

    messages.Clear();
    messages.Answer(mrYes);
    messages.CancelFile(); // never saved: the dialog asks for a name
    // Yes leads to the file dialog; cancelling it makes the whole query mrCancel after just one
    // prompt.
    EXPECT_EQ(QuerySaveAllCatalogs(), mrCancel);
    EXPECT_EQ(messages.Shown().size(), 1u);
}

} // namespace
