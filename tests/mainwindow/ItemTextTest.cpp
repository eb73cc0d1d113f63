/*
 * Checks the text that ItemColumnText gives each list column for file, folder, disk and catalog
 * records, using a small tree built in memory. SetUp sets the default locale to US English and
 * TearDown puts the old one back, so the expected number and date strings are built with the same
 * QLocale the code uses. TSmallCatalog builds a catalog, a disk, a folder and a file, links each
 * record to its tree node, and frees the records in its destructor. The other tests cover the
 * one-line description cut, the attribute letters, column remapping for search results and the
 * user list, the last-updated text, and replacing control characters in names.
 */
#include "mainwindow/ItemText.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "core/VolumeInfo.h"
#include "support/QtPrinters.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// A catalog with one disk, a folder "Docs.old" on it and a file in the folder.
struct TSmallCatalog {
    TTreeNodes tree;
    // Each record comes from a New*Record call and is freed by the matching Free*Record call in
    // the destructor; the tree nodes only point at them.
    TCatalogRecord* catalog = NewCatalogRecord();
    TDiskRecord* disk = NewDiskRecord();
    TFolderRecord* folder = NewFolderRecord();
    // The file gets no tree node of its own. It is reached through folder->Next, and its Node is
    // the folder's node, so its path, disk and media columns resolve through the folder.
    TFileRecord* file = NewFileRecord("Report.final.txt");
    TTreeNode* catalogNode;
    TTreeNode* diskNode;
    TTreeNode* folderNode;

    TSmallCatalog() {
        catalog->KindFlags = ikCatalog;
        catalogNode = tree.AddChild(nullptr, "Archive 2024", catalog);
        catalog->Node = catalogNode;
        disk->KindFlags = ikDisk;
        disk->MediaType = mtCDROM;
        disk->BytesPerSector = 512;
        disk->SectorsPerCluster = 8;
        // 512 bytes × 8 sectors × 256 clusters = 1,048,576 bytes, which shows as "1 MB"; the 128
        // free clusters make 524,288 bytes, shown as "512 kB".
        disk->TotalClusters = 256; // 1 MB
        disk->FreeClusters = 128;  // 512 kB
        disk->VolumeLabel.Assign("PHOTOS_01");
        diskNode = tree.AddChild(catalogNode, "Photos", disk);
        disk->Node = diskNode;
        folder->KindFlags = ikFolder;
        folder->Attributes = 0x10;
        // The stored size carries a factor of 10000. FolderRowAndBackRow expects column 2 to show
        // "1,536" and column 10 to show "1.5 kB".
        folder->Size = int64_t(1536) * 10000;
        folder->Modified = PackDosDateTime({2001, 2, 3, 4, 5, 6});
        folderNode = tree.AddChild(diskNode, "Docs.old", folder);
        folder->Node = folderNode;
        // Without DiskNode the folder row could not fill the disk name and media columns (7 and
        // 8).
        folder->DiskNode = diskNode;
        file->Size = 1234567;
        file->Attributes = 0x21;
        file->Modified = PackDosDateTime({2020, 12, 31, 23, 58, 10});
        // The file's Node is its parent folder's node, so the path column gives "/Docs.old" for
        // the file as well as for the folder.
        file->Node = folderNode;
        folder->Next = file;
    }
    // The file is freed first, then folder->Next is cleared so the folder no longer points at
    // freed memory when it is freed itself.
    ~TSmallCatalog() {
        FreeFileRecord(file);
        folder->Next = nullptr;
        FreeFolderRecord(folder);
        FreeDiskRecord(disk);
        FreeCatalogRecord(catalog);
    }
};

class ItemTextTest : public ::testing::Test {
protected:
    // The current default locale is kept in m_saved, so TearDown can restore it for whatever runs
    // after this test.
    void SetUp() override {
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }
    QLocale m_saved;
};

// Builds a run of one character of exact length, for the 70-character limit cases below.
QString Repeat(char c, int n) {
    return QString(n, QLatin1Char(c));
}

} // namespace

