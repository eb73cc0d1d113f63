/*
 * Tests writing catalog descriptions out to a medium as DESCRIPT.ION, FILES.BBS and FILE_ID.DIZ
 * files. TMemCatalog builds one disk by hand, so each test fixes the order of entries. Export sets
 * a TDescExporter's options and target root, runs ExportNode, and returns the exporter so its
 * FailedFiles and SkippedNames can be checked. Golden cases compare exact bytes. Other cases check
 * how an existing description file is merged, kept or left untouched, and a round trip rescans the
 * exported files.
 */
#include "ScanTestSupport.h"

#include "platform/FatAttributes.h"
#include "scanner/DescExport.h"

#include <QDir>
#include <QIODevice>

#include <gtest/gtest.h>

#include <map>

namespace {

// A catalog built in memory, one disk, folders and files added by hand, so
// that the order of every list is the test's own.
struct TMemCatalog {
    TTreeNodes Tree;
    TTreeNode* Catalog = nullptr;
    TTreeNode* Disk = nullptr;
    TScanEngine Engine;
    // Per-owner end of the file list, used as in File below, so files are appended in call order.
    std::map<TTreeNode*, TItemHeader*> Tails;

    TMemCatalog() {
        auto* catalog = NewCatalogRecord();
        Catalog = Tree.AddChild(nullptr, "Catalog", catalog);
        catalog->Node = Catalog;
        auto* disk = NewDiskRecord();
        Disk = Tree.AddChild(Catalog, "Disk", disk);
        disk->Node = Disk;
        Engine.CurrentDiskNode = Disk;
    }
    ~TMemCatalog() { FreeCatalogTree(Tree); }

    TTreeNode* Folder(TTreeNode* parent, const std::string& name, const char* desc = nullptr) {
        TFolderRecord* record = nullptr;
        TTreeNode* node = Engine.AddFolderItem(name, parent, record);
        if (desc) SetRecordText(record->Description, desc);
        return node;
    }
    TFileRecord* File(TTreeNode* owner, const std::string& name, const char* desc = nullptr) {
        TItemHeader* head = owner->Data;
        TItemHeader*& tail = Tails.try_emplace(owner, owner->Data).first->second;
        TFileRecord* file = Engine.AddFileItem(owner, name, head, tail);
        if (desc) {
            SetRecordText(file->Description, desc);
            // A file that gets text also marks its owner as holding described files.
            owner->Data->KindFlags |= kfDescribed;
        }
        return file;
    }
};

// Ends every line with CRLF, the line ending of each expected file here.
QByteArray Lines(std::initializer_list<const char*> lines) {
    QByteArray out;
    for (const char* l : lines)
        out += QByteArray(l) + "\r\n";
    return out;
}

// The exporter is returned by value so callers can read its failure and skip lists after the run.
TDescExporter Export(TTreeNode* node, const QString& root, TExportOptions options) {
    TDescExporter exporter;
    exporter.Options = options;
    exporter.TargetDrive = root;
    exporter.ExportNode(node);
    return exporter;
}

// KeepDesc defaults to true, so an existing entry's text wins over the catalog's.
TExportOptions Format(TExportFormat format, bool keep = true) {
    TExportOptions o;
    o.Format = format;
    o.KeepDesc = keep;
    return o;
}

// The sample folder of the golden cases.
void FillSample(TMemCatalog& c) {
    // Folders come first in each expected file, in the order they were added. plain and none.txt
    // have no text and yield no line.
    c.Folder(c.Disk, "sub", "Folder text");
    c.Folder(c.Disk, "plain");
    c.File(c.Disk, "util.com", "Utility\r\nfor DOS");
    c.File(c.Disk, "My File.txt", "Spaced");
    // Its first line is 45 characters, longer than the 40-column padding used when lines are
    // joined.
    c.File(c.Disk, "long.txt", (std::string(45, 'a') + "\r\nb\r\nc").c_str());
    // A seventeen-character name, too long to share a FILES.BBS line with its text.
    c.File(c.Disk, "seventeen_chars.x", "Long one\r\nsecond");
    c.File(c.Disk, "none.txt");
}

} // namespace

