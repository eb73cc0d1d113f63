// A report written as a text file: the report lines in an 80-column frame,
// the columns aligned by spaces or separated by TAB or comma characters.
// The file is UTF-8 with CR LF line ends; it is written to a temporary file
// beside the target and renamed over it only when complete, so a failed or
// cancelled export leaves no partial file and any old file untouched.
#pragma once

#include "results/ReportLines.h"

#include <QDateTime>
#include <QString>

#include <functional>

struct TTextExportOptions {
    QChar Separator = u' '; // ' ', '\t' or ','
    QString Replacement;    // for the separator inside cell texts; empty: "_"
    QString Title;          // the title box; empty: "Cartovane? report"
    QDateTime Now;          // the time written on the program line
};

// Progress and Cancel during the export. Progress gets the text the wait
// window shows; Cancelled is polled after every report line.
struct TTextExportProgress {
    std::function<void(const QString& text)> SetText;
    std::function<bool()> Cancelled;
};

enum class TTextExportResult { Written, Cancelled, Failed };

struct TTextExport {
    TTextExportResult Result = TTextExportResult::Written;
    QString Error; // why the file could not be written
};

// Writes the whole file: the widths and totals come from MeasureReport
// with character widths, the lines are made one at a time as they are
// written (the title line, when there is one, is the title the header
// shows); alignment is per report column.
TTextExport ExportToTextFile(const QString& fileName, const TReportSourceData& source,
                             const std::vector<TReportColumn>& columns,
                             const TReportMeasures& measures, const TTextExportOptions& options,
                             const TTextExportProgress& progress = {});

// The text of a whole export, as ExportToTextFile writes it.
QString ReportText(const TReportSourceData& source, const std::vector<TReportColumn>& columns,
                   const TReportMeasures& measures, const TTextExportOptions& options,
                   const TTextExportProgress& progress = {}, bool* cancelled = nullptr);

// The export as the report dialog runs it: the wait window with its bar
// through the measuring pass, "Exporting report (n%)" through the writing,
// and its Cancel, which stops either pass and leaves no file. Events are
// handled at a bounded rate, not once per row.
TTextExport ExportReportWithWaitWindow(const QString& fileName, const TReportSourceData& source,
                                       const std::vector<TReportColumn>& columns,
                                       const TTextExportOptions& options);

// One report line, which may take several text lines (each ends in CR LF).
QString WriteTextRow(const QStringList& fields, bool isItem, const std::vector<int>& widths,
                     const std::vector<TReportColumn>& columns, QChar separator,
                     const QString& replacement);

// Every separator in a cell text replaced; the replacement is inserted once
// per separator, never searched again, so a replacement that holds the
// separator itself cannot loop.
QString ReplaceSeparator(const QString& text, QChar separator, const QString& replacement);

// "Cartovane? 1.0 RC1", spaces, and the short date and long time, 80 wide.
QString ProgramLine(const QDateTime& now);
