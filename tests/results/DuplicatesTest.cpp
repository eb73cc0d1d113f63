// The duplicate search: grouping by exactly the checked keys, the archive
// box, disks, slots already taken, Cancel during the grouping and a long
// run of equal keys.
#include "results/Duplicates.h"
#include "core/CatalogReader.h"
#include "core/CatalogTestSupport.h"
#include "core/CatalogWriter.h"
#include "core/Media.h"
#include "core/Utils.h"
#include "results/SearchEngine.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

namespace {

using TGroups = std::vector<std::vector<std::string>>;

class DuplicateSearchTest : public ::testing::Test {
protected:
    DuplicateSearchTest() { InstallSearchHooks(); }
    ~DuplicateSearchTest() override {
        Engine().Cancel();
        Engine().DuplicatesList.Clear();
        Engine().OnStatus = nullptr;
    }
    static TSearchEngine& Engine() { return SearchEngine(); }

    // Disk "D1": x.txt (10), A/X.TXT (10), A/y.bin (10), A/z.dat (20),
    // Z.zip (an archive, 999 bytes, members x.txt (10) and q.txt (20));
    // disk "D2": x.txt (20). Serial numbers differ, so the disks are no
    // duplicates of each other.
    TTreeNode* OpenSample() {
        TTreeNode* cat = T.NewCatalog("C");
        TTreeNode* d1 = T.AddDisk(cat, "D1");
        Disk(d1)->SerialNumber = 1;
        T.AddFile(d1, "x.txt", "", 10);
        TTreeNode* a = T.AddFolder(d1, "A", 40 * 10000);
        T.AddFile(a, "X.TXT", "", 10);
        T.AddFile(a, "y.bin", "", 10);
        T.AddFile(a, "z.dat", "", 20);
        TTreeNode* z = T.AddFolder(d1, "Z.zip", 999 * 10000);
        Folder(z)->KindFlags |= kfArchive;
        T.AddFile(z, "x.txt", "", 10)->KindFlags |= kfArchive;
        T.AddFile(z, "q.txt", "", 20)->KindFlags |= kfArchive;
        TTreeNode* d2 = T.AddDisk(cat, "D2");
        Disk(d2)->SerialNumber = 2;
        T.AddFile(d2, "x.txt", "", 20);
        for (TTreeNode* d : {d1, d2})
            Disk(d)->KindFlags |= kfInScope;
        const QString file = Dir.File("dup.ctf");
        WriteCatalogFile(cat, file, false);
        DeleteCatalogNode(cat);
        return OpenCatalogFile(T.Tree, file);
    }

    static std::string Path(const TItemHeader* rec) {
        const TTreeNode* node = rec->Node;
        std::string path = ItemKind(rec->KindFlags) == ikFile ? std::string(ItemName(rec)) : "";
        for (; node && node->Parent(); node = node->Parent())
            path = node->Text() + (path.empty() ? "" : "/") + path;
        return path;
    }

    // The groups of the duplicates list (a group: its first item and the
    // following items the same as it). Where the last search's groups end,
    // as the engine tells, is where they do.
    static TGroups Groups(const TDuplicateKeys& keys) {
        TGroups groups;
        std::vector<int> ends;
        const auto& items = Engine().DuplicatesList.Items();
        size_t first = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            if (i == 0 || !SameDuplicateItems(items[first], items[i], keys)) {
                if (i > 0) ends.push_back(int(i));
                groups.emplace_back();
                first = i;
            }
            groups.back().push_back(Path(items[i]));
        }
        if (!items.empty()) ends.push_back(int(items.size()));
        const std::vector<int>& told = Engine().GroupEnds();
        EXPECT_LE(told.size(), ends.size());
        if (told.size() <= ends.size()) {
            EXPECT_EQ(told, std::vector<int>(ends.end() - ptrdiff_t(told.size()), ends.end()));
        }
        return groups;
    }

