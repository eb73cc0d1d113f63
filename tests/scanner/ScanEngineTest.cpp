/*
 * Exercises the disk scan engine on real folders in a temporary directory, some of them on private
 * tmpfs mounts. Each test builds files, links, FIFOs or mounts, then scans them through
 * TScanFixture or a TScanEngine of its own. CollectItems flattens the resulting disk into maps of
 * file and folder records keyed by relative path. The first test uses find's listing of the same
 * tree as the reference for sizes, DOS times and attributes. Global state a test installs, such as
 * the wait UI, the archive hook, the TZ variable or a mount, is removed right after its scan so
 * later tests in the binary are unaffected.
 */
#include "ScanTestSupport.h"

#include "core/ArchiveKinds.h"
#include "core/Utils.h"
#include "platform/DirScan.h"
#include "scanner/FoldedNames.h"
#include "scanner/LocalDosTime.h"
#include "scanner/ScanHooks.h"
#include "scanner/ScanProgress.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Covers sizes of zero, exactly one cluster and one byte over, and nesting three folders deep. It
// also adds hidden entries, an empty folder, a read-only file, all-capital next to mixed-case
// names, and a file larger than 32 bits. On a.txt, times[0] sets the access time and times[1] the
// modification time, so the two DOS fields differ.
void MakeTree(const TTestDir& dir) {
    dir.Write("a.txt", "hello");
    dir.Write("empty.bin", "");
    dir.Write("one/cluster.bin", QByteArray(4096, 'x'));
    dir.Write("one/cluster_plus.bin", QByteArray(4097, 'x'));
    dir.Write("one/two/deep.txt", "deep");
    dir.Write("one/two/three/deeper.txt", "deeper!");
    dir.Write(".hidden_file", "h");
    dir.Write(".hidden_dir/inside.txt", "inside");
    dir.Write("ReadMe.TXT", "r");
    dir.Write("README2.TXT", "r2");
    QDir(dir.Path()).mkpath("emptydir");
    dir.Write("ro.txt", "read only");
    ::chmod(dir.StdFile("ro.txt").c_str(), 0444);
    // A sparse file of 5 GiB: stored as 0xFFFFFFFF, counted fully in totals.
    const int fd = ::open(dir.StdFile("one/big.sparse").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Extending an empty file gives it a 5 GiB size without writing any data.
    ASSERT_EQ(::ftruncate(fd, 5LL << 30), 0);
    ::close(fd);
    // Fixed old dates so that the DOS conversion is exercised away from now.
    const struct timespec times[2] = {{1000000000, 0}, {946684799, 0}};
    ::utimensat(AT_FDCWD, dir.StdFile("a.txt").c_str(), times, 0);
}

// One line of find output: type letter, byte size, modification and access times in whole seconds,
// and permission bits.
struct TFindEntry {
    char Type;
    uint64_t Size;
    int64_t Modified;
    int64_t Accessed;
    int Mode;
};

// -mindepth 1 leaves out the root itself, and %P prints paths relative to it, the same keys
// CollectItems uses.
std::map<std::string, TFindEntry> RunFind(const QString& root) {
    QProcess find;
    find.start("find", {root, "-mindepth", "1", "-printf", "%y %s %T@ %A@ %m %P\\n"});
    EXPECT_TRUE(find.waitForFinished(30000));
    std::map<std::string, TFindEntry> out;
    for (const QByteArray& line : find.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // Skips the empty piece after the final newline.
        if (f.size() < 6) continue;
        // find prints fractional seconds, which are floored to match the whole seconds of the
        // conversion; the mode is read as octal.
        TFindEntry e{f[0][0], f[1].toULongLong(), int64_t(std::floor(f[2].toDouble())),
                     int64_t(std::floor(f[3].toDouble())), f[4].toInt(nullptr, 8)};
        // The name is the rest of the line after five fields and five spaces, so names containing
        // spaces stay whole. For "f 9 1.5 2.5 444 ro.txt" that is 1+1+3+3+3+5 = 16, leaving
        // "ro.txt".
        out[line.mid(f[0].size() + f[1].size() + f[2].size() + f[3].size() + f[4].size() + 5)
                .toStdString()] = e;
    }
    return out;
}

} // namespace

