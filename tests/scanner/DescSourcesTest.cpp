/*
 * Tests how a scan takes descriptions from DESCRIPT.ION, FILES.BBS and FILE_ID.DIZ files, and how
 * a rescan with KeepCurrentCheck carries descriptions over from the catalog. Sources builds scan
 * options from a source order and three switches. FailOpening, installed through SetDirScanFault,
 * makes the scan fail to open chosen description files with a chosen errno, and WriteSparse makes
 * huge files cheaply. Results are read back by path through CollectItems, and Desc turns a missing
 * description into (none) so it compares as a string.
 */
#include "ScanTestSupport.h"

#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "core/DescFiles.h"
#include "platform/DirScan.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

namespace {

std::string Desc(const char* text) {
    return text ? std::string(text) : std::string("(none)");
}

// Order ranks the sources; by the cases in FirstSourceInTheOrderWins, 0 stands for FILE_ID.DIZ, 1
// for FILES.BBS and 2 for DESCRIPT.ION.
TScanOptions Sources(std::array<uint8_t, 4> order, bool diz, bool bbs, bool ion) {
    TScanOptions o = TScanFixture::PlainOptions();
    o.ImportDescList = order;
    o.ImportDizCheck = diz;
    o.ImportBBSCheck = bbs;
    o.Import4DOSCheck = ion;
    return o;
}

// The description files the seam fails to open, with the reason.
std::map<std::string, int> g_unopenable;

// Returns 0, meaning no fault, for any other operation or name, so only the listed opens fail.
int FailOpening(TDirFault kind, const char* name) {
    if (kind != TDirFault::OpenFile) return 0;
    const auto it = g_unopenable.find(name);
    return it == g_unopenable.end() ? 0 : it->second;
}

// A sparse file of size bytes holding pieces at the given offsets.
void WriteSparse(const QString& path, qint64 size,
                 const std::vector<std::pair<qint64, QByteArray>>& pieces) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const auto& piece : pieces) {
        // Seeking past the end before writing leaves holes; resize then sets the full length
        // without writing the rest.
        ASSERT_TRUE(f.seek(piece.first));
        ASSERT_EQ(f.write(piece.second), piece.second.size());
    }
    ASSERT_TRUE(f.resize(size));
}

} // namespace

