// Names on the medium that are not UTF-8: the scan keeps them as the catalog
// file reads them back (Windows-1252), so that one catalog has one name for
// a file, right after the scan and after it was saved and opened again, and
// an update carries the file's description over.
#include "ScanTestSupport.h"

#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "scanner/ArchiveScan.h"
#include "scanner/CatalogAccess.h"
#include "scanner/DescExport.h"
#include "scanner/ScanHooks.h"
#include "support/ByteNames.h"
#include "support/TestZip.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A catalog read from its file lists folders as they are opened.
void LoadAll(TTreeNode* node) {
    scan::LoadFileList(node);
    scan::LoadSubfolders(node);
    for (TTreeNode* child : node->Children())
        LoadAll(child);
}

std::set<std::string> AllPaths(TTreeNode* disk) {
    const TScannedItems items = CollectItems(disk);
    std::set<std::string> paths;
    for (const auto& [path, record] : items.Files)
        paths.insert(path);
    for (const auto& [path, record] : items.Folders)
        paths.insert(path);
    return paths;
}

// The description of the record at path (a file, else a folder or an
// archive); "(missing)" when there is no such record.
std::string DescriptionAt(TTreeNode* disk, const std::string& path) {
    const TScannedItems items = CollectItems(disk);
    char* text = nullptr;
    if (auto f = items.Files.find(path); f != items.Files.end())
        text = f->second->Description;
    else if (auto d = items.Folders.find(path); d != items.Folders.end())
        text = d->second->Description;
    else
        return "(missing)";
    return text ? std::string(text) : std::string("(none)");
}

// Describes the record at path as the user does; false when there is none.
bool Describe(TTreeNode* disk, const std::string& path, const char* text) {
    const TScannedItems items = CollectItems(disk);
    if (auto f = items.Files.find(path); f != items.Files.end()) {
        f->second->Description = NewRecordText(text);
        RecomputeDescribedFlag(f->second->Node->Data);
        return true;
    }
    if (auto d = items.Folders.find(path); d != items.Folders.end()) {
        d->second->Description = NewRecordText(text);
        return true;
    }
    return false;
}

class MediaNamesScan : public ::testing::TestWithParam<TByteNamedCase> {
protected:
    void SetUp() override { InstallArchiveScan(); }
    void TearDown() override {
        ScanHooks().ScanArchive = nullptr;
        CatalogHooks().Tree = nullptr;
    }
};

TEST_P(MediaNamesScan, OneNameFromScanToReopenAndDescriptionsKeptOnUpdate) {
    const TByteNamedCase& c = GetParam();
    TScanFixture fx;
    TByteNames media(fx.Root);
    const std::string bytes = c.MediaPath;
    if (bytes.size() > 4 && bytes.compare(bytes.size() - 4, 4, ".zip") == 0)
        ASSERT_TRUE(media.File(bytes, MakeTestZipBytes({{"inside.txt", "inside"}})));
    else
        ASSERT_TRUE(media.File(bytes, "content"));
    ASSERT_TRUE(media.File("plain.txt", "plain"));

    ASSERT_TRUE(fx.Scan(TScanFixture::PlainOptions(), nullptr, "Disk"));
    const std::set<std::string> scanned = AllPaths(fx.Disk());
    // Shown as the catalog file reads it back: no replacement character.
    EXPECT_TRUE(scanned.count(c.CatalogPath)) << *scanned.begin();
    for (const std::string& path : scanned)
        EXPECT_EQ(path.find("\xEF\xBF\xBD"), std::string::npos) << path;

    ASSERT_TRUE(Describe(fx.Disk(), c.CatalogPath, "Kept"));

    // Saved and opened again: the very same names.
    TTestDir out;
    const QString file = out.File("names.ctf");
    CatalogHooks().Tree = &fx.Tree;
    ASSERT_NO_THROW(WriteCatalogFile(fx.CatalogNode, file, false));
    {
        TTreeNodes tree;
        CatalogHooks().Tree = &tree;
        TTreeNode* catalog = OpenCatalogFile(tree, file);
        ASSERT_NE(catalog, nullptr);
        ASSERT_EQ(catalog->Count(), 1);
        LoadAll(catalog->Item(0));
        EXPECT_EQ(AllPaths(catalog->Item(0)), scanned);
        CloseCatalog(catalog, false);
        CatalogHooks().Tree = nullptr;
    }

    // Updated with the old descriptions carried over.
    TScanOptions update = TScanFixture::PlainOptions();
    update.KeepCurrentCheck = true;
    ASSERT_TRUE(fx.Scan(update, fx.Disk(), "Disk"));
    ASSERT_EQ(fx.CatalogNode->Count(), 1);
    EXPECT_EQ(DescriptionAt(fx.Disk(), c.CatalogPath), "Kept");
    EXPECT_EQ(AllPaths(fx.Disk()), scanned);
}

