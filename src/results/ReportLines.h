// The lines of a report: the title, the column header, one line per record
// and the summary, with each column's width and the totals by item kind.
// The printed report and the text export both consume these lines, so they
// are made here once, headless, over any record list that can name a cell's
// text and a record's kind and size.
#pragma once

#include "core/ItemRecords.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// Kinds of report lines (the numbers are the ones the report writer keys on).
enum TReportLineKind : int { rlItem = 0, rlHeader = 1, rlTitle = 2, rlSummary = 3 };

struct TReportLine {
    TReportLineKind Kind = rlItem;
    QStringList Fields; // one per report column; the title line holds one
};

// One column of the report: the list column it shows and how.
struct TReportColumn {
    QString Caption;
    int ListColumn = 0;
    Qt::Alignment Alignment = Qt::AlignLeft;
};

// Totals buckets: 1 file, 2 folder, 3 disk, 4 other; 0 is not counted (the
// main list's ".." entry).
enum TReportItemKind : int { rkSkip = 0, rkFile = 1, rkFolder = 2, rkDisk = 3, rkOther = 4 };

struct TReportItemTotal {
    TReportItemKind Kind = rkOther;
    int64_t Size = 0; // bytes x 10000
};

// What the line preparation needs of a record list.
struct TReportSourceData {
    int Count = 0;
    std::function<QString(int record, int listColumn)> CellText;
    std::function<TReportItemTotal(int record)> Total;
};

struct TReportLines {
    std::vector<TReportLine> Lines;
    std::vector<int> Widths;         // per report column
    std::array<uint32_t, 5> Count{}; // by TReportItemKind
    std::array<int64_t, 5> Sum{};    // bytes x 10000, by TReportItemKind

    // "Total of 2 disks (1.4 MB), 1 folder (10 kB), 3 files (5 kB)".
    QString TotalsText() const;
};

// The width a cell text takes in its column: the export counts characters
// of the longest text line, the printed report measures with its fonts.
using TReportMeasure = std::function<int(const QString& text)>;
int CharacterWidth(const QString& text);

// Progress: called once per record prepared; returns false to stop.
using TReportProgress = std::function<bool()>;

// Prepares all lines at once. An empty list gives no lines at all (no
// header, no totals); otherwise a title line when the title is not empty,
// the header, the items and one summary line. Cell texts are measured even
// for the ".." entry that is left out of the items.
TReportLines PrepareReportLines(const TReportSourceData& source,
                                const std::vector<TReportColumn>& columns, const QString& title,
                                const TReportMeasure& measure = CharacterWidth,
                                const TReportProgress& progress = {});

// The totals bucket of a catalog record: a folder that is an archive shown
// as a folder counts as a file; a disk adds its capacity. The ".." record
// (backRecord) is skipped.
TReportItemTotal ReportItemTotal(const TItemHeader* item, const TItemHeader* backRecord);

// The text lines of a cell, split at every CR LF, LF CR, lone CR or LF.
QStringList SplitCellLines(const QString& text);
