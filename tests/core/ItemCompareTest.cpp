/*
 * Tests for the item ordering code: the pairwise CompareItems, the list sort SortItemList that
 * works from precomputed keys, ReverseItemList, and the sort state and commands behind the
 * buttons, menu and list-view columns. CompareFixture builds a tree holding one catalog, disks
 * under it and folders under the first disk. Files are plain records kept outside the tree. Its
 * Sorted helper runs both sort paths on the same list and expects identical results. The global
 * CompareEnv and SortContext are reset before and after each test. SortCommandFixture adds a
 * TMainSortState and a TSortHooks whose callbacks only count calls or record them.
 */
#include "core/ItemCompare.h"
#include "core/TreeNode.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <random>

namespace {

// A small catalog: one catalog, two disks, folders and files hanging from a
// tree, all freed at the end.
class CompareFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // CompareEnv and SortContext are process-wide, so a BackRecord, ArchiveFolderSort or
        // ItemText set by one test would carry into the next without this reset; TearDown repeats
        // it.
        CompareEnv() = TCompareEnv();
        SortContext() = TSortContext();
        catalog = NewCatalogRecord();
        // The catalog node sits at the root (null parent), and the record points back at its node;
        // Disk later hangs disks from catalogNode.
        catalogNode = tree.AddChild(nullptr, "Cat", catalog);
        catalog->Node = catalogNode;
    }
    void TearDown() override {
        // Files are freed first and the catalog last; File never adds a tree node, so these
        // records are only reached through the vectors.
        for (TFileRecord* f : files)
            FreeFileRecord(f);
        for (TFolderRecord* f : folders)
            FreeFolderRecord(f);
        for (TDiskRecord* d : disks)
            FreeDiskRecord(d);
        FreeCatalogRecord(catalog);
        CompareEnv() = TCompareEnv();
        SortContext() = TSortContext();
    }
    // With 512-byte sectors and 8 sectors per cluster a cluster is 4096 bytes, so the default 100
    // clusters is 409600 bytes and 0x7FFFFFF0 clusters runs far past 32 bits.
    TDiskRecord* Disk(const char* name, uint32_t clusters = 100) {
        TDiskRecord* d = NewDiskRecord();
        d->Node = tree.AddChild(catalogNode, name, d);
        d->BytesPerSector = 512;
        d->SectorsPerCluster = 8;
        d->TotalClusters = int32_t(clusters);
        disks.push_back(d);
        return d;
    }
    TFolderRecord* Folder(const char* name, int64_t bytes = 0, bool archive = false) {
        TFolderRecord* f = NewFolderRecord();
        // Folders hang under the first disk made, or directly under the catalog if no disk exists
        // yet.
        TTreeNode* parent = disks.empty() ? catalogNode : disks.front()->Node;
        f->Node = tree.AddChild(parent, name, f);
        // Folder sizes are kept in ten-thousandths of a byte: a 50-byte folder stores 500000,
        // which leaves room for the fractional sizes set later.
        f->Size = bytes * 10000;
        if (archive) f->KindFlags |= kfArchive;
        folders.push_back(f);
        return f;
    }
    TFileRecord* File(const char* name, uint32_t size = 0, uint32_t modified = 0) {
        TFileRecord* f = NewFileRecord(name);
        // A size of 0x80000000 or above becomes negative in the int32_t field, so the size key
        // must read it back as unsigned to sort such files last.
        f->Size = int32_t(size);
        f->Modified = modified;
        files.push_back(f);
        return f;
    }
    // Only the key and direction are set; SortListKind and SortColumn keep their defaults.
    TSortContext Key(uint8_t key, bool reverse = false) {
        TSortContext c;
        c.SortKey = key;
        c.SortReverse = reverse;
        return c;
    }
    // Sorts with both paths (pairwise CompareItems and precomputed keys) and
    // checks that they agree.
    std::vector<TItemHeader*> Sorted(std::vector<TItemHeader*> list, const TSortContext& c) {
        // stable_sort keeps equal items in input order. SortItemList has to produce exactly that
        // list, so ties must also keep their order in the key-based path.
        std::vector<TItemHeader*> pairwise = list;
        std::stable_sort(pairwise.begin(), pairwise.end(),
                         [&](auto* a, auto* b) { return CompareItems(a, b, c) < 0; });
        SortItemList(list, c);
        // EXPECT rather than ASSERT, so a mismatch is reported and the SortItemList result is
        // still returned to the caller.
        EXPECT_EQ(list, pairwise);
        return list;
    }

    TTreeNodes tree;
    TCatalogRecord* catalog = nullptr;
    TTreeNode* catalogNode = nullptr;
    std::vector<TDiskRecord*> disks;
    std::vector<TFolderRecord*> folders;
    std::vector<TFileRecord*> files;
};