    TGroups Run(const TDuplicateKeys& keys, bool folders = true, bool disks = false) {
        TCriteriaInput in;
        in.SearchFolders = folders;
        in.SearchDisks = disks;
        EXPECT_TRUE(
            Engine().StartDuplicates(PrepareCriteria(in), keys, TSearchEngine::ScopeOf(T.Tree)));
        Engine().WaitForEnd();
        EXPECT_EQ(Engine().CurrentSlot, 2);
        return Groups(keys);
    }

    static TDuplicateKeys Keys(bool name, bool size, bool skipArchives = true) {
        TDuplicateKeys k;
        k.Name = name;
        k.Size = size;
        k.SkipArchiveContents = skipArchives;
        return k;
    }

    TTestDir Dir;
    TCatalogTree T;
};

TEST_F(DuplicateSearchTest, GroupsByExactlyTheCheckedKeys) {
    OpenSample();
    struct TCase {
        TDuplicateKeys Keys;
        TGroups Expected;
    } cases[] = {
        {Keys(true, true), {{"D1/x.txt", "D1/A/X.TXT"}}},
        // Size alone: different names, same size.
        {Keys(false, true), {{"D1/x.txt", "D1/A/X.TXT", "D1/A/y.bin"}, {"D1/A/z.dat", "D2/x.txt"}}},
        // Name alone: same name (ASCII case ignored), different sizes.
        {Keys(true, false), {{"D1/x.txt", "D1/A/X.TXT", "D2/x.txt"}}},
        // The box off takes the archive's members too.
        {Keys(true, true, false), {{"D1/x.txt", "D1/A/X.TXT", "D1/Z.zip/x.txt"}}},
        {Keys(false, true, false),
         {{"D1/x.txt", "D1/A/X.TXT", "D1/A/y.bin", "D1/Z.zip/x.txt"},
          {"D1/A/z.dat", "D1/Z.zip/q.txt", "D2/x.txt"}}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Run(c.Keys), c.Expected) << c.Keys.Name << c.Keys.Size;
        EXPECT_EQ(Engine().ItemsChecked(), Engine().ItemsTotal());
        Engine().DuplicatesList.Clear();
    }
    // A file 40 bytes large is the same by size as folder A (its total).
    TTreeNode* root = T.Tree.TopLevel().front()->Item(0);
    LoadFileList(root);
    root->Data->Next->Size = 40;
    const TGroups groups = Run(Keys(false, true));
    EXPECT_NE(std::find(groups.begin(), groups.end(), std::vector<std::string>{"D1/x.txt", "D1/A"}),
              groups.end());
}

TEST_F(DuplicateSearchTest, TakenRecordsStayOutAndListsAreFreedAtTheEnd) {
    TTreeNode* cat = OpenSample();
    EXPECT_EQ(Run(Keys(true, true)).size(), 1u);
    // Again without clearing: the records in the list are no candidates.
    Run(Keys(true, true));
    EXPECT_EQ(Engine().HitCount(), 0);
    EXPECT_EQ(Engine().Candidates(), 5); // A, Z.zip, y.bin, z.dat, D2/x.txt
    EXPECT_EQ(Engine().DuplicatesList.Count(), 2);
    // Lists with a hit stay; the others were freed when the search ended.
    TTreeNode* d1 = cat->Item(0);
    EXPECT_TRUE(Disk(d1)->FilesLoaded);
    EXPECT_FALSE(Disk(cat->Item(1))->FilesLoaded);
    EXPECT_FALSE(Folder(d1->Item(1))->FilesLoaded); // the archive, not searched into
}

