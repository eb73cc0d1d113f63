/*
 * Tests reading catalog files. Opening builds only the catalog record and the first folder level
 * of each disk; subfolders and file lists are read later on request by LoadSubfolders,
 * LoadFileList and LoadWholeSubtree. Inputs come from the sample written by WriteSample, from byte
 * edits of it, or from byte streams built with TBytes and CatalogWithFolders. Damage to the
 * structure must end the load with an exception carrying a fixed message, while damage inside a
 * file list shows a message and keeps the files read before it. OpenCatalogs is checked for its
 * prompts and its recent-file hooks.
 */
#include "CatalogTestSupport.h"

#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "core/ReadAhead.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Builds the sample in its own tree, writes it under name and returns the path; that tree is
// discarded, so each test reopens the file fresh.
QString WriteSample(const TTestDir& dir, const QString& name = "sample.ctf") {
    TCatalogTree t;
    WriteCatalogFile(BuildSampleCatalog(t), dir.File(name), false);
    return dir.File(name);
}

// Opens and reads everything; true when no exception ended it.
bool OpenAndLoadAll(TCatalogTree& t, const QString& file, std::string* error = nullptr) {
    // Loads every disk's whole subtree after the open, so damage anywhere in the file is reached;
    // the exception text goes to error when one is given.
    try {
        TTreeNode* cat = OpenCatalogFile(t.Tree, file);
        for (TTreeNode* disk : cat->Children())
            LoadWholeSubtree(disk, true);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

TEST(CatalogReader, OpensFirstLevelOnly) {
    TTestDir dir;
    const QString file = WriteSample(dir);
    TCatalogTree t;
    TTreeNode* cat = OpenCatalogFile(t.Tree, file);
    EXPECT_EQ(cat->Text(), "Sample");
    EXPECT_EQ(Cat(cat)->KindFlags, 0x24);
    EXPECT_EQ(Cat(cat)->Modified, 0);
    EXPECT_STREQ(Cat(cat)->Description, "Catalog description");
    ASSERT_EQ(Cat(cat)->Categories.size(), 2u);
    EXPECT_EQ(Cat(cat)->Categories[1].Name, "Text");
    EXPECT_EQ(Cat(cat)->Categories[1].Number, 7);
    EXPECT_EQ(Cat(cat)->FlagNames[0], nullptr);
    EXPECT_STREQ(Cat(cat)->FlagNames[1], "Important");
    EXPECT_TRUE(cat->Bold());
    EXPECT_TRUE(cat->Expanded());

    ASSERT_EQ(cat->Count(), 2);
    TTreeNode* disk = cat->Item(0);
    EXPECT_EQ(Disk(disk)->KindFlags, ikDisk | kfInScope);
    EXPECT_EQ(Disk(disk)->FilesLoaded, 0);
    EXPECT_EQ(Disk(disk)->Next, nullptr);
    EXPECT_EQ(Disk(disk)->VolumeLabel.Str(), "LABEL");
    EXPECT_EQ(Disk(disk)->SerialNumber, 0x1234ABCDu);
    EXPECT_EQ(Disk(disk)->LostClusters, 0);
    // The first disk's block starts right after the catalog's own fields in the sample, at a fixed
    // sum of their sizes.
    EXPECT_EQ(Disk(disk)->BlockOffset, 13 + 8 + 21 + 1 + 7 + 6 + 2 + 11 + 2 + 2);
    ASSERT_EQ(disk->Count(), 3);
    TTreeNode* alpha = disk->Item(0);
    EXPECT_EQ(alpha->Text(), "Alpha");
    EXPECT_EQ(alpha->Count(), 0);
    // A folder with stored children gets an expand button; one without does not.
    EXPECT_TRUE(alpha->HasChildren());
    // The expand button comes from a positive SubfolderOffset, not from loaded children, since
    // Count is still 0.
    EXPECT_GT(Folder(alpha)->SubfolderOffset, 0);
    EXPECT_FALSE(disk->Item(2)->HasChildren());
    EXPECT_EQ(Folder(disk->Item(2))->SubfolderOffset, 0);
    EXPECT_STREQ(Folder(disk->Item(1))->Description, "Folder description");
    EXPECT_EQ(Folder(disk->Item(1))->DiskNode, disk);

    TTreeNode* v = cat->Item(1);
    EXPECT_EQ(Disk(v)->LostClusters, 17);
    EXPECT_STREQ(Disk(v)->VirtualRoot, "/home/user/music");
}

TEST(CatalogReader, ExpandingTwiceReadsChildrenOnce) {
    TTestDir dir;
    TCatalogTree t;
    TTreeNode* cat = OpenCatalogFile(t.Tree, WriteSample(dir));
    TTreeNode* alpha = cat->Item(0)->Item(0);
    // The second call must find the subfolders already read and add nothing, leaving 2 children.
    LoadSubfolders(alpha, false, false);
    LoadSubfolders(alpha, false, false);
    ASSERT_EQ(alpha->Count(), 2);
    // After loading, SubfolderOffset is negative.
    EXPECT_LT(Folder(alpha)->SubfolderOffset, 0);
    EXPECT_EQ(alpha->Item(0)->Text(), "Alpha-sub");
    EXPECT_EQ(alpha->Item(0)->Count(), 0);
    EXPECT_TRUE(alpha->Item(0)->HasChildren());
    EXPECT_FALSE(alpha->Item(1)->HasChildren());
    // The disk's first level is not read a second time either.
    LoadSubfolders(cat->Item(0), false, false);
    EXPECT_EQ(cat->Item(0)->Count(), 3);
    EXPECT_TRUE(t.Tree.IsConsistent());
}

// A disk added to a catalog opened from its file (by a scan, or moved in from
// another catalog) has no block in the file: loading it reads nothing, also
// when it has no folder at all.
TEST(CatalogReader, ADiskMadeInMemoryIsNeverReadFromTheFile) {
    TTestDir dir;
    TCatalogTree t;
    TTreeNode* cat = OpenCatalogFile(t.Tree, WriteSample(dir));
    TTreeNode* disk = t.AddDisk(cat, "New");
    TFileRecord* file = t.AddFile(disk, "only.txt", "", 5);
    LoadSubfolders(disk, true, true);
    EXPECT_TRUE(LoadFileList(disk));
    LoadWholeSubtree(disk, true);
    EXPECT_EQ(disk->Count(), 0);
    // The file added in memory is still the only list entry, neither replaced nor joined by
    // records from the file.
    EXPECT_EQ(disk->Data->Next, file);
    EXPECT_EQ(file->Next, nullptr);
    EXPECT_TRUE(t.Tree.IsConsistent());
}

TEST(CatalogReader, FileListIsOneBlockWithItsRecords) {
    TTestDir dir;
    TCatalogTree t;
    TTreeNode* cat = OpenCatalogFile(t.Tree, WriteSample(dir));
    TTreeNode* disk = cat->Item(0);
    // Loading the list reads one block holding all its records and sets FilesLoaded to 1 along
    // with kfListBlock.
    EXPECT_TRUE(LoadFileList(disk));
    EXPECT_EQ(Disk(disk)->FilesLoaded, 1);
    EXPECT_TRUE(Disk(disk)->KindFlags & kfListBlock);
    EXPECT_TRUE(Disk(disk)->KindFlags & kfDescribed);
    TFileRecord* f = Disk(disk)->Next;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Name(), "readme.txt");
    EXPECT_STREQ(f->Description, "Read me first");
    EXPECT_EQ(f->Size, 1200);
    EXPECT_EQ(f->KindFlags, ikFile);
    EXPECT_EQ(f->Node, disk);
    // A freshly read record has no icon (-1) and NoListSlot in list 1.
    EXPECT_EQ(f->IconIndex, -1);
    EXPECT_EQ(f->ListSlots[1], NoListSlot);
    ASSERT_NE(f->Next, nullptr);
    EXPECT_EQ(f->Next->Name(), "noDesc.bin");
    EXPECT_EQ(f->Next->Description, nullptr);
    // Laid one after another in the block.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(f->Next),
              reinterpret_cast<uint8_t*>(f) + FileRecordBytes(f->NameLength));
    EXPECT_EQ(f->Next->Next, nullptr);

    // Deep lies three levels down, so reaching it needs the whole subtree; unlike the disk, it
    // lacks kfDescribed.
    LoadWholeSubtree(disk, true);
    TTreeNode* deep = disk->Item(0)->Item(0)->Item(0);
    EXPECT_EQ(deep->Text(), "Deep");
    EXPECT_EQ(deep->Data->Next->FileSize(), 0xFFFFFFFBu);
    EXPECT_FALSE(Folder(deep)->KindFlags & kfDescribed);
}

