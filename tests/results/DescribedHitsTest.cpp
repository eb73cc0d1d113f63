// A search by description finds the same items in a catalog just scanned or
// edited as in the same catalog saved and opened again: member comments,
// description files on the medium and inside archives, descriptions carried
// over, and descriptions the user typed.
#include "core/CatalogReader.h"
#include "core/CatalogTestSupport.h"
#include "core/CatalogWriter.h"
#include "core/Utils.h"
#include "mainwindow/CategoryLogic.h"
#include "mainwindow/ItemCommands.h"
#include "results/SearchEngine.h"
#include "scanner/ArchiveScan.h"
#include "scanner/ScanHooks.h"
#include "scanner/ScanTestSupport.h"
#include "settings/Settings.h"
#include "support/TestFiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <set>

namespace {

std::set<std::string> DescriptionHits(const TTreeNodes& tree) {
    TCriteriaInput in;
    in.ByDescription = true;
    in.DescMode = 1; // any description
    TSearchEngine& engine = SearchEngine();
    engine.NormalList.Clear();
    EXPECT_TRUE(engine.Start(PrepareCriteria(in), TSearchEngine::ScopeOf(tree)));
    engine.WaitForEnd();
    std::set<std::string> names;
    for (TItemHeader* rec : engine.NormalList.Items())
        names.insert(std::string(ItemName(rec)));
    engine.NormalList.Clear();
    return names;
}

} // namespace

TEST(DescribedHits, SameInMemoryAsSavedAndReopened) {
    const QString commented = FixturesDir() + "/archives/zip/Zip.EntryComment.zip";
    if (!QFile::exists(commented)) GTEST_SKIP() << "no shared fixtures";
    TTestDir temp, out;
    const QString savedTemp = Settings().TempFolder;
    SettingsStore().Edit().TempFolder = temp.Path() + "/";
    TCatalogTree reopened; // first: it resets the catalog hooks
    InstallSearchHooks();
    InstallArchiveScan();

    TScanFixture fx;
    ASSERT_TRUE(QFile::copy(commented, fx.Dir.File("Zip.EntryComment.zip")));
    fx.Dir.Write("listed/DESCRIPT.ION", "one.txt Described by the list\r\n");
    fx.Dir.Write("listed/one.txt", "1");
    fx.Dir.Write("typed/two.txt", "2");
    fx.Dir.Write("typed/three.txt", "3");
    fx.Dir.Write("kept/old.txt", "o");
    fx.Dir.Write("root.txt", "r");
    TScanOptions options = TScanFixture::PlainOptions();
    options.Import4DOSCheck = true;
    options.ImportDescList = {2};
    ASSERT_TRUE(fx.Scan(options, nullptr, "First"));
    // The disk updated, keeping its descriptions: old.txt's is carried over.
    ApplyPropertiesEdits(CollectItems(fx.Disk()).Files.at("kept/old.txt"), std::nullopt,
                         QStringLiteral("Carried over"));
    options.KeepCurrentCheck = true;
    ASSERT_TRUE(fx.Scan(options, fx.Disk(), "Updated"));
    ASSERT_EQ(fx.CatalogNode->Count(), 1);

    // Typed by the user: in Properties, and as the description assistant
    // stores its text (the owner recounted), also for a file of the disk's
    // own list.
    const TScannedItems items = CollectItems(fx.Disk());
    ApplyPropertiesEdits(items.Files.at("typed/two.txt"), std::nullopt,
                         QStringLiteral("Typed in Properties"));
    for (const char* name : {"typed/three.txt", "root.txt"}) {
        TFileRecord* typed = items.Files.at(name);
        SetRecordText(typed->Description, "Typed in the assistant");
        RecomputeDescribedFlag(typed->Node->Data);
    }
    fx.DiskRecord()->KindFlags |= kfInScope;

    const std::set<std::string> expected = {"test.txt", "one.txt",   "old.txt",
                                            "two.txt",  "three.txt", "root.txt"};
    EXPECT_EQ(DescriptionHits(fx.Tree), expected);

    const QString file = out.File("described.ctf");
    CatalogHooks().Tree = &fx.Tree;
    ASSERT_NO_THROW(WriteCatalogFile(fx.CatalogNode, file, false));
    CatalogHooks().Tree = &reopened.Tree;
    OpenCatalogFile(reopened.Tree, file);
    EXPECT_EQ(DescriptionHits(reopened.Tree), expected);

    ScanHooks().ScanArchive = nullptr;
    SettingsStore().Edit().TempFolder = savedTemp;
    SettingsStore().Modified = false;
}