TEST(ScanWalk, RecordsMatchFindOverTheSameTree) {
    TScanFixture fx;
    MakeTree(fx.Dir);
    // The first reading of a new folder moves its access time (relatime), after
    // find has reported the old one: read every folder once before comparing.
    RunFind(fx.Root);
    const auto found = RunFind(fx.Root);
    ASSERT_TRUE(fx.Scan(TScanFixture::PlainOptions()));

    TDiskRecord* disk = fx.DiskRecord();
    const TScannedItems items = CollectItems(fx.Disk());
    size_t files = 0, folders = 0;
    uint64_t clusters = 0;
    for (const auto& [path, e] : found) {
        SCOPED_TRACE(path);
        if (e.Type == 'd') {
            ++folders;
            auto it = items.Folders.find(path);
            ASSERT_NE(it, items.Folders.end());
            EXPECT_EQ(it->second->Modified, FileTimeToDosDateTime(e.Modified));
            EXPECT_EQ(it->second->Accessed, FileTimeToDosDateTime(e.Accessed));
            // Bit 0x10 marks a folder record.
            EXPECT_EQ(it->second->Attributes & 0x10, 0x10);
            continue;
        }
        ++files;
        auto it = items.Files.find(path);
        ASSERT_NE(it, items.Files.end());
        const TFileRecord* f = it->second;
        // Sizes of 0xFFFFFFFF bytes or more are stored saturated; here that applies only to the 5
        // GiB sparse file.
        EXPECT_EQ(f->FileSize(), e.Size >= 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(e.Size));
        EXPECT_EQ(f->Modified, FileTimeToDosDateTime(e.Modified));
        // For files the access time is kept in the field shared with packed size.
        EXPECT_EQ(f->AccessedOrPackedSize, FileTimeToDosDateTime(e.Accessed));
        // File attributes carry nothing but read-only (no owner write bit 0200) and hidden (a name
        // starting with a dot).
        const uint8_t readOnly = (e.Mode & 0200) ? 0 : 0x01;
        EXPECT_EQ(f->Attributes, uint8_t(readOnly | (f->Name()[0] == '.' ? 0x02 : 0)));
        // The sparse file counts at its full size: 5 GiB / 4096 = 1,310,720 clusters.
        clusters += (e.Size + 4095) / 4096;
    }
    EXPECT_EQ(items.Files.size(), files);
    EXPECT_EQ(items.Folders.size(), folders);
    EXPECT_EQ(size_t(disk->TotalFiles), files);
    EXPECT_EQ(size_t(disk->TotalFolders), folders);
    // Bit 0 of ScanFlags stays clear because nothing was skipped.
    EXPECT_EQ(disk->ScanFlags & 1, 0);
    EXPECT_TRUE(disk->KindFlags & kfInScope);
    EXPECT_FALSE(disk->KindFlags & kfVirtual);

    // Folder totals are the true 64-bit sums; the root's files sit in the disk's own list.
    const TFolderRecord* one = items.Folders.at("one");
    // Size includes the nested deep.txt and deeper.txt and is stored times 10000, while FileCount
    // counts only the three files directly in "one".
    const int64_t oneBytes = 4096 + 4097 + (5LL << 30) + 4 + 7;
    EXPECT_EQ(one->Size, oneBytes * 10000);
    EXPECT_EQ(one->FileCount, 3);
    // The six root files are a.txt, empty.bin, .hidden_file, ReadMe.TXT, README2.TXT and ro.txt.
    EXPECT_EQ(disk->FileCount, 6);
    // Clusters: 0 bytes none, 1 byte one, 4096 one, 4097 two.
    EXPECT_EQ(int64_t(disk->TotalClusters) - disk->FreeClusters - disk->LostClusters,
              int64_t(clusters));
    // ext4 keeps names as they are.
    EXPECT_TRUE(items.Files.count("README2.TXT"));
    EXPECT_TRUE(fx.Tree.IsConsistent());
    // Children sorted by name, case folded.
    EXPECT_EQ(fx.Disk()->Item(0)->Text(), ".hidden_dir");
    EXPECT_EQ(fx.Disk()->Item(1)->Text(), "emptydir");
    EXPECT_EQ(fx.Disk()->Item(2)->Text(), "one");
    // A successful scan marks the catalog as modified.
    EXPECT_EQ(static_cast<TCatalogRecord*>(fx.CatalogNode->Data)->Modified, 1);
    EXPECT_EQ(fx.Disk()->Text(), "Test");
}

