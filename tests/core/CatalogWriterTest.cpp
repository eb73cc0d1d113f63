/*
 * Tests the catalog writer by building catalogs with TCatalogTree, saving them with
 * WriteCatalogFile or SaveCatalog, and comparing the file against bytes assembled with TBytes or
 * against an earlier save. Round-trip tests reopen a saved file with OpenCatalogFile, mark records
 * Modified and save again, so that unloaded file lists are copied from the old file rather than
 * rebuilt. Dialog answers and message replies are queued in a TScriptedMessages object before each
 * save, and the test then checks the recorded dialogs and messages. Each test uses its own
 * TTestDir, and it sets any CatalogHooks field only after its TCatalogTree exists, because that
 * constructor resets the hooks.
 */
#include "CatalogTestSupport.h"

#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// The expected bytes come from the same encoder the writer uses, so these tests check where the
// writer places the encoded fields, not the field encoding itself.
QByteArray VolumeBytes(const TDiskRecord& d) {
    uint8_t v[VolumeDataBytes];
    EncodeVolumeData(d, v);
    return QByteArray(reinterpret_cast<const char*>(v), VolumeDataBytes);
}
QByteArray FileFields(const TFileRecord& f) {
    uint8_t v[FileFieldsBytes];
    EncodeFileFields(f, v);
    return QByteArray(reinterpret_cast<const char*>(v), FileFieldsBytes);
}

// Writes without a backup and returns the whole file; repeated calls with the default name
// overwrite out.ctf.
QByteArray Save(TTreeNode* cat, const TTestDir& dir, const QString& name = "out.ctf") {
    WriteCatalogFile(cat, dir.File(name), false);
    return ReadAll(dir.File(name));
}

TEST(CatalogWriter, CategoriesBlockForEachCase) {
    struct TCase {
        const char* Title;
        std::vector<TCategory> Categories;
        const char* Flag2;
        QByteArray Block;
    };
    // With neither categories nor flag names the block is the single byte 0. With only flag names
    // it is 0xFF followed by three long strings, and FlagNames[1] is the second of them. With
    // categories it is the count, each category's name and byte value, then the three flag names.
    const TCase cases[] = {
        {"none", {}, nullptr, TBytes().U8(0).B},
        {"flag name only", {}, "Urgent", TBytes().U8(0xFF).Long("").Long("Urgent").Long("").B},
        {"categories",
         {{"Music", 1}, {"Text", 31}},
         nullptr,
         TBytes().U8(2).Long("Music").U8(1).Long("Text").U8(31).Long("").Long("").Long("").B},
    };
    for (const TCase& c : cases) {
        TTestDir dir;
        TCatalogTree t;
        TTreeNode* cat = t.NewCatalog("Cat");
        Cat(cat)->Categories = c.Categories;
        // A null Flag2 becomes an empty name, so every case sets FlagNames[1], and an empty name
        // still gives the bare 0 block.
        SetRecordText(Cat(cat)->FlagNames[1], c.Flag2 ? c.Flag2 : "");
        // Expected file: header, the catalog name "Cat", an empty catalog description, then the
        // case's block.
        const QByteArray expected = TBytes().Header().Long("Cat").Long("").Raw(c.Block).B;
        EXPECT_EQ(Save(cat, dir), expected) << c.Title;
    }
}