TEST(CatalogReader, CategoriesCountFFMeansFlagNamesOnly) {
    TTestDir dir;
    // Header, name "C" and an empty description, then 0xFF where the categories count goes,
    // followed by three flag names; the empty name reads as null.
    const QByteArray bytes =
        TBytes().Header().Long("C").Long("").U8(0xFF).Long("One").Long("").Long("Three").B;
    TCatalogTree t;
    TTreeNode* cat = OpenCatalogFile(t.Tree, dir.Write("f.ctf", bytes));
    EXPECT_TRUE(Cat(cat)->Categories.empty());
    EXPECT_STREQ(Cat(cat)->FlagNames[0], "One");
    EXPECT_EQ(Cat(cat)->FlagNames[1], nullptr);
    EXPECT_STREQ(Cat(cat)->FlagNames[2], "Three");
    // No disk follows, so the catalog has no children.
    EXPECT_EQ(cat->Count(), 0);
}

TEST(CatalogReader, TextsReadAsUtf8ElseWindows1252) {
    TTestDir dir;
    // Name "Caf\xE9" in Windows-1252, description in UTF-8.
    const QByteArray bytes = TBytes()
                                 .Header()
                                 .Long("Caf\xE9")
                                 .Long("Gr\xC3\xBC\xC3\x9F"
                                       "e \x80")
                                 .U8(0)
                                 .B;
    const QString file = dir.Write("c.ctf", bytes);
    TCatalogTree t;
    TTreeNode* cat = OpenCatalogFile(t.Tree, file);
    // The name is not valid UTF-8, so it is taken as Windows-1252 and stored as UTF-8.
    EXPECT_EQ(cat->Text(), "Caf\xC3\xA9");
    // Not valid UTF-8 as a whole (the lone 0x80): read as Windows-1252.
    EXPECT_STREQ(Cat(cat)->Description, "Gr\xC3\x83\xC2\xBC\xC3\x83\xC5\xB8"
                                        "e \xE2\x82\xAC");
}