TEST(DescSources, EachFileGivesItsTexts) {
    TScanFixture fx;
    // Leading and trailing spaces on each line and the final 0x1A byte are dropped, as the
    // expected text shows.
    fx.Dir.Write("DEMO/FILE_ID.DIZ", "  Demo program  \r\n  second line\r\n\x1a");
    fx.Dir.Write("DEMO/demo.exe", "x");
    // Of 10000 bytes on one line, only 4095 characters are kept.
    fx.Dir.Write("big/FILE_ID.DIZ", QByteArray(10000, 'a'));
    fx.Dir.Write("README.TXT", "x");
    fx.Dir.Write("both", "file");
    fx.Dir.Write("both_dir/x", "x");
    // Names match ignoring case (readme.txt gives README.TXT), and the quoted name picks the file
    // "both" rather than both_dir. A name with no item is ignored, and "empty" gives no text.
    fx.Dir.Write(
        "descript.ion",
        "readme.txt A description long enough to be wrapped at fifty columns, surely it is\r\n"
        "sub Folder text\r\n"
        "\"both\" for the file\r\n"
        "nothing-here Ignored\r\n"
        "empty\r\n");
    // A leading | before the text is dropped, an indented line continues the entry above it, and a
    // name may be a folder.
    fx.Dir.Write("sub/FILES.BBS", "a.txt      |First line\r\n"
                                  "           continued\r\n"
                                  "b.txt      Second\r\n"
                                  "inner      For the folder\r\n");
    fx.Dir.Write("sub/a.txt", "x");
    fx.Dir.Write("sub/b.txt", "x");
    fx.Dir.Write("sub/inner/y", "x");
    ASSERT_TRUE(fx.Scan(Sources({0, 2, 1, 3}, true, true, true)));
    const TScannedItems items = CollectItems(fx.Disk());
    EXPECT_EQ(Desc(items.Folders.at("DEMO")->Description), "Demo program\r\nsecond line");
    EXPECT_EQ(std::string(items.Folders.at("big")->Description), std::string(4095, 'a'));
    const std::string wrapped = Desc(items.Files.at("README.TXT")->Description);
    // The text is wrapped: CRLF is inserted, and once breaks and spaces are removed the words are
    // all still there. Spaces are removed because a wrap may drop or move them.
    EXPECT_NE(wrapped.find("\r\n"), std::string::npos);
    EXPECT_EQ(QString::fromStdString(wrapped).remove("\r\n").remove(' '),
              QString("A description long enough to be wrapped at fifty columns, surely it is")
                  .remove(' '));
    for (const QString& line : QString::fromStdString(wrapped).split("\r\n"))
        EXPECT_LE(line.size(), 52);
    EXPECT_EQ(Desc(items.Folders.at("sub")->Description), "Folder text");
    EXPECT_EQ(Desc(items.Files.at("both")->Description), "for the file");
    EXPECT_EQ(items.Folders.at("both_dir")->Description, nullptr);
    EXPECT_EQ(Desc(items.Files.at("sub/a.txt")->Description), "First line\r\ncontinued");
    EXPECT_EQ(Desc(items.Files.at("sub/b.txt")->Description), "Second");
    EXPECT_EQ(Desc(items.Folders.at("sub/inner")->Description), "For the folder");
    // The owners of described files carry 0x08.
    EXPECT_TRUE(fx.DiskRecord()->KindFlags & kfDescribed);
    EXPECT_TRUE(items.Folders.at("sub")->KindFlags & kfDescribed);
    // DEMO's text comes from its own FILE_ID.DIZ, and none of its files is described, so it lacks
    // the flag.
    EXPECT_FALSE(items.Folders.at("DEMO")->KindFlags & kfDescribed);
}

TEST(DescSources, FirstSourceInTheOrderWins) {
    struct TCase {
        std::array<uint8_t, 4> Order;
        const char* File;   // x.txt, named by both files
        const char* Folder; // sub, with its own FILE_ID.DIZ and named by DESCRIPT.ION
    } cases[] = {
        {{0, 2, 1, 3}, "from ion", "from diz"},
        {{0, 1, 2, 3}, "from bbs", "from diz"},
        {{2, 0, 1, 3}, "from ion", "from ion"},
        {{1, 2, 0, 3}, "from bbs", "from ion"},
    };
    // Only the relative rank of the sources naming an item matters: sub is named by FILE_ID.DIZ
    // and DESCRIPT.ION, and x.txt by DESCRIPT.ION and FILES.BBS.
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Order[0]) << int(c.Order[1]) << int(c.Order[2]));
        TScanFixture fx;
        fx.Dir.Write("x.txt", "x");
        fx.Dir.Write("DESCRIPT.ION", "x.txt from ion\r\nsub from ion\r\n");
        fx.Dir.Write("FILES.BBS", "x.txt from bbs\r\n");
        fx.Dir.Write("sub/FILE_ID.DIZ", "from diz");
        ASSERT_TRUE(fx.Scan(Sources(c.Order, true, true, true)));
        const TScannedItems items = CollectItems(fx.Disk());
        EXPECT_EQ(Desc(items.Files.at("x.txt")->Description), c.File);
        EXPECT_EQ(Desc(items.Folders.at("sub")->Description), c.Folder);
    }
}