TEST_F(DuplicateSearchTest, DisksAreTheSameBySerialLabelMediaAndCapacity) {
    TTreeNode* cat = T.NewCatalog("C");
    std::vector<TTreeNode*> disks;
    const uint8_t media[] = {mtHardDisk, mtHardDisk, mtCDROM, mtHardDisk};
    for (int i = 0; i < 4; ++i) {
        disks.push_back(T.AddDisk(cat, std::string("Disk").append(std::to_string(i))));
        TDiskRecord* d = Disk(disks.back());
        d->SerialNumber = i == 3 ? 99 : 7;
        d->VolumeLabel.Assign("DATA");
        d->MediaType = media[i];
        d->KindFlags |= kfInScope;
    }
    TDuplicateKeys keys = Keys(false, true);
    TCriteriaInput in;
    ASSERT_TRUE(
        Engine().StartDuplicates(PrepareCriteria(in), keys, TSearchEngine::ScopeOf(T.Tree)));
    Engine().WaitForEnd();
    // The optical disk's media do not match; disk 3 has another serial.
    EXPECT_EQ(Groups(keys), (TGroups{{"Disk0", "Disk1"}}));
}

// Disks of a damaged catalog whose geometry stands at the stored limit: the
// capacity saturates, and disks alike in all else are still the same.
TEST_F(DuplicateSearchTest, DisksOfGeometryAtTheLimitCompareWithoutOverflow) {
    TTreeNode* cat = T.NewCatalog("C");
    const struct {
        uint32_t Serial;
        uint32_t Geometry; // sector size, sectors per cluster and clusters
    } disks[] = {{5, 0x7FFFFFFF}, {5, 0x7FFFFFFF}, {6, 0x7FFFFFFF}, {6, 0x10000}};
    for (size_t i = 0; i < std::size(disks); ++i) {
        TDiskRecord* d = Disk(T.AddDisk(cat, "Disk" + std::to_string(i)));
        d->SerialNumber = disks[i].Serial;
        d->BytesPerSector = d->SectorsPerCluster = disks[i].Geometry;
        d->TotalClusters = int32_t(disks[i].Geometry);
        d->KindFlags |= kfInScope;
    }
    TDuplicateKeys keys = Keys(false, true);
    TCriteriaInput in;
    ASSERT_TRUE(
        Engine().StartDuplicates(PrepareCriteria(in), keys, TSearchEngine::ScopeOf(T.Tree)));
    Engine().WaitForEnd();
    EXPECT_EQ(Groups(keys), (TGroups{{"Disk0", "Disk1"}}));
}

TEST_F(DuplicateSearchTest, NoKeyShowsTheMessageAndCollectsNothing) {
    OpenSample();
    TScriptedMessages messages;
    messages.Answer(mrOk);
    TCriteriaInput in;
    EXPECT_FALSE(Engine().StartDuplicates(PrepareCriteria(in), Keys(false, false),
                                          TSearchEngine::ScopeOf(T.Tree)));
    EXPECT_FALSE(Engine().Searching());
    EXPECT_EQ(messages.Texts(),
              QStringList{"Please select at least one criteria for duplicate files."});
    EXPECT_EQ(Engine().DuplicatesList.Count(), 0);
}

// Records made here, without a catalog.
class TLooseFiles {
public:
    TFileRecord* Add(const std::string& name, int32_t size) {
        TFileRecord* f = NewFileRecord(name);
        f->Size = size;
        m_files.push_back(f);
        return f;
    }
    ~TLooseFiles() {
        for (TFileRecord* f : m_files)
            FreeFileRecord(f);
    }

private:
    std::vector<TFileRecord*> m_files;
};

TEST(DuplicateGrouper, CancelStopsTheGrouping) {
    TLooseFiles files;
    TDuplicateGrouper grouper(TDuplicateKeys{});
    for (int i = 0; i < 1000; ++i)
        grouper.Add(files.Add(std::string("n").append(std::to_string(i % 500)), 1));
    grouper.Sort();
    int polls = 0, groups = 0;
    EXPECT_FALSE(grouper.Emit([&] { return ++polls > 10; },
                              [&](const std::vector<TItemHeader*>&) { ++groups; }));
    EXPECT_EQ(groups, 10);
}

