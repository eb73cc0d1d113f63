// The comparison of a catalogued folder with the real one, and of real files
// with the catalog: a generated folder is catalogued, changed, and the lists
// are checked against what comm makes of two find listings.
#include "components/ExtListView.h"
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogTestSupport.h"
#include "core/CatalogWriter.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "mainwindow/MainWindowHooks.h"
#include "platform/DirScan.h"
#include "platform/FakeDrives.h"
#include "platform/MessageService.h"
#include "platform/Registry.h"
#include "results/CompareForm.h"
#include "results/MediaCompare.h"
#include "scanner/CheckFilesForm.h"
#include "scanner/FoldedNames.h"
#include "scanner/LocalDosTime.h"
#include "settings/Settings.h"
#include "support/ByteNames.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"
#include "support/TestZip.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

QString Sh(const QString& script, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    p.setProcessEnvironment(env);
    p.start("bash", {"-c", script});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::set<std::string> Lines(const QString& text) {
    std::set<std::string> out;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
        out.insert(line.toStdString());
    return out;
}

std::string Joined(const std::string& folder, std::string_view name) {
    std::string path = folder == "/" ? std::string() : folder;
    path += '/';
    path += name;
    return path.substr(1);
}

std::set<std::string> RecordPaths(const std::vector<TItemHeader*>& list) {
    std::set<std::string> out;
    for (const TItemHeader* item : list) {
        const TTreeNode* owner =
            ItemKind(item->KindFlags) == ikFile ? item->Node : item->Node->Parent();
        out.insert(Joined(GetItemPath(owner, true, false), CompareNameOf(item)));
    }
    return out;
}

std::set<std::string> NewPaths(const std::vector<TMediaFileRecord>& list) {
    std::set<std::string> out;
    for (const TMediaFileRecord& r : list)
        out.insert(Joined(r.Folder.empty() ? "/" : r.Folder, r.Name));
    return out;
}

// The catalog made by the program's own scan tool.
class CompareTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetRegistryFile(m_dir.File("registry.conf"));
        m_root = m_dir.File("media");
        // 3 folders deep, 40 files each, names unique across the tree.
        for (int d = 0; d < 4; ++d)
            for (int f = 0; f < 40; ++f) {
                const QString folder = d == 0 ? QString() : QStringLiteral("dir%1/sub/").arg(d);
                m_dir.Write("media/" + folder + QStringLiteral("file%1_%2.txt").arg(d).arg(f),
                            QByteArray(f * 7 + d, 'x'));
            }
        m_dir.Write("media/9lives.dat", "nine");
        m_dir.Write("media/_under.bin", "under");
        Sh("touch -d '2020-03-04 05:06:08' $(find media -type f)", m_dir.Path());
    }
    void TearDown() override {
        if (m_catalog) CloseCatalog(m_catalog, false);
        SetRegistryFile({});
    }

    TTreeNode* Catalogue(const QString& folder = QString()) {
        const QString catalog = m_dir.File("c.ctf");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_dir.File("home"));
        env.insert("XDG_CONFIG_HOME", m_dir.File("home/.config"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CARTOVANE_BINARY_DIR "/tools/catscan/catscan"),
                {catalog, folder.isEmpty() ? m_root : folder});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        if (!folder.isEmpty()) return nullptr;
        m_catalog = OpenCatalogFile(m_tree, catalog);
        return m_catalog->Item(0);
    }

    // Adds, removes, rewrites, touches files and renames a folder.
    void Change() {
        Sh("cd media && echo new > added.txt && echo more > dir2/sub/added2.txt"
           " && rm file0_3.txt dir1/sub/file1_5.txt"
           " && printf longer-than-before > file0_7.txt && touch -d '2020-03-04 05:06:08' "
           "file0_7.txt"
           " && touch -d '2021-01-01 10:00:00' dir2/sub/file2_9.txt"
           " && echo -n same > 9lives.dat && touch -d '2022-02-02 02:02:02' 9lives.dat"
           " && mv dir3 dir3renamed",
           m_dir.Path());
    }

    // The settings the scan tool reads, and the program's own while the
    // test runs.
    void UseSkipSettings(TSettingsStore& store, bool skip) {
        TSettings& s = store.Edit();
        s.SkipHiddenFiles = s.SkipHiddenFolders = s.SkipRecycleBin = skip;
        ASSERT_TRUE(store.SaveSettings());
        SetSettingsStore(&store);
    }
    QString ToolSettingsFile() const {
        return m_dir.File("home/.config/Vantorelle/Cartovane?.conf");
    }
    // As the commands run them: Compare with the media on disk, or Check
    // files of the media folder against every catalog by size and date.
    void CompareAsTheUser(TCompareForm& form, TTreeNode* disk, bool files) {
        if (!files) {
            form.CompareNode = disk;
            form.DriveLetter = "/";
            form.CompareToMedia();
            return;
        }
        TCheckFilesForm dialog;
        dialog.FormShow();
        dialog.IncludeExclude(true);
        dialog.SameSizeCheck->setChecked(true);
        dialog.SameDateCheck->setChecked(true);
        form.SourceFolder = m_root + "/";
        form.CompareFilesToCatalog(dialog);
    }
    void Recatalogue() {
        if (m_catalog) CloseCatalog(m_catalog, false);
        m_catalog = nullptr;
        QFile::remove(m_dir.File("c.ctf"));
    }

    TTestDir m_dir;
    QString m_root;
    TTreeNodes m_tree;
    TTreeNode* m_catalog = nullptr;
};