TEST(DescSources, SwitchedOffSourcesAndTruncation) {
    TScanFixture fx;
    fx.Dir.Write("x.txt", "x");
    fx.Dir.Write("DESCRIPT.ION",
                 "x.txt " + QByteArray(400, 'w').replace(QByteArray("wwwww"), "word ") + "\r\n");
    fx.Dir.Write("FILE_ID.DIZ", "disk text");
    // With all three switches off nothing is read, not even the disk's own FILE_ID.DIZ.
    ASSERT_TRUE(fx.Scan(Sources({0, 2, 1, 3}, false, false, false)));
    EXPECT_EQ(CollectItems(fx.Disk()).Files.at("x.txt")->Description, nullptr);
    EXPECT_EQ(fx.DiskRecord()->Description, nullptr);

    TScanOptions o = Sources({0, 2, 1, 3}, true, false, true);
    // DescTruncEdit 3 keeps three lines of the wrapped text.
    o.DescTruncCheck = true;
    o.DescTruncEdit = 3;
    ASSERT_TRUE(fx.Scan(o));
    const std::string text = Desc(CollectItems(fx.Disk(1)).Files.at("x.txt")->Description);
    EXPECT_EQ(QString::fromStdString(text).split("\r\n").size(), 3);
    // With the diz source on, the root FILE_ID.DIZ describes the disk itself.
    EXPECT_EQ(Desc(fx.DiskRecord(1)->Description), "disk text");
}

TEST(DescSources, UnreadableDescriptionFilesAreToldAndTheOthersRead) {
    struct TCase {
        std::map<std::string, int> Failing;
        QStringList Notes;
    } cases[] = {
        {{{"DESCRIPT.ION", EACCES}}, {"1 description file could not be read"}},
        {{{"FILES.BBS", EIO}}, {"1 description file could not be read"}},
        {{{"FILE_ID.DIZ", EACCES}}, {"1 description file could not be read"}},
        // One that vanished since its folder was listed is no loss.
        {{{"DESCRIPT.ION", ENOENT}}, {}},
        {{{"DESCRIPT.ION", EACCES}, {"FILES.BBS", EIO}, {"FILE_ID.DIZ", EACCES}},
         {"3 description files could not be read"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Failing.begin()->first << " and " << c.Failing.size() - 1 << " more");
        TScanFixture fx;
        fx.Dir.Write("ion.txt", "x");
        fx.Dir.Write("bbs.txt", "x");
        fx.Dir.Write("DESCRIPT.ION", "ion.txt from ion\r\n");
        fx.Dir.Write("FILES.BBS", "bbs.txt      from bbs\r\n");
        fx.Dir.Write("sub/FILE_ID.DIZ", "from diz");
        g_unopenable = c.Failing;
        SetDirScanFault(FailOpening);
        // The result is kept so the seam is cleared before ASSERT_TRUE can end the test early.
        const bool ok = fx.Scan(Sources({0, 2, 1, 3}, true, true, true));
        SetDirScanFault(nullptr);
        ASSERT_TRUE(ok);
        // The notes count only failures other than ENOENT. A failing file gives no descriptions,
        // while the others are still read.
        EXPECT_EQ(fx.Notes, c.Notes);
        const TScannedItems items = CollectItems(fx.Disk());
        auto expected = [&](const char* file, const char* text) {
            return c.Failing.count(file) ? "(none)" : text;
        };
        EXPECT_EQ(Desc(items.Files.at("ion.txt")->Description),
                  expected("DESCRIPT.ION", "from ion"));
        EXPECT_EQ(Desc(items.Files.at("bbs.txt")->Description), expected("FILES.BBS", "from bbs"));
        EXPECT_EQ(Desc(items.Folders.at("sub")->Description), expected("FILE_ID.DIZ", "from diz"));
    }
}

TEST(DescSources, HugeDescriptionFilesAreReadOnlyAsFarAsTheScanUsesThem) {
    TScanFixture fx;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "sub/a.txt", "sub/b.txt", "sub/c.txt"})
        fx.Dir.Write(name, "x");
    // 10 GiB each: an entry at the start, one that the limit cuts in two,
    // and one at the very end.
    const qint64 huge = qint64(10) << 30;
    // kMaxDescListFileBytes, the bound the note calls 16 MB.
    const qint64 limit = kMaxDescListFileBytes;
    const QByteArray ionLate = "b.txt late\r\n";
    // The newline 20 bytes before the limit ends the line before it, so the c.txt entry starts 19
    // bytes before the limit and runs past it.
    WriteSparse(fx.Dir.File("DESCRIPT.ION"), huge,
                {{0, "a.txt first\r\n"},
                 {limit - 20, "\nc.txt crossing the limit\r\n"},
                 {huge - ionLate.size(), ionLate}});
    const QByteArray bbsLate = "b.txt      late\r\n";
    WriteSparse(fx.Dir.File("sub/FILES.BBS"), huge,
                {{0, "a.txt      first\r\nzzz.txt    names nothing\r\n"},
                 {limit - 20, "\nc.txt      crossing the limit\r\n"},
                 {huge - bbsLate.size(), bbsLate}});
    // Confirms the filesystem took the 10 GiB length, so the scan really meets a file past the
    // limit.
    ASSERT_EQ(QFileInfo(fx.Dir.File("sub/FILES.BBS")).size(), huge);
    ASSERT_TRUE(fx.Scan(Sources({0, 2, 1, 3}, true, true, true)));
    // A single note covers both files.
    EXPECT_EQ(fx.Notes,
              QStringList{"2 description files were read only as far as their first 16 MB"});
    const TScannedItems items = CollectItems(fx.Disk());
    for (const char* folder : {"", "sub/"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(Desc(items.Files.at(folder + std::string("a.txt"))->Description), "first");
        // The entry cut by the limit is dropped rather than taken in part.
        EXPECT_EQ(Desc(items.Files.at(folder + std::string("c.txt"))->Description), "(none)");
        // b.txt's entry sits at the 10 GiB end, far past the limit, so it is never read.
        EXPECT_EQ(Desc(items.Files.at(folder + std::string("b.txt"))->Description), "(none)");
    }
}

