/*
 * Builds a report's lines from a record list that it reaches only through the two callbacks of
 * TReportSourceData. MeasureReport walks every record once to get the column widths and the totals
 * for each kind. TReportLineReader then walks the records again and makes one line per call to
 * Next. The reader must be given the Records count that the measure pass reached, so a stopped
 * measure also ends the lines there. Both passes ask Total about each record, and rkSkip records
 * are dropped from the item lines and from the counts alike.
 */
#include "results/ReportLines.h"

#include "core/DescFiles.h"
#include "core/Media.h"
#include "core/Utils.h"

#include <algorithm>

// FindLineBreak gives the break's 1-based position and its length, or 0 when no break is left. The
// text after the last break is always added, so empty text yields one empty line and a trailing
// break yields a trailing empty line.
QStringList SplitCellLines(const QString& text) {
    QStringList lines;
    QString rest = text;
    for (;;) {
        int length = 0;
        const int at = FindLineBreak(rest, length);
        if (at == 0) break;
        lines << rest.left(at - 1);
        rest = rest.mid(at - 1 + length);
    }
    lines << rest;
    return lines;
}

// The widest text line decides the width, so "ab\ncdef" measures as the line cdef.
int CharacterWidth(const QString& text) {
    int width = 0;
    for (const QString& line : SplitCellLines(text))
        width = std::max(width, DisplayWidth(line));
    return width;
}

// Lists disks, then folders, then files. An empty bucket is skipped, except files when nothing
// came before them, so all-zero totals still read "Total of 0 files (...)". rkOther never appears.
// Sums are kept times 10000 and are divided back before formatting.
QString TReportMeasures::TotalsText() const {
    QString text = QStringLiteral("Total of ");
    bool written = false;
    static const char* const names[4] = {"", " file", " folder", " disk"};
    for (int k : {rkDisk, rkFolder, rkFile}) {
        if (Count[k] == 0 && !(k == rkFile && !written)) continue;
        if (written) text += QStringLiteral(", ");
        text += QString::number(Count[k]) + QLatin1String(names[k]);
        if (Count[k] != 1) text += u's';
        text += QStringLiteral(" (") + FormatSize(double(Sum[k]) / 10000.0) + u')';
        written = true;
    }
    return text;
}

// A file's byte size is scaled by 10000 to match the Sum units; a folder's Size and the disk space
// are used as they come.
TReportItemTotal ReportItemTotal(const TItemHeader* item, const TItemHeader* backRecord) {
    if (!item || item == backRecord) return {rkSkip, 0};
    switch (ItemKind(item->KindFlags)) {
    case ikFile:
        return {rkFile, int64_t(static_cast<const TFileRecord*>(item)->FileSize()) * 10000};
    case ikFolder: {
        const auto* folder = static_cast<const TFolderRecord*>(item);
        return {(item->KindFlags & kfArchive) ? rkFile : rkFolder, folder->Size};
    }
    case ikDisk:
        return {rkDisk, GetDiskSpace(static_cast<const TDiskRecord*>(item), 0)};
    default:
        return {rkOther, 0};
    }
}

// For example, 5 records with one skipped, and a title: 1 + 1 + 4 + 1 = 7.
int TReportMeasures::LineCount(bool withTitle) const {
    return Records > 0 ? (withTitle ? 1 : 0) + 1 + Items + 1 : 0;
}

TReportMeasures MeasureReport(const TReportSourceData& source,
                              const std::vector<TReportColumn>& columns,
                              const TReportMeasure& measure, const TReportMeasure& headerMeasure,
                              const TReportProgress& progress) {
    TReportMeasures result;
    const size_t k = columns.size();
    result.Widths.assign(k, 0);
    if (source.Count <= 0) return result;
    const TReportMeasure& caption = headerMeasure ? headerMeasure : measure;
    for (size_t i = 0; i < k; ++i)
        result.Widths[i] = std::max(result.Widths[i], caption(columns[i].Caption));
    // Skipped records are still measured, so the ".." entry can widen a column. Without a Total
    // callback, each record counts as rkOther.
    for (int record = 0; record < source.Count; ++record) {
        if (source.CellText)
            for (size_t i = 0; i < k; ++i)
                result.Widths[i] = std::max(
                    result.Widths[i], measure(source.CellText(record, columns[i].ListColumn)));
        const TReportItemTotal total = source.Total ? source.Total(record) : TReportItemTotal{};
        if (total.Kind != rkSkip) {
            ++result.Items;
            result.Count[total.Kind] += 1;
            result.Sum[total.Kind] += total.Size;
        }
        // Records is set before the progress check, so a stop after record index 9 reports 10
        // records measured.
        result.Records = record + 1;
        if (progress && !progress()) {
            result.Stopped = true;
            break;
        }
    }
    return result;
}

TReportLineReader::TReportLineReader(TReportSourceData source, std::vector<TReportColumn> columns,
                                     QString title, int records)
    : m_source(std::move(source)), m_columns(std::move(columns)), m_title(std::move(title)),
      m_records(records) {
    // With no records the reader starts at Done, and Next gives nothing, not even a title.
    if (m_records <= 0) m_step = TStep::Done;
}

// Positions count the steps in order: the title 0, the header 1, the item of
// record r 2 + r, the summary 3 + records, the end 4 + records.
int TReportLineReader::Position() const {
    switch (m_step) {
    case TStep::Title:
        return 0;
    case TStep::Header:
        return 1;
    case TStep::Items:
        return 2 + m_record;
    case TStep::Summary:
        return 3 + m_records;
    case TStep::Done:
        break;
    }
    return 4 + m_records;
}

// Undoes Position: 2 + r resumes at record r. This includes r equal to the record count, which
// Next then passes on to the summary.
void TReportLineReader::Seek(int position) {
    m_record = 0;
    if (m_records <= 0 || position >= 4 + m_records)
        m_step = TStep::Done;
    else if (position >= 3 + m_records)
        m_step = TStep::Summary;
    else if (position >= 2) {
        m_step = TStep::Items;
        m_record = position - 2;
    } else
        m_step = position == 1 ? TStep::Header : TStep::Title;
}

bool TReportLineReader::Next(TReportLine& line) {
    line.Fields.clear();
    switch (m_step) {
    case TStep::Title:
        m_step = TStep::Header;
        if (!m_title.isEmpty()) {
            line.Kind = rlTitle;
            line.Fields << m_title;
            return true;
        }
        // An empty title makes no line, and the header is returned in the same call.
        [[fallthrough]];
    case TStep::Header:
        m_step = TStep::Items;
        line.Kind = rlHeader;
        for (const TReportColumn& column : m_columns)
            line.Fields << column.Caption;
        return true;
    case TStep::Items:
        // m_record also moves past skipped records, so Position stays tied to record numbers
        // rather than to item lines.
        while (m_record < m_records) {
            const int record = m_record++;
            const TReportItemTotal total =
                m_source.Total ? m_source.Total(record) : TReportItemTotal{};
            if (total.Kind == rkSkip) continue;
            line.Kind = rlItem;
            for (const TReportColumn& column : m_columns)
                line.Fields << (m_source.CellText ? m_source.CellText(record, column.ListColumn)
                                                  : QString());
            return true;
        }
        m_step = TStep::Summary;
        [[fallthrough]];
    case TStep::Summary:
        m_step = TStep::Done;
        line.Kind = rlSummary;
        // The summary holds a "0" per column, not the measured totals.
        for (size_t i = 0; i < m_columns.size(); ++i)
            line.Fields << QStringLiteral("0");
        return true;
    case TStep::Done:
        break;
    }
    return false;
}