TEST(CatalogWriter, RealAndVirtualDiskByteExact) {
    TTestDir dir;
    TCatalogTree t;
    TTreeNode* cat = t.NewCatalog("C");
    TTreeNode* d = t.AddDisk(cat, "D");
    Disk(d)->VolumeLabel.Assign("L");
    Disk(d)->FileSystem.Assign("FAT");
    Disk(d)->LostClusters = 99; // not stored for a real disk
    TFileRecord* a = TCatalogTree::AddFile(d, "a");
    TTreeNode* f = t.AddFolder(d, "F");
    TFileRecord* b = TCatalogTree::AddFile(f, "b", "x");
    TTreeNode* e = t.AddFolder(f, "E"); // no files: -1/-1
    TTreeNode* v = t.AddDisk(cat, "V", true);
    SetRecordText(Disk(v)->VirtualRoot, "/home/x");
    Disk(v)->LostClusters = 5;

    const QByteArray bytes = Save(cat, dir);

    TBytes x;
    // 13 header bytes + 3 for "C" + 2 for the empty description + 1 for the empty categories block
    // puts the disk block at 19, which BlockOffset is checked against below.
    x.Header().Long("C").Long("").U8(0);
    // Disk D at 19: the worked example of the format notes, plus folder E.
    const int diskLength = 128 + 46 + 46;
    // Offsets here count from the block start. The root list (entry "a", 22 bytes) sits at 83 and
    // folder F's list (entry "b", 23 bytes, one byte more for the description "x") at 105. That
    // puts the two 46-byte folder records at 128, for 220 in all.
    x.U8(0x23).I32(diskLength).I32(128).I32(83).I32(22).I32(1).I32(2);
    x.Long("D").Raw(VolumeBytes(*Disk(d))).Short("L").Short("FAT").Long("");
    x.Short("a").Raw(FileFields(*a)).Long("");
    x.Short("b").Raw(FileFields(*b)).Long("x");
    // The second byte is 1 for F, which lies directly under the disk, and 2 for E, which lies
    // inside F.
    x.U8(0x02).U8(1).Long("F").Raw(QByteArray());
    {
        // The folder fields are encoded after Save, so they carry the list positions the write
        // stored in the folder records, which the checks below read back.
        uint8_t ff[FolderFieldsBytes];
        EncodeFolderFields(*Folder(f), ff);
        x.Raw(QByteArray(reinterpret_cast<char*>(ff), FolderFieldsBytes)).Long("");
        EncodeFolderFields(*Folder(e), ff);
        x.U8(0x02)
            .U8(2)
            .Long("E")
            .Raw(QByteArray(reinterpret_cast<char*>(ff), FolderFieldsBytes))
            .Long("");
    }
    // Virtual disk: VirtualRoot and LostClusters before the description.
    x.U8(0xA3).I32(92).I32(92).I32(-1).I32(-1).I32(0).I32(0);
    x.Long("V").Raw(VolumeBytes(*Disk(v))).Short("").Short("").Long("/home/x").I32(5).Long("");
    EXPECT_EQ(bytes, x.B);

    EXPECT_EQ(Folder(f)->FileListOffset, 105);
    EXPECT_EQ(Folder(f)->FileListLength, 23);
    EXPECT_EQ(Folder(f)->DescriptionBytes, 3);
    EXPECT_EQ(Folder(e)->FileListOffset, -1);
    EXPECT_EQ(Folder(e)->FileListLength, -1);
    EXPECT_EQ(Disk(d)->BlockOffset, 19);
    // 19 + 220 = 239: the virtual disk's block follows the real disk's block directly.
    EXPECT_EQ(Disk(v)->BlockOffset, 19 + diskLength);
    // A successful write clears the Modified flags of the catalog and the disk.
    EXPECT_EQ(Cat(cat)->Modified, 0);
    EXPECT_EQ(Disk(d)->Modified, 0);
}

TEST(CatalogWriter, LongDescriptionCutAt4096BytesOnCharacterBoundary) {
    TTestDir dir;
    TCatalogTree t;
    TTreeNode* cat = t.NewCatalog("C");
    const std::string ascii(5000, 'd');
    SetRecordText(Cat(cat)->Description, ascii);
    QByteArray bytes = Save(cat, dir);
    // Bytes 16 and 17 hold the description length: 13 header bytes plus 3 for the name "C".
    EXPECT_EQ(uint8_t(bytes[16]) | (uint8_t(bytes[17]) << 8), 4096);
    // Total: header 13, name 3, length field 2, description 4096, and the empty categories byte.
    EXPECT_EQ(bytes.size(), 13 + 3 + 2 + 4096 + 1);
    // The text in memory stays whole.
    EXPECT_EQ(std::string(Cat(cat)->Description).size(), 5000u);

    // The text is "a" and 2500 two-byte characters, 5001 bytes. Cutting at 4096 would split a
    // character after "a" and 2047 whole ones, so the writer stores 1 + 4094 = 4095 bytes.
    std::string accented = "a";
    for (int i = 0; i < 2500; ++i)
        accented += "\xC3\xA9";
    SetRecordText(Cat(cat)->Description, accented);
    bytes = Save(cat, dir);
    EXPECT_EQ(uint8_t(bytes[16]) | (uint8_t(bytes[17]) << 8), 4095);
}