TEST_F(CompareFixture, BackRecordFirstInBothDirectionsAndEqualToItself) {
    TFolderRecord* back = Folder("..");
    // The ".." folder becomes the back record through CompareEnv. The checks below show it equals
    // itself and comes before every other item whether or not the order is reversed.
    CompareEnv().BackRecord = back;
    TFileRecord* a = File("a");
    TFolderRecord* f = Folder("f");
    for (bool reverse : {false, true}) {
        const TSortContext c = Key(0, reverse);
        EXPECT_EQ(CompareItems(back, back, c), 0);
        for (TItemHeader* other : std::initializer_list<TItemHeader*>{a, f}) {
            EXPECT_LT(CompareItems(back, other, c), 0);
            EXPECT_GT(CompareItems(other, back, c), 0);
        }
        EXPECT_EQ(Sorted({a, f, back}, c).front(), back);
    }
}

TEST_F(CompareFixture, KindOrderAndReverse) {
    TDiskRecord* d = Disk("D");
    TFolderRecord* f = Folder("F");
    TFileRecord* a = File("A");
    // Unreversed, the kinds run catalog, disk, folder, file, whatever order the input list has.
    EXPECT_EQ(Sorted({a, f, catalog, d}, Key(0)), (std::vector<TItemHeader*>{catalog, d, f, a}));
    // Reversed: files before folders before disks.
    EXPECT_EQ(Sorted({d, catalog, a, f}, Key(0, true)),
              (std::vector<TItemHeader*>{a, f, d, catalog}));
}

TEST_F(CompareFixture, EachFileKey) {
    // name, size, DOS date-time, attributes, description
    TFileRecord* a = File("beta.TXT", 300, 0x5A210000 | (10 << 11));
    TFileRecord* b = File("Alpha.zip", 20, 0x5A220000 | (9 << 11));
    TFileRecord* c = File("gamma.txt", 1000, 0x5A200000 | (11 << 11));
    // 0xFFFFFFF0 is stored as a negative int32_t but must still sort as the largest size.
    TFileRecord* d = File("README", 0xFFFFFFF0u, 0x5A230000); // over 2 GiB, midnight
    a->Attributes = 0x20;
    b->Attributes = 0x01;
    c->Attributes = 0x21;
    d->Attributes = 0x00;
    SetRecordText(a->Description, "b");
    SetRecordText(c->Description, "A");
    SetRecordText(d->Description, "_");
    const std::vector<TItemHeader*> all{a, b, c, d};
    struct Case {
        uint8_t key;
        std::vector<TItemHeader*> expected;
    } cases[] = {
        {0, {b, a, c, d}},
        {1, {d, a, c, b}}, // no extension first; equal extensions by name
        {2, {b, a, c, d}}, // sizes unsigned
        {3, {c, a, b, d}},
        {4, {d, b, a, c}}, // time of day only
        {5, {d, b, a, c}},
        {6, {b, c, a, d}},  // none, "A", "b", "_": ASCII letters folded, "_" after them
        {12, {a, b, c, d}}, // no such key: all equal, order kept
    };
    // Key 0 compares names without case (Alpha, beta, gamma, README). Key 1 puts README, which has
    // no extension, first and then breaks the TXT/txt tie by name. Key 2 sorts sizes 20, 300, 1000
    // and 0xFFFFFFF0. Key 5 sorts attributes 0x00, 0x01, 0x20 and 0x21. Key 12 ties everything, so
    // the input order survives.
    for (const Case& k : cases)
        EXPECT_EQ(Sorted(all, Key(k.key)), k.expected) << "key " << int(k.key);
}