const char* const ListingScript =
    "find media -type f -printf '%P\\t%s\\t%T@\\n' | sort > %1.full && cut -f1 %1.full > %1.paths";

TEST_F(CompareTest, MediaListsEqualCommOfTwoListings) {
    // One name in two folders: each record is claimed by its own folder's file.
    m_dir.Write("media/dir1/sub/Twin.txt", "one");
    m_dir.Write("media/dir2/sub/twin.TXT", "two");
    TTreeNode* disk = Catalogue();
    Sh(QString::fromLatin1(ListingScript).arg("old"), m_dir.Path());
    Change();
    m_dir.Write("media/dir2/sub/twin.TXT", "two!");
    Sh(QString::fromLatin1(ListingScript).arg("new"), m_dir.Path());
    const auto same = Lines(Sh("comm -12 old.full new.full | cut -f1", m_dir.Path()));
    const auto added = Lines(Sh("comm -13 old.paths new.paths", m_dir.Path()));
    const auto deleted = Lines(Sh("comm -23 old.paths new.paths", m_dir.Path()));
    const auto changed = Lines(
        Sh("comm -12 old.paths new.paths > both && comm -12 old.full new.full | cut -f1 > same"
           " && comm -23 both same",
           m_dir.Path()));
    ASSERT_FALSE(same.empty());
    // Rewritten, touched, same size with a new date, one twin.
    ASSERT_EQ(changed.size(), 4u);

    // A folder catalogued as a disk is compared with that folder.
    TMediaCompare compare;
    compare.CompareToMedia(disk, MediaFolderPath(disk, "/").toStdString());
    EXPECT_EQ(NewPaths(compare.NewFiles), added);
    EXPECT_EQ(RecordPaths(compare.Lists[clSame]), same);
    EXPECT_EQ(RecordPaths(compare.Lists[clChanged]), changed);
    EXPECT_EQ(RecordPaths(compare.Lists[clDeleted]), deleted);

    // A catalogued folder against its own folder only.
    TTreeNode* dir2 = nullptr;
    LoadSubfolders(disk, false, false);
    for (int i = 0; i < disk->Count(); ++i)
        if (disk->Item(i)->Text() == "dir2") dir2 = disk->Item(i);
    ASSERT_TRUE(dir2);
    compare.CompareToMedia(dir2, MediaFolderPath(dir2, "/").toStdString());
    EXPECT_EQ(NewPaths(compare.NewFiles), std::set<std::string>{"dir2/sub/added2.txt"});
    EXPECT_EQ(RecordPaths(compare.Lists[clChanged]),
              (std::set<std::string>{"dir2/sub/file2_9.txt", "dir2/sub/twin.TXT"}));
    EXPECT_EQ(compare.Count(clSame), 39);
    EXPECT_EQ(compare.Count(clDeleted), 0);
}