TEST(CatalogWriter, SaveAsOfUnchangedCatalogGivesIdenticalBytes) {
    TTestDir dir;
    QByteArray original;
    {
        TCatalogTree t;
        original = Save(BuildSampleCatalog(t), dir, "sample.ctf");
    }
    TCatalogTree t;
    // Nothing is loaded after opening, so the copy must rebuild the same bytes from the stored
    // blocks alone.
    TTreeNode* cat = OpenCatalogFile(t.Tree, dir.File("sample.ctf"));
    WriteCatalogFile(cat, dir.File("copy.ctf"), false);
    EXPECT_EQ(ReadAll(dir.File("copy.ctf")), original);
    // The reopened catalog reads from the new file.
    EXPECT_EQ(QString::fromStdString(Cat(cat)->FileName), dir.File("copy.ctf"));
    // Loading after the save-as reads from copy.ctf; the disk's root list holds readme.txt and
    // noDesc.bin.
    LoadWholeSubtree(cat->Item(0), true);
    EXPECT_EQ(ListLength(cat->Item(0)), 2);
}

TEST(CatalogWriter, RewriteDiffersOnlyInRunTimeBits) {
    TTestDir dir;
    QByteArray original;
    {
        TCatalogTree t;
        original = Save(BuildSampleCatalog(t), dir, "sample.ctf");
    }
    TCatalogTree t;
    TTreeNode* cat = OpenCatalogFile(t.Tree, dir.File("sample.ctf"));
    // Every list is loaded, and each disk is marked Modified so that it is rebuilt from memory
    // rather than copied.
    for (TTreeNode* disk : cat->Children()) {
        LoadWholeSubtree(disk, true);
        Disk(disk)->Modified = 1;
    }
    WriteCatalogFile(cat, dir.File("rewrite.ctf"), false);
    const QByteArray rewritten = ReadAll(dir.File("rewrite.ctf"));
    ASSERT_EQ(rewritten.size(), original.size());
    int differences = 0;
    for (int i = 0; i < original.size(); ++i)
        if (original[i] != rewritten[i]) {
            ++differences;
            // Each differing byte may differ only in the kfListBlock and kfDescribed bits; the XOR
            // is masked with their complement.
            EXPECT_EQ((original[i] ^ rewritten[i]) & ~(kfListBlock | kfDescribed), 0) << i;
        }
    EXPECT_GT(differences, 0);

    // Saving the rewritten catalog once more changes nothing.
    for (TTreeNode* disk : cat->Children())
        Disk(disk)->Modified = 1;
    WriteCatalogFile(cat, dir.File("again.ctf"), false);
    EXPECT_EQ(ReadAll(dir.File("again.ctf")), rewritten);
}