TEST_F(CompareFixture, IgnorableExtensionTiesWithNoExtensionInBothSorts) {
    // The collation ignores control characters, so the extension "\x01"
    // equals a missing one and the names decide, in the list sort as well.
    TFileRecord* c = File("c");
    TFileRecord* b = File("b.\x01");
    TFileRecord* a = File("a.");
    // With key 1, "a." has an empty extension, "b.\x01" an ignorable one and "c" none. All three
    // tie, and the names reverse the c, b, a input to a, b, c.
    EXPECT_EQ(Sorted({c, b, a}, Key(1)), (std::vector<TItemHeader*>{a, b, c}));
}

TEST_F(CompareFixture, DatesAfter2043SortLast) {
    // Year field 64 (2044) sets the top bit of the packed value.
    TFileRecord* late = File("late", 0, (64u << 25) | (1 << 21) | (1 << 16));
    TFileRecord* early = File("early", 0, (10u << 25) | (1 << 21) | (1 << 16));
    EXPECT_LT(CompareItems(early, late, Key(3)), 0);
}

TEST_F(CompareFixture, ArchiveFoldersAmongFilesBySize) {
    // Sizes in bytes: real 50, arc 10000, small 9000, big 11000. Without the setting the folders
    // come first, smaller one first.
    TFolderRecord* real = Folder("zreal", 50);
    TFolderRecord* arc = Folder("pack.zip", 10000, true);
    TFileRecord* small = File("a", 9000);
    TFileRecord* big = File("b", 11000);
    // Sorted as separate kinds without the setting.
    EXPECT_EQ(Sorted({big, arc, small, real}, Key(2)),
              (std::vector<TItemHeader*>{real, arc, small, big}));
    // With ArchiveFolderSort on, the archive folder sorts among the files by size (9000 < 10000 <
    // 11000). The plain folder stays in front.
    CompareEnv().ArchiveFolderSort = true;
    EXPECT_EQ(Sorted({big, arc, small, real}, Key(2)),
              (std::vector<TItemHeader*>{real, small, arc, big}));
    // Fixed-point sizes keep the order transitive: an archive folder one
    // ten-thousandth of a byte bigger than a file's size sorts after it.
    TFolderRecord* arc2 = Folder("b.zip", 0, true);
    // Fixed-point 90000001 against the file's 9000 bytes, or 90000000, puts arc2 after small in
    // both argument orders. That agreement is what keeps the order transitive.
    arc2->Size = int64_t(9000) * 10000 + 1;
    EXPECT_LT(CompareItems(small, arc2, Key(2)), 0);
    EXPECT_GT(CompareItems(arc2, small, Key(2)), 0);
}

TEST_F(CompareFixture, DiskKeys) {
    TDiskRecord* a = Disk("b-disk", 100);
    TDiskRecord* b = Disk("A-disk", 0x7FFFFFF0); // capacity beyond 2 GB
    a->MediaType = 10;
    b->MediaType = 5;
    a->VolumeLabel.Assign("zeta");
    b->VolumeLabel.Assign("Alpha");
    a->LastUpdated = 45000.5;
    b->LastUpdated = 45000.25;
    a->FreeClusters = 50;
    b->FreeClusters = 10;
    const std::vector<TItemHeader*> all{a, b};
    // Disk b is ahead on every field except capacity: name, media type 5 against 10, label Alpha
    // against zeta, free clusters 10 against 50, and update time 45000.25 against 45000.5. So only
    // key 3 (capacity) puts a first, and that also shows b's very large capacity did not wrap
    // around.
    EXPECT_EQ(Sorted(all, Key(0)).front(), b);
    EXPECT_EQ(Sorted(all, Key(1)).front(), b);
    EXPECT_EQ(Sorted(all, Key(2)).front(), b);
    EXPECT_EQ(Sorted(all, Key(3)).front(), a);
    EXPECT_EQ(Sorted(all, Key(4)).front(), b);
    EXPECT_EQ(Sorted(all, Key(5)).front(), b);
}