TEST_F(CompareTest, FilesListsEqualCommOfTwoListings) {
    TTreeNode* disk = Catalogue();
    // Names are unique, so a real file is found by name only in its record.
    const char* names = "find media -type f -printf '%f\\t%s\\t%T@\\n' | sort > %1.full"
                        " && cut -f1 %1.full > %1.names";
    Sh(QString::fromLatin1(names).arg("old"), m_dir.Path());
    Change();
    Sh(QString::fromLatin1(names).arg("new"), m_dir.Path());
    const auto found = Lines(Sh("comm -12 old.full new.full | cut -f1", m_dir.Path()));
    const auto notFound = Lines(Sh("comm -13 old.names new.names", m_dir.Path()));
    const auto changed = Lines(Sh("comm -12 old.names new.names > both && comm -12 old.full "
                                  "new.full | cut -f1 > same && comm -23 both same",
                                  m_dir.Path()));

    auto baseNames = [](const auto& paths) {
        std::set<std::string> out;
        for (const std::string& p : paths)
            out.insert(p.substr(p.rfind('/') + 1));
        return out;
    };
    TMediaCompare compare;
    compare.SameSize = compare.SameDate = true;
    compare.SameAttr = false;
    compare.CompareFilesToCatalog({m_catalog}, m_root.toStdString());
    EXPECT_EQ(baseNames(NewPaths(compare.NewFiles)), notFound);
    EXPECT_EQ(baseNames(RecordPaths(compare.Lists[clSame])), found);
    EXPECT_EQ(baseNames(RecordPaths(compare.Lists[clChanged])), changed);

    // Without the comparisons every name that is catalogued is found; the
    // subfolders left out, only the top folder's files are looked up.
    compare.SameSize = compare.SameDate = false;
    compare.IncludeSubfolders = false;
    compare.CompareFilesToCatalog({disk}, m_root.toStdString());
    EXPECT_EQ(compare.Count(clChanged), 0);
    EXPECT_EQ(compare.Count(clSame), 40 - 1 + 2); // file0_3 removed; 9lives, _under
    EXPECT_EQ(NewPaths(compare.NewFiles), std::set<std::string>{"added.txt"});
}

TEST_F(CompareTest, FilesAreLookedUpInTheDisksChosenInTheDialog) {
    // A second disk holds a file of the same name with other contents.
    m_dir.Write("other/file0_1.txt", "other contents");
    Sh("touch -d '2020-03-04 05:06:08' other/file0_1.txt", m_dir.Path());
    Catalogue(m_dir.File("other"));
    Catalogue();
    ASSERT_EQ(m_catalog->Count(), 2);
    CatalogHooks().Tree = &m_tree;
    TCheckFilesForm dialog;
    dialog.FormShow();
    dialog.IncludeExclude(true);
    QTreeWidgetItem* top = dialog.CatalogTree->topLevelItem(0);
    ASSERT_TRUE(top);
    dialog.SameSizeCheck->setChecked(true);
    dialog.SameDateCheck->setChecked(true);
    const QString other = m_dir.File("other");

    struct TCase {
        bool WithMedia;
        int Found, Changed;
    } cases[] = {{true, 1, 1}, {false, 1, 0}};
    for (const TCase& c : cases) {
        if (!c.WithMedia)
            for (int i = 0; i < top->childCount(); ++i)
                if (TCheckFilesForm::NodeOf(top->child(i))->Text() == "media")
                    dialog.ToggleCatalogState(top->child(i));
        TCompareForm form;
        form.SourceFolder = other + "/";
        form.CompareFilesToCatalog(dialog);
        EXPECT_EQ(form.Compare.Count(clSame), c.Found) << c.WithMedia;
        EXPECT_EQ(form.Compare.Count(clChanged), c.Changed) << c.WithMedia;
        EXPECT_EQ(form.Compare.Count(clNew), 0);
        EXPECT_EQ(form.TabSet->tabText(1), QStringLiteral("  Found files (%1)  ").arg(c.Found));
    }
    CatalogHooks().Tree = nullptr;
}

TEST_F(CompareTest, OnlyFilesAddedSinceTheScanAreNew) {
    // What a scan with the default settings leaves out: a dot-file, a file
    // in a dot-folder, a trash folder.
    m_dir.Write("media/.coveragerc", "dot");
    m_dir.Write("media/dir1/.cache/blob.bin", "in a dot-folder");
    m_dir.Write("media/$RECYCLE.BIN/thrown.txt", "thrown away");
    CatalogHooks().Tree = &m_tree;
    // The catalog does not keep the settings of its scan: the user may
    // switch the skip options between the scan and the comparison. What
    // today's settings skip only stays out of "New files"; a file that has
    // a record is matched to it whatever they say.
    struct TCase {
        bool ScanSkips, CompareSkips;
    } cases[] = {{true, true}, {false, false}, {false, true}, {true, false}};
    for (const TCase& c : cases)
        for (bool files : {false, true}) {
            SCOPED_TRACE(testing::Message() << "scan skips " << c.ScanSkips << " compare skips "
                                            << c.CompareSkips << " files " << files);
            TSettingsStore store(ToolSettingsFile());
            UseSkipSettings(store, c.ScanSkips);
            Recatalogue();
            QFile::remove(m_dir.File("media/added.txt"));
            QFile::remove(m_dir.File("media/dir1/.cache/fresh.bin"));
            m_dir.Write("media/dir1/.cache/blob.bin", "in a dot-folder");
            Sh("touch -d '2020-03-04 05:06:08' media/dir1/.cache/blob.bin", m_dir.Path());
            TTreeNode* disk = Catalogue();
            // After the scan: a new file, a new one in the dot-folder, and
            // the one already in it rewritten.
            m_dir.Write("media/added.txt", "new");
            m_dir.Write("media/dir1/.cache/fresh.bin", "new in a dot-folder");
            m_dir.Write("media/dir1/.cache/blob.bin", "rewritten in a dot-folder");
            UseSkipSettings(store, c.CompareSkips);
            TCompareForm form;
            CompareAsTheUser(form, disk, files);
            std::set<std::string> added{"added.txt"};
            if (!c.CompareSkips) {
                added.insert("dir1/.cache/fresh.bin");
                if (c.ScanSkips)
                    added.insert(
                        {".coveragerc", "dir1/.cache/blob.bin", "$RECYCLE.BIN/thrown.txt"});
            }
            const int changed = c.ScanSkips ? 0 : 1;
            EXPECT_EQ(form.Compare.Count(clDeleted), 0);
            EXPECT_EQ(NewPaths(form.Compare.NewFiles), added);
            EXPECT_EQ(form.Compare.Count(clChanged), changed);
            EXPECT_EQ(form.Compare.Count(clSame),
                      static_cast<TDiskRecord*>(disk->Data)->TotalFiles - changed);
            SetSettingsStore(nullptr);
        }
    CatalogHooks().Tree = nullptr;
}