TEST(CatalogReader, RefusesForeignAndDamagedFiles) {
    TTestDir dir;
    const QByteArray sample = ReadAll(WriteSample(dir));
    // Offset of the first disk's block, the same value the open test reads as BlockOffset.
    const int diskAt = 13 + 8 + 21 + 1 + 7 + 6 + 2 + 11 + 2 + 2;
    // Copies the sample and overwrites the bytes from at onward with the patch.
    auto patched = [&](int at, QByteArray with) {
        QByteArray b = sample;
        b.replace(at, with.size(), with);
        return b;
    };
    struct TCase {
        const char* Title;
        QByteArray Bytes;
        const char* Message;
    };
    // Fields within the disk block: the kind byte at its start, BlockLength at +1 and
    // FolderSectionOffset at +5. Each bad value must end the load with the given message.
    const TCase cases[] = {
        {"empty file", QByteArray(), MsgNotACatalog},
        {"header with a non-zero 13th byte",
         TBytes().Raw("Catalog 1.00X").Long("").Long("").U8(0).B, MsgNotACatalog},
        {"name longer than 4096", TBytes().Header().U16(5000).Raw(QByteArray(5000, 'n')).B,
         MsgStringTooLong},
        {"name past the end", TBytes().Header().U16(10).Raw("abc").B, MsgStructureError},
        {"disk kind byte wrong", patched(diskAt, QByteArray(1, 0x22)), MsgStructureError},
        {"BlockLength 0", patched(diskAt + 1, TBytes().I32(0).B), MsgStructureError},
        {"BlockLength negative", patched(diskAt + 1, TBytes().I32(-100).B), MsgStructureError},
        {"BlockLength past the end", patched(diskAt + 1, TBytes().I32(1 << 30).B),
         MsgStructureError},
        {"FolderSectionOffset inside the header", patched(diskAt + 5, TBytes().I32(3).B),
         MsgStructureError},
        {"FolderSectionOffset past the block", patched(diskAt + 5, TBytes().I32(1 << 20).B),
         MsgStructureError},
    };
    // Each case must fail, report exactly its message and leave no catalog in the tree.
    for (const TCase& c : cases) {
        const QString file = dir.Write("bad.ctf", c.Bytes);
        TCatalogTree t;
        std::string error;
        EXPECT_FALSE(OpenAndLoadAll(t, file, &error)) << c.Title;
        EXPECT_EQ(error, c.Message) << c.Title;
        EXPECT_EQ(t.Tree.Count(), 0) << c.Title;
    }
}