// Each option removes only its own kind of entry. Skipping hidden folders also drops the files
// inside them. Bit 0 of ScanFlags is set when anything was skipped, and TotalFolders counts only
// the folders kept.
TEST(ScanWalk, HiddenAndRecycledEntriesFollowTheSkipOptions) {
    struct TCase {
        bool SkipFolders, SkipFiles, SkipRecycle;
        bool HasHiddenFolder, HasHiddenFile, HasRecycled;
    } cases[] = {
        {false, false, false, true, true, true}, {true, false, false, false, true, true},
        {false, true, false, true, false, true}, {false, false, true, true, true, false},
        {true, true, true, false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.SkipFolders << c.SkipFiles << c.SkipRecycle);
        TScanFixture fx;
        fx.Dir.Write(".hdir/x.txt", "x");
        fx.Dir.Write(".hfile", "x");
        fx.Dir.Write("RECYCLED/gone.txt", "x");
        fx.Dir.Write("plain.txt", "x");
        TScanOptions o = TScanFixture::PlainOptions();
        o.IgnoreFoldersCheck = c.SkipFolders;
        o.IgnoreFilesCheck = c.SkipFiles;
        o.IgnoreRecycleCheck = c.SkipRecycle;
        ASSERT_TRUE(fx.Scan(o));
        const TScannedItems items = CollectItems(fx.Disk());
        EXPECT_EQ(items.Folders.count(".hdir"), size_t(c.HasHiddenFolder));
        EXPECT_EQ(items.Files.count(".hdir/x.txt"), size_t(c.HasHiddenFolder));
        EXPECT_EQ(items.Files.count(".hfile"), size_t(c.HasHiddenFile));
        EXPECT_EQ(items.Folders.count("RECYCLED"), size_t(c.HasRecycled));
        EXPECT_TRUE(items.Files.count("plain.txt"));
        const bool skipped = !c.HasHiddenFolder || !c.HasHiddenFile || !c.HasRecycled;
        EXPECT_EQ(fx.DiskRecord()->ScanFlags & 1, skipped ? 1 : 0);
        // The only folders written are .hdir and RECYCLED, so the folder total is the number of
        // those kept.
        EXPECT_EQ(fx.DiskRecord()->TotalFolders, int(c.HasHiddenFolder) + int(c.HasRecycled));
    }
}

// Trash names match exactly. ".Trash" alone or followed by digits matches, as do $RECYCLE.BIN,
// RECYCLER and recycled in any case. Near misses such as ".Trash-x" or "Recycled old" are kept.
TEST(ScanWalk, TheTrashOptionSkipsTrashFoldersOnly) {
    // Hidden folders are kept here: the desktop's trash folders are hidden.
    const struct {
        const char* Folder;
        bool Trash;
    } cases[] = {
        {".Trash-1000", true},   {".Trash", true},        {"$RECYCLE.BIN", true},
        {"RECYCLER", true},      {"recycled", true},      {".Trash-", false},
        {".Trash-x", false},     {".Trash-1000x", false}, {"Trash", false},
        {"Recycled old", false},
    };
    for (const auto& c : cases)
        for (bool skip : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.Folder << " " << skip);
            TScanFixture fx;
            fx.Dir.Write(QString::fromLatin1(c.Folder) + "/gone.txt", "x");
            TScanOptions o = TScanFixture::PlainOptions();
            // Hidden folders stay in, so only the trash rule decides whether a folder is kept.
            o.IgnoreFoldersCheck = false;
            o.IgnoreRecycleCheck = skip;
            ASSERT_TRUE(fx.Scan(o));
            const bool kept = !(skip && c.Trash);
            EXPECT_EQ(CollectItems(fx.Disk()).Folders.count(c.Folder), size_t(kept));
            EXPECT_EQ(fx.DiskRecord()->ScanFlags & 1, kept ? 0 : 1);
        }
}