// Names on the medium that are not UTF-8 are compared as the catalog keeps
// them: a file named in Latin-1, a Latin-1 folder holding a UTF-8 name, an
// archive named in Latin-1. Nothing changed, so nothing is new or gone.
TEST_F(CompareTest, NamesNotInUtf8MatchTheirRecords) {
    TByteNames media(m_root);
    for (const TByteNamedCase& c : ByteNamedCases) {
        const std::string name = c.MediaPath;
        ASSERT_TRUE(media.File(name, name.find(".zip") != std::string::npos
                                         ? MakeTestZipBytes({{"inside.txt", "inside"}})
                                         : QByteArray("content")));
    }
    CatalogHooks().Tree = &m_tree;
    TTreeNode* disk = Catalogue();
    for (bool files : {false, true}) {
        SCOPED_TRACE(files ? "check files" : "compare with media");
        TCompareForm form;
        CompareAsTheUser(form, disk, files);
        EXPECT_EQ(NewPaths(form.Compare.NewFiles), std::set<std::string>{});
        EXPECT_EQ(form.Compare.Count(clChanged), 0);
        EXPECT_EQ(form.Compare.Count(clDeleted), 0);
        const std::set<std::string> same = RecordPaths(form.Compare.Lists[clSame]);
        for (const TByteNamedCase& c : ByteNamedCases)
            EXPECT_TRUE(same.count(c.CatalogPath)) << c.Title;
    }
    CatalogHooks().Tree = nullptr;
}

// The lists of a check as the plain way makes them: every catalog record of
// a real file's name appended to "found" or "changed", both sorted by name
// and address, the repeats dropped.
struct TReferenceCheck {
    std::vector<TItemHeader*> Found, Changed;
    std::set<std::string> New;
};

void CollectRecords(TTreeNode* node, std::vector<TItemHeader*>& out) {
    TItemHeader* own = node->Data;
    if (ItemKind(own->KindFlags) == ikFolder && (own->KindFlags & kfArchive)) {
        out.push_back(own);
        return;
    }
    if (ItemKind(own->KindFlags) == ikDisk || ItemKind(own->KindFlags) == ikFolder)
        for (TFileRecord* f = own->Next; f; f = f->Next)
            if (!(f->KindFlags & kfArchive)) out.push_back(f);
    for (int i = 0; i < node->Count(); ++i)
        CollectRecords(node->Item(i), out);
}

