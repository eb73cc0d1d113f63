// The search walk over catalogs read lazily from a file: what it finds,
// what it loads and frees, how it stops, and the GUI thread changing the
// tree and the result list while it runs.
#include "results/SearchEngine.h"
#include "core/CatalogReader.h"
#include "core/CatalogTestSupport.h"
#include "core/CatalogWriter.h"
#include "core/Utils.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace {

// prefix + n + suffix (GCC 12 warns wrongly on "text" + std::string).
std::string Numbered(std::string prefix, int n, const char* suffix = "") {
    return prefix.append(std::to_string(n)).append(suffix);
}

class SearchEngineTest : public ::testing::Test {
protected:
    SearchEngineTest() {
        InstallSearchHooks();
        CatalogHooks().SelectedNode = [this] { return Selected; };
    }
    ~SearchEngineTest() override {
        Engine().Cancel();
        Engine().NormalList.Clear();
        Engine().OnStatus = nullptr;
        Engine().OnFinished = nullptr;
    }

    static TSearchEngine& Engine() { return SearchEngine(); }

    // Disk "D1": root.txt, A (a1, a2), A/Sub (s1), B (b1, b2 described),
    // C (c1), Z.zip (an archive shown as a folder, members z1.txt, a3);
    // disk "D2": a4.
    TTreeNode* OpenSample() {
        TTreeNode* cat = T.NewCatalog("C");
        TTreeNode* d1 = T.AddDisk(cat, "D1");
        T.AddFile(d1, "root.txt");
        TTreeNode* a = T.AddFolder(d1, "A");
        T.AddFile(a, "a1.txt");
        T.AddFile(a, "a2.bin");
        TTreeNode* sub = T.AddFolder(a, "Sub");
        T.AddFile(sub, "s1.bin");
        TTreeNode* b = T.AddFolder(d1, "B");
        T.AddFile(b, "b1.bin");
        T.AddFile(b, "b2.bin", "described");
        Folder(b)->KindFlags |= kfDescribed;
        TTreeNode* c = T.AddFolder(d1, "C");
        T.AddFile(c, "c1.bin");
        TTreeNode* z = T.AddFolder(d1, "Z.zip");
        Folder(z)->KindFlags |= kfArchive;
        T.AddFile(z, "z1.txt")->KindFlags |= kfArchive;
        T.AddFile(z, "a3.txt")->KindFlags |= kfArchive;
        TTreeNode* d2 = T.AddDisk(cat, "D2");
        T.AddFile(d2, "a4.txt");
        for (TTreeNode* d : {d1, d2})
            Disk(d)->KindFlags |= kfInScope;
        const QString file = Dir.File("sample.ctf");
        WriteCatalogFile(cat, file, false);
        DeleteCatalogNode(cat);
        return OpenCatalogFile(T.Tree, file);
    }

    TTreeNode* Node(TTreeNode* cat, std::initializer_list<const char*> path) {
        TTreeNode* node = cat;
        for (const char* name : path) {
            TTreeNode* next = nullptr;
            for (TTreeNode* child : node->Children())
                if (child->Text() == name) next = child;
            EXPECT_TRUE(next) << name;
            if (!next) return nullptr;
            node = next;
        }
        return node;
    }
    static bool Loaded(TTreeNode* node) {
        return ItemKind(node->Data->KindFlags) == ikDisk ? Disk(node)->FilesLoaded
                                                         : Folder(node)->FilesLoaded;
    }

    void Search(TCriteriaInput in) {
        ASSERT_EQ(CheckCriteriaValues(in), QString());
        ASSERT_TRUE(Engine().Start(PrepareCriteria(in), TSearchEngine::ScopeOf(T.Tree)));
        Engine().WaitForEnd();
        ASSERT_FALSE(Engine().Searching());
    }
    std::set<std::string> HitNames() const {
        std::set<std::string> names;
        for (TItemHeader* rec : SearchEngine().NormalList.Items())
            names.insert(std::string(ItemName(rec)));
        return names;
    }
    static TCriteriaInput Name(const char* text) {
        TCriteriaInput in;
        in.ByName = true;
        in.NameText = QString::fromUtf8(text);
        in.NameMode = in.NameText.contains('*') ? nmMask : nmPart;
        return in;
    }