// A description cell shows only the first non-empty line, at most 70 characters. When anything is
// cut, " (more...)" is added and trailing spaces of the kept part are trimmed. Worked case: 71 x's
// keep 69 and gain the marker; 68 x's plus "   tail" keep the 68 x's, because the three spaces are
// trimmed.
TEST_F(ItemTextTest, DescriptionCellIsOneShortLine) {
    struct Case {
        QString stored, shown;
    } cases[] = {
        {"", ""},
        {"One line", "One line"},
        {"\r\nFirst\r\nSecond", "First (more...)"},
        {"\n\nFirst  \nSecond", "First (more...)"}, // LF-only lines, cut text trimmed
        {"Only\r", "Only (more...)"},
        {Repeat('x', 70), Repeat('x', 70)},
        {Repeat('x', 71), Repeat('x', 69) + " (more...)"},
        {Repeat('x', 68) + "   tail", Repeat('x', 68) + " (more...)"},
    };
    for (const Case& c : cases) {
        // The stored text is passed as UTF-8 bytes with an explicit length, the same form in which
        // records hold their text.
        const QByteArray utf8 = c.stored.toUtf8();
        EXPECT_EQ(ListDescriptionText({utf8.constData(), size_t(utf8.size())}), c.shown)
            << c.stored.toStdString();
    }
}

// Letters come out in the order d, r, h, s, a whatever bits are set: 0x37 gives "drhsa", 0x21
// gives "ra", and no bits give an empty string.
TEST_F(ItemTextTest, AttributeLettersInFixedOrder) {
    EXPECT_EQ(AttributeText(0x21), "ra");
    EXPECT_EQ(AttributeText(0x10), "d");
    EXPECT_EQ(AttributeText(0x37), "drhsa");
    EXPECT_EQ(AttributeText(0x00), "");
}

// For files, column ids 0 to 9 are name, extension, size, date, time, attributes, description,
// disk, media and path. Ids 10 to 13 and ids out of range give empty text.
TEST_F(ItemTextTest, FileRowCells) {
    TSmallCatalog c;
    SetRecordText(c.file->Description, "\r\nFirst line\r\nSecond line");
    TItemTextOptions options;
    const QLocale locale;
    const QDateTime modified(QDate(2020, 12, 31), QTime(23, 58, 10));
    EXPECT_EQ(ItemColumnText(c.file, 0, options), "Report.final.txt");
    EXPECT_EQ(ItemColumnText(c.file, 1, options), "txt");
    // Under the US English locale set in SetUp, plain sizes use a comma as the group separator.
    EXPECT_EQ(ItemColumnText(c.file, 2, options), "1,234,567");
    EXPECT_EQ(ItemColumnText(c.file, 3, options),
              locale.toString(modified.date(), QLocale::ShortFormat));
    EXPECT_EQ(ItemColumnText(c.file, 4, options),
              locale.toString(modified.time(), QLocale::ShortFormat));
    EXPECT_EQ(ItemColumnText(c.file, 5, options), "ra");
    EXPECT_EQ(ItemColumnText(c.file, 6, options), "First line (more...)");
    EXPECT_EQ(ItemColumnText(c.file, 7, options), "Photos");
    EXPECT_EQ(ItemColumnText(c.file, 8, options), "CD-ROM");
    EXPECT_EQ(ItemColumnText(c.file, 9, options), "/Docs.old");
    for (int id : {10, 11, 12, 13, -1, 255})
        EXPECT_EQ(ItemColumnText(c.file, id, options), "") << id;

    // FormattedSizes switches the size column to FormatSize. WholeDescription returns the stored
    // description unchanged, line breaks included.
    options.FormattedSizes = true;
    EXPECT_EQ(ItemColumnText(c.file, 2, options), FormatSize(1234567));
    options.WholeDescription = true;
    EXPECT_EQ(ItemColumnText(c.file, 6, options), "\r\nFirst line\r\nSecond line");

    // A zero Modified value counts as no date, so both the date and the time cells go blank.
    c.file->Modified = 0;
    EXPECT_EQ(ItemColumnText(c.file, 3, options), "");
    EXPECT_EQ(ItemColumnText(c.file, 4, options), "");
}