// leftOut: the settings' skip options leave the folder out, so nothing in
// it is new, though what is catalogued is found.
void ReferenceWalk(const std::string& folder, const std::string& relative,
                   const std::vector<TItemHeader*>& records, const TMediaCompare& options,
                   TLocalDosTime& time, TReferenceCheck& out, bool leftOut = false) {
    std::vector<TDirEntry> entries;
    ASSERT_TRUE(ReadFolder(folder, entries));
    for (const TDirEntry& e : entries) {
        if (e.Type == TEntryType::Folder) {
            ReferenceWalk(folder + "/" + e.Name, relative + "/" + e.Name, records, options, time,
                          out, leftOut || options.Skips.Skips(e));
            continue;
        }
        const uint32_t modified = time.Convert(e.Modified);
        // Where case tells names apart, the records of exactly the file's
        // name; with none of them, those equal to it but for case.
        const bool exact =
            !options.IgnoreCase && std::any_of(records.begin(), records.end(),
                                               [&](auto* r) { return CompareNameOf(r) == e.Name; });
        bool named = false;
        for (TItemHeader* r : records) {
            const std::string_view name = CompareNameOf(r);
            if (exact ? name != e.Name : !scan::EqualsFolded(name, e.Name)) continue;
            named = true;
            int64_t size, realSize;
            uint32_t date;
            uint8_t attributes;
            if (ItemKind(r->KindFlags) == ikFile) {
                const auto* f = static_cast<const TFileRecord*>(r);
                size = int64_t(f->FileSize()) * 10000;
                realSize = int64_t(std::min<uint64_t>(e.Size, 0xFFFFFFFFu)) * 10000;
                date = f->Modified;
                attributes = f->Attributes;
            } else {
                const auto* f = static_cast<const TFolderRecord*>(r);
                size = f->Size;
                realSize = int64_t(e.Size) * 10000;
                date = f->Modified;
                attributes = f->Attributes;
            }
            const bool matches = (!options.SameSize || size == realSize) &&
                                 (!options.SameDate || date == modified) &&
                                 (!options.SameAttr || attributes == e.Attributes);
            (matches ? out.Found : out.Changed).push_back(r);
        }
        if (!named && !leftOut && !options.Skips.Skips(e))
            out.New.insert((relative + "/" + e.Name).substr(1));
    }
}