    TTestDir Dir;
    TCatalogTree T;
    TTreeNode* Selected = nullptr;
};

TEST_F(SearchEngineTest, FindsAndFreesWhatGaveNoHit) {
    TTreeNode* cat = OpenSample();
    TTreeNode* b = Node(cat, {"D1", "B"});
    LoadFileList(b); // loaded before the search: never freed by it
    Search(Name("a"));
    EXPECT_EQ(HitNames(), (std::set<std::string>{"A", "a1.txt", "a2.bin", "a3.txt", "a4.txt"}));
    EXPECT_GE(Engine().FirstNewHit(), 0);
    EXPECT_TRUE(Loaded(Node(cat, {"D1", "A"})));         // hits
    EXPECT_TRUE(Loaded(b));                              // loaded before
    EXPECT_FALSE(Loaded(Node(cat, {"D1", "A", "Sub"}))); // no hit: freed again
    EXPECT_FALSE(Loaded(Node(cat, {"D1", "C"})));
    EXPECT_FALSE(Loaded(Node(cat, {"D1"}))); // root list, no hit
    EXPECT_EQ(Engine().ItemsChecked(), Engine().ItemsTotal());

    // A repeated search without clearing adds only new hits.
    const int count = Engine().NormalList.Count();
    Search(Name("a"));
    EXPECT_EQ(Engine().HitCount(), 0);
    EXPECT_EQ(Engine().NormalList.Count(), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(Engine().NormalList.At(i)->ListSlots[0], i);
}

TEST_F(SearchEngineTest, KeepsListsThatAWindowHolds) {
    TTreeNode* cat = OpenSample();
    LoadSubfolders(Node(cat, {"D1", "A"}), false, false);
    TTreeNode* sub = Node(cat, {"D1", "A", "Sub"});
    TTreeNode* c = Node(cat, {"D1", "C"});
    Selected = c; // the main list shows C
    // The user list takes a record of Sub while the search runs.
    Engine().OnStatus = [sub](int, int) {
        if (Folder(sub)->FilesLoaded && sub->Data->Next)
            sub->Data->Next->ListSlots[slotUserList] = 0;
    };
    Search(Name("nothing matches this"));
    EXPECT_EQ(Engine().NormalList.Count(), 0);
    EXPECT_TRUE(Loaded(sub));
    EXPECT_TRUE(Loaded(c));
    EXPECT_FALSE(Loaded(Node(cat, {"D1", "B"})));
    sub->Data->Next->ListSlots[slotUserList] = NoListSlot;
}

TEST_F(SearchEngineTest, DescriptionOnlyLoadsDescribedFoldersOnly) {
    TTreeNode* cat = OpenSample();
    TCriteriaInput in;
    in.ByDescription = true;
    in.DescMode = 1;
    // A shown folder keeps a list the search loaded: C is never loaded.
    Selected = Node(cat, {"D1", "C"});
    Search(in);
    EXPECT_EQ(HitNames(), std::set<std::string>{"b2.bin"});
    EXPECT_FALSE(Loaded(Selected));
    EXPECT_TRUE(Loaded(Node(cat, {"D1", "B"})));
}

TEST_F(SearchEngineTest, ArchiveContentsSearchedUnlessSkipped) {
    OpenSample();
    Search(Name("*.txt"));
    EXPECT_EQ(HitNames(),
              (std::set<std::string>{"root.txt", "a1.txt", "z1.txt", "a3.txt", "a4.txt"}));
    Engine().NormalList.Clear();
    TCriteriaInput in = Name("z");
    in.SkipArchiveContents = true;
    in.SearchFolders = false;
    Search(in);
    // The archive itself is still a candidate when files are searched.
    EXPECT_EQ(HitNames(), std::set<std::string>{"Z.zip"});
}

TEST_F(SearchEngineTest, ResultLimitStopsTheDiskLoopToo) {
    OpenSample();
    TCriteriaInput in = Name("D");
    in.MaxFound = 1;
    in.SearchFiles = in.SearchFolders = false;
    Search(in); // both disks match; only the first is taken
    EXPECT_EQ(HitNames(), std::set<std::string>{"D1"});
    EXPECT_TRUE(Engine().WasStopped());
    Engine().NormalList.Clear();
    in = Name("a");
    in.MaxFound = 2;
    Search(in);
    EXPECT_EQ(Engine().NormalList.Count(), 2);
    EXPECT_EQ(Engine().HitCount(), 2);
}

TEST_F(SearchEngineTest, CancelStopsTheDiskLoop) {
    OpenSample();
    // Cancel at the first hand-over: the first disk was tested already, the
    // second is never tested, and nothing is added afterwards.
    Engine().OnStatus = [](int, int) {
        if (Engine().Searching()) Engine().Cancel();
    };
    Search(Name("D"));
    EXPECT_TRUE(Engine().WasStopped());
    EXPECT_EQ(HitNames(), std::set<std::string>{"D1"});
    EXPECT_EQ(Engine().HitCount(), 1);
}

// Every status counts at least as many items searched as hits found, and
// never fewer than before: with the disks' totals as the scan writes them,
// and with totals that promise less than the walk meets (a catalog from an
// older scan).
TEST_F(SearchEngineTest, StatusNeverCountsMoreHitsThanItemsSearched) {
    for (const bool understated : {false, true}) {
        SCOPED_TRACE(understated);
        TTreeNode* cat = OpenSample();
        // D1: A, Sub, B, C; seven files and the archive; its two members.
        const struct {
            const char* Disk;
            int Files, Folders, Members;
        } totals[] = {{"D1", 8, 4, 2}, {"D2", 1, 0, 0}};
        for (const auto& t : totals) {
            TDiskRecord* d = Disk(Node(cat, {t.Disk}));
            d->TotalFiles = understated ? 1 : t.Files;
            d->TotalFolders = uint16_t(understated ? 0 : t.Folders);
            d->ArchiveFiles = understated ? 0 : t.Members;
        }
        std::vector<std::pair<int, int>> shown; // searched, found
        Engine().OnStatus = [&](int checked, int total) {
            shown.emplace_back(checked, Engine().HitCount());
            EXPECT_LE(checked, total);
        };
        Search(Name("*"));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().second, 17); // both disks and everything on them
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_LE(shown[i].second, shown[i].first) << "status " << i;
            if (i > 0) {
                EXPECT_GE(shown[i].first, shown[i - 1].first) << "status " << i;
            }
        }
        Engine().OnStatus = nullptr;
        Engine().NormalList.Clear();
        DeleteCatalogNode(cat);
    }
}