TEST(CatalogWriter, ModifiedDiskKeepsUnreadListsAndLoadsEveryLevel) {
    TTestDir dir;
    QByteArray original;
    {
        TCatalogTree t;
        original = Save(BuildSampleCatalog(t), dir, "sample.ctf");
    }
    TCatalogTree t;
    TTreeNode* cat = OpenCatalogFile(t.Tree, dir.File("sample.ctf"));
    TTreeNode* disk = cat->Item(0);
    // The disk is marked Modified, yet none of its lists have been loaded before the write.
    Disk(disk)->Modified = 1;
    Cat(cat)->Modified = 1;
    WriteCatalogFile(cat, dir.File("out.ctf"), false);
    // Nothing was loaded but the folder levels; the lists came raw.
    EXPECT_EQ(ReadAll(dir.File("out.ctf")), original);
    // After the write the folder levels exist in memory: Alpha holds Alpha-sub and Alpha-empty,
    // and Alpha-sub holds Deep.
    TTreeNode* alpha = disk->Item(0);
    ASSERT_EQ(alpha->Count(), 2);
    ASSERT_EQ(alpha->Item(0)->Count(), 1);
    EXPECT_EQ(alpha->Item(0)->Item(0)->Text(), "Deep");
    LoadFileList(alpha->Item(0)->Item(0));
    EXPECT_EQ(alpha->Item(0)->Item(0)->Data->Next->Name(), "deep.dat");
}

TEST(CatalogWriter, SaveCatalogSkipsUnchangedUnlessSaveAs) {
    TTestDir dir;
    TScriptedMessages messages;
    TCatalogTree t;
    TTreeNode* cat = BuildSampleCatalog(t);
    WriteCatalogFile(cat, dir.File("s.ctf"), false);
    const QByteArray before = ReadAll(dir.File("s.ctf"));
    QFile::remove(dir.File("s.ctf"));
    // The catalog was just written, so it is not Modified: SaveCatalog reports success without
    // recreating the removed file.
    EXPECT_TRUE(SaveCatalog(cat, false)); // not modified: nothing written
    EXPECT_FALSE(QFile::exists(dir.File("s.ctf")));

    // The save-as dialog is answered with as.ctf, and the catalog is written there in full even
    // though it is unchanged.
    messages.AnswerFile(dir.File("as.ctf"));
    EXPECT_TRUE(SaveCatalog(cat, true));
    ASSERT_EQ(messages.Dialogs().size(), 1u);
    EXPECT_EQ(messages.Dialogs()[0].Title, "Save Catalog \"Sample\" As ...");
    EXPECT_EQ(ReadAll(dir.File("as.ctf")), before);
}

TEST(CatalogWriter, NewCatalogAsksForNameAndRefusesFileOfAnotherOpenCatalog) {
    TTestDir dir;
    TScriptedMessages messages;
    TCatalogTree t;
    TTreeNode* first = t.NewCatalog("First");
    WriteCatalogFile(first, dir.File("first.ctf"), false);
    TTreeNode* second = t.NewCatalog("Sec/ond");

    // The queued answers play out in order: the file of the open catalog gives a warning, a path
    // in a missing folder gives an error, and second.ctf is written. Each message is answered Ok.
    messages.AnswerFile(dir.File("first.ctf")); // in use by the other catalog
    messages.Answer(mrOk);
    messages.AnswerFile(dir.Path() + "/missing-folder/x.ctf"); // cannot be created
    messages.Answer(mrOk);
    messages.AnswerFile(dir.File("second.ctf"));
    EXPECT_TRUE(SaveCatalog(second, false));
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(messages.Shown()[0].Text, "This file already exists and is in use.\rEnter new file "
                                        "name or close this file in other applications.");
    EXPECT_EQ(messages.Shown()[0].Caption, "File create error");
    EXPECT_EQ(messages.Shown()[0].Icon, TMsgIcon::Warning);
    EXPECT_EQ(messages.Shown()[1].Text, "Can not create this file for writing.\rPlease enter a "
                                        "valid file name and path, on write-enabled device.");
    // The proposed file name is the catalog name with its slash turned into an underscore.
    EXPECT_EQ(messages.Dialogs()[0].FileName, "Sec_ond");
    EXPECT_EQ(QString::fromStdString(Cat(second)->FileName), dir.File("second.ctf"));
    EXPECT_FALSE(QFile::exists(dir.Path() + "/missing-folder"));

    // Cancelling the dialog is a failed save.
    TTreeNode* third = t.NewCatalog("Third");
    messages.CancelFile();
    EXPECT_FALSE(SaveCatalog(third, false));
    EXPECT_EQ(Cat(third)->Modified, 1);
}

