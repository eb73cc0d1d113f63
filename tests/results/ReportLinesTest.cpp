/*
 * Checks how a report's lines are prepared: which lines there are, their cell texts, the column
 * widths and the totals sentence. It also checks the two passes, where MeasureReport asks for
 * every cell and TReportLineReader builds each line only when asked. It also covers a list that
 * shrinks between the passes, the total of one item, the splitting of multi-line cells and the
 * main list titles.
 */
#include "results/ReportLines.h"

#include "ReportPrintSupport.h"
#include "ReportTestSupport.h"

#include <gtest/gtest.h>

TEST(ReportLines, LinesWidthsAndTotals) {
    TEnglishLocale locale;
    TReportCatalog catalog;
    catalog.FolderList();
    const TPreparedReport report = PrepareReport(ReportSourceData(catalog.Source()),
                                                 NameSizeDescription(), QStringLiteral("Docs"));
    ASSERT_EQ(report.Lines.size(), 7u); // title, header, 4 items (".." left out), summary
    EXPECT_EQ(report.Lines[0].Kind, rlTitle);
    EXPECT_EQ(report.Lines[1].Fields, (QStringList{"Name", "Size", "Description"}));
    // Sizes carry thousands separators from the English locale.
    EXPECT_EQ(report.Lines[2].Fields, (QStringList{"old.zip", "2,048", ""}));
    EXPECT_EQ(report.Lines[4].Fields,
              (QStringList{"big.bin", "1,234,567", "First line\r\nSecond line"}));
    EXPECT_EQ(report.Lines[6].Kind, rlSummary);
    EXPECT_EQ(report.Lines[6].Fields, (QStringList{"0", "0", "0"}));
    // Widths count the longest text line of every cell, the header included.
    EXPECT_EQ(report.Measures.Widths, (std::vector<int>{7, 9, 11}));
    // The archive shown as a folder counts as a file.
    EXPECT_EQ(report.Measures.TotalsText(), QStringLiteral("Total of 4 files (1.17 MB)"));
    // Counting the title gives 7, one for each prepared line.
    EXPECT_EQ(report.Measures.LineCount(true), 7);
}

// The rows show the slots of Count and Sum: 1 files, 2 folders, 3 disks; slot 4 is counted but not
// shown. Sums are worth 10000 units per byte, e.g. 10240000 prints as 1 kB and 10485760000 as 1
// MB. Kinds appear as disks, folders, files, and with nothing counted the sentence still names 0
// files.
TEST(ReportLines, TotalsText) {
    TEnglishLocale locale;
    struct Case {
        std::array<uint32_t, 5> count;
        std::array<int64_t, 5> sum;
        QString text;
    } cases[] = {
        {{}, {}, "Total of 0 files (0 B)"},
        {{0, 1, 0, 0, 0}, {0, 10240000, 0, 0, 0}, "Total of 1 file (1 kB)"},
        {{0, 0, 2, 1, 0},
         {0, 0, 20480000, 10485760000, 0},
         "Total of 1 disk (1 MB), 2 folders (2 kB)"},
        {{0, 3, 1, 2, 5},
         {0, 30720000, 10240000, 0, 0},
         "Total of 2 disks (0 B), 1 folder (1 kB), 3 files (3 kB)"},
    };
    for (const Case& c : cases) {
        TReportMeasures lines;
        lines.Count = c.count;
        lines.Sum = c.sum;
        EXPECT_EQ(lines.TotalsText(), c.text);
    }
}

// With only the ".." entry and an empty title there is no title line and no item line; an empty
// list gives no lines at all, even with a title.
TEST(ReportLines, OnlyParentEntryAndEmptyList) {
    TReportCatalog catalog;
    catalog.list = {catalog.back};
    TPreparedReport report =
        PrepareReport(ReportSourceData(catalog.Source()), NameSizeDescription(), QString());
    ASSERT_EQ(report.Lines.size(), 2u); // header and summary, no title, no rows
    EXPECT_EQ(report.Lines[0].Kind, rlHeader);
    EXPECT_EQ(report.Measures.TotalsText(), QStringLiteral("Total of 0 files (0 B)"));
    EXPECT_EQ(report.Measures.LineCount(false), 2);

    catalog.list.clear();
    report = PrepareReport(ReportSourceData(catalog.Source()), NameSizeDescription(),
                           QStringLiteral("T"));
    EXPECT_TRUE(report.Lines.empty());
    EXPECT_EQ(report.Measures.LineCount(true), 0);
}