TEST(CarryOver, FollowsMovedFilesButNotChangedOnes) {
    TScanFixture fx;
    fx.Dir.Write("one/moved.txt", "m");
    fx.Dir.Write("one/changed.txt", "c");
    fx.Dir.Write("one/renamed.txt", "r");
    fx.Dir.Write("one/DESCRIPT.ION",
                 "moved.txt Moved\r\nchanged.txt Changed\r\nrenamed.txt Renamed\r\n");
    fx.Dir.Write("DESCRIPT.ION", "one Folder one\r\n");
    fx.Dir.Write("two/keep", "k");
    // The first scan takes descriptions from DESCRIPT.ION only.
    ASSERT_TRUE(fx.Scan(Sources({0, 2, 1, 3}, false, false, true), nullptr, "Disk"));
    TScannedItems items = CollectItems(fx.Disk());
    ASSERT_EQ(Desc(items.Files.at("one/moved.txt")->Description), "Moved");
    // A field other than the description is set on the record, to see whether it travels with the
    // moved file.
    items.Files.at("one/moved.txt")->CategoryFlags = 0x23;
    items.Folders.at("one")->SpareByte = 7;

    // moved.txt changes folder, renamed.txt changes name and changed.txt gets a new modification
    // time. Both description files are then deleted, so the rescan can take text only from the
    // catalog.
    ASSERT_EQ(
        ::rename(fx.Dir.StdFile("one/moved.txt").c_str(), fx.Dir.StdFile("two/moved.txt").c_str()),
        0);
    ASSERT_EQ(::rename(fx.Dir.StdFile("one/renamed.txt").c_str(),
                       fx.Dir.StdFile("one/other.txt").c_str()),
              0);
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, fx.Dir.StdFile("one/changed.txt").c_str(), times, 0), 0);
    ::unlink(fx.Dir.StdFile("one/DESCRIPT.ION").c_str());
    ::unlink(fx.Dir.StdFile("DESCRIPT.ION").c_str());

    TScanOptions o = Sources({0, 2, 1, 3}, false, false, true);
    o.KeepCurrentCheck = true;
    // Passing the existing disk updates it rather than adding one, hence the single disk.
    ASSERT_TRUE(fx.Scan(o, fx.Disk(), "Disk"));
    ASSERT_EQ(fx.CatalogNode->Count(), 1);
    items = CollectItems(fx.Disk());
    // The moved file, same name and unchanged, is found in another folder and keeps both text and
    // flags. A changed time or a new name loses the description.
    EXPECT_EQ(Desc(items.Files.at("two/moved.txt")->Description), "Moved");
    EXPECT_EQ(items.Files.at("two/moved.txt")->CategoryFlags, 0x23);
    EXPECT_EQ(items.Files.at("one/changed.txt")->Description, nullptr);
    EXPECT_EQ(items.Files.at("one/other.txt")->Description, nullptr);
}