// The total of every status is the number of items the walk visits, what
// ever the disks' stored totals say: here they say nothing (the sample's
// are zero), and a disk of more than 65535 folders stores 65535.
TEST_F(SearchEngineTest, TheTotalIsWhatTheWalkVisits) {
    TCriteriaInput filesOnly = Name("*"), foldersOnly = Name("*"), skipArchives = Name("*");
    filesOnly.SearchFolders = filesOnly.SearchDisks = false;
    foldersOnly.SearchFiles = false;
    skipArchives.SkipArchiveContents = true;
    TCriteriaInput described;
    described.ByDescription = true;
    described.DescMode = 1;
    const struct {
        const char* Label;
        TCriteriaInput In;
        int Items; // disks, folders (the archive with the files) and files
    } cases[] = {
        {"everything", Name("*"), 2 + 4 + 1 + 10},
        {"files only", filesOnly, 1 + 10},
        {"folders and disks only", foldersOnly, 2 + 4},
        {"archive contents skipped", skipArchives, 2 + 4 + 1 + 8},
        // Only B's files: the disks' lists are read, but hold no description.
        {"described folders only", described, 2 + 4 + 1 + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TTreeNode* cat = OpenSample();
        std::vector<int> totals;
        Engine().OnStatus = [&](int, int total) { totals.push_back(total); };
        Search(c.In);
        EXPECT_EQ(Engine().ItemsChecked(), c.Items);
        EXPECT_EQ(Engine().ItemsTotal(), c.Items);
        ASSERT_FALSE(totals.empty());
        for (const int total : totals)
            EXPECT_EQ(total, c.Items);
        Engine().OnStatus = nullptr;
        Engine().NormalList.Clear();
        DeleteCatalogNode(cat);
    }

    // 256 top folders of 256 subfolders each, one file in each subfolder.
    TTreeNode* cat = T.NewCatalog("Wide");
    TTreeNode* disk = T.AddDisk(cat, "Disk");
    for (int i = 0; i < 256; ++i) {
        TTreeNode* top = T.AddFolder(disk, Numbered("F", i));
        for (int j = 0; j < 256; ++j)
            TCatalogTree::AddFile(T.AddFolder(top, Numbered("S", j)), "f");
    }
    Disk(disk)->KindFlags |= kfInScope;
    Disk(disk)->TotalFiles = 256 * 256;
    Disk(disk)->TotalFolders = 65535; // the stored count saturates
    const QString file = Dir.File("wide.ctf");
    WriteCatalogFile(cat, file, false);
    DeleteCatalogNode(cat);
    OpenCatalogFile(T.Tree, file);
    const int items = 1 + 256 + 256 * 256 + 256 * 256;
    std::vector<int> totals;
    Engine().OnStatus = [&](int, int total) { totals.push_back(total); };
    Search(Name("*"));
    EXPECT_EQ(Engine().HitCount(), items);
    EXPECT_EQ(Engine().ItemsChecked(), items);
    ASSERT_FALSE(totals.empty());
    for (const int total : totals)
        EXPECT_EQ(total, items);
}

// A catalog just opened (no folder level below the first, no file list in
// memory) gives the same hits as after every level and list was read.
TEST_F(SearchEngineTest, NeverBrowsedGivesTheHitsOfBrowsed) {
    TCriteriaInput described;
    described.ByDescription = true;
    described.DescMode = 1;
    TCriteriaInput filesOnly = Name("*.txt");
    filesOnly.SearchFolders = filesOnly.SearchDisks = false;
    for (const TCriteriaInput& in : {Name("*"), Name("a"), filesOnly, described}) {
        SCOPED_TRACE(in.NameText.toStdString());
        std::multiset<std::string> hits[2];
        for (const bool browsed : {false, true}) {
            TTreeNode* cat = OpenSample();
            if (browsed)
                for (TTreeNode* disk : cat->Children())
                    LoadWholeSubtree(disk, true);
            Search(in);
            for (TItemHeader* rec : Engine().NormalList.Items())
                hits[browsed].insert(GetItemPath(rec->Node, true, true) + "|" +
                                     std::string(ItemName(rec)));
            Engine().NormalList.Clear();
            DeleteCatalogNode(cat);
        }
        EXPECT_FALSE(hits[0].empty());
        EXPECT_EQ(hits[0], hits[1]);
    }
}

TEST_F(SearchEngineTest, NoCriterionNoSearch) {
    OpenSample();
    TCriteriaInput in;
    in.ByName = true; // an empty name is no criterion
    EXPECT_FALSE(Engine().Start(PrepareCriteria(in), TSearchEngine::ScopeOf(T.Tree)));
    EXPECT_FALSE(Engine().Searching());
}

// Damaged catalogs searched to the end. A file list that breaks part-way
// keeps the files before the damage; when they are hits, the list must stay
// loaded and the hits must reach the result list before anything is freed.
// The walk hands hits and status over at its 128th item; the sweep over the
// number of root files puts that hand-over at the end of the walk or a few
// files before it, right before the call that frees what gave no hit. The
// last good file has a long description, so the description search takes a
// while on it; the searches repeat so the two threads meet at different
// moments. Run it under the address sanitizer too (the
// -DCARTOVANE_SANITIZE=address build).
TEST_F(SearchEngineTest, DamagedListsKeepTheirHitsUntilAppended) {
    struct TDamage {
        const char* What;
        // Changes the entry of z1.bin, given the place of its name's length byte.
        void (*Apply)(QByteArray& bytes, qsizetype entry);
    };
    // An entry: name length, name, 18 bytes of fields, description length, description.
    constexpr qsizetype DescLengthAt = 1 + 6 + 18;
    const TDamage damages[] = {
        {"name runs past the list", [](QByteArray& b, qsizetype at) { b[at] = char(0xFF); }},
        {"description longer than allowed",
         [](QByteArray& b, qsizetype at) {
             b[at + DescLengthAt] = char(0xFF);
             b[at + DescLengthAt + 1] = char(0xFF);
         }},
        {"description runs past the list",
         [](QByteArray& b, qsizetype at) {
             b[at + DescLengthAt] = char(0xF0);
             b[at + DescLengthAt + 1] = char(0x0F);
         }},
    };
    TScriptedMessages messages;
    int damageShown = 0;
    messages.Fallback = [&](const TMessageRequest& request) {
        if (request.Caption == QStringLiteral("Error Loading Catalog")) ++damageShown;
        return int(mrOk);
    };
    TCriteriaInput byDescription;
    byDescription.ByDescription = true;
    byDescription.DescMode = 2;
    byDescription.DescText = QStringLiteral("keep");
    std::string longDescription;
    while (longDescription.size() < 4000)
        longDescription += "keep this, ";

    for (int rootFiles = 104; rootFiles < 120; ++rootFiles) {
        // Disk D: the root files, folders A and B of ten files, and Z with
        // z0, z1 and z2, z1 to be damaged; every file described. The walk's
        // 128th item is z0 with 104 root files.
        TTreeNode* cat = T.NewCatalog("C");
        TTreeNode* d = T.AddDisk(cat, "D");
        Disk(d)->KindFlags |= kfInScope | kfDescribed;
        for (int i = 0; i < rootFiles; ++i)
            T.AddFile(d, Numbered("r", 1000 + i, ".txt"), "keep root");
        for (const char* name : {"A", "B"}) {
            TTreeNode* f = T.AddFolder(d, name);
            Folder(f)->KindFlags |= kfDescribed;
            for (int i = 0; i < 10; ++i)
                T.AddFile(f, Numbered(name, i, ".txt"), "keep");
        }
        TTreeNode* z = T.AddFolder(d, "Z");
        Folder(z)->KindFlags |= kfDescribed;
        T.AddFile(z, "z0.bin", longDescription);
        T.AddFile(z, "z1.bin", "keep");
        T.AddFile(z, "z2.bin", "keep");
        const QString file = Dir.File("damaged.ctf");
        WriteCatalogFile(cat, file, false);
        DeleteCatalogNode(cat);
        const QByteArray whole = ReadAll(file);
        const qsizetype entry = whole.indexOf("z1.bin") - 1;
        ASSERT_GT(entry, 0);

        for (const TDamage& damage : damages) {
            SCOPED_TRACE(std::string(damage.What) + ", root files " + std::to_string(rootFiles));
            QByteArray bytes = whole;
            damage.Apply(bytes, entry);
            Dir.Write("damaged.ctf", bytes);
            for (const TCriteriaInput& in : {Name("*"), byDescription})
                for (int round = 0; round < 3; ++round) {
                    TTreeNode* opened = OpenCatalogFile(T.Tree, file);
                    damageShown = 0;
                    Search(in);
                    EXPECT_EQ(damageShown, 1);
                    const std::set<std::string> hits = HitNames();
                    EXPECT_EQ(hits.count("z0.bin"), 1u);
                    EXPECT_EQ(hits.count("z1.bin"), 0u);
                    // The list holds a hit: it stays.
                    EXPECT_TRUE(Loaded(Node(opened, {"D", "Z"})));
                    for (int i = 0; i < Engine().NormalList.Count(); ++i)
                        ASSERT_EQ(Engine().NormalList.At(i)->ListSlots[0], i);
                    Engine().NormalList.Clear();
                    DeleteCatalogNode(opened);
                }
        }
    }
}

// A catalog of folders x files files, every tenth named "hit...".
TTreeNode* OpenBig(TCatalogTree& t, const TTestDir& dir, int folders, int files) {
    TTreeNode* cat = t.NewCatalog("Big");
    TTreeNode* disk = t.AddDisk(cat, "Disk");
    Disk(disk)->KindFlags |= kfInScope;
    int n = 0;
    for (int i = 0; i < folders; ++i) {
        TTreeNode* top = t.AddFolder(disk, Numbered("F", i));
        TTreeNode* sub = t.AddFolder(top, Numbered("S", i));
        for (TTreeNode* owner : {top, sub})
            for (int j = 0; j < files / 2; ++j, ++n)
                TCatalogTree::AddFile(owner, Numbered(n % 10 ? "file" : "hit", n));
    }
    Disk(disk)->TotalFiles = n;
    const QString file = dir.File("big" + QString::number(t.Tree.Count()) + ".ctf");
    WriteCatalogFile(cat, file, false);
    DeleteCatalogNode(cat);
    return OpenCatalogFile(t.Tree, file);
}

TEST_F(SearchEngineTest, ClosingTheCatalogStopsTheSearchFirst) {
    TTreeNode* cat = OpenBig(T, Dir, 200, 100);
    bool closed = false;
    Engine().OnStatus = [&](int, int) {
        if (!closed && Engine().NormalList.Count() > 0) {
            closed = true;
            DeleteCatalogNode(cat); // what the close command does underneath
        }
    };
    bool finished = false;
    Engine().OnFinished = [&] { finished = true; };
    Search(Name("hit"));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(Engine().WasStopped());
    EXPECT_EQ(T.Tree.Count(), 0);
    EXPECT_EQ(Engine().NormalList.Count(), 0); // entries of freed records left the list
}

// The GUI thread lists folders, renames nodes, removes result rows and at
// last closes a catalog while the search runs; run it under
// ThreadSanitizer too (the -DCARTOVANE_SANITIZE=thread build).
TEST_F(SearchEngineTest, GuiThreadWorksWhileSearching) {
    for (int round = 0; round < 2; ++round) {
        // Both catalogs as just opened: no file list loaded yet.
        TTreeNode* first = OpenBig(T, Dir, 300, 60);
        TTreeNode* second = OpenBig(T, Dir, 300, 60);
        std::vector<TTreeNode*> folders;
        for (TTreeNode* cat : {first, second})
            for (TTreeNode* f : cat->Item(0)->Children())
                folders.push_back(f);
        Engine().NormalList.Clear();
        size_t step = 0;
        int removed = 0;
        bool closedSecond = false;
        // The second round closes the second catalog before the walk gets
        // there, however fast it is: in the worker's second blocking call,
        // which frees lists of the first catalog (the subfolders' lists are
        // loaded by the worker alone, so there always is one), the gate is
        // taken and kept until the close.
        std::optional<TSearchEngine::TGuiHold> held;
        CatalogHooks().SelectedNode = [&]() -> TTreeNode* {
            if (round == 1 && !held && !closedSecond && Engine().Searching() &&
                Engine().SyncCalls() == 2)
                held.emplace(Engine());
            return Selected;
        };
        QEventLoop loop;
        Engine().OnFinished = [&] { loop.quit(); };
        // Events, as the program gets them: every one runs with the worker held.
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            TTreeNode* f = folders[step++ % (round == 0 ? folders.size() : folders.size() / 2)];
            LoadSubfolders(f, false, false);
            LoadFileList(f);
            size_t names = 0;
            for (TFileRecord* r = f->Data->Next; r; r = r->Next)
                names += r->Name().size();
            EXPECT_GT(names, 0u);
            f->SetText(f->Text()); // a rename writes the node the worker reads
            TFoundList& list = Engine().NormalList;
            if (list.Count() > 2) {
                list.RemoveRows({0, list.Count() / 2});
                removed += 2;
            }
            // The worker waits meanwhile: the close comes after forty events.
            if (held && step >= 40 && !closedSecond) {
                closedSecond = true;
                DeleteCatalogNode(second);
                held.reset();
            }
        });
        TCriteriaInput in = Name("hit");
        ASSERT_TRUE(Engine().Start(PrepareCriteria(in), TSearchEngine::ScopeOf(T.Tree)));
        timer.start();
        if (Engine().Searching()) loop.exec();
        timer.stop();
        held.reset();
        CatalogHooks().SelectedNode = [this] { return Selected; };
        EXPECT_FALSE(Engine().Searching());
        EXPECT_GT(step, 0u);
        for (int i = 0; i < Engine().NormalList.Count(); ++i) {
            TItemHeader* rec = Engine().NormalList.At(i);
            ASSERT_NE(rec, nullptr);
            EXPECT_EQ(rec->ListSlots[0], i);
            EXPECT_EQ(ItemName(rec).substr(0, 3), "hit");
        }
        if (round == 0) {
            EXPECT_EQ(Engine().NormalList.Count() + removed, 2 * 300 * 60 / 10);
        } else {
            EXPECT_TRUE(closedSecond);
            // Closing the second catalog stopped the search.
            EXPECT_TRUE(Engine().WasStopped());
        }
        Engine().NormalList.Clear();
        while (T.Tree.Count() > 0)
            DeleteCatalogNode(T.Tree.Item(0));
    }
}

} // namespace