// A block whose section B holds the given folder entries (kind, level).
QByteArray CatalogWithFolders(const std::vector<std::pair<int, int>>& folders) {
    // Each entry is the kind and level bytes, the name "f", four 32-bit fields, 23 zero bytes and
    // an empty description.
    TBytes section;
    for (auto [kind, level] : folders)
        section.U8(kind)
            .U8(level)
            .Long("f")
            .Raw(TBytes().I32(-1).I32(-1).I32(0).I32(0).B)
            .Raw(QByteArray(23, 0))
            .Long("");
    TBytes block;
    const int headerEnd = 25 + 3 + 47 + 1 + 1 + 2;
    // The block opens with kind byte 3, its total length and the folder section's offset,
    // headerEnd, so section B starts right after the disk's own fields.
    block.U8(3).I32(headerEnd + int(section.B.size())).I32(headerEnd).I32(-1).I32(-1).I32(0).I32(0);
    block.Long("D").Raw(QByteArray(47, 0)).Short("").Short("").Long("").Raw(section.B);
    // Puts the block after a catalog named "C" with no description and a categories count of 0.
    return TBytes().Header().Long("C").Long("").U8(0).Raw(block.B).B;
}

TEST(CatalogReader, FolderLevelsMustNotJump) {
    TTestDir dir;
    struct TCase {
        std::vector<std::pair<int, int>> Folders;
        bool Valid;
    };
    // The first folder must be at level 1, each next one may go at most one level deeper, and any
    // shallower level is allowed. The last case has a valid level step, so it fails on its kind 1
    // entry.
    const TCase cases[] = {
        {{{2, 1}, {2, 2}, {2, 3}, {2, 1}, {2, 2}}, true},
        {{{2, 1}, {2, 3}}, false},
        {{{2, 2}}, false},
        {{{2, 0}}, false},
        {{{2, 1}, {1, 2}}, false},
    };
    for (const TCase& c : cases) {
        TCatalogTree t;
        EXPECT_EQ(OpenAndLoadAll(t, dir.Write("l.ctf", CatalogWithFolders(c.Folders))), c.Valid);
    }
    TCatalogTree t;
    ASSERT_TRUE(OpenAndLoadAll(
        t, dir.Write("l.ctf", CatalogWithFolders({{2, 1}, {2, 2}, {2, 3}, {2, 1}, {2, 2}}))));
    // Levels 1, 2, 3, 1, 2 give two top folders: the first holds a chain two deep, the second
    // holds one child.
    TTreeNode* disk = t.Tree.Item(0)->Item(0);
    ASSERT_EQ(disk->Count(), 2);
    EXPECT_EQ(disk->Item(0)->Item(0)->Count(), 1);
    EXPECT_EQ(disk->Item(1)->Count(), 1);
}

// Positions of the first folder's list fields in the sample, from its record.
struct TListPlace {
    int64_t Start; // the list in the file
    int32_t Length;
    int64_t FieldsAt; // its FileListOffset field in the folder entry
};