// The first pass asks for every cell once and stops when told to; the
// second makes each line only when it is asked for.
TEST(ReportLines, PassesAskForTextsAsTheyGo) {
    TReportSourceData source = GeneratedRows(5, true);
    std::vector<int> asked;
    const auto cellText = source.CellText;
    // Records which record each cell request is for.
    source.CellText = [&](int record, int column) {
        asked.push_back(record);
        return cellText(record, column);
    };
    const auto columns = ReportColumnsNameSizeDescription();
    int calls = 0;
    // The stop callback first returns false on its second call, after two records; with three
    // columns each, records 0 and 1 are each asked three times.
    const TReportMeasures stopped =
        MeasureReport(source, columns, CharacterWidth, {}, [&calls] { return ++calls < 2; });
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_EQ(stopped.Records, 2);
    EXPECT_EQ(asked, (std::vector<int>{0, 0, 0, 1, 1, 1}));

    asked.clear();
    // A full pass asks for all 15 cells, including those of the ".." row.
    const TReportMeasures measures = MeasureReport(source, columns);
    EXPECT_FALSE(measures.Stopped);
    EXPECT_EQ(measures.Records, 5);
    EXPECT_EQ(measures.Items, 4); // the ".." row makes no line
    EXPECT_EQ(asked.size(), 15u);
    asked.clear();
    // The reader is told how many records the measuring pass saw.
    TReportLineReader reader(source, columns, QStringLiteral("T"), measures.Records);
    TReportLine line;
    ASSERT_TRUE(reader.Next(line)); // title
    ASSERT_TRUE(reader.Next(line)); // header
    EXPECT_TRUE(asked.empty());
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line.Fields.value(0), QStringLiteral("file0002.txt"));
    // The first item line asks only for record 1's three cells; record 0 is passed over without
    // its texts being asked for.
    EXPECT_EQ(asked, (std::vector<int>{1, 1, 1}));
}

// The list a report reads twice may lose rows between the passes (freed
// records are packed out of the lists): the lines end with what is left.
TEST(ReportLines, ListThatShrinksBetweenThePasses) {
    TReportCatalog catalog;
    catalog.FolderList();
    const TReportSourceData source = ReportSourceData(catalog.Source());
    const auto columns = NameSizeDescription();
    const TReportMeasures measures = MeasureReport(source, columns);
    // The reader is still told the measured count, but only the ".." entry and old.zip are left.
    catalog.list.resize(2);
    TReportLineReader reader(source, columns, QString(), measures.Records);
    QStringList names;
    for (TReportLine line; reader.Next(line);)
        if (line.Kind == rlItem) names << line.Fields.value(0);
    EXPECT_EQ(names, QStringList{QStringLiteral("old.zip")});
}

TEST(ReportLines, DisksCountTheirCapacity) {
    TReportCatalog catalog;
    EXPECT_EQ(ReportItemTotal(catalog.disk, nullptr).Kind, rkDisk);
    // A disk counts its capacity, here 1048576 scaled by 10000.
    EXPECT_EQ(ReportItemTotal(catalog.disk, nullptr).Size, int64_t(1048576) * 10000);
    EXPECT_EQ(ReportItemTotal(catalog.folder, nullptr).Kind, rkFolder);
    // The ".." entry given with itself as the second argument is skipped.
    EXPECT_EQ(ReportItemTotal(catalog.back, catalog.back).Kind, rkSkip);
}

TEST(ReportLines, SplitCellLines) {
    // CRLF, LF CR, a lone CR and a lone LF each count as one break; empty input gives one empty
    // line, and the width is the longest line's length.
    EXPECT_EQ(SplitCellLines("a\r\nb\n\rc\rd\ne"), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(SplitCellLines(""), QStringList{""});
    EXPECT_EQ(CharacterWidth("ab\r\nabcd\r\nx"), 4);
}

TEST(ReportLines, MainListTitle) {
    TReportCatalog catalog;
    // Folders, archives shown as files, disks and catalogs each get their own wording; a null node
    // gives an empty title.
    EXPECT_EQ(MainListReportTitle(catalog.folderNode),
              QStringLiteral("Contents of folder \"Docs\""));
    EXPECT_EQ(MainListReportTitle(catalog.archive->Node),
              QStringLiteral("Contents of file \"old.zip\""));
    EXPECT_EQ(MainListReportTitle(catalog.diskNode), QStringLiteral("Photos"));
    EXPECT_EQ(MainListReportTitle(catalog.catalog->Node), QStringLiteral("Catalog \"Archive\""));
    EXPECT_EQ(MainListReportTitle(nullptr), QString());
}