TEST(DuplicateGrouper, LongRunsOfEqualKeysStayLinear) {
    // 100,000 equal sizes: by size alone one group; by name and size (names
    // all different but one pair) a single group of two. A pass comparing
    // every pair of such a run would take minutes.
    TLooseFiles files;
    TDuplicateKeys bySize;
    bySize.Name = false;
    TDuplicateGrouper sizes(bySize), namesAndSizes(TDuplicateKeys{});
    for (int i = 0; i < 100000; ++i) {
        TFileRecord* f =
            files.Add(std::string("file").append(std::to_string(i == 99999 ? 0 : i)), 4096);
        sizes.Add(f);
        namesAndSizes.Add(f);
    }
    std::vector<size_t> found;
    for (TDuplicateGrouper* g : {&sizes, &namesAndSizes}) {
        g->Sort();
        int64_t handled = 0;
        EXPECT_TRUE(g->Emit(
            {}, [&](const std::vector<TItemHeader*>& group) { found.push_back(group.size()); },
            [&](int64_t n) { handled += n; }));
        EXPECT_EQ(handled, 100000);
    }
    EXPECT_EQ(found, (std::vector<size_t>{100000, 2}));
}

// Groups come out by first-character bucket, then size (negative folder
// sizes first, then up to the largest), then date; each group in the order
// its items were added. Every byte of the size and the date decides.
TEST(DuplicateGrouper, GroupsComeOutByBucketSizeAndDate) {
    TCatalogTree t;
    TTreeNode* disk = t.AddDisk(t.NewCatalog("C"), "D");
    struct TItem {
        const char* Name;
        int64_t Size; // bytes x 10000; a folder when not a multiple of 10000
        uint32_t Date;
    };
    // In the order they come out.
    const TItem order[] = {
        {"apple", -50001, 5},
        {"avocado", 0, 0},
        {"apricot", 0, 1},
        {"almond", 0, 0x100},
        {"acorn", 0, 0x1000000},
        {"anise", 10000, 0},
        {"arugula", 2560000, 0},
        {"aubergine", 2570000, 0},
        {"asparagus", 655360000, 0},
        {"artichoke", 42949672950000, 0},
        {"amaranth", 100000000000000001, 0},
        {"banana", -1, 0},
        {"berry", 10000, 0},
        {"7up", 10000, 0},
        {"_x", 0, 0},
    };
    TDuplicateKeys keys;
    keys.Date = true;
    TDuplicateGrouper grouper(keys);
    TLooseFiles files;
    // Added from the back, twice each: the sort has to do all the work.
    for (int copy = 0; copy < 2; ++copy)
        for (int i = int(std::size(order)) - 1; i >= 0; --i) {
            const TItem& item = order[i];
            TItemHeader* rec = nullptr;
            if (item.Size % 10000 != 0) {
                TTreeNode* node = t.AddFolder(disk, item.Name, item.Size);
                Folder(node)->Modified = item.Date;
                rec = node->Data;
            } else {
                TFileRecord* f = files.Add(item.Name, int32_t(uint32_t(item.Size / 10000)));
                f->Modified = item.Date;
                rec = f;
            }
            grouper.Add(rec);
        }
    grouper.Sort();
    std::vector<std::string> names;
    grouper.Emit({}, [&](const std::vector<TItemHeader*>& group) {
        ASSERT_EQ(group.size(), 2u);
        names.emplace_back(DuplicateName(group[0]));
    });
    std::vector<std::string> expected;
    for (const TItem& item : order)
        expected.emplace_back(item.Name);
    EXPECT_EQ(names, expected);
}

TEST(DuplicateGrouper, BucketsByFirstCharacter) {
    EXPECT_EQ(DuplicateBucket("apple"), 0);
    EXPECT_EQ(DuplicateBucket("Zed"), 25);
    EXPECT_EQ(DuplicateBucket("7up"), 26);
    EXPECT_EQ(DuplicateBucket("_x"), 27);
    EXPECT_EQ(DuplicateBucket(""), 27);
}

} // namespace