TReferenceCheck ReferenceCheck(TTreeNode* catalog, const std::string& folder,
                               const TMediaCompare& options) {
    std::vector<TItemHeader*> records;
    CollectRecords(catalog, records);
    TReferenceCheck out;
    TLocalDosTime time;
    ReferenceWalk(folder, "", records, options, time, out);
    for (auto* list : {&out.Found, &out.Changed}) {
        std::sort(list->begin(), list->end(), CompareBucketItemsLess);
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    return out;
}

TEST_F(CompareTest, ManySameNamedFilesGiveThePlainListsOnce) {
    // Three names in 24 folders, with sizes and dates that repeat in cycles,
    // an archive of a shared name, and a second disk of the same names;
    // names that differ only in case are one name or two by IgnoreCase, and
    // where they are two, a real file whose spelling no record has finds
    // those equal to it but for case.
    for (int d = 0; d < 24; ++d) {
        const QString folder = QStringLiteral("many/p%1/").arg(d);
        m_dir.Write(folder + "__init__.py", QByteArray(d % 3, 'i'));
        m_dir.Write(folder + "setup.CFG", QByteArray(d % 2, 's'));
        if (d % 4 == 0) m_dir.Write(folder + "README", QByteArray(d % 5, 'r'));
        if (d % 5 == 0) m_dir.Write(folder + "Setup.cfg", QByteArray(d % 3, 'S'));
        if (d % 6 == 1) m_dir.Write(folder + "readme", QByteArray(d % 2, 'R'));
    }
    // One real file of its name left, against records of several sizes.
    m_dir.Write("many/p7/Makefile", "1");
    m_dir.Write("many/p8/Makefile", "22");
    // Records of one key under two spellings: one of them found by a real
    // file of its very name, then both by a file that no record names (in
    // a folder below, so walked after it), whichever lies first in memory.
    m_dir.Write("many/p1/makefile", "1");
    m_dir.Write("many/p1/Notes", "1");
    m_dir.Write("many/p7/notes", "1");
    Sh("for d in many/p*; do n=${d#many/p}; touch -d \"2020-01-0$((n % 3 + 1)) 10:00\" $d/*; done"
       " && mkdir -p z && echo zipped > z/m.txt && (cd z && zip -q ../many/p1/pack.zip m.txt)"
       " && cp many/p1/pack.zip many/p2/pack.zip && touch -d '2020-01-01 10:00' many/p*/pack.zip"
       " && cp -a many other",
       m_dir.Path());
    Catalogue(m_dir.File("other"));
    Catalogue(m_dir.File("many"));
    // The real folder moves on: sizes, dates and attributes change, files
    // of known names come in.
    Sh("printf xx > many/p0/__init__.py && touch -d '2020-01-02 10:00' many/p3/setup.CFG"
       " && chmod a-w many/p5/__init__.py && mkdir many/q && echo x > many/q/README"
       " && echo y > many/q/SETUP.CFG"
       " && printf abcdef > many/p2/pack.zip && touch -d '2020-01-01 10:00' many/p2/pack.zip"
       " && touch many/p6/unknown.txt && rm many/p8/Makefile"
       " && rm many/p1/makefile many/p7/notes && mkdir many/p1/x many/p7/x"
       " && printf 1 > many/p1/x/NOTES && printf 1 > many/p7/x/MAKEFILE"
       " && touch -d '2020-01-02 10:00' many/p1/x/NOTES many/p7/x/MAKEFILE",
       m_dir.Path());
    m_catalog = OpenCatalogFile(m_tree, m_dir.File("c.ctf"));
    ASSERT_EQ(m_catalog->Count(), 2);
    const std::string folder = m_dir.StdFile("many");
    for (int flags = 0; flags < 16; ++flags) {
        SCOPED_TRACE(flags);
        TMediaCompare compare;
        compare.SameSize = flags & 1;
        compare.SameDate = flags & 2;
        compare.SameAttr = flags & 4;
        compare.IgnoreCase = flags & 8;
        compare.CompareFilesToCatalog({m_catalog}, folder);
        const TReferenceCheck reference = ReferenceCheck(m_catalog, folder, compare);
        ASSERT_GT(reference.Found.size(), 10u);
        EXPECT_TRUE(
            std::any_of(reference.Found.begin(), reference.Found.end(),
                        [](const TItemHeader* r) { return ItemKind(r->KindFlags) == ikFolder; }));
        EXPECT_EQ(compare.Lists[clSame], reference.Found);
        EXPECT_EQ(compare.Lists[clChanged], reference.Changed);
        EXPECT_EQ(NewPaths(compare.NewFiles), reference.New);
        // Without comparisons nothing is changed; by size alone some are,
        // among them an archive.
        EXPECT_EQ(reference.Changed.empty(), (flags & 7) == 0);
    }
}

TEST_F(CompareTest, NewNamesAreShownAsTheVolumeRecordsThem) {
    TTreeNode* disk = Catalogue();
    m_dir.Write("media/UPPER.TXT", "u");
    TFakeDriveService drives;
    TFakeDrive& drive = drives.Add(m_dir.Path(), TDriveKind::Fixed);
    for (const auto& [fsType, shown] : {std::pair{"vfat", "Upper.txt"}, {"ext4", "UPPER.TXT"}}) {
        drive.Drive.FsType = QString::fromLatin1(fsType);
        TCompareForm form;
        form.CompareNode = disk;
        form.DriveLetter = "/";
        form.CompareToMedia();
        ASSERT_EQ(form.Compare.Count(clNew), 1);
        EXPECT_EQ(form.CellText(0, 0), QString::fromLatin1(shown));
    }
}

TEST_F(CompareTest, NamesApartByCaseOnlyWhereTheVolumeKeepsCase) {
    CatalogHooks().Tree = &m_tree;
    TFakeDriveService drives;
    TFakeDrive& drive = drives.Add(m_dir.Path(), TDriveKind::Fixed);
    // Pair: two files whose names differ only in case, as a system's
    // manual pages hold them: an archive and a link to it (a volume that
    // ignores case cannot hold them). Renamed: a file and a folder given
    // other capitals after the scan; the catalog then holds Readme.txt as
    // a scan of a FAT disk records README.TXT with the names re-cased.
    struct TCase {
        const char* FsType;
        bool Pair, Renamed, Files;
        int New, Deleted;
    } cases[] = {
        {"ext4", true, false, false, 0, 0}, // the pair, each file its own record
        {"ext4", true, false, true, 0, 0},  // each file finds its own record only
        // Names that differ only in case are one name: the renamed file
        // and the files of the renamed folder are their old records.
        {"ext4", false, true, false, 0, 0},
        // Each file of the pair its own record, README.TXT the one left.
        {"ext4", true, true, false, 0, 0},
        // No record is named README.TXT: it finds Readme.txt, unchanged.
        {"ext4", false, true, true, 0, 0},
        {"ext4", true, true, true, 0, 0},   // both rules in one check
        {"vfat", false, true, false, 0, 0}, // as before: the same files
        {"vfat", false, true, true, 0, 0},  // as before: found
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.FsType << " pair " << c.Pair << " renamed "
                                        << c.Renamed << " files " << c.Files);
        drive.Drive.FsType = QString::fromLatin1(c.FsType);
        Recatalogue();
        Sh("rm -rf media/man2 media/Docs media/DOCS media/Readme.txt media/README.TXT",
           m_dir.Path());
        m_dir.Write("media/Readme.txt", "read me");
        m_dir.Write("media/Docs/guide.txt", "guide");
        if (c.Pair)
            Sh("mkdir media/man2 && echo _exit | gzip > media/man2/_exit.2.gz"
               " && ln -s _exit.2.gz media/man2/_Exit.2.gz",
               m_dir.Path());
        TTreeNode* disk = Catalogue();
        const int total = static_cast<TDiskRecord*>(disk->Data)->TotalFiles;
        if (c.Renamed)
            Sh("mv media/Readme.txt media/README.TXT && mv media/Docs media/DOCS", m_dir.Path());
        TCompareForm form;
        CompareAsTheUser(form, disk, c.Files);
        EXPECT_EQ(form.Compare.Count(clNew), c.New);
        EXPECT_EQ(form.Compare.Count(clChanged), 0);
        EXPECT_EQ(form.Compare.Count(clDeleted), c.Deleted);
        EXPECT_EQ(form.Compare.Count(clSame), total - c.Deleted - (c.Files ? c.New : 0));
    }
    CatalogHooks().Tree = nullptr;
}