// Symlinks to the folder itself, to its parent and in a two-link cycle are read as entries only.
// FIFOs under description file names are never opened. The walk ends with one folder and seven
// file records.
TEST(ScanWalk, FifoAndSymlinkLoopNeitherHangNorRecurse) {
    TScanFixture fx;
    fx.Dir.Write("sub/file.txt", "x");
    ASSERT_EQ(::mkfifo(fx.Dir.StdFile("sub/FILE_ID.DIZ").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(fx.Dir.StdFile("sub/descript.ion").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(".", fx.Dir.StdFile("sub/self").c_str()), 0);
    ASSERT_EQ(::symlink("loop_b", fx.Dir.StdFile("loop_a").c_str()), 0);
    ASSERT_EQ(::symlink("loop_a", fx.Dir.StdFile("loop_b").c_str()), 0);
    ASSERT_EQ(::symlink("..", fx.Dir.StdFile("sub/up").c_str()), 0);
    TScanOptions o = TScanFixture::PlainOptions();
    // Description import is switched on so the FIFOs carry importable names. Opening a FIFO for
    // reading waits for a writer, so reading one would hang the scan; the missing description on
    // "sub" shows neither was read.
    o.ImportDizCheck = o.Import4DOSCheck = o.ImportBBSCheck = true;
    ASSERT_TRUE(fx.Scan(o));
    const TScannedItems items = CollectItems(fx.Disk());
    EXPECT_EQ(items.Folders.size(), 1u);
    // Links and FIFOs are entries of their folders, recorded as files, never followed.
    EXPECT_TRUE(items.Files.count("sub/FILE_ID.DIZ"));
    EXPECT_TRUE(items.Files.count("sub/self"));
    // An lstat size of a link is the length of its target, one byte for ".".
    EXPECT_EQ(items.Files.at("sub/self")->FileSize(), 1u);
    EXPECT_TRUE(items.Files.count("loop_a"));
    EXPECT_EQ(items.Files.size(), 7u);
    EXPECT_EQ(items.Folders.at("sub")->Description, nullptr);
}

// CompareFoldedThenBytes must order by the folded comparison and fall back to a byte comparison
// only on folded ties. The names include empty strings, punctuation and two-byte sequences.
TEST(FoldedNames, ByBytesOnlyWhereFoldedNamesAreEqual) {
    // The folded order first, then the bytes: the same as two comparisons.
    const char* names[] = {"_Exit.2.gz", "_exit.2.gz", "_EXIT.2.GZ", "_exit.2.gz2", "_exit",
                           "README",     "readme",     "ReadMe",     "READMF",      "a",
                           "B",          "",           "\xc3\xa9",   "\xc3\x89",    "Z["};
    // Normalises the byte comparison to -1, 0 or 1, since string_view::compare guarantees only the
    // sign.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (std::string_view a : names)
        for (std::string_view b : names) {
            const int folded = scan::CompareFolded(a, b);
            const int expected = folded != 0 ? folded : sign(a.compare(b));
            EXPECT_EQ(scan::CompareFoldedThenBytes(a, b), expected) << a << " " << b;
        }
}

// On vfat, names in all capitals are recased, README.TXT to Readme.txt and DEMO to Demo, while
// mixed-case names stay. On ext4 every name stays as written.
TEST(ScanWalk, AllCapitalNamesRecasedOnlyWhereTheFileSystemIgnoresCase) {
    for (const char* fs : {"vfat", "ext4"}) {
        SCOPED_TRACE(fs);
        TScanFixture fx;
        // Only the reported file system type changes; the files sit on the same temporary folder
        // in both runs.
        fx.Drive->Drive.FsType = QString::fromLatin1(fs);
        fx.Dir.Write("README.TXT", "x");
        fx.Dir.Write("ReadMe.TXT", "x");
        fx.Dir.Write("DEMO/X", "x");
        ASSERT_TRUE(fx.Scan(TScanFixture::PlainOptions()));
        const TScannedItems items = CollectItems(fx.Disk());
        const bool fat = std::string(fs) == "vfat";
        EXPECT_EQ(items.Files.count(fat ? "Readme.txt" : "README.TXT"), 1u);
        EXPECT_EQ(items.Files.count("ReadMe.TXT"), 1u);
        EXPECT_EQ(items.Folders.count(fat ? "Demo" : "DEMO"), 1u);
    }
}

// Clusters walked are 1 + 1 + 4 = 6 (a 3 × 4096 + 1 byte file needs four). The disk's capacity is
// set to exactly that, with nothing free or lost.
TEST(ScanWalk, VolumeWithoutUsedClustersIsWalkedAndCapacityFixedUp) {
    TScanFixture fx;
    fx.Drive->Space = {4096, 4, 4, 255}; // tmpfs-like: reports nothing used
    fx.Dir.Write("a", QByteArray(1, 'x'));
    fx.Dir.Write("b", QByteArray(4096, 'x'));
    fx.Dir.Write("c/d", QByteArray(3 * 4096 + 1, 'x'));
    ASSERT_TRUE(fx.Scan(TScanFixture::PlainOptions()));
    TDiskRecord* disk = fx.DiskRecord();
    EXPECT_EQ(disk->TotalFiles, 3);
    EXPECT_EQ(disk->TotalFolders, 1);
    EXPECT_EQ(disk->TotalClusters, 6);
    EXPECT_EQ(disk->FreeClusters, 0);
    EXPECT_EQ(disk->LostClusters, 0);
    EXPECT_TRUE(disk->KindFlags & kfArchive);
}

// An empty root scans to a disk with no entries. A root that is a plain file makes ScanDisk fail,
// and the catalog keeps only the disk from the first scan.
TEST(ScanWalk, EmptyRootGivesAnEmptyDiskAndAnUnreadableRootFails) {
    TScanFixture fx;
    ASSERT_TRUE(fx.Scan(TScanFixture::PlainOptions()));
    EXPECT_EQ(fx.DiskRecord()->TotalFolders, 0);
    EXPECT_EQ(fx.DiskRecord()->TotalFiles, 0);
    EXPECT_EQ(fx.Disk()->Count(), 0);

    // A "drive" whose root is not a folder: the scan fails and adds nothing.
    const QString file = fx.Dir.Write("notafolder", "x");
    fx.Drives.Add(file, TDriveKind::Fixed, 5).Drive.FsType = QStringLiteral("ext4");
    TScanEngine engine;
    engine.Options = TScanFixture::PlainOptions();
    engine.CatalogNode = fx.CatalogNode;
    EXPECT_FALSE(engine.ScanDisk(file, QString()));
    EXPECT_EQ(fx.CatalogNode->Count(), 1);
}

// Given a folder as second argument, the scan records only that folder's contents, with paths
// relative to it. The disk is marked virtual and remembers the folder.
TEST(ScanWalk, VirtualRootScansOnlyThatFolder) {
    TScanFixture fx;
    fx.Dir.Write("outside.txt", "x");
    fx.Dir.Write("media/in.txt", "x");
    TScanEngine engine;
    engine.Options = TScanFixture::PlainOptions();
    engine.CatalogNode = fx.CatalogNode;
    ASSERT_TRUE(engine.ScanDisk(fx.Root, fx.Dir.File("media")));
    TDiskRecord* disk = fx.DiskRecord();
    EXPECT_TRUE(disk->KindFlags & kfVirtual);
    EXPECT_EQ(RecordText(disk->VirtualRoot), fx.Dir.File("media").toStdString());
    const TScannedItems items = CollectItems(fx.Disk());
    EXPECT_EQ(items.Files.size(), 1u);
    EXPECT_TRUE(items.Files.count("in.txt"));
    // No name given: "Disk " and the mount point.
    EXPECT_EQ(fx.Disk()->Text(), "Disk " + fx.Root.toStdString());
}

// The first scan stores 40 files in five folders as "Old". The catalog's modified mark is then
// cleared so any change by the cancelled update would show.
TEST(ScanWalk, CancelHalfWayLeavesTheOldDiskAndTheCatalogAsTheyWere) {
    TScanFixture fx;
    for (int i = 0; i < 40; ++i)
        fx.Dir.Write(QStringLiteral("f%1/file%2.txt").arg(i % 5).arg(i), "x");
    ASSERT_TRUE(fx.Scan(TScanFixture::PlainOptions(), nullptr, "Old"));
    TTreeNode* old = fx.Disk();
    TDiskRecord* oldRecord = fx.DiskRecord();
    auto* catalog = static_cast<TCatalogRecord*>(fx.CatalogNode->Data);
    catalog->Modified = 0;
    const size_t nodes = fx.Tree.NodeCount();
    fx.Dir.Write("f0/new.txt", "x");

    TCancellingWaitUI ui;
    // The scan reached the UI at least this often, so the cancel came in the middle of the walk
    // and not before it.
    ui.After = 20;
    SetWaitUI(&ui);
    TScanOptions o = TScanFixture::PlainOptions();
    // A cancelled update returns false and leaves the old node, its record, the node count and the
    // catalog's mark untouched.
    EXPECT_FALSE(fx.Scan(o, old, "Old"));
    SetWaitUI(nullptr);
    EXPECT_GE(ui.Calls, 20);
    EXPECT_EQ(fx.CatalogNode->Count(), 1);
    EXPECT_EQ(fx.Disk(), old);
    EXPECT_EQ(old->Data, oldRecord);
    EXPECT_EQ(fx.Tree.NodeCount(), nodes);
    EXPECT_EQ(catalog->Modified, 0);
    EXPECT_EQ(CollectItems(old).Files.size(), 40u);
    EXPECT_TRUE(fx.Tree.IsConsistent());

    // The same update without Cancel replaces the disk.
    ASSERT_TRUE(fx.Scan(o, old, "Old"));
    EXPECT_EQ(fx.CatalogNode->Count(), 1);
    EXPECT_EQ(CollectItems(fx.Disk()).Files.size(), 41u);
    EXPECT_EQ(fx.Disk()->Text(), "Old");
}

// The progress window is told at a bounded rate however many entries the
// walk reports; the bar still ends full.
class TCountingWaitUI : public TWaitUI {
public:
    // Refreshes counts both message pumping and progress advances; Position keeps the last percent
    // shown, -1 until one is set.
    int Refreshes = 0, CancelPolls = 0, Position = -1;
    QString Dir;
    void ProcessMessages() override { ++Refreshes; }
    void AdvanceScanProgress(double) override { ++Refreshes; }
    void SetScanDirText(const QString& text) override { Dir = text; }
    void SetScanProgressPosition(int percent) override { Position = percent; }
    bool ScanCancelRequested() const override {
        // The query is const, so counting it needs a const_cast.
        ++const_cast<TCountingWaitUI*>(this)->CancelPolls;
        return false;
    }
};

// 2000 empty files in 200 folders. Every entry polls for cancel, but refreshes are bounded by
// elapsed time: if the walk took 300 ms with ScanRefreshMs at 100, at most 5 refreshes are
// allowed.
TEST(ScanWalk, TheProgressWindowIsToldAtABoundedRate) {
    TScanFixture fx;
    for (int i = 0; i < 2000; ++i)
        fx.Dir.Write(QStringLiteral("d%1/f%2").arg(i % 200).arg(i), "");
    TCountingWaitUI ui;
    SetWaitUI(&ui);
    QElapsedTimer timer;
    timer.start();
    const bool ok = fx.Scan(TScanFixture::PlainOptions());
    const qint64 ms = timer.elapsed();
    SetWaitUI(nullptr);
    ASSERT_TRUE(ok);
    EXPECT_GE(ui.CancelPolls, 2000); // Cancel is asked at every entry
    EXPECT_LE(ui.Refreshes, ms / ScanRefreshMs + 2);
    EXPECT_FALSE(ui.Dir.isEmpty());
    EXPECT_EQ(ui.Position, 100);
}

// A second scan without a disk to replace adds "Same (2)". Updating the first disk keeps its
// description and name and copies its expanded state to the new node.
TEST(ScanWalk, UpdateKeepsTheDiskDescriptionAndNamesNewDisksUniquely) {
    TScanFixture fx;
    fx.Dir.Write("x", "x");
    ASSERT_TRUE(fx.Scan(TScanFixture::PlainOptions(), nullptr, "Same"));
    SetRecordText(fx.DiskRecord()->Description, "my disk");
    ASSERT_TRUE(fx.Scan(TScanFixture::PlainOptions(), nullptr, "Same"));
    ASSERT_EQ(fx.CatalogNode->Count(), 2);
    EXPECT_EQ(fx.Disk(1)->Text(), "Same (2)");
    // Set on the old node so the check below shows the replacement inherits it.
    fx.Disk(0)->SetExpanded(true); // the user had it open
    ASSERT_TRUE(fx.Scan(TScanFixture::PlainOptions(), fx.Disk(0), "Same"));
    ASSERT_EQ(fx.CatalogNode->Count(), 2);
    int described = 0;
    for (TTreeNode* d : fx.CatalogNode->Children())
        if (RecordText(static_cast<TDiskRecord*>(d->Data)->Description) == "my disk") {
            ++described;
            EXPECT_EQ(d->Text(), "Same");
            EXPECT_TRUE(d->Expanded()); // the new disk is shown as the old one was
        }
    EXPECT_EQ(described, 1);
}

TEST(LocalDosTime, AgreesWithTheLibraryConversionAcrossDaylightSavingChanges) {
    // TZ is saved and restored at the end, then applied again with tzset, so later tests see the
    // original zone.
    const char* saved = std::getenv("TZ");
    const std::string savedTz = saved ? saved : "";
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "UTC"}) {
        SCOPED_TRACE(zone);
        ::setenv("TZ", zone, 1);
        ::tzset();
        TLocalDosTime converter;
        // A fixed seed makes the random times repeat from run to run.
        std::srand(7);
        // Around the 2021 changes in Europe and North America, plus random times.
        std::vector<int64_t> times;
        for (int64_t t = 1616893200 - 7200; t < 1616893200 + 7200; t += 599)
            times.push_back(t);
        for (int64_t t = 1635641999 - 7200; t < 1635641999 + 7200; t += 601)
            times.push_back(t);
        for (int64_t t = 1615705200 - 7200; t < 1615705200 + 7200; t += 607)
            times.push_back(t);
        for (int i = 0; i < 20000; ++i)
            times.push_back(int64_t(std::rand()) * 2 - 100000000);
        times.push_back(-5);
        times.push_back(int64_t(1) << 40);
        for (int64_t t : times)
            ASSERT_EQ(converter.Convert(t), FileTimeToDosDateTime(t)) << t;
    }
    if (saved)
        ::setenv("TZ", savedTz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// Creates 257 folders each holding 255 more: 257 × 256 = 65,792 folders. TotalFolders stops at
// 65535, but the tree still holds a node for every folder plus two more.
TEST(ScanWalk, FolderCountSaturatesAtTheFormatsLimit) {
    TScanFixture fx;
    const std::string root = fx.Root.toStdString();
    // 65,792 folders: on a tmpfs of its own, so that making and removing
    // them takes a fraction of a second.
    if (::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=256m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    bool made = true;
    for (int a = 0; a < 257 && made; ++a) {
        const std::string da = root + "/" + std::to_string(a);
        made = ::mkdir(da.c_str(), 0755) == 0;
        for (int b = 0; b < 255 && made; ++b)
            made = ::mkdir((da + "/" + std::to_string(b)).c_str(), 0755) == 0;
    }
    // The scan runs only if every folder was made.
    const bool ok = made && fx.Scan(TScanFixture::PlainOptions());
    ::umount2(root.c_str(), MNT_DETACH);
    ASSERT_TRUE(made);
    ASSERT_TRUE(ok);
    EXPECT_EQ(fx.DiskRecord()->TotalFolders, 65535);
    EXPECT_EQ(fx.Tree.NodeCount(), 2u + 257u * 256u);
}

// With ChangeSerial set, exactly one serial is written and it matches the record. A removable
// drive is ejected when EjectMediaCheck is on.
TEST(ScanWalk, SerialWriteArchiveHookAndEject) {
    TScanFixture fx;
    fx.Dir.Write("a.zip", "not really");
    fx.Dir.Write("b.GZ", "nor this");
    fx.Dir.Write("c.arj", "a kind switched off");
    fx.Dir.Write("plain.txt", "x");
    ASSERT_EQ(::mkfifo(fx.Dir.StdFile("pipe.zip").c_str(), 0644), 0);
    std::vector<std::string> offered;
    // Replaces the archive scan with a recorder; it also sets a pending description to show where
    // that text ends up.
    ScanHooks().ScanArchive = [&](TScanEngine& engine, TFolderVisit&, const std::string& path,
                                  const TDirEntry&) {
        offered.push_back(path.substr(path.rfind('/') + 1));
        engine.PendingDescription = "from the archive";
        return false;
    };
    // A removable medium: only those are ejected.
    fx.Drive->Drive.Kind = TDriveKind::Removable;
    fx.Drive->MediaType = 13; // "Removable drive"
    // A device of its own: media types are remembered per device, and the
    // fixed fake drive of earlier tests in this binary had the same one.
    fx.Drive->Drive.DeviceId = QStringLiteral("99:77");
    TScanEngine engine;
    engine.Options = TScanFixture::PlainOptions();
    engine.Options.EjectMediaCheck = true;
    // The support table is indexed from the kind minus one; switching ARJ off keeps c.arj from
    // being offered.
    engine.Options.ArchiveSupportEnabled[aeARJ - 1] = false;
    engine.CatalogNode = fx.CatalogNode;
    engine.ChangeSerial = 1;
    const bool ok = engine.ScanDisk(fx.Root, QString());
    // Cleared before the assertion so a failure never leaves a hook capturing this frame's locals
    // installed.
    ScanHooks().ScanArchive = nullptr;
    ASSERT_TRUE(ok);
    // Regular files named like an archive kind switched on are offered; what
    // the hook leaves is given to the file.
    std::sort(offered.begin(), offered.end());
    // Extensions match in any case (b.GZ), and the FIFO pipe.zip is not offered because it is not
    // a regular file.
    EXPECT_EQ(offered, (std::vector<std::string>{"a.zip", "b.GZ"}));
    const TScannedItems items = CollectItems(fx.Disk());
    EXPECT_EQ(RecordText(items.Files.at("a.zip")->Description), "from the archive");
    EXPECT_EQ(items.Files.at("pipe.zip")->Description, nullptr);
    ASSERT_EQ(fx.Drives.SerialsWritten.size(), 1u);
    EXPECT_EQ(fx.DiskRecord()->SerialNumber, fx.Drives.SerialsWritten[0].second);
    EXPECT_EQ(fx.Drives.Ejected, std::vector<QString>{fx.Root});
}

// The tmpfs mounted over "mnt" hides the file written beneath it, and the scan records "mnt"
// without entering it, so no file from either side appears.
TEST(ScanWalk, MountedFileSystemIsRecordedButNotEntered) {
    TScanFixture fx;
    fx.Dir.Write("mnt/under_the_mount.txt", "x");
    const std::string mnt = fx.Dir.StdFile("mnt");
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    fx.Dir.Write("mnt/on_the_mount.txt", "x");
    const bool ok = fx.Scan(TScanFixture::PlainOptions());
    ::umount(mnt.c_str());
    ASSERT_TRUE(ok);
    const TScannedItems items = CollectItems(fx.Disk());
    EXPECT_TRUE(items.Folders.count("mnt"));
    EXPECT_EQ(items.Files.size(), 0u);
    EXPECT_EQ(fx.DiskRecord()->TotalFolders, 1);
}
