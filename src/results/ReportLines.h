// The lines of a report: the title, the column header, one line per record
// and the summary, with each column's width and the totals by item kind.
// The printed report and the text export both consume these lines, so they
// are made here once, headless, over any record list that can name a cell's
// text and a record's kind and size.
//
// A report is made in two passes over the records, so that its memory does
// not grow with the list: the first measures the columns and sums the
// totals and keeps no text; the second makes each line when it is written
// or printed, and forgets it after. A million rows would otherwise keep
// half a gigabyte of cell texts.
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

// What the first pass finds.
struct TReportMeasures {
    std::vector<int> Widths;         // per report column
    std::array<uint32_t, 5> Count{}; // by TReportItemKind
    std::array<int64_t, 5> Sum{};    // bytes x 10000, by TReportItemKind
    int Records = 0;                 // records measured (all of them unless stopped)
    int Items = 0;                   // item lines among them
    bool Stopped = false;            // the progress asked to stop

    // "Total of 2 disks (1.4 MB), 1 folder (10 kB), 3 files (5 kB)".
    QString TotalsText() const;
    // The lines of the report: none for an empty list, else the title line
    // (with a title), the header, the items and the summary.
    int LineCount(bool withTitle) const;
};

// The width a cell text takes in its column: the export counts the display
// columns of the longest text line (DisplayWidth: a wide character takes
// two), the printed report measures with its fonts.
using TReportMeasure = std::function<int(const QString& text)>;
int CharacterWidth(const QString& text);

// Progress: called once per record; returns false to stop.
using TReportProgress = std::function<bool()>;

// The first pass: every cell of every record measured into its column (the
// ".." entry's too, though it makes no line), the captions with
// headerMeasure (measure when unset), and the totals.
TReportMeasures MeasureReport(const TReportSourceData& source,
                              const std::vector<TReportColumn>& columns,
                              const TReportMeasure& measure = CharacterWidth,
                              const TReportMeasure& headerMeasure = {},
                              const TReportProgress& progress = {});

// The second pass: the lines in order, each made when it is asked for. An
// empty list gives no lines at all (no header, no totals); otherwise a
// title line when the title is not empty, the header, one item line per
// record that is not skipped, and one summary line (a "0" per column).
class TReportLineReader {
public:
    // records: the number the first pass measured.
    TReportLineReader(TReportSourceData source, std::vector<TReportColumn> columns, QString title,
                      int records);
    // The next line; false after the last.
    bool Next(TReportLine& line);
    // Where the next line comes from; Seek goes back (or on) there, so
    // that a page can be made again from its first line.
    int Position() const;
    void Seek(int position);

private:
    enum class TStep { Title, Header, Items, Summary, Done };
    TReportSourceData m_source;
    std::vector<TReportColumn> m_columns;
    QString m_title;
    int m_records;
    int m_record = 0;
    TStep m_step = TStep::Title;
};

// The totals bucket of a catalog record: a folder that is an archive shown
// as a folder counts as a file; a disk adds its capacity. The ".." record
// (backRecord) is skipped.
TReportItemTotal ReportItemTotal(const TItemHeader* item, const TItemHeader* backRecord);

// The text lines of a cell, split at every CR LF, LF CR, lone CR or LF.
QStringList SplitCellLines(const QString& text);