// The records of such a pair may lie in memory in another order than the
// medium lists the files (records made by a scan, a copy of a disk): each
// real file still finds its own record.
TEST(CompareCaseTest, PairFindsItsOwnRecordsWhateverTheirOrder) {
    TTestDir dir;
    dir.Write("m/_Exit.2.gz", "exit");
    dir.Write("m/_exit.2.gz", "_exit, not the same");
    std::vector<TDirEntry> listed;
    ASSERT_TRUE(ReadFolder(dir.StdFile("m"), listed));
    ASSERT_EQ(listed.size(), 2u);
    TLocalDosTime time;
    TCatalogTree t;
    TTreeNode* catalog = t.NewCatalog("c");
    for (bool inListedOrder : {true, false}) {
        SCOPED_TRACE(inListedOrder);
        // The list laid out in one block, as a catalog file's list is read:
        // the records lie in memory in the order of the list, which is the
        // medium's order or the other one.
        const size_t order[2] = {inListedOrder ? 0u : 1u, inListedOrder ? 1u : 0u};
        size_t bytes = 0;
        for (const TDirEntry& e : listed)
            bytes += FileRecordBytes(e.Name.size());
        auto* block = static_cast<char*>(std::malloc(bytes));
        ASSERT_TRUE(block);
        TTreeNode* disk = t.AddDisk(catalog, "m", true);
        Disk(disk)->KindFlags |= kfListBlock;
        const TItemHeader* records[2];
        TFileRecord** link = &Disk(disk)->Next;
        size_t place = 0;
        for (size_t i : order) {
            const TDirEntry& e = listed[i];
            TFileRecord* f = InitFileRecordAt(block + place, e.Name);
            place += FileRecordBytes(f->NameLength);
            f->Node = disk;
            f->Size = int32_t(e.Size);
            f->Modified = time.Convert(e.Modified);
            *link = f;
            link = &f->Next;
            ++Disk(disk)->FileCount;
            records[i] = f;
        }
        ASSERT_EQ(std::less<const TItemHeader*>()(records[0], records[1]), inListedOrder);
        TMediaCompare compare;
        compare.CompareToMedia(disk, dir.StdFile("m"));
        EXPECT_EQ(compare.Count(clSame), 2);
        EXPECT_EQ(compare.Count(clNew) + compare.Count(clChanged) + compare.Count(clDeleted), 0);
    }
}

TEST_F(CompareTest, BigFilesCompareBySaturatedSize) {
    Sh("truncate -s 5G media/big.img && touch -d '2020-03-04 05:06:08' media/big.img",
       m_dir.Path());
    TTreeNode* disk = Catalogue();
    const std::string root = MediaFolderPath(disk, "/").toStdString();
    struct TCase {
        const char* Script;
        TCompareList Expected;
    } cases[] = {
        {"true", clSame},
        {"truncate -s 6G media/big.img && touch -d '2020-03-04 05:06:08' media/big.img", clSame},
        {"touch -d '2020-03-05 05:06:08' media/big.img", clChanged},
    };
    for (const TCase& c : cases) {
        Sh(c.Script, m_dir.Path());
        TMediaCompare compare;
        compare.CompareToMedia(disk, root);
        EXPECT_TRUE(RecordPaths(compare.Lists[c.Expected]).count("big.img")) << c.Script;
        EXPECT_EQ(compare.Count(clNew), 0) << c.Script;
    }
}