// The extension is taken after the last dot, so "Docs.old" gives "old". Column 10 shows the
// formatted size even though FormattedSizes is off.
TEST_F(ItemTextTest, FolderRowAndBackRow) {
    TSmallCatalog c;
    TItemTextOptions options;
    EXPECT_EQ(ItemColumnText(c.folder, 0, options), "Docs.old");
    EXPECT_EQ(ItemColumnText(c.folder, 1, options), "old");
    EXPECT_EQ(ItemColumnText(c.folder, 2, options), "1,536");
    EXPECT_EQ(ItemColumnText(c.folder, 5, options), "d");
    EXPECT_EQ(ItemColumnText(c.folder, 7, options), "Photos");
    EXPECT_EQ(ItemColumnText(c.folder, 8, options), "CD-ROM");
    EXPECT_EQ(ItemColumnText(c.folder, 10, options), "1.5 kB"); // always formatted
    EXPECT_EQ(ItemColumnText(c.folder, 11, options), "");

    EXPECT_EQ(ItemColumnText(c.folder, 9, options), "/Docs.old");
    // A virtual disk's paths start at the folder that was catalogued.
    c.disk->KindFlags |= kfVirtual;
    SetRecordText(c.disk->VirtualRoot, "/home/user/pics");
    EXPECT_EQ(ItemColumnText(c.folder, 9, options), "/home/user/pics/Docs.old");
    EXPECT_EQ(ItemColumnText(c.file, 9, options), "/home/user/pics/Docs.old");

    // When the record is the options' BackRecord, the size cell is blank but the name is kept.
    options.BackRecord = c.folder; // the ".." row: no size
    EXPECT_EQ(ItemColumnText(c.folder, 2, options), "");
    EXPECT_EQ(ItemColumnText(c.folder, 0, options), "Docs.old");
}

// The disk column ids run: name, media, label, capacity, free space, last updated, then the
// description in both 6 and 7, the catalog name in 10, and capacity and free space again in 11 and
// 12.
TEST_F(ItemTextTest, DiskAndCatalogRows) {
    TSmallCatalog c;
    SetRecordText(c.disk->Description, "Holiday pictures");
    c.disk->LastUpdated = CatalogDateTime(QDateTime(QDate(2023, 5, 6), QTime(7, 8)));
    TItemTextOptions options;
    EXPECT_EQ(ItemColumnText(c.disk, 0, options), "Photos");
    EXPECT_EQ(ItemColumnText(c.disk, 1, options), "CD-ROM");
    EXPECT_EQ(ItemColumnText(c.disk, 2, options), "PHOTOS_01");
    EXPECT_EQ(ItemColumnText(c.disk, 3, options), "1 MB");
    EXPECT_EQ(ItemColumnText(c.disk, 4, options), "512 kB");
    EXPECT_EQ(ItemColumnText(c.disk, 5, options), LastUpdatedText(c.disk->LastUpdated));
    EXPECT_EQ(ItemColumnText(c.disk, 6, options), "Holiday pictures");
    EXPECT_EQ(ItemColumnText(c.disk, 7, options), "Holiday pictures");
    EXPECT_EQ(ItemColumnText(c.disk, 8, options), "");
    EXPECT_EQ(ItemColumnText(c.disk, 9, options), "");
    EXPECT_EQ(ItemColumnText(c.disk, 10, options), "Archive 2024");
    EXPECT_EQ(ItemColumnText(c.disk, 11, options), "1 MB");
    EXPECT_EQ(ItemColumnText(c.disk, 12, options), "512 kB");

    c.disk->KindFlags |= kfVirtual;
    // A virtual disk's media text gains the prefix "Virtual ".
    EXPECT_TRUE(ItemColumnText(c.disk, 1, options).startsWith("Virtual "));

    // A catalog row shows its name, the capacity of its disks and the disk count.
    EXPECT_EQ(ItemColumnText(c.catalog, 0, options), "Archive 2024");
    // The expected catalog size is the one disk's capacity divided by 10000 and then formatted.
    EXPECT_EQ(ItemColumnText(c.catalog, 2, options),
              FormatSize(double(GetDiskSpace(c.disk, dsCapacity)) / 10000));
    EXPECT_EQ(ItemColumnText(c.catalog, 10, options), "1");
    for (int id : {1, 3, 4, 5, 6, 7, 8, 9, 11, 12})
        EXPECT_EQ(ItemColumnText(c.catalog, id, options), "") << id;
}

