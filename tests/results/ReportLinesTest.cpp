#include "results/ReportLines.h"

#include "ReportTestSupport.h"

#include <gtest/gtest.h>

TEST(ReportLines, LinesWidthsAndTotals) {
    TEnglishLocale locale;
    TReportCatalog catalog;
    catalog.FolderList();
    const TReportLines report = PrepareReportLines(ReportSourceData(catalog.Source()),
                                                   NameSizeDescription(), QStringLiteral("Docs"));
    ASSERT_EQ(report.Lines.size(), 7u); // title, header, 4 items (".." left out), summary
    EXPECT_EQ(report.Lines[0].Kind, rlTitle);
    EXPECT_EQ(report.Lines[1].Fields, (QStringList{"Name", "Size", "Description"}));
    EXPECT_EQ(report.Lines[2].Fields, (QStringList{"old.zip", "2,048", ""}));
    EXPECT_EQ(report.Lines[4].Fields,
              (QStringList{"big.bin", "1,234,567", "First line\r\nSecond line"}));
    EXPECT_EQ(report.Lines[6].Kind, rlSummary);
    EXPECT_EQ(report.Lines[6].Fields, (QStringList{"0", "0", "0"}));
    // Widths count the longest text line of every cell, the header included.
    EXPECT_EQ(report.Widths, (std::vector<int>{7, 9, 11}));
    // The archive shown as a folder counts as a file.
    EXPECT_EQ(report.TotalsText(), QStringLiteral("Total of 4 files (1.17 MB)"));
}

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
        TReportLines lines;
        lines.Count = c.count;
        lines.Sum = c.sum;
        EXPECT_EQ(lines.TotalsText(), c.text);
    }
}

TEST(ReportLines, OnlyParentEntryAndEmptyList) {
    TReportCatalog catalog;
    catalog.list = {catalog.back};
    TReportLines report =
        PrepareReportLines(ReportSourceData(catalog.Source()), NameSizeDescription(), QString());
    ASSERT_EQ(report.Lines.size(), 2u); // header and summary, no title, no rows
    EXPECT_EQ(report.Lines[0].Kind, rlHeader);
    EXPECT_EQ(report.TotalsText(), QStringLiteral("Total of 0 files (0 B)"));

    catalog.list.clear();
    report = PrepareReportLines(ReportSourceData(catalog.Source()), NameSizeDescription(),
                                QStringLiteral("T"));
    EXPECT_TRUE(report.Lines.empty());
}

TEST(ReportLines, DisksCountTheirCapacity) {
    TReportCatalog catalog;
    EXPECT_EQ(ReportItemTotal(catalog.disk, nullptr).Kind, rkDisk);
    EXPECT_EQ(ReportItemTotal(catalog.disk, nullptr).Size, int64_t(1048576) * 10000);
    EXPECT_EQ(ReportItemTotal(catalog.folder, nullptr).Kind, rkFolder);
    EXPECT_EQ(ReportItemTotal(catalog.back, catalog.back).Kind, rkSkip);
}

TEST(ReportLines, SplitCellLines) {
    EXPECT_EQ(SplitCellLines("a\r\nb\n\rc\rd\ne"), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(SplitCellLines(""), QStringList{""});
    EXPECT_EQ(CharacterWidth("ab\r\nabcd\r\nx"), 4);
}

TEST(ReportLines, MainListTitle) {
    TReportCatalog catalog;
    EXPECT_EQ(MainListReportTitle(catalog.folderNode),
              QStringLiteral("Contents of folder \"Docs\""));
    EXPECT_EQ(MainListReportTitle(catalog.archive->Node),
              QStringLiteral("Contents of file \"old.zip\""));
    EXPECT_EQ(MainListReportTitle(catalog.diskNode), QStringLiteral("Photos"));
    EXPECT_EQ(MainListReportTitle(catalog.catalog->Node), QStringLiteral("Catalog \"Archive\""));
    EXPECT_EQ(MainListReportTitle(nullptr), QString());
}