TEST_F(CompareFixture, ColumnMapsOfUserListAndSearch) {
    TFileRecord* a = File("a", 5);
    TFileRecord* b = File("b", 1);
    TSortContext c;
    c.SortListKind = slkSearchResults;
    c.SortColumn = 2; // "Size" in the search results
    // In search results column 2 is the size, and a's 5 is bigger than b's 1. Column 0 orders by
    // name.
    EXPECT_GT(CompareItems(a, b, c), 0);
    c.SortColumn = 0;
    EXPECT_LT(CompareItems(a, b, c), 0);
    c.SortListKind = slkUserList;
    c.SortColumn = 2;
    // The user list also maps column 2 to size, so a still sorts after b.
    EXPECT_GT(CompareItems(a, b, c), 0);
    // Text columns go through the item-text routine.
    CompareEnv().ItemText = [&](const TItemHeader* item, int id) {
        EXPECT_EQ(id, 8);
        // Only a few columns go through ItemText, with the routine's id (8 here) rather than the
        // column index.
        return item == a ? QStringLiteral("Zip") : QStringLiteral("cd");
    };
    c.SortColumn = 5; // media type
    // "Zip" after "cd" shows the text is compared with case folded, since plain byte order would
    // put the capital Z first. The list sort agrees.
    EXPECT_GT(CompareItems(a, b, c), 0);
    std::vector<TItemHeader*> list{a, b};
    SortItemList(list, c);
    EXPECT_EQ(list.front(), b);
}

TEST_F(CompareFixture, StrictWeakOrderingOverMixedList) {
    Disk("d1");
    // Names and archive names that differ only in case, and a file and an archive folder both
    // called x.zip, give many ties to test the ordering laws on.
    Disk("D1");
    CompareEnv().ArchiveFolderSort = true;
    TFolderRecord* back = Folder("..");
    CompareEnv().BackRecord = back;
    Folder("x.zip", 10, true);
    Folder("X.ZIP", 10, true);
    Folder("sub", 10);
    File("x.zip", 10);
    File("x", 10);
    File("y", 0);
    // A null entry is part of the list, so CompareItems must accept null on either side.
    std::vector<TItemHeader*> all{catalog, nullptr, back};
    for (auto* d : disks)
        all.push_back(d);
    for (auto* f : folders)
        all.push_back(f);
    for (auto* f : files)
        all.push_back(f);
    for (uint8_t key = 0; key < 8; ++key)
        for (bool reverse : {false, true}) {
            const TSortContext c = Key(key, reverse);
            for (auto* x : all) {
                // Every item ties with itself. Below, x before y must hold exactly when y after x,
                // and "not after" must be transitive across every triple.
                EXPECT_EQ(CompareItems(x, x, c), 0);
                for (auto* y : all) {
                    const int xy = CompareItems(x, y, c);
                    EXPECT_EQ(xy<0, CompareItems(y, x, c)> 0);
                    for (auto* z : all) {
                        if (xy <= 0 && CompareItems(y, z, c) <= 0) {
                            EXPECT_LE(CompareItems(x, z, c), 0) << int(key);
                        }
                    }
                }
            }
            // nil last, ".." first
            const auto sorted = Sorted(all, c);
            EXPECT_EQ(sorted.front(), back);
            EXPECT_EQ(sorted.back(), nullptr);
        }
}