// A file renamed only in case beside one that kept the name: the file the
// medium lists first stands for the renamed one (catalogued as AB.txt), and
// the record of the other's name lies first in memory or last (a file list
// read from the catalog lies in one block, in its stored order). The
// renamed file still takes the record left over, not the first one equal
// to it but for case.
TEST(CompareCaseTest, RenamedInCaseTakesTheRecordLeftOver) {
    TTestDir dir;
    dir.Write("m/ab.txt", "one");
    dir.Write("m/Ab.txt", "three");
    std::vector<TDirEntry> listed;
    ASSERT_TRUE(ReadFolder(dir.StdFile("m"), listed));
    ASSERT_EQ(listed.size(), 2u);
    const TDirEntry& renamed = listed[0];
    const TDirEntry& kept = listed[1];
    TLocalDosTime time;
    for (bool keptFirst : {true, false}) {
        SCOPED_TRACE(keptFirst);
        const QString file = dir.File(keptFirst ? "kept-first.ctf" : "renamed-first.ctf");
        {
            TCatalogTree t;
            TTreeNode* catalog = t.NewCatalog("c");
            TTreeNode* disk = t.AddDisk(catalog, "m", true);
            for (bool keptNow : {keptFirst, !keptFirst}) {
                const TDirEntry& e = keptNow ? kept : renamed;
                TFileRecord* f =
                    TCatalogTree::AddFile(disk, keptNow ? e.Name : "AB.txt", {}, int32_t(e.Size));
                f->Modified = time.Convert(e.Modified);
            }
            WriteCatalogFile(catalog, file, false);
        }
        TTreeNodes tree;
        TTreeNode* catalog = OpenCatalogFile(tree, file);
        ASSERT_TRUE(catalog);
        TMediaCompare compare;
        compare.CompareToMedia(catalog->Item(0), dir.StdFile("m"));
        EXPECT_EQ(compare.Count(clSame), 2);
        EXPECT_EQ(compare.Count(clNew) + compare.Count(clChanged) + compare.Count(clDeleted), 0);
        CloseCatalog(catalog, false);
    }
}

TEST_F(CompareTest, EventsAreLetThroughAtABoundedRate) {
    TTreeNode* disk = Catalogue();
    TMediaCompare compare;
    int calls = 0;
    compare.ProcessEvents = [&] { ++calls; };
    QElapsedTimer clock;
    clock.start();
    compare.CompareToMedia(disk, MediaFolderPath(disk, "/").toStdString());
    // At most one pass every 25 ms, however many entries the walk meets.
    EXPECT_LE(calls, clock.elapsed() / 25 + 1);
}

TEST_F(CompareTest, CancelEndsWithoutAResult) {
    TTreeNode* disk = Catalogue();
    for (int after : {1, 40, 150}) {
        TMediaCompare compare;
        int calls = 0;
        compare.Cancelled = [&] { return ++calls >= after; };
        EXPECT_THROW(compare.CompareToMedia(disk, MediaFolderPath(disk, "/").toStdString()),
                     ECompareCanceled)
            << after;
        for (int list = 0; list < 4; ++list)
            EXPECT_EQ(compare.Count(list), 0) << after;
        EXPECT_THROW(compare.CompareFilesToCatalog({m_catalog}, m_root.toStdString()),
                     ECompareCanceled);
    }
}

TEST_F(CompareTest, WindowShowsTheFourListsAndRefusesDuringASearch) {
    TTreeNode* disk = Catalogue();
    Change();
    TScriptedMessages messages;
    SetMessageService(&messages);

    MainWindowHooks().SearchRunning = [] { return true; };
    messages.Answer(mrOk);
    EXPECT_EQ(RunCompareWithMedia(disk, "/"), -1);
    ASSERT_EQ(messages.Shown().size(), 1u);
    MainWindowHooks().SearchRunning = nullptr;

    QStringList tabs, combo;
    // Once the window is shown (the comparison before it lets events through).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!CompareForm || !CompareForm->isVisible()) return;
        poll.stop();
        for (int i = 0; i < CompareForm->TabSet->count(); ++i)
            tabs << CompareForm->TabSet->tabText(i);
        combo << CompareForm->NameLabel->text();
        CompareForm->activateWindow();
        QApplication::setActiveWindow(CompareForm);
        // Ctrl+Page Up from the first list goes round to the last.
        QTest::keyClick(CompareForm->CompareListView->ActiveView(), Qt::Key_PageUp,
                        Qt::ControlModifier);
        combo << CompareForm->CellText(0, 0) << CompareForm->CellText(0, 5);
        QTest::keyClick(CompareForm->CompareListView->ActiveView(), Qt::Key_Escape);
    });
    poll.start(5);
    // The renamed folder's 40 files are new in it and deleted in the old one.
    EXPECT_EQ(RunCompareWithMedia(disk, "/"), 42 + 3 + 42);
    EXPECT_EQ(tabs, (QStringList{"  New files (42)  ", "  Same files (117)  ",
                                 "  Changed files (3)  ", "  Deleted files (42)  "}));
    ASSERT_EQ(combo.size(), 3);
    EXPECT_TRUE(combo[0].startsWith("Comparing ")) << combo[0].toStdString();
    EXPECT_EQ(combo[1], "file0_3.txt");
    EXPECT_EQ(combo[2], "/");
    SetMessageService(nullptr);
}

} // namespace