TEST_F(ItemTextTest, SearchAndUserListColumnMaps) {
    TSmallCatalog c;
    c.disk->LastUpdated = CatalogDateTime(QDateTime(QDate(2023, 5, 6), QTime(0, 0)));
    TItemTextOptions options;
    // ColumnIdOf turns a column of the given list into an id for ItemColumnText, depending on the
    // row's record kind; -1 marks a column that has nothing for that kind.
    auto cell = [&](TRecordListKind list, int column, const TItemHeader* item) {
        return ItemColumnText(item, ColumnIdOf(list, column, item), options);
    };
    // Disk rows of the search results: size, date, media type, location.
    EXPECT_EQ(cell(TRecordListKind::SearchResults, 2, c.disk), "1 MB");
    EXPECT_EQ(cell(TRecordListKind::SearchResults, 3, c.disk),
              QLocale().toString(QDate(2023, 5, 6), QLocale::ShortFormat));
    EXPECT_EQ(cell(TRecordListKind::SearchResults, 6, c.disk), "CD-ROM");
    EXPECT_EQ(cell(TRecordListKind::SearchResults, 7, c.disk), "Archive 2024");
    EXPECT_EQ(cell(TRecordListKind::SearchResults, 1, c.disk), "");
    EXPECT_EQ(ColumnIdOf(TRecordListKind::SearchResults, 9, c.disk), -1);
    // File rows of the search results and the user list.
    EXPECT_EQ(cell(TRecordListKind::SearchResults, 5, c.file), "Photos");
    EXPECT_EQ(cell(TRecordListKind::SearchResults, 6, c.file), "CD-ROM");
    EXPECT_EQ(cell(TRecordListKind::UserList, 4, c.file), "Photos");
    EXPECT_EQ(cell(TRecordListKind::UserList, 4, c.disk), "Archive 2024");
    EXPECT_EQ(cell(TRecordListKind::UserList, 5, c.disk), "CD-ROM");
    EXPECT_EQ(ColumnIdOf(TRecordListKind::UserList, 8, c.file), -1);
    // The main list and the disk chooser pass the column as it is.
    EXPECT_EQ(ColumnIdOf(TRecordListKind::MainList, 6, c.file), 6);
    EXPECT_EQ(ColumnIdOf(TRecordListKind::DiskChooser, 3, c.disk), 3);
}

// LastUpdatedText gives empty text for zero, the date alone at midnight, and otherwise the date
// and time joined by ", ". Values too large or NaN also give empty text.
TEST_F(ItemTextTest, LastUpdatedDateAloneOrWithTime) {
    const double dateOnly = CatalogDateTime(QDateTime(QDate(1999, 12, 31), QTime(0, 0)));
    const double withTime = CatalogDateTime(QDateTime(QDate(1999, 12, 31), QTime(13, 45)));
    const QLocale locale;
    EXPECT_EQ(LastUpdatedText(0), "");
    EXPECT_EQ(LastUpdatedText(dateOnly),
              locale.toString(QDate(1999, 12, 31), QLocale::ShortFormat));
    EXPECT_EQ(LastUpdatedText(withTime),
              locale.toString(QDate(1999, 12, 31), QLocale::ShortFormat) + ", " +
                  locale.toString(QTime(13, 45), QLocale::ShortFormat));
    // Converting back to local time keeps 13:45, so the stored value round-trips.
    EXPECT_EQ(CatalogDateTimeToLocal(withTime).time(), QTime(13, 45));
    // Garbage from a damaged file gives no text rather than a wild date.
    EXPECT_EQ(LastUpdatedText(1e300), "");
    EXPECT_EQ(LastUpdatedText(std::nan("")), "");
}

// Newline, tab and the escape byte each become U+FFFD, so a name cannot split a row or pass a
// terminal sequence through; printable characters such as "[2J" stay as they are.
TEST_F(ItemTextTest, NamesWithControlCharactersCannotBreakARow) {
    TSmallCatalog c;
    TFileRecord* odd = NewFileRecord("line\nbreak\t\x1b[2J.txt");
    odd->Node = c.folderNode;
    // The folder row takes its name from its node's text, so the replacement applies to node text
    // as well.
    c.folderNode->SetText("two\nlines");
    const QString replaced(QChar(0xFFFD));
    EXPECT_EQ(ItemColumnText(odd, 0, {}),
              "line" + replaced + "break" + replaced + replaced + "[2J.txt");
    EXPECT_EQ(ItemColumnText(c.folder, 0, {}), "two" + replaced + "lines");
    FreeFileRecord(odd);
}