// A name in a folder that does not exist: the window asks again, where the
// user may choose another name or Cancel; the same name failing the same
// way twice in a row ends the save with the error instead of asking for
// ever (a tool answers every question with the name it was given).
TEST(CatalogWriter, SaveWhereNothingCanBeCreatedAsksAgainOrEnds) {
    TTestDir dir;
    TScriptedMessages messages;
    TCatalogTree t;
    TTreeNode* cat = t.NewCatalog("Cat");
    const QString missing = dir.Path() + "/missing-folder/cat.ctf";

    // First round: the bad path, Ok to the error, then Cancel on the second dialog, which proposes
    // the same path again.
    messages.AnswerFile(missing);
    messages.Answer(mrOk);
    messages.CancelFile();
    EXPECT_FALSE(SaveCatalog(cat, true));
    ASSERT_EQ(messages.Dialogs().size(), 2u);
    EXPECT_EQ(messages.Dialogs()[1].Kind, TFileDialogKind::Save);
    EXPECT_EQ(messages.Dialogs()[1].FileName, missing); // proposed again, to mend
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, "File create error");

    messages.Clear();
    // Second round: the same bad path given twice makes SaveCatalog stop after two dialogs and two
    // errors.
    messages.AnswerFile(missing);
    messages.Answer(mrOk);
    messages.AnswerFile(missing);
    messages.Answer(mrOk);
    EXPECT_FALSE(SaveCatalog(cat, true)); // no third question
    EXPECT_EQ(messages.Dialogs().size(), 2u);
    EXPECT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(Cat(cat)->Modified, 1);
    EXPECT_FALSE(QFile::exists(dir.Path() + "/missing-folder"));
}

TEST(CatalogWriter, BackupKeptWithoutRemovingTheOldFile) {
    TTestDir dir;
    TCatalogTree t;
    // The hook is set after t is constructed, because the constructor resets all hooks.
    CatalogHooks().CreateBackupFiles = [] { return true; };
    TTreeNode* cat = t.NewCatalog("First");
    // There was no older file to keep, so this write leaves no .BAK even with backups requested.
    WriteCatalogFile(cat, dir.File("cat.ctf"), true);
    EXPECT_FALSE(QFile::exists(dir.File("cat.BAK")));
    const QByteArray first = ReadAll(dir.File("cat.ctf"));
    cat->SetText("Second");
    Cat(cat)->Modified = 1;
    EXPECT_TRUE(SaveCatalog(cat, false));
    // The save copies the previous content to cat.BAK and leaves exactly two files, so nothing
    // temporary remains.
    EXPECT_EQ(ReadAll(dir.File("cat.BAK")), first);
    EXPECT_NE(ReadAll(dir.File("cat.ctf")), first);
    // Nothing else is left in the folder.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files).size(), 2);
}

TEST(CatalogWriter, SavingThroughALinkWritesTheFileItPointsAt) {
    TTestDir dir;
    {
        TCatalogTree built;
        WriteCatalogFile(BuildSampleCatalog(built), dir.File("real.ctf"), false);
    }
    // QFile::link makes a symbolic link on this platform; the catalog is opened through the link's
    // path.
    ASSERT_TRUE(QFile::link(dir.File("real.ctf"), dir.File("link.ctf")));
    TCatalogTree t;
    CatalogHooks().CreateBackupFiles = [] { return true; };
    TTreeNode* cat = OpenCatalogFile(t.Tree, dir.File("link.ctf"));
    const QByteArray before = ReadAll(dir.File("real.ctf"));
    cat->SetText("Renamed");
    Cat(cat)->Modified = 1;
    EXPECT_TRUE(SaveCatalog(cat, false));
    // The link still leads to the catalog, which holds the change; the
    // backup lies beside the file itself.
    EXPECT_TRUE(QFileInfo(dir.File("link.ctf")).isSymLink());
    EXPECT_EQ(ReadAll(dir.File("link.ctf")), ReadAll(dir.File("real.ctf")));
    EXPECT_NE(ReadAll(dir.File("real.ctf")), before);
    EXPECT_EQ(ReadAll(dir.File("real.BAK")), before);
    // The catalog's FileName stays the link path, not the path of its target.
    EXPECT_EQ(QString::fromStdString(Cat(cat)->FileName), dir.File("link.ctf"));
}

