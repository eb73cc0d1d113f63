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

} // namespace