TEST(CarryOver, SearchesTheWholeRunOfEqualNames) {
    TScanFixture fx;
    // Many files of one name in different folders, told apart by size, and
    // case variants that must not be taken for each other.
    QByteArray ion;
    // Twelve folders, each holding readme.txt and README.txt of i+1 bytes; only the lowercase one
    // is described.
    for (int i = 0; i < 12; ++i) {
        fx.Dir.Write(QStringLiteral("d%1/readme.txt").arg(i, 2, 10, QChar('0')),
                     QByteArray(i + 1, 'x'));
        fx.Dir.Write(QStringLiteral("d%1/README.txt").arg(i, 2, 10, QChar('0')),
                     QByteArray(i + 1, 'x'));
        fx.Dir.Write(QStringLiteral("d%1/DESCRIPT.ION").arg(i, 2, 10, QChar('0')),
                     QStringLiteral("readme.txt lower %1\r\n").arg(i).toUtf8());
    }
    // Names starting with an underscore, a digit and z, which sort at different points of the name
    // order.
    fx.Dir.Write("_under", "u");
    fx.Dir.Write("9nine", "n");
    fx.Dir.Write("zeta", "z");
    fx.Dir.Write("DESCRIPT.ION", "_under Under\r\n9nine Nine\r\nzeta Zeta\r\n");
    ASSERT_TRUE(fx.Scan(Sources({0, 2, 1, 3}, false, false, true), nullptr, "Disk"));
    {
        const TScannedItems items = CollectItems(fx.Disk());
        ASSERT_EQ(Desc(items.Files.at("d05/readme.txt")->Description), "lower 5");
        // Case counts: readme.txt's entry does not describe README.txt.
        ASSERT_EQ(items.Files.at("d05/README.txt")->Description, nullptr);
    }
    // The rescan has no sources at all, so every text must come from the old disk.
    TScanOptions o = TScanFixture::PlainOptions();
    o.KeepCurrentCheck = true;
    ASSERT_TRUE(fx.Scan(o, fx.Disk(), "Disk"));
    const TScannedItems items = CollectItems(fx.Disk());
    for (int i = 0; i < 12; ++i) {
        const std::string folder = QStringLiteral("d%1/").arg(i, 2, 10, QChar('0')).toStdString();
        // Each readme.txt gets its own folder's text although twelve files share the name, and no
        // README.txt takes one.
        EXPECT_EQ(Desc(items.Files.at(folder + "readme.txt")->Description),
                  "lower " + std::to_string(i));
        EXPECT_EQ(items.Files.at(folder + "README.txt")->Description, nullptr);
    }
    EXPECT_EQ(Desc(items.Files.at("_under")->Description), "Under");
    EXPECT_EQ(Desc(items.Files.at("9nine")->Description), "Nine");
    EXPECT_EQ(Desc(items.Files.at("zeta")->Description), "Zeta");
}