TEST(CatalogReader, DamagedListKeepsEarlierFilesAndIsNotSavedBackInPart) {
    TTestDir dir;
    QByteArray bytes = ReadAll(WriteSample(dir));
    int64_t listStart, listLength;
    {
        TCatalogTree t;
        TTreeNode* cat = OpenCatalogFile(t.Tree, dir.File("sample.ctf"));
        TTreeNode* beta = cat->Item(0)->Item(1);
        // FileListOffset counts from the start of the disk block, so adding BlockOffset gives the
        // list's place in the file.
        listStart = Disk(cat->Item(0))->BlockOffset + Folder(beta)->FileListOffset;
        listLength = Folder(beta)->FileListLength;
    }
    // Beta's list: "b1" (no description) then "b2" described "second": make
    // the last description's length run past the list.
    const int64_t lastDescLength = listStart + listLength - 2 - 6;
    // Steps back over the six bytes of "second" and the two before them to reach the description's
    // length field; 0x40 there asks for more bytes than the list holds.
    bytes[int(lastDescLength)] = char(0x40);
    const QString file = dir.Write("damaged.ctf", bytes);

    TScriptedMessages messages;
    messages.Answer(mrOk);
    TCatalogTree t;
    TTreeNode* cat = OpenCatalogFile(t.Tree, file);
    TTreeNode* beta = cat->Item(0)->Item(1);
    // The load reports failure after one message, keeping b1 and counting one file.
    EXPECT_FALSE(LoadFileList(beta));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Text,
              "Program detected an error while trying to load files in folder \"/Beta\". "
              "Catalog file may be damaged.\r\nProgram will try to recover by skipping the rest "
              "of files in this folder.");
    EXPECT_EQ(messages.Shown()[0].Caption, "Error Loading Catalog");
    EXPECT_EQ(ListLength(beta), 1);
    EXPECT_EQ(beta->Data->Next->Name(), "b1");
    EXPECT_EQ(Folder(beta)->FilesLoaded, 1);

    // Saved after a change elsewhere on the disk: the stored list stays whole.
    Disk(cat->Item(0))->Modified = 1;
    WriteCatalogFile(cat, dir.File("resaved.ctf"), false);
    const QByteArray resaved = ReadAll(dir.File("resaved.ctf"));
    ASSERT_EQ(resaved.size(), bytes.size());
    for (int i = 0; i < bytes.size(); ++i)
        EXPECT_EQ((resaved[i] ^ bytes[i]) & ~kfListBlock, 0) << i; // Beta's run-time bit
}

TEST(CatalogReader, ListPlacesOutsideTheBlockLoadNothing) {
    TTestDir dir;
    const QByteArray sample = ReadAll(WriteSample(dir));
    const int diskAt = 13 + 8 + 21 + 1 + 7 + 6 + 2 + 11 + 2 + 2;
    // Offset and length pairs for the disk's own list: offset far past the block, length far past
    // it, a negative length, and offset 3 inside the block's header.
    const int32_t cases[][2] = {{1 << 28, 22}, {85, 1 << 28}, {85, -7}, {3, 10}};
    for (const auto& c : cases) {
        QByteArray b = sample;
        // diskAt + 9 holds the disk's list offset and length, eight bytes in all.
        b.replace(diskAt + 9, 8, TBytes().I32(c[0]).I32(c[1]).B);
        TScriptedMessages messages;
        messages.Answer(mrOk);
        TCatalogTree t;
        TTreeNode* cat = OpenCatalogFile(t.Tree, dir.Write("p.ctf", b));
        // Each case is refused with a message, and no file record is loaded.
        EXPECT_FALSE(LoadFileList(cat->Item(0))) << c[0] << " " << c[1];
        EXPECT_EQ(cat->Item(0)->Data->Next, nullptr);
    }
}

TEST(CatalogReader, EveryTruncationEndsCleanly) {
    TTestDir dir;
    const QByteArray sample = ReadAll(WriteSample(dir));
    TScriptedMessages messages;
    // Every message is answered with OK, since the number a cut produces varies.
    messages.Fallback = [](const TMessageRequest&) { return int(mrOk); };
    // Tries every prefix, from empty to one byte short; the tree must stay consistent whether the
    // load succeeds, throws or reports.
    for (int n = 0; n < sample.size(); ++n) {
        TCatalogTree t;
        OpenAndLoadAll(t, dir.Write("t.ctf", sample.left(n)));
        EXPECT_TRUE(t.Tree.IsConsistent());
    }
}