TEST(DescExport, DescriptIonGoldenBytes) {
    TMemCatalog c;
    FillSample(c);
    TTestDir dir;
    const TDescExporter e = Export(c.Disk, dir.Path(), Format(TExportFormat::DescriptIon));
    EXPECT_TRUE(e.FailedFiles.isEmpty());
    // long.txt's first line, already 45 characters, gets no padding, only the separating space; a
    // name with a space is quoted.
    const QByteArray expected = Lines(
        {"sub Folder text", "util.com Utility                                  for DOS",
         "\"My File.txt\" Spaced", "long.txt aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa b c",
         "seventeen_chars.x Long one                                 second"});
    // Each line but the last padded to 40 characters, then a space.
    ASSERT_EQ(QByteArray("Utility                                  for DOS").indexOf("for"), 41);
    EXPECT_EQ(ReadAll(dir.File("Descript.ion")), expected);
    // Only the one file, under its ordinary name (no dot-file stands in for
    // the hidden attribute off FAT), and no temporary file left.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Descript.ion"});
    EXPECT_FALSE(IsOnFatVolume(dir.StdFile("Descript.ion")));
}

TEST(DescExport, DescriptIonLongLinesAreCut) {
    // Joining stops past 511 characters and the line ends in "...".
    QString many;
    // Thirty lines of 30 letters; padded to 40 and a space when joined, they would come to about
    // 1230 characters, so the result must be cut to 511 ending in "...".
    for (int i = 0; i < 30; ++i)
        many += QString(30, QChar('a' + i % 26)) + "\r\n";
    const QString line = FormatDescriptIonLine("f", many);
    EXPECT_EQ(line.size(), 511);
    EXPECT_TRUE(line.endsWith("..."));
    // A single line is just the name, a space and the text.
    EXPECT_EQ(FormatDescriptIonLine("f", "x"), "f x");
}

TEST(DescExport, FilesBbsGoldenBytesAndLimits) {
    TMemCatalog c;
    FillSample(c);
    TTestDir dir;
    Export(c.Disk, dir.Path(), Format(TExportFormat::FilesBbs));
    // FILES.BBS starts the text at column 13 (sub plus 10 spaces) and puts each further line under
    // it. A name with a space, or one of 17 characters, is quoted on a line of its own, with all
    // of its text on the lines after.
    EXPECT_EQ(ReadAll(dir.File("Files.bbs")),
              Lines({"sub          Folder text", "util.com     Utility", "             for DOS",
                     "\"My File.txt\"", "             Spaced",
                     "long.txt     aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "             b",
                     "             c", "\"seventeen_chars.x\"", "             Long one",
                     "             second"}));

    // Keep is off and each entry gets one line of at most five characters. Folder text becomes
    // Folde, and Long one keeps its trailing space as "Long ".
    TExportOptions limited = Format(TExportFormat::FilesBbs, false);
    limited.LimitNumberLines = true;
    limited.MaxLines = 1;
    limited.LimitLineLength = true;
    limited.MaxChars = 5;
    TTestDir other;
    Export(c.Disk, other.Path(), limited);
    EXPECT_EQ(
        ReadAll(other.File("Files.bbs")),
        Lines({"sub          Folde", "util.com     Utili", "\"My File.txt\"", "             Space",
               "long.txt     aaaaa", "\"seventeen_chars.x\"", "             Long "}));
}

TEST(DescExport, KeepDecidesWhoseTextWinsAndNothingOfTheOldFileIsLost) {
    // UTIL.COM differs in case from the catalog's util.com, nodesc has no text, and gone.txt and
    // My File.txt are not in the catalog.
    const QByteArray old = Lines({"UTIL.COM Old utility text", "nodesc", "gone.txt Only in file",
                                  "\"My File.txt\"   Old spaced"});
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        TMemCatalog c;
        c.File(c.Disk, "util.com", "New text");
        c.File(c.Disk, "other.txt", "Other");
        TTestDir dir;
        dir.Write("DESCRIPT.ION", old);
        Export(c.Disk, dir.Path(), Format(TExportFormat::DescriptIon, keep));
        // The existing file is the one updated, whatever the case of its name.
        EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"DESCRIPT.ION"});
        // Catalog entries come first, in catalog order and under the catalog's names; keep decides
        // only whose text util.com gets. Old lines for other names follow unchanged, the quoted
        // one with its spacing, and the textless nodesc goes last.
        EXPECT_EQ(
            ReadAll(dir.File("DESCRIPT.ION")),
            Lines({keep ? "util.com Old utility text" : "util.com New text", "other.txt Other",
                   "gone.txt Only in file", "\"My File.txt\"   Old spaced", "nodesc"}));
    }
}