TEST(CarryOver, CancelledUpdateOfASavedCatalogLeavesItExactlyAsBefore) {
    TScanFixture fx;
    // Thirty files spread over f0-f2 and g0-g4 give the scan many items.
    for (int i = 0; i < 30; ++i)
        fx.Dir.Write(QStringLiteral("f%1/g%2/file%3.txt").arg(i % 3).arg(i % 5).arg(i), "x");
    fx.Dir.Write("f0/DESCRIPT.ION", "file0.txt Zero\r\n");
    fx.Dir.Write("f0/g0/file0.txt", "x");
    ASSERT_TRUE(fx.Scan(Sources({0, 2, 1, 3}, false, false, true), nullptr, "Disk"));
    TTestDir out;
    const QString file = out.File("cat.ctf");
    // Writing and reading go through the tree set in CatalogHooks, so it is pointed at the tree in
    // use each time and cleared at the end.
    CatalogHooks().Tree = &fx.Tree;
    ASSERT_NO_THROW(WriteCatalogFile(fx.CatalogNode, file, false));

    // Text dump of the catalog file by the ctfdump tool, compared before and after.
    auto dump = [&] {
        QProcess p;
        p.start(QStringLiteral(CARTOVANE_BINARY_DIR "/tools/ctfdump/ctfdump"), {file});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    };
    const QByteArray before = dump();
    const QByteArray bytes = ReadAll(file);

    TTreeNodes tree;
    CatalogHooks().Tree = &tree;
    // The catalog is reopened into a fresh tree, so the update works on what was saved rather than
    // on the fixture's tree.
    TTreeNode* catalog = OpenCatalogFile(tree, file);
    // A new file gives the update a change to make.
    fx.Dir.Write("f1/new.txt", "x");
    TCancellingWaitUI ui;
    // ui.After = 25 sets when the wait UI cancels; ScanDisk must then return false and leave
    // OldDescriptions empty.
    ui.After = 25;
    SetWaitUI(&ui);
    {
        TScanEngine engine;
        engine.Options = TScanFixture::PlainOptions();
        engine.Options.KeepCurrentCheck = true;
        engine.Options.ImportDescCombo = 1;
        engine.CatalogNode = catalog;
        // UpdateNode is the saved disk, so this is an update with KeepCurrentCheck.
        engine.UpdateNode = catalog->Item(0);
        engine.DiskName = "Disk";
        EXPECT_FALSE(engine.ScanDisk(fx.Root, QString()));
        EXPECT_EQ(engine.OldDescriptions.size(), 0u);
    }
    SetWaitUI(nullptr);
    // Nothing is marked modified, the disk count is unchanged, and the file is byte for byte the
    // same.
    EXPECT_EQ(static_cast<TCatalogRecord*>(catalog->Data)->Modified, 0);
    EXPECT_EQ(catalog->Count(), 1);
    EXPECT_EQ(ReadAll(file), bytes);
    // Whatever is in memory now, written out, is the catalog as it was.
    static_cast<TDiskRecord*>(catalog->Item(0)->Data)->Modified = 1;
    // The disk is marked modified before writing, and the dump of the result must match the one
    // taken before.
    ASSERT_NO_THROW(WriteCatalogFile(catalog, file, false));
    EXPECT_EQ(dump(), before);
    FreeCatalogTree(tree);
    CatalogHooks().Tree = nullptr;
}

TEST(CarryOver, NewDiskTakesDescriptionsFromTheOtherDisksOfTheCatalog) {
    TScanFixture fx;
    fx.Dir.Write("shared.txt", "same");
    fx.Dir.Write("DESCRIPT.ION", "shared.txt Shared\r\n");
    ASSERT_TRUE(fx.Scan(Sources({0, 2, 1, 3}, false, false, true), nullptr, "First"));
    ::unlink(fx.Dir.StdFile("DESCRIPT.ION").c_str());
    TScanOptions o = TScanFixture::PlainOptions();
    o.KeepCurrentCheck = true;
    // A new disk, scanned with no sources, gets shared.txt's text from the first disk of the
    // catalog.
    ASSERT_TRUE(fx.Scan(o, nullptr, "Second"));
    ASSERT_EQ(fx.CatalogNode->Count(), 2);
    EXPECT_EQ(Desc(CollectItems(fx.Disk(1)).Files.at("shared.txt")->Description), "Shared");
}