TEST(CatalogWriter, FailedSaveKeepsOldFileAndCatalogModified) {
    TTestDir dir;
    TScriptedMessages messages;
    TCatalogTree t;
    {
        TCatalogTree built;
        WriteCatalogFile(BuildSampleCatalog(built), dir.File("s.ctf"), false);
    }
    const QByteArray before = ReadAll(dir.File("s.ctf"));
    TTreeNode* cat = OpenCatalogFile(t.Tree, dir.File("s.ctf"));
    TTreeNode* disk = cat->Item(0);
    // The position of Beta's list in the old file is kept to check that the failed save does not
    // move it.
    const int32_t oldListOffset = Folder(disk->Item(1))->FileListOffset;
    // 256 levels cannot be stored.
    TTreeNode* deep = disk->Item(2);
    // A chain of 256 folders under Gamma is too deep to store, so the write fails after the disk
    // has been marked Modified.
    for (int i = 0; i < 256; ++i)
        deep = t.AddFolder(deep, "x");
    Disk(disk)->Modified = 1;
    Cat(cat)->Modified = 1;

    messages.Answer(mrOk);
    EXPECT_FALSE(SaveCatalog(cat, false));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Shown()[0].Text.startsWith("An error occurred while saving the catalog " +
                                                    dir.File("s.ctf") + ".\r"));
    EXPECT_EQ(messages.Shown()[0].Caption, "Save error");
    EXPECT_EQ(ReadAll(dir.File("s.ctf")), before);
    // The failed save leaves the old file byte-for-byte and no other file in the folder.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{"s.ctf"});
    EXPECT_EQ(Cat(cat)->Modified, 1);
    EXPECT_EQ(Disk(disk)->Modified, 1);
    // Positions still point into the old file, which the reader still reads.
    EXPECT_EQ(Folder(disk->Item(1))->FileListOffset, oldListOffset);
    EXPECT_TRUE(LoadFileList(disk->Item(1)));
    EXPECT_EQ(disk->Item(1)->Data->Next->Name(), "b1");

    // Closing asks again; a save that fails again keeps the catalog open.
    messages.Clear();
    // Yes to the save question and Ok to the save error make CloseCatalog return mrCancel and keep
    // the catalog in the tree.
    messages.Answer(mrYes);
    messages.Answer(mrOk);
    EXPECT_EQ(CloseCatalog(cat, true), mrCancel);
    EXPECT_EQ(t.Tree.Count(), 1);
    EXPECT_EQ(messages.Shown()[0].Text, "Save changes to catalog \"Sample\" ?");
}

TEST(CatalogWriter, SaveAsOverAnExistingFileThatFailsLeavesItWhole) {
    TTestDir dir;
    TScriptedMessages messages;
    TCatalogTree t;
    // A new catalog whose write fails, saved as over an existing file; that file keeps its content
    // and the catalog gets no file name.
    const QString other = dir.Write("other.ctf", "precious bytes");
    TTreeNode* cat = t.NewCatalog("C");
    TTreeNode* deep = t.AddDisk(cat, "D");
    for (int i = 0; i < 256; ++i)
        deep = t.AddFolder(deep, "x");
    messages.AnswerFile(other);
    messages.Answer(mrOk);
    EXPECT_FALSE(SaveCatalog(cat, true));
    EXPECT_EQ(messages.Shown().at(0).Caption, "Save error");
    EXPECT_EQ(ReadAll(other), "precious bytes");
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{"other.ctf"});
    EXPECT_TRUE(Cat(cat)->FileName.empty());
}