TEST(DescExport, FilesBbsOldHeadersAndQuotedNamesSurviveAReExport) {
    TMemCatalog c;
    c.File(c.Disk, "a_rather_long_name.zip", "Fresh");
    c.File(c.Disk, "b.txt", "Bee");
    TTestDir dir;
    // An old header line, a quoted entry with two continuation lines, and an entry the catalog
    // lacks.
    dir.Write("files.bbs",
              Lines({"== Games ==", "\"a_rather_long_name.zip\"", "             Kept one",
                     "             Kept two", "old.txt      Old entry", "             continued"}));
    Export(c.Disk, dir.Path(), Format(TExportFormat::FilesBbs, true));
    // Keep leaves the old quoted entry, continuations and all, in place of Fresh. b.txt comes next
    // and the old-only entry after it; the header stays first and the lowercase file name is kept.
    EXPECT_EQ(ReadAll(dir.File("files.bbs")),
              Lines({"== Games ==", "\"a_rather_long_name.zip\"", "             Kept one",
                     "             Kept two", "b.txt        Bee", "old.txt      Old entry",
                     "             continued"}));
}

TEST(DescExport, NoEntriesGiveNoFile) {
    TMemCatalog c;
    c.File(c.Disk, "a.txt");
    TTreeNode* folder = c.Folder(c.Disk, "f");
    c.File(folder, "b.txt");
    TTestDir dir;
    QDir(dir.Path()).mkdir("f");
    // An existing file holding only blank lines has no entries either.
    dir.Write("f/descript.ion", "\r\n  \r\n");
    TExportOptions o = Format(TExportFormat::DescriptIon);
    o.Subfolders = true;
    Export(c.Disk, dir.Path(), o);
    // With no described item, no file is made at the root, and the blank f/descript.ion is
    // removed, leaving f empty.
    EXPECT_FALSE(QFileInfo::exists(dir.File("Descript.ion")));
    EXPECT_TRUE(QDir(dir.File("f")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(DescExport, FileIdDizPerDescribedFolderAndNeverOverwrittenWithKeep) {
    TMemCatalog c;
    c.Folder(c.Disk, "desc", "Line one\r\nLine two");
    c.Folder(c.Disk, "nodesc");
    c.Folder(c.Disk, "kept", "Catalog text");
    TTestDir dir;
    for (const char* f : {"desc", "nodesc", "kept"})
        QDir(dir.Path()).mkdir(f);
    dir.Write("kept/FILE_ID.DIZ", "On the medium\r\n");
    TExportOptions o = Format(TExportFormat::FileIdDiz, true);
    o.Subfolders = true;
    Export(c.Disk, dir.Path(), o);
    // The described folder gets its own File_id.diz holding its text line by line.
    EXPECT_EQ(ReadAll(dir.File("desc/File_id.diz")), Lines({"Line one", "Line two"}));
    EXPECT_TRUE(QDir(dir.File("nodesc")).entryList(QDir::Files).isEmpty());
    // With keep, an existing FILE_ID.DIZ, found whatever the case of its name, stays as it was.
    EXPECT_EQ(ReadAll(dir.File("kept/FILE_ID.DIZ")), "On the medium\r\n");
    EXPECT_FALSE(QFileInfo::exists(dir.File("File_id.diz"))); // the disk has no description

    o.KeepDesc = false;
    Export(c.Disk, dir.Path(), o);
    // Without keep, the existing file is rewritten under its own name, and no second File_id.diz
    // appears beside it.
    EXPECT_EQ(ReadAll(dir.File("kept/FILE_ID.DIZ")), "Catalog text\r\n");
    EXPECT_EQ(QDir(dir.File("kept")).entryList(QDir::Files), QStringList{"FILE_ID.DIZ"});
}

TEST(DescExport, SubfoldersEachGetTheirOwnFileAndArchivesAreNoFolders) {
    TMemCatalog c;
    TTreeNode* a = c.Folder(c.Disk, "a");
    TTreeNode* b = c.Folder(a, "b");
    c.File(a, "x.txt", "In a");
    c.File(b, "y.txt", "In b");
    TTreeNode* zip = c.Folder(b, "pack.zip", "Archive");
    // With the flag set, pack.zip is written as an entry in b's file, like any file.
    zip->Data->KindFlags |= kfArchive;
    c.File(zip, "member.txt", "Inside");
    TTestDir dir;
    dir.Write("a/x.txt", "");
    dir.Write("a/b/y.txt", "");
    dir.Write("a/b/pack.zip", "");
    TExportOptions o = Format(TExportFormat::DescriptIon);
    // Without Subfolders, only the exported node's own folder gets a file.
    Export(a, dir.Path(), o);
    EXPECT_TRUE(QFileInfo::exists(dir.File("a/Descript.ion")));
    EXPECT_FALSE(QFileInfo::exists(dir.File("a/b/Descript.ion")));
    o.Subfolders = true;
    const TDescExporter e = Export(a, dir.Path(), o);
    EXPECT_EQ(ReadAll(dir.File("a/Descript.ion")), Lines({"x.txt In a"}));
    EXPECT_EQ(ReadAll(dir.File("a/b/Descript.ion")), Lines({"pack.zip Archive", "y.txt In b"}));
    EXPECT_TRUE(e.FailedFiles.isEmpty());
}

TEST(DescExport, NamesWithLineBreaksAreSkippedWithANotice) {
    TMemCatalog c;
    c.File(c.Disk, "bad\nname", "Never written");
    c.File(c.Disk, "good", "Written");
    TTestDir dir;
    // The name holding a newline cannot be written as one line, so it is left out and recorded in
    // SkippedNames.
    const TDescExporter e = Export(c.Disk, dir.Path(), Format(TExportFormat::DescriptIon));
    EXPECT_EQ(ReadAll(dir.File("Descript.ion")), Lines({"good Written"}));
    ASSERT_EQ(e.SkippedNames.size(), 1);
    EXPECT_TRUE(ExportProblemsText(e).contains("line break"));
}

TEST(DescExport, AWriteErrorLeavesTheOldFileUntouched) {
    TMemCatalog c;
    c.File(c.Disk, "a.txt", "New");
    TTestDir dir;
    const QByteArray old = Lines({"a.txt Old", "b.txt Other"});
    dir.Write("Descript.ion", old);
    TDescExporter e;
    e.Options = Format(TExportFormat::DescriptIon, false);
    e.TargetDrive = dir.Path();
    // The medium fills up half way through the file.
    e.Write = [](QIODevice& device, const QByteArray& bytes) {
        device.write(bytes.left(bytes.size() / 2));
        return false;
    };
    // The old file must come out as it was, and nothing the failed write left behind may remain
    // beside it.
    e.ExportNode(c.Disk);
    EXPECT_EQ(ReadAll(dir.File("Descript.ion")), old);
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Descript.ion"});
    // The failure is reported with the target path.
    ASSERT_EQ(e.FailedFiles.size(), 1);
    EXPECT_TRUE(ExportProblemsText(e).contains(dir.File("Descript.ion")));
}

TEST(DescExport, ExportThenRescanGivesTheSameDescriptions) {
    // Round trip for both list formats: descriptions are set in the catalog, exported into the
    // scanned folder, then read back by a second scan as a new disk.
    for (TExportFormat format : {TExportFormat::DescriptIon, TExportFormat::FilesBbs}) {
        SCOPED_TRACE(int(format));
        TScanFixture fx;
        fx.Dir.Write("readme.txt", "x");
        fx.Dir.Write("My File.txt", "x");
        fx.Dir.Write("a_long_file_name.dat", "x");
        fx.Dir.Write("sub/inner.txt", "x");
        ASSERT_TRUE(fx.Scan(TScanFixture::PlainOptions(), nullptr, "First"));
        std::map<std::string, std::string> wanted = {{"readme.txt", "Read me first"},
                                                     {"sub", "The folder"},
                                                     {"sub/inner.txt", "Inner file"}};
        if (format == TExportFormat::DescriptIon) wanted["My File.txt"] = "With a space";
        // FILES.BBS keeps several lines; its readers take names of up to 12
        // characters without spaces only.
        if (format == TExportFormat::FilesBbs) wanted["readme.txt"] = "Read me\r\nsecond line";
        TScannedItems items = CollectItems(fx.Disk());
        for (const auto& [path, text] : wanted) {
            if (items.Files.count(path)) {
                SetRecordText(items.Files.at(path)->Description, text);
                // A file description also flags its owning folder as described, as a scan does.
                items.Files.at(path)->Node->Data->KindFlags |= kfDescribed;
            } else {
                SetRecordText(items.Folders.at(path)->Description, text);
            }
        }
        TExportOptions o = Format(format);
        o.Subfolders = true;
        const TDescExporter e = Export(fx.Disk(), fx.Root, o);
        EXPECT_TRUE(e.FailedFiles.isEmpty());

        TScanOptions rescan = TScanFixture::PlainOptions();
        // Only the source matching the exported format is switched on for the rescan.
        rescan.ImportDescList = {2, 1, 0, 3};
        rescan.Import4DOSCheck = format == TExportFormat::DescriptIon;
        rescan.ImportBBSCheck = format == TExportFormat::FilesBbs;
        ASSERT_TRUE(fx.Scan(rescan, nullptr, "Second"));
        // Disk(1) is the disk added by the second scan.
        const TScannedItems again = CollectItems(fx.Disk(1));
        for (const auto& [path, text] : wanted) {
            const char* got = again.Files.count(path) ? again.Files.at(path)->Description
                                                      : again.Folders.at(path)->Description;
            // A missing description prints as (none), so a failure shows which path lost its text.
            EXPECT_EQ(std::string(got ? got : "(none)"), text) << path;
        }
    }
}