// Random record sets: for every list kind, key (or column) and direction,
// CompareItems is a strict weak ordering (irreflexive, antisymmetric,
// transitive, and "neither before the other" transitive too), and the list
// sort with precomputed keys gives the order the pairwise comparison gives.
TEST_F(CompareFixture, RandomRecordSetsAreStrictlyWeaklyOrdered) {
    // Pieces that make ties, case and accent variants, dots, a control
    // character (ignored by the collation) and empty extensions.
    static const char* const pieces[] = {"a", "A",  "b", "\xC3\xA9", "E",    "e",     ".", "_",
                                         "1", "10", "2", " ",        "\x01", ".\x01", "z"};
    // A null description leaves the field unset, which differs from the empty string entry.
    static const char* const descriptions[] = {nullptr, "", "a", "A", "_", "b", "\x01"};
    // Fixed seeds make each run build the same records, so a reported round and key can be
    // reproduced.
    std::mt19937 random(7);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto name = [&] {
        std::string s;
        for (int n = 1 + pick(4); n > 0; --n)
            s += pieces[pick(int(std::size(pieces)))];
        return s;
    };
    auto modified = [&] {
        // Dates include zero, one with the top bit set and all ones. OR-ing in 0 to 2 changes only
        // the lowest bits, making near-ties.
        static const uint32_t dates[] = {0, 0x5A210000, 0x5A215000, 0x80210000, 0xFFFFFFFF};
        return dates[pick(5)] | uint32_t(pick(3));
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<TItemHeader*> all{catalog, nullptr};
        for (int i = 0; i < 4; ++i) {
            // Cluster counts of 0, 0x40000000 or 0x80000000 push capacities far past 32 bits.
            TDiskRecord* d = Disk(name().c_str(), uint32_t(pick(3)) * 0x40000000u);
            d->MediaType = uint8_t(pick(3));
            d->VolumeLabel.Assign(name());
            d->FreeClusters = pick(3);
            // Negative zero is mixed with whole-day values as the update time.
            d->LastUpdated = pick(3) == 0 ? -0.0 : 45000.0 + pick(3);
            if (const char* text = descriptions[pick(7)]) SetRecordText(d->Description, text);
            all.push_back(d);
        }
        for (int i = 0; i < 8; ++i) {
            TFolderRecord* f = Folder(name().c_str(), pick(3) * 1000, pick(2) == 0);
            // Adds one ten-thousandth of a byte, so folders can differ from files of the same
            // whole size.
            f->Size += pick(2); // a fraction of a byte
            f->Modified = modified();
            // 0x10 is the directory attribute bit; 0x01 is set on some folders and not others.
            f->Attributes = uint8_t(0x10 | pick(2));
            if (const char* text = descriptions[pick(7)]) SetRecordText(f->Description, text);
            all.push_back(f);
        }
        for (int i = 0; i < 18; ++i) {
            // Sizes on both sides of 2^31, where the int32_t field in File changes sign.
            static const uint32_t sizes[] = {0, 1000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
            TFileRecord* f = File(name().c_str(), sizes[pick(5)], modified());
            f->Attributes = uint8_t(pick(3));
            if (const char* text = descriptions[pick(7)]) SetRecordText(f->Description, text);
            all.push_back(f);
        }
        // The back record is picked at random among this round's folders, so it may also be an
        // archive folder.
        CompareEnv().BackRecord = folders[size_t(pick(int(folders.size())))];
        CompareEnv().ArchiveFolderSort = round % 2 == 1;
        // The text depends only on the item and the id, so it is stable throughout the round. The
        // hash is shifted right by 4 to drop low bits that allocation alignment keeps fixed. It
        // gives just three digits with an x or X, so many rows tie or differ only in case.
        CompareEnv().ItemText = [](const TItemHeader* item, int id) {
            const size_t h = std::hash<const void*>()(item) >> 4;
            return QString::number(int((h + size_t(id)) % 3)) + (h % 2 ? "x" : "X");
        };
        // n is 32: the catalog, a null entry, 4 disks, 8 folders and 18 files. Each context fills
        // a 32 by 32 matrix of signs once instead of calling CompareItems n³ times in the checks.
        const size_t n = all.size();
        std::vector<int> matrix(n * n);
        for (uint8_t kind = 0; kind < 4; ++kind)
            for (int key = 0; key < 13; ++key)
                for (bool reverse : {false, true}) {
                    // key serves as both SortKey and SortColumn, so every list kind from 0 to 3
                    // sees keys and columns 0 to 12, including ones no field maps to.
                    TSortContext c = Key(uint8_t(key), reverse);
                    c.SortListKind = kind;
                    c.SortColumn = key;
                    const std::string where = "round " + std::to_string(round) + " kind " +
                                              std::to_string(kind) + " key " + std::to_string(key) +
                                              " reverse " + std::to_string(reverse);
                    for (size_t i = 0; i < n; ++i)
                        for (size_t j = 0; j < n; ++j) {
                            const int r = CompareItems(all[i], all[j], c);
                            matrix[i * n + j] = r < 0 ? -1 : (r > 0 ? 1 : 0);
                        }
                    int faults = 0;
                    // Scanning stops after three faults, which keeps the failure output short.
                    for (size_t i = 0; i < n && faults < 3; ++i) {
                        if (matrix[i * n + i] != 0) ++faults;
                        for (size_t j = 0; j < n; ++j) {
                            const int ij = matrix[i * n + j];
                            if (ij != -matrix[j * n + i]) ++faults;
                            for (size_t k = 0; k < n; ++k) {
                                const int jk = matrix[j * n + k], ik = matrix[i * n + k];
                                // The first test is transitivity of "before"; the second is
                                // transitivity of "tied", the part a plain comparison of one field
                                // would not ensure.
                                if ((ij < 0 && jk < 0 && ik >= 0) ||
                                    (ij == 0 && jk == 0 && ik != 0))
                                    ++faults;
                            }
                        }
                    }
                    EXPECT_EQ(faults, 0) << where;
                    // The trace tags any mismatch Sorted reports with the round, kind, key and
                    // direction.
                    SCOPED_TRACE(where);
                    Sorted(all, c);
                }
    }
}

TEST_F(CompareFixture, BigListsSortAsThePairwiseComparisonDoes) {
    // Big enough for the keys to be made on several threads.
    std::mt19937 random(99);
    static const char* const stems[] = {"IMG_", "img_", "Résumé ", "zeta", "Alpha beta gamma ", ""};
    std::vector<TItemHeader*> all;
    // 6 stems × 5000 numbers × 2 extension cases allow 60000 names for 70000 files, so duplicate
    // names and case-only differences are common.
    for (int i = 0; i < 70000; ++i) {
        const std::string name = stems[random() % 6] + std::to_string(random() % 5000) +
                                 (random() % 2 ? ".TXT" : ".txt");
        all.push_back(File(name.c_str(), uint32_t(random() % 100)));
    }
    // One null entry, which must end up in the same place on both sort paths.
    all.push_back(nullptr);
    for (uint8_t key : {0, 1, 2})
        for (bool reverse : {false, true})
            Sorted(all, Key(key, reverse));
}

// The list sort decides most comparisons from a record's key held in its
// sort entry. Generated rows whose keys share long beginnings (case and
// accent variants, one extension for many names, names without extension,
// ".tar.gz", ignorable characters), folders and archives among the files,
// descriptions that differ only after their eighth byte, column texts too
// long to hold: on every column and in both directions the order is the
// one the pairwise comparison gives.
TEST_F(CompareFixture, ListSortKeepsThePairwiseOrderOnEveryColumn) {
    std::mt19937 random(44);
    auto pick = [&](size_t n) { return size_t(random() % n); };
    static const char* const stems[] = {"Vacation photo ",
                                        "vacation Photo ",
                                        "Vacation phot",
                                        "R\xC3\xA9sum\xC3\xA9 ",
                                        "Resume ",
                                        "IMG_",
                                        "img_",
                                        "a",
                                        ""};
    // The extension list holds an empty one, a bare dot and ".\x01" (which tie with a missing
    // one), a double extension and one longer than most keys.
    static const char* const exts[] = {".jpg", ".JPG",    ".jpeg", "",
                                       ".",    ".tar.gz", ".\x01", ".verylongextension"};
    auto name = [&] {
        return stems[pick(std::size(stems))] + std::to_string(pick(30)) +
               exts[pick(std::size(exts))];
    };
    // "Description one" and "Description two" share their first eight bytes. "Descript" and
    // "descripT" are that prefix alone, in two cases.
    static const char* const descriptions[] = {
        nullptr,           "",         "Description one", "DESCRIPTION ONE",
        "Description two", "Descript", "descripT",        "Description one and more"};
    auto describe = [&](char*& field) {
        if (const char* text = descriptions[pick(std::size(descriptions))])
            SetRecordText(field, text);
    };
    // Two null entries (here and after the files) must tie with each other, so stability decides
    // their relative order.
    std::vector<TItemHeader*> all{nullptr, catalog};
    for (int i = 0; i < 12; ++i) {
        TDiskRecord* d = Disk(name().c_str(), uint32_t(pick(3)) * 1000);
        d->VolumeLabel.Assign(name().substr(0, 30));
        d->MediaType = uint8_t(pick(3));
        describe(d->Description);
        all.push_back(d);
    }
    for (int i = 0; i < 300; ++i) {
        TFolderRecord* f = Folder(name().c_str(), int64_t(pick(4)) * 1000, pick(3) == 0);
        // Only the hour field varies, 0 to 3, on a fixed date.
        f->Modified = 0x5A210000u | uint32_t(pick(4)) << 11;
        f->Attributes = uint8_t(0x10 | pick(2));
        describe(f->Description);
        all.push_back(f);
    }
    for (int i = 0; i < 3000; ++i) {
        TFileRecord* f = File(name().c_str(), uint32_t(pick(5)) * 1000u,
                              0x5A210000u | uint32_t(pick(60)) << 5 | uint32_t(pick(3)) << 16);
        f->Attributes = uint8_t(pick(3));
        describe(f->Description);
        all.push_back(f);
    }
    all.push_back(nullptr);
    std::shuffle(all.begin(), all.end(), random);
    CompareEnv().BackRecord = folders[7];
    // Column texts: few values, some longer than a sort entry holds.
    const QString huge(70000, u'x');
    // About one item in 97 gets the 70000-character text, and these differ only in their last
    // character. Deciding between two of them needs more than a sort entry can hold.
    CompareEnv().ItemText = [&huge](const TItemHeader* item, int id) {
        const size_t h = std::hash<const void*>()(item) >> 4;
        if (h % 97 == 0) return huge + QString::number(h % 2);
        return QStringLiteral("Column %1 text ").arg(id) + QString::number(h % 5);
    };
    for (bool archivesAsFiles : {false, true}) {
        CompareEnv().ArchiveFolderSort = archivesAsFiles;
        // Keys 0 to 9 in both directions, once with archive folders sorted as folders and once
        // among the files.
        for (uint8_t key = 0; key <= 9; ++key)
            for (bool reverse : {false, true}) {
                SCOPED_TRACE("key " + std::to_string(key) + " reverse " + std::to_string(reverse) +
                             " archives as files " + std::to_string(archivesAsFiles));
                Sorted(all, Key(key, reverse));
            }
    }
}

TEST_F(CompareFixture, ReverseListKeepsBackFirst) {
    TFolderRecord* back = Folder("..");
    TFileRecord* a = File("a");
    TFileRecord* b = File("b");
    std::vector<TItemHeader*> list{back, a, b};
    // The back record stays in front and only the items after it are reversed.
    ReverseItemList(list, back);
    EXPECT_EQ(list, (std::vector<TItemHeader*>{back, b, a}));
    list = {a, b};
    // When the back record is not in the list, the whole list is reversed.
    ReverseItemList(list, back);
    EXPECT_EQ(list, (std::vector<TItemHeader*>{b, a}));
}

// --- Sort state and commands ---

class SortCommandFixture : public CompareFixture {
protected:
    void SetUp() override {
        CompareFixture::SetUp();
        disk = Disk("D");
        for (const char* name : {"c.txt", "a.zip", "b.doc"})
            items.push_back(File(name, uint32_t(name[0])));
        // The hook reads selected when it is called, so tests can choose the node after SetUp.
        hooks.SelectedNode = [this] { return selected; };
        hooks.ListItems = [this]() -> std::vector<TItemHeader*>& { return items; };
        hooks.TreeNodeCount = [this] { return tree.NodeCount(); };
        hooks.UpdateSortCommands = [this] { ++refreshes; };
        // This records which node would have its children sorted and does not reorder the tree.
        hooks.SortNodeChildren = [this](TTreeNode* node, const auto&) {
            sortedNodes.push_back(node);
        };
        hooks.SaveSelection = [this] { ++saves; };
        hooks.RestoreSelection = [this] { ++restores; };
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (auto* i : items)
            names.emplace_back(static_cast<TFileRecord*>(i)->Name());
        return names;
    }
    TDiskRecord* disk = nullptr;
    TTreeNode* selected = nullptr;
    std::vector<TItemHeader*> items;
    TMainSortState state;
    TSortHooks hooks;
    int refreshes = 0, saves = 0, restores = 0;
    std::vector<TTreeNode*> sortedNodes;
};

TEST_F(SortCommandFixture, GetAndSetSortKeyByLevel) {
    // With nothing selected the key is 0, and a set is dropped, leaving both stored keys at their
    // default of 1.
    EXPECT_EQ(GetSortKey(state, nullptr), 0);
    SetSortKey(state, nullptr, 3); // nothing selected: nothing stored
    EXPECT_EQ(state.DiskSortKey, 1);
    EXPECT_EQ(state.FileSortKey, 1);
    SetSortKey(state, catalogNode, 2);
    SetSortKey(state, disk->Node, 5);
    // The catalog node and the disk node keep their keys separately.
    EXPECT_EQ(GetSortKey(state, catalogNode), 2);
    EXPECT_EQ(GetSortKey(state, disk->Node), 5);
    state.SortKeyOverride = 4;
    // A set SortKeyOverride is returned in place of the stored key.
    EXPECT_EQ(GetSortKey(state, catalogNode), 4);
}

TEST_F(SortCommandFixture, ButtonsMenuAndColumnClicks) {
    selected = disk->Node;
    ButtonSortClick(state, hooks, 26); // key 0: name
    // Sorting the list is wrapped in one selection save and one restore. The selected disk node's
    // children are sorted, and the override is cleared.
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.zip", "b.doc", "c.txt"}));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(sortedNodes, std::vector<TTreeNode*>{disk->Node});
    EXPECT_EQ(state.SortKeyOverride, NoSortKey);
    const int before = refreshes;
    // When the key is already current, the click only refreshes the commands and does not save the
    // selection or sort again.
    ButtonSortClick(state, hooks, 126); // same key: only a refresh
    EXPECT_EQ(refreshes, before + 1);
    EXPECT_EQ(saves, 1);
    MenuSortClick(state, hooks, 1); // extension
    // By extension: doc, txt, zip.
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.doc", "c.txt", "a.zip"}));
    // Clicking the current key's column twice gives the order back.
    ListViewColumnClick(state, hooks, 1, 3);
    EXPECT_TRUE(state.ReverseSort);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.zip", "c.txt", "b.doc"}));
    ListViewColumnClick(state, hooks, 1, 3);
    EXPECT_FALSE(state.ReverseSort);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.doc", "c.txt", "a.zip"}));
    bool columnSetup = false;
    hooks.ColumnSetup = [&] { columnSetup = true; };
    // A column of -1 calls the ColumnSetup hook.
    ListViewColumnClick(state, hooks, -1, 3);
    EXPECT_TRUE(columnSetup);
    bool down = false;
    // The button's down state is written through the reference and also sets ReverseSort.
    ButtonReverseSortClick(state, hooks, down, true);
    EXPECT_TRUE(down);
    EXPECT_TRUE(state.ReverseSort);
}

TEST_F(SortCommandFixture, UpdateSortButtonsNamesTheRealKeys) {
    TSortButtonsView view;
    // At the catalog level the buttons describe disk keys, and the stored disk key of 1 shows as
    // the down button. The first call reports a level change.
    UpdateSortCommands(state, catalogNode, 2, view);
    EXPECT_TRUE(view.Enabled);
    EXPECT_TRUE(view.LevelChanged);
    EXPECT_EQ(view.Level, 1);
    EXPECT_EQ(view.ButtonDown, 1);
    EXPECT_EQ(view.Hints[2], QStringLiteral("Sort by Volume Label"));
    EXPECT_EQ(view.Hints[3], QStringLiteral("Sort by Capacity"));
    EXPECT_EQ(view.MenuCaptions[4], QStringLiteral("Arrange by &Free Space"));
    // Same level again, so no level change. The third argument of 0 disables the buttons.
    UpdateSortCommands(state, catalogNode, 0, view);
    EXPECT_FALSE(view.LevelChanged);
    EXPECT_FALSE(view.Enabled);
    state.FileSortKey = 5;
    // On a disk node the captions switch to file keys. File key 5 has no button, so no button is
    // down (-1) and it shows only as the checked menu entry.
    UpdateSortCommands(state, disk->Node, 1, view);
    EXPECT_TRUE(view.LevelChanged);
    EXPECT_EQ(view.Hints[1], QStringLiteral("Sort by Extension"));
    EXPECT_EQ(view.Hints[3], QStringLiteral("Sort by Date"));
    EXPECT_EQ(view.MenuCaptions[5], QStringLiteral("Arrange by &Attributes"));
    EXPECT_EQ(view.ButtonDown, -1);
    EXPECT_EQ(view.MenuChecked, 5);
}

TEST_F(SortCommandFixture, CancelledSortKeepsPartialOrder) {
    selected = disk->Node;
    // The sorter hook orders indices through compare and returns false to report a cancel. This
    // one orders only the first two entries.
    hooks.Sorter = [](std::vector<uint32_t>& order, const auto& compare) {
        // Sorts only the first two entries, then reports a cancel.
        if (compare(order[1], order[0]) < 0) std::swap(order[0], order[1]);
        return false;
    };
    state.FileSortKey = 0;
    SortFileList(state, hooks, true);
    // c.txt and a.zip are swapped and b.doc stays last, so the partial order from a cancelled sort
    // is applied to the list rather than thrown away.
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.zip", "c.txt", "b.doc"}));
}

} // namespace