TEST(CatalogWriter, StoredListRunningPastItsBlockIsNotCopiedFromTheNextBlock) {
    TTestDir dir;
    QByteArray bytes;
    int32_t diskAt, blockLength, rootAt;
    {
        TCatalogTree t;
        TTreeNode* cat = BuildSampleCatalog(t);
        bytes = Save(cat, dir, "sample.ctf");
        // The disk's block position, block length and root list position are taken from the
        // records the write filled in.
        diskAt = Disk(cat->Item(0))->BlockOffset;
        blockLength = Disk(cat->Item(0))->BlockLength;
        rootAt = Disk(cat->Item(0))->FileListOffset;
    }
    // The root list's length runs 30 bytes into the next disk's block: the
    // reader refuses it, so a save must not take those bytes for files.
    bytes.replace(diskAt + 13, 4, TBytes().I32(blockLength - rootAt + 30).B);
    TScriptedMessages messages;
    // Answers Ok to whatever message the reader shows about the damaged list.
    messages.Fallback = [](const TMessageRequest&) { return int(mrOk); };
    TCatalogTree t;
    TTreeNode* cat = OpenCatalogFile(t.Tree, dir.Write("damaged.ctf", bytes));
    Disk(cat->Item(0))->Modified = 1;
    WriteCatalogFile(cat, dir.File("resaved.ctf"), false);
    // After the write the catalog reads from resaved.ctf, so these lists come from the new file.
    LoadFileList(cat->Item(0));
    // The overlong root list was dropped rather than copied, so the disk's root list is now empty.
    EXPECT_EQ(ListLength(cat->Item(0)), 0);
    // The other disk and the folders' own lists are untouched.
    LoadFileList(cat->Item(0)->Item(1));
    EXPECT_EQ(ListLength(cat->Item(0)->Item(1)), 2);
    LoadFileList(cat->Item(1));
    EXPECT_EQ(ListLength(cat->Item(1)), 1);
}

TEST(CatalogWriter, BackupNameReplacesExtension) {
    // Only the last extension of the file's own name is replaced; a dot in a folder name is left
    // alone, and a name without an extension gets .BAK appended.
    EXPECT_EQ(BackupFileName("/a/b/cat.ctf"), "/a/b/cat.BAK");
    EXPECT_EQ(BackupFileName("/a/b/cat"), "/a/b/cat.BAK");
    EXPECT_EQ(BackupFileName("/a/b.d/x.y.ctf"), "/a/b.d/x.y.BAK");
}

} // namespace

namespace {

// Writes the reader fuzz target's seeds: run with
// --gtest_also_run_disabled_tests and CTF_SEED_DIR set.
TEST(CatalogWriter, DISABLED_WriteFuzzSeeds) {
    // The test fails unless CTF_SEED_DIR names the folder where the seeds are written.
    const QString out = qEnvironmentVariable("CTF_SEED_DIR");
    ASSERT_FALSE(out.isEmpty());
    {
        TCatalogTree t;
        WriteCatalogFile(t.NewCatalog("Empty"), out + "/empty.ctf", false);
    }
    {
        TCatalogTree t;
        TTreeNode* cat = t.NewCatalog("Flags");
        // Only the third flag name is set and there are no categories, so this seed holds the 0xFF
        // form of the categories block.
        SetRecordText(Cat(cat)->FlagNames[2], "Third");
        WriteCatalogFile(cat, out + "/flags.ctf", false);
    }
    {
        TCatalogTree t;
        WriteCatalogFile(BuildSampleCatalog(t), out + "/sample.ctf", false);
    }
    {
        TCatalogTree t;
        TTreeNode* cat = t.NewCatalog("Small");
        TTreeNode* d = t.AddDisk(cat, "D");
        TCatalogTree::AddFile(d, "a", "x");
        TTreeNode* f = t.AddFolder(d, "F");
        // A file two folders deep, while the folder between them holds no files.
        TCatalogTree::AddFile(t.AddFolder(f, "G"), "b");
        WriteCatalogFile(cat, out + "/small.ctf", false);
    }
}

} // namespace