// The reader takes the file's size once, when it opens it: a file another
// program cuts short afterwards reads as damaged where the bytes are gone,
// never past them.
TEST(CatalogReader, FileCutShortAfterOpeningReadsAsDamaged) {
    TTestDir dir;
    const QByteArray sample = ReadAll(WriteSample(dir));
    TScriptedMessages messages;
    messages.Fallback = [](const TMessageRequest&) { return int(mrOk); };
    int damaged = 0;
    // Cuts at every seventh length; the open has already succeeded on the whole file.
    for (int n = 0; n < sample.size(); n += 7) {
        const QString file = dir.Write("cut.ctf", sample);
        TCatalogTree t;
        TTreeNode* cat = OpenCatalogFile(t.Tree, file);
        ASSERT_TRUE(QFile::resize(file, n));
        messages.Clear();
        try {
            for (TTreeNode* disk : cat->Children())
                LoadWholeSubtree(disk, true);
        } catch (const std::exception&) {
            ++damaged; // a folder level cut short
        }
        // Messages from damaged lists also count as detected damage.
        damaged += int(messages.Shown().size());
        EXPECT_TRUE(t.Tree.IsConsistent()) << n;
    }
    // At least one cut must be noticed rather than read through.
    EXPECT_GT(damaged, 0);
}

TEST(CatalogReader, OpenCatalogsMessagesAndLists) {
    TTestDir dir;
    const QString good = WriteSample(dir);
    const QString bad = dir.Write("bad.ctf", "not a catalog");
    const QString missing = dir.File("missing.ctf");
    TScriptedMessages messages;
    TCatalogTree t;
    QStringList added, removed;
    int settingsChanged = 0;
    CatalogHooks().AddRecentCatalog = [&](const QString& f) { added << f; };
    CatalogHooks().RemoveRecentCatalog = [&](const QString& f) { removed << f; };
    CatalogHooks().SettingsChanged = [&] { ++settingsChanged; };

    // Autoload: a missing file leaves the list, the next one still opens.
    QStringList autoload{missing, good};
    messages.Answer(mrOk);
    // The missing file is reported and dropped from the autoload list, and good still opens.
    // Nothing is added to the recent list, and the changed list is reported once through
    // SettingsChanged.
    OpenCatalogs(&autoload, TOpenSource::Autoload);
    EXPECT_EQ(autoload, QStringList{good});
    EXPECT_EQ(t.Tree.Count(), 1);
    EXPECT_TRUE(added.isEmpty());
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Text,
              "Can't open catalog file " + missing + ".\rThis file does not exist.");
    EXPECT_EQ(messages.Shown()[0].Caption, "Load error");
    EXPECT_EQ(settingsChanged, 1);

    // The same file alone: "already opened"; through a link too.
    messages.Clear();
    // A link to the open file counts as the same catalog.
    QFile::link(good, dir.File("link.ctf"));
    QStringList one{dir.File("link.ctf")};
    messages.Answer(mrOk);
    OpenCatalogs(&one, TOpenSource::ByName);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Text,
              "Catalog file \"" + dir.File("link.ctf") + "\" is already opened.");
    EXPECT_EQ(messages.Shown()[0].Caption, "Catalog is opened");
    EXPECT_EQ(t.Tree.Count(), 1);

    // Several: the open one skipped silently, a damaged one reported.
    messages.Clear();
    QStringList several{good, bad};
    messages.Answer(mrOk);
    // good is already open and is skipped without a prompt; bad is reported as invalid.
    OpenCatalogs(&several, TOpenSource::ByName);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Text, bad + "\n\rThis is not a valid catalog file!");
    EXPECT_EQ(messages.Shown()[0].Caption, "Catalog error");
    // removed holds missing from the autoload step and bad from this one.
    EXPECT_EQ(removed, QStringList{missing} << bad);
    EXPECT_EQ(t.Tree.Count(), 1);
    // A ByName list is not edited.
    EXPECT_EQ(several.size(), 2);
}

} // namespace