INSTANTIATE_TEST_SUITE_P(Names, MediaNamesScan, ::testing::ValuesIn(ByteNamedCases),
                         [](const auto& info) { return std::string(info.param.Title); });

// A description file names a file by its bytes: a line whose name is the
// very bytes of a name on the medium describes that file, whatever the
// rest of the line is. Export Descriptions writes each name as those bytes
// and its text in UTF-8, so that the scan reading them back gives the text
// (a degree sign and an umlaut among it) to the same file.
TEST(MediaNamesDescriptions, LinesNameFilesByTheirBytesFromScanToExportAndBack) {
    const struct {
        const char* Title;
        const char* MediaName;   // bytes, also in the description file
        const char* CatalogName; // UTF-8
        const char* Text;        // in the description file, in the line's encoding
        const char* Described;   // as catalogued
    } cases[] = {
        {"Latin1", "caf\xE9.txt", "caf\xC3\xA9.txt", "Menu du jour", "Menu du jour"},
        {"Utf8", "cr\xC3\xA8me.txt", "cr\xC3\xA8me.txt",
         "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e",
         "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e"},
        {"Ascii", "plain.txt", "plain.txt", "Plain text", "Plain text"},
    };
    const char* edited = "20\xC2\xB0"
                         "C, Men\xC3\xBC";
    for (const bool ion : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(ion ? "DESCRIPT.ION " : "FILES.BBS ") + c.Title);
            TScanFixture fx;
            TByteNames media(fx.Root);
            ASSERT_TRUE(media.File(c.MediaName, "content"));
            // The name's column as the description file pads it.
            const int nameChars = int(QString::fromUtf8(c.CatalogName).size());
            const QByteArray gap = ion ? QByteArray(" ") : QByteArray(13 - nameChars, ' ');
            const char* fileName = ion ? "DESCRIPT.ION" : "FILES.BBS";
            ASSERT_TRUE(media.File(fileName, c.MediaName + gap + c.Text + "\r\n"));
            TScanOptions options = TScanFixture::PlainOptions();
            options.ImportDescList = {2, 1, 0, 3};
            options.Import4DOSCheck = ion;
            options.ImportBBSCheck = !ion;

            ASSERT_TRUE(fx.Scan(options, nullptr, "Disk"));
            EXPECT_EQ(DescriptionAt(fx.Disk(), c.CatalogName), c.Described) << "scan";
            ASSERT_TRUE(fx.Scan(options, fx.Disk(), "Disk"));
            ASSERT_EQ(fx.CatalogNode->Count(), 1);
            EXPECT_EQ(DescriptionAt(fx.Disk(), c.CatalogName), c.Described) << "update";

            // The catalog's text replaces the file's entry for the same file:
            // one line, the name in the medium's bytes.
            const TScannedItems items = CollectItems(fx.Disk());
            ASSERT_TRUE(items.Files.count(c.CatalogName));
            SetRecordText(items.Files.at(c.CatalogName)->Description, edited);
            TDescExporter exporter;
            exporter.Options.Format = ion ? TExportFormat::DescriptIon : TExportFormat::FilesBbs;
            exporter.Options.KeepDesc = false;
            exporter.TargetDrive = fx.Root;
            exporter.ExportNode(fx.Disk());
            EXPECT_TRUE(exporter.FailedFiles.isEmpty());
            EXPECT_EQ(ReadAll(QString::fromStdString(media.Path(fileName))),
                      c.MediaName + gap + edited + "\r\n");

            ASSERT_TRUE(fx.Scan(options, nullptr, "Again"));
            EXPECT_EQ(DescriptionAt(fx.Disk(1), c.CatalogName), edited) << "rescan";
        }
    }
}

} // namespace
