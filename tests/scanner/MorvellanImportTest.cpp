/*
 * Tests the import of a Morvellan database by building its .DSK, .FIL, .FDS and .CMT files byte by
 * byte, then running CheckDatabase, ImportDatabase and the record parsers on them. Put16 and Put32
 * lay out little-endian fields, and Disk, File and Desc each build one record from them. Results
 * are checked on the tree directly or, through Dump, on a catalog file written out and read back
 * as JSON by the ctfdump tool. Named picks entries out of that JSON by name.
 */
#include "ScanTestSupport.h"

#include "core/CatalogHooks.h"
#include "core/CatalogWriter.h"
#include "core/Media.h"
#include "scanner/MorvellanImport.h"
#include "support/ScriptedMessages.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace morvellan;

namespace {

// Records laid out as the database keeps them, little-endian.
void Put16(QByteArray& b, uint16_t v) {
    // The low byte goes first, so 0x1234 is stored as 34 12.
    b += char(v & 0xFF);
    b += char(v >> 8);
}
void Put32(QByteArray& b, uint32_t v) {
    // Shifts of 0, 8, 16 and 24 bits, so 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        b += char((v >> (8 * i)) & 0xFF);
}

// One disk record of 2+4+4+4+1+1+20+3 = 39 bytes. A non-negative lengthByte replaces the label's
// real length, so a length can point past the 20-byte field.
QByteArray Disk(uint16_t number, uint32_t capacity, uint32_t free, uint8_t type,
                const QByteArray& label, uint8_t day = 15, uint8_t month = 6, uint8_t year = 95,
                int lengthByte = -1) {
    QByteArray b;
    Put16(b, number);
    Put32(b, capacity);
    Put32(b, free);
    // Four zero bytes fill the field between free space and type.
    b += QByteArray(4, '\0');
    b += char(type);
    b += char(lengthByte < 0 ? label.size() : lengthByte);
    // Pads the label with zero bytes to 20 and, with truncate set, cuts a longer one to 20.
    b += label.leftJustified(20, '\0', true);
    b += char(day);
    b += char(month);
    b += char(year);
    return b;
}

// One file record of 2+1+12+4+1 = 20 bytes, with the name in a 12-byte field.
QByteArray File(uint16_t disk, const QByteArray& name, uint32_t size, uint8_t attributes,
                int lengthByte = -1) {
    QByteArray b;
    Put16(b, disk);
    b += char(lengthByte < 0 ? name.size() : lengthByte);
    b += name.leftJustified(12, '\0', true);
    Put32(b, size);
    b += char(attributes);
    return b;
}

// The index is the 1-based position of the described record in the .FIL file, as the numbered
// comments in the whole-database test show.
QByteArray Desc(uint16_t disk, uint32_t index, const QByteArray& text) {
    QByteArray b;
    Put16(b, disk);
    Put32(b, index);
    return b + text + "\r\n";
}

// Attribute bits for a folder and an archive; the plain files below use other values such as 0x20
// and 0x21.
constexpr uint8_t kFolder = 0x10, kArchive = 0x40;

// The tree hook must point at the tree that owns the catalog before it is written. EXPECT rather
// than ASSERT lets the helper still return, giving an empty object when the tool's output is not
// JSON.
QJsonObject Dump(TTreeNodes& tree, TTreeNode* catalog, const TTestDir& dir) {
    const QString file = dir.File("imported.ctf");
    CatalogHooks().Tree = &tree;
    WriteCatalogFile(catalog, file, false);
    QProcess p;
    p.start(QStringLiteral(CARTOVANE_BINARY_DIR "/tools/ctfdump/ctfdump"), {file});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// On no match it records a failure and returns an empty object, so later lookups on it read as
// defaults instead of crashing.
QJsonObject Named(const QJsonArray& list, const QString& name) {
    for (const QJsonValue& v : list)
        if (v.toObject()["name"].toString() == name) return v.toObject();
    ADD_FAILURE() << "no " << name.toStdString();
    return {};
}

} // namespace

TEST(MorvellanImport, TheDialogChecksTheDatabase) {
    TTestDir dir;
    QByteArray ten;
    for (int i = 1; i <= 10; ++i)
        ten += Disk(uint16_t(i), 1457664, 0, 2, "D");
    // 10 records of 39 bytes each.
    ASSERT_EQ(ten.size(), 390);
    dir.Write("GOOD.DSK", ten);
    // Found although its name differs in case from GOOD.DSK. The title line starts with byte 0xEB,
    // and its trailing spaces are dropped to give "Old catalog".
    dir.Write("good.cmt", "\xEB Old catalog  \r\n0001  A disk\r\n");
    // One byte more than whole records.
    dir.Write("ODD.DSK", ten + "x");
    dir.Write("ODD.CMT", "\xEB Title\r\n");
    // The comment file is missing, which is reported as invalid rather than as not a database.
    dir.Write("NOCMT.DSK", ten);
    dir.Write("BAD.DSK", ten);
    // A disk line whose number is not made of digits.
    dir.Write("BAD.CMT", "\xEB Title\r\nxx01  no number\r\n");
    dir.Write("LONG.DSK", ten);
    // A line far longer than a comment line may be.
    dir.Write("LONG.CMT", "\xEB Title\r\n0001" + QByteArray(300, 'a') + "\r\n");

    const TDatabaseCheck good = CheckDatabase(dir.File("GOOD.DSK"));
    EXPECT_TRUE(good.Valid);
    EXPECT_EQ(good.Title, "Old catalog");
    EXPECT_EQ(good.DiskCount, "Disks in database: 10");
    struct {
        const char* File;
        const char* Title;
    } refused[] = {{"ODD.DSK", "(not Morvellan database)"},
                   {"NOCMT.DSK", "(invalid Morvellan database)"},
                   {"BAD.DSK", "(not Morvellan database)"},
                   {"LONG.DSK", "(not Morvellan database)"},
                   {"", "(no database selected)"}};
    for (const auto& r : refused) {
        // An empty File entry stands for no file chosen at all.
        const TDatabaseCheck check = CheckDatabase(*r.File ? dir.File(r.File) : QString());
        EXPECT_FALSE(check.Valid) << r.File;
        EXPECT_EQ(check.Title, r.Title) << r.File;
        EXPECT_TRUE(check.DiskCount.isEmpty());
    }
}

TEST(MorvellanImport, MediaTypesDatesAndNames) {
    struct {
        uint16_t Number;
        uint8_t Type;
        uint32_t Capacity;
        uint8_t Expected;
    } cases[] = {
        {1, 2, 921599, mtFloppy35DD},    {1, 2, 921600, mtFloppy35HD},
        {1, 2, 2047999, mtFloppy35HD},   {1, 2, 2048000, mtFloppy35EHD},
        {1, 0, 614399, mtFloppy525DD},   {1, 1, 614400, mtFloppy525HD},
        {1, 0x23, 650000000, mtCDROM},   {256, 0x03, 100000000, mtHardDisk},
        {1, 0x03, 100000000, mtUnknown},
    };
    // Type 2 splits at 921600 and 2048000 bytes into 3.5-inch DD, HD and EHD. With type 3 and the
    // same capacity, number 256 gives a hard disk and number 1 gives unknown.
    for (const auto& c : cases) {
        TDisk d;
        d.Number = c.Number;
        d.Type = c.Type;
        d.Capacity = c.Capacity;
        EXPECT_EQ(ImportedMediaType(d), c.Expected) << c.Capacity << " " << int(c.Type);
    }
    TDisk d;
    d.Year = 95;
    d.Month = 13;
    d.Day = 0;
    // Month 13 and day 0 must give the same date as 1 December.
    const double clamped = ImportedDate(d);
    d.Month = 12;
    d.Day = 1;
    EXPECT_EQ(clamped, ImportedDate(d));
    // Names all in upper or all in lower case get one capital letter; mixed case is kept.
    EXPECT_EQ(ImportedNameCase("README.TXT"), "Readme.txt");
    EXPECT_EQ(ImportedNameCase("readme.txt"), "Readme.txt");
    EXPECT_EQ(ImportedNameCase("MixedCase.Txt"), "MixedCase.Txt");
}

TEST(MorvellanImport, AWholeDatabaseDumpedFromTheCatalogFile) {
    TTestDir dir;
    QByteArray dsk;
    dsk += Disk(3, 1457664, 1000, 2, "FLOPPY THREE");
    // Number 40000, an empty label shown as "(unknown)", and day 0 of month 13.
    dsk += Disk(40000, 650000000, 0, 0x23, "", 0, 13, 99); // impossible date
    // Length byte 200 points past the 20-byte label field, yet the label reads "SEVEN".
    dsk += Disk(7, 1457664, 0, 2, "SEVEN", 1, 1, 90, 200); // length byte beyond its field
    dir.Write("OLD.DSK", dsk);
    // Disk 3 gets "Disk three". The malformed line and disk 9999, which has no record, show no
    // message.
    dir.Write("Old.Cmt", "\xEB Games collection\r\n"
                         "0003  Disk three\r\n"
                         "00x3  not a number: passed over\r\n"
                         "9999  Nobody's\r\n");
    QByteArray fds;
    fds += Desc(3, 2, "First file");
    // The zero byte becomes a line break, giving "Archive one\r\nsecond line".
    fds += Desc(3, 5, QByteArray("Archive one") + '\0' + "second line");
    // Repeats key 3/2; the first text, "First file", is the one kept.
    fds += Desc(3, 2, "A later entry of a used key");
    fds += Desc(40000, 1, "On the CD");
    dir.Write("old.fds", fds);
    QByteArray fil;
    fil += File(3, "A", 0, kFolder);           // 1
    fil += File(3, "F1.TXT", 100, 0x20);       // 2
    fil += File(3, "..", 0, kFolder);          // 3
    fil += File(3, "f2.txt", 5, 0x21);         // 4
    fil += File(3, "ONE.ZIP", 1000, kArchive); // 5
    fil += File(3, "M1", 10, 0);               // 6
    // A second archive closes the open one, so the two end up as siblings.
    fil += File(3, "TWO.ZIP", 2000, kArchive); // 7: closes ONE.ZIP
    fil += File(3, "M2", 20, 0);               // 8
    fil += File(3, "..", 0, kFolder);          // 9: closes TWO.ZIP
    fil += File(3, "..", 0, kFolder);          // 10: at the root, passed over
    // Length 200 in a 12-byte field: the name is cut to "LONGNAMEXTXT".
    fil += File(3, "LONGNAMEXTXT", 1, 0, 200);
    fil += File(77, "NOWHERE", 1, 0); // a disk the list does not hold
    fil += File(40000, "CDFILE.TXT", 42, 0);
    fil += File(3, "LATE.TXT", 3, 0); // disk 3 again: appended to its root
    // Seven bytes cannot make a 20-byte record and are ignored.
    fil += QByteArray(7, 'x');        // a torn last record
    dir.Write("OLD.FIL", fil);

    TTreeNodes tree;
    TScriptedMessages messages;
    TTreeNode* catalog = ImportDatabase(tree, dir.File("OLD.DSK"));
    ASSERT_NE(catalog, nullptr);
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(catalog->Text(), "Games collection");
    // The imported catalog counts as changed.
    EXPECT_EQ(static_cast<TCatalogRecord*>(catalog->Data)->Modified, 1);
    ASSERT_EQ(catalog->Count(), 3);
    for (TTreeNode* disk : catalog->Children())
        for (uint16_t slot : disk->Data->ListSlots)
            EXPECT_EQ(slot, NoListSlot);

    const QJsonObject dump = Dump(tree, catalog, dir);
    const QJsonArray disks = dump["disks"].toArray();
    ASSERT_EQ(disks.size(), 3);
    const QJsonObject three = Named(disks, "FLOPPY THREE");
    EXPECT_EQ(three["mediaType"].toInt(), mtFloppy35HD);
    EXPECT_EQ(three["description"].toString(), "Disk three");
    // The folders are A, One.zip and Two.zip; the files are F1, F2, M1, M2, the long name and
    // Late.txt, which makes 3 and 6.
    EXPECT_EQ(three["totalFolders"].toInt(), 3);
    EXPECT_EQ(three["totalFiles"].toInt(), 6);
    const QJsonObject cd = Named(disks, "(unknown)");
    EXPECT_EQ(cd["mediaType"].toInt(), mtCDROM);
    EXPECT_EQ(Named(cd["files"].toArray(), "Cdfile.txt")["description"].toString(), "On the CD");
    EXPECT_EQ(Named(disks, "SEVEN")["mediaType"].toInt(), mtFloppy35HD);

    // Root: A, the two archives as sibling folders; f2, the long name cut to
    // its field, and the late file in the root's list.
    const QJsonArray rootFolders = three["folders"].toArray();
    ASSERT_EQ(rootFolders.size(), 3);
    const QJsonObject a = Named(rootFolders, "A");
    // A's only file, F1, is 100 bytes, and the dump is expected to show 100 × 10000.
    EXPECT_EQ(a["size"].toInteger(), 100 * 10000);
    const QJsonArray aFiles = a["files"].toArray();
    ASSERT_EQ(aFiles.size(), 1);
    EXPECT_EQ(aFiles[0].toObject()["name"].toString(), "F1.txt");
    EXPECT_EQ(aFiles[0].toObject()["description"].toString(), "First file");
    const QJsonObject one = Named(rootFolders, "One.zip");
    EXPECT_EQ(one["kindFlags"].toInt() & kfArchive, kfArchive);
    EXPECT_EQ(one["size"].toInteger(), 1000 * 10000);
    EXPECT_EQ(one["description"].toString(), "Archive one\r\nsecond line");
    EXPECT_EQ(Named(one["files"].toArray(), "M1")["size"].toInt(), 10);
    EXPECT_EQ(Named(rootFolders, "Two.zip")["files"].toArray().size(), 1);
    QStringList rootFiles;
    for (const QJsonValue& f : three["files"].toArray())
        rootFiles << f.toObject()["name"].toString();
    // The root's files stay in record order, with LATE.TXT last because its disk came up again.
    EXPECT_EQ(rootFiles, QStringList({"F2.txt", "Longnamextxt", "Late.txt"}));
    FreeCatalogTree(tree);
}

TEST(MorvellanImport, MissingFilesAndAFailedImport) {
    TTestDir dir;
    dir.Write("X.DSK", Disk(1, 1457664, 0, 2, "ONE") + Disk(2, 1457664, 0, 2, "TWO"));
    TTreeNodes tree;
    {
        // No ".FIL": a catalog of empty disks, after the message.
        TScriptedMessages messages;
        // The scripted answer to the one message the import shows.
        messages.Answer(mrOk);
        TTreeNode* catalog = ImportDatabase(tree, dir.File("X.DSK"));
        ASSERT_NE(catalog, nullptr);
        // Without a .CMT file the catalog gets this default title.
        EXPECT_EQ(catalog->Text(), "Morvellan Catalog");
        EXPECT_EQ(catalog->Count(), 2);
        ASSERT_EQ(messages.Shown().size(), 1u);
        EXPECT_EQ(messages.Shown()[0].Text, "Can't open Morvellan catalog file!");
        EXPECT_EQ(messages.Shown()[0].Caption, "Problem");
    }
    {
        // A ".DSK" that cannot be read leaves nothing behind.
        QString error;
        // The message lands in the optional error argument.
        EXPECT_EQ(ImportDatabase(tree, dir.File("MISSING.DSK"), &error), nullptr);
        EXPECT_FALSE(error.isEmpty());
        // Only the catalog from the first block stays in the tree.
        EXPECT_EQ(tree.Count(), 1);
        EXPECT_TRUE(tree.IsConsistent());
    }
    {
        // A failure half way through the disks takes the whole catalog away.
        int disks = 0;
        // Throws while the second disk is being set up, so the import fails midway.
        CatalogHooks().SetNodeIcons = [&disks](TTreeNode* node) {
            if (ItemKind(node->Data->KindFlags) == ikDisk && ++disks == 2)
                throw std::runtime_error("no memory left");
        };
        QString error;
        EXPECT_EQ(ImportDatabase(tree, dir.File("X.DSK"), &error), nullptr);
        CatalogHooks().SetNodeIcons = nullptr;
        EXPECT_EQ(disks, 2);
        // The exception's message becomes the error text.
        EXPECT_EQ(error, "no memory left");
        EXPECT_EQ(tree.Count(), 1);
        EXPECT_TRUE(tree.IsConsistent());
    }
    FreeCatalogTree(tree);
}

TEST(MorvellanImport, ParsersStayInsideTheirBounds) {
    // A ".FDS" text without its CR, a zero byte, and an overlong text.
    QByteArray fds = Desc(1, 1, QByteArray(600, 'a'));
    // A second record whose text "tail" runs to the end of the data with no CR.
    Put16(fds, 2);
    Put32(fds, 9);
    fds += "tail";
    QBuffer buffer(&fds);
    buffer.open(QIODevice::ReadOnly);
    const TDescriptions d = ReadDescriptions(buffer);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.at(DescKey(1, 1)).size(), kMaxDescriptionText);
    EXPECT_EQ(d.at(DescKey(2, 9)), "tail");

    // Lines end in a bare CR. The 1000-digit line gives disk 1111 from its first four digits, and
    // its text is expected at kMaxCommentLine - 6. "ab", "123" and "00000" add no disk and no bad
    // line.
    QByteArray cmt = "\xEB T\r" + QByteArray(1000, '1') + "\rab\r\n123\r00000\r";
    QBuffer c(&cmt);
    c.open(QIODevice::ReadOnly);
    const TComments comments = ReadComments(c);
    ASSERT_TRUE(comments.Title.has_value());
    EXPECT_EQ(*comments.Title, "T");
    ASSERT_EQ(comments.Disks.size(), 1u); // the long line, cut to 255 characters
    EXPECT_EQ(comments.Disks[0].first, 1111);
    EXPECT_EQ(comments.Disks[0].second.size(), kMaxCommentLine - 6);
    EXPECT_EQ(comments.BadLines, 0);
}
