/*
 * Builds the plain-text form of a report and writes it out. WriteReport is the single writer: it
 * emits the framed heading, then reads report lines one at a time from TReportLineReader and
 * passes each finished piece to a sink. ReportText collects the pieces into one string, and
 * ExportToTextFile streams them into a QSaveFile. ExportReportWithWaitWindow first runs
 * MeasureReport to get the column widths, line count and totals, then the writing pass. Both
 * passes feed and poll one wait window.
 */
#include "results/TextExport.h"

#include "core/Utils.h"
#include "core/WaitWindow.h"

#include <QLocale>
#include <QSaveFile>

namespace {

// The frame and the title lines are this many characters wide. ProgramLine also pads to this
// width.
constexpr int FrameWidth = 80;
const QString CrLf = QStringLiteral("\r\n");

QString Frame() {
    return StringOfCharN(u'=', FrameWidth) + CrLf;
}

QString Centred(const QString& text) {
    return PadCenter(text, FrameWidth) + CrLf;
}

// The locale's long time format without its time-zone part, which names
// the zone of the machine rather than the time.
QString LongTimeFormat() {
    // Every 't' in the locale's format is removed, then the leftover spaces at the ends are
    // trimmed.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

} // namespace

QString ReplaceSeparator(const QString& text, QChar separator, const QString& replacement) {
    // Text without the separator is returned unchanged and nothing is copied. Otherwise the text
    // is rebuilt one character at a time, so the replacement is never searched again.
    if (!text.contains(separator)) return text;
    QString result;
    result.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c == separator)
            result += replacement;
        else
            result += c;
    }
    return result;
}

QString ProgramLine(const QDateTime& now) {
    const QLocale locale;
    // Short date, a comma, then the long time without its zone. This is the stamp that ends the
    // line.
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
                          locale.toString(now.time(), LongTimeFormat());
    // The program label is 18 characters. Padding with 62 minus the stamp's display width puts the
    // stamp flush against column 80.
    return QStringLiteral("Cartovane? 1.0 RC1") + Spaces(62 - DisplayWidth(stamp)) + stamp;
}

QString WriteTextRow(const QStringList& fields, bool isItem, const std::vector<int>& widths,
                     const std::vector<TReportColumn>& columns, QChar separator,
                     const QString& replacement) {
    // A field can hold several lines, so the row grows to the tallest cell. A row with fields "a"
    // and "b\nc" gives rows = 2.
    const int k = int(widths.size());
    std::vector<QStringList> cells(static_cast<size_t>(k));
    int rows = 0;
    for (int i = 0; i < k; ++i) {
        cells[size_t(i)] = SplitCellLines(fields.value(i));
        rows = std::max(rows, int(cells[size_t(i)].size()));
    }
    QString out;
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < k; ++i) {
            const QStringList& lines = cells[size_t(i)];
            const int w = widths[size_t(i)];
            // With the space separator, every cell takes its width plus one trailing space, so the
            // columns line up from row to row.
            if (separator == u' ') {
                if (r >= lines.size()) {
                    // A cell with fewer lines than the row is filled with blanks, which keeps the
                    // columns to its right in place.
                    out += Spaces(w + 1);
                    continue;
                }
                const QString& text = lines[r];
                const Qt::Alignment align =
                    i < int(columns.size()) ? columns[size_t(i)].Alignment : Qt::AlignLeft;
                // Header cells are always left-aligned. Item cells follow their report column:
                // right-aligned cells go through PadLeft, centred ones through PadCenter, and the
                // rest are padded on the right.
                if (!isItem || (align & Qt::AlignRight) == 0) {
                    if (isItem && (align & Qt::AlignHCenter))
                        out += PadCenter(text, w) + u' ';
                    else
                        out += PadRight(text, w + 1);
                } else {
                    out += PadLeft(text, w) + u' ';
                }
            } else {
                // With TAB or comma, cells are not padded. A separator inside the text is replaced
                // so it cannot split the cell, and no separator follows the last cell.
                if (r < lines.size()) out += ReplaceSeparator(lines[r], separator, replacement);
                if (i < k - 1) out += separator;
            }
        }
        out += CrLf;
    }
    return out;
}

namespace {

// Writes the export piece by piece into sink; false when cancelled.
bool WriteReport(const std::function<void(const QString&)>& sink, const TReportSourceData& source,
                 const std::vector<TReportColumn>& columns, const TReportMeasures& measures,
                 const TTextExportOptions& options, const TTextExportProgress& progress) {
    const QChar separator = options.Separator;
    // An empty Replacement would silently drop separators from cell text, so "_" is used instead.
    const QString replacement =
        options.Replacement.isEmpty() ? QStringLiteral("_") : options.Replacement;
    const QString title =
        options.Title.isEmpty() ? QStringLiteral("Cartovane? report") : options.Title;
    QString out = Frame();
    out += ProgramLine(options.Now) + CrLf;
    out += Centred(title);
    out += Frame();
    out += CrLf;

    // The line count the percentage is measured against. max(total, 1) below keeps an empty report
    // from dividing by zero.
    const int total = measures.LineCount(true);
    int counter = 0;
    QString shown;
    TReportLineReader reader(source, columns, title, measures.Records);
    TReportLine line;
    while (reader.Next(line)) {
        switch (line.Kind) {
        case rlTitle:
            out += Centred(line.Fields.value(0));
            out += CrLf;
            break;
        case rlHeader: {
            out +=
                WriteTextRow(line.Fields, false, measures.Widths, columns, separator, replacement);
            // Every column's dashes end in the separator, the last one's too.
            for (const int width : measures.Widths)
                out += StringOfCharN(u'-', width) + separator;
            out += CrLf;
            break;
        }
        case rlItem:
            out +=
                WriteTextRow(line.Fields, true, measures.Widths, columns, separator, replacement);
            break;
        case rlSummary:
            out += QStringLiteral("---") + CrLf;
            out += measures.TotalsText() + CrLf;
            break;
        }
        // Each report line goes to the sink as soon as it is made. The whole report is never held
        // by this function, only ReportText's own buffer.
        sink(out);
        out.clear();
        ++counter;
        // The text changes a hundred times at most, however long the list.
        if (progress.SetText && counter % 20 == 1) {
            const QString text = QStringLiteral("Exporting report (%1%)")
                                     .arg(int(int64_t(counter) * 100 / std::max(total, 1)));
            // SetText is called only when the text actually changes.
            if (text != shown) progress.SetText(shown = text);
        }
        // Cancel is polled after every line. Returning here skips the closing frame, and callers
        // drop what was written.
        if (progress.Cancelled && progress.Cancelled()) return false;
    }

    out += Frame();
    out += Centred(QStringLiteral("E N D   O F   R E P O R T"));
    out += Frame();
    sink(out);
    return true;
}

} // namespace

QString ReportText(const TReportSourceData& source, const std::vector<TReportColumn>& columns,
                   const TReportMeasures& measures, const TTextExportOptions& options,
                   const TTextExportProgress& progress, bool* cancelled) {
    QString text;
    const bool done = WriteReport([&text](const QString& part) { text += part; }, source, columns,
                                  measures, options, progress);
    if (cancelled) *cancelled = !done;
    // A cancelled run returns an empty string rather than the partial text. *cancelled, when
    // given, says which case happened.
    return done ? text : QString();
}

TTextExport ExportToTextFile(const QString& fileName, const TReportSourceData& source,
                             const std::vector<TReportColumn>& columns,
                             const TReportMeasures& measures, const TTextExportOptions& options,
                             const TTextExportProgress& progress) {
    QSaveFile file(fileName);
    // Open failure is reported with QSaveFile's own error text, and nothing has been written.
    if (!file.open(QIODevice::WriteOnly)) return {TTextExportResult::Failed, file.errorString()};
    bool writeFailed = false;
    // After the first short write, the sink ignores the remaining pieces. The failure is reported
    // only once the report is finished.
    auto sink = [&](const QString& part) {
        if (writeFailed) return;
        const QByteArray bytes = part.toUtf8();
        writeFailed = file.write(bytes) != bytes.size();
    };
    if (!WriteReport(sink, source, columns, measures, options, progress)) {
        // Nothing reaches the target: the temporary file is removed.
        file.cancelWriting();
        return {TTextExportResult::Cancelled, {}};
    }
    // commit renames the temporary file over the target. A short write or a failed commit leaves
    // the target as it was.
    if (writeFailed || !file.commit()) return {TTextExportResult::Failed, file.errorString()};
    // The default result is Written with no error.
    return {};
}

TTextExport ExportReportWithWaitWindow(const QString& fileName, const TReportSourceData& source,
                                       const std::vector<TReportColumn>& columns,
                                       const TTextExportOptions& options) {
    TWaitUI& wait = WaitUI();
    // The wait window opens with its Cancel before measuring starts. ProcessMessages lets it paint
    // before the first long pass.
    wait.ShowWaitWindow(QStringLiteral("Preparing to export report, please wait..."), true, true);
    wait.ProcessMessages();
    wait.SetWaitProgressMax(source.Count);
    TWaitProgressPacer pacer;
    const TReportMeasures measures =
        MeasureReport(source, columns, CharacterWidth, {}, [&pacer] { return pacer.Step(); });
    TTextExport result{TTextExportResult::Cancelled, {}};
    if (!measures.Stopped) {
        pacer.Flush();
        TTextExportProgress progress;
        progress.SetText = [&wait](const QString& text) { wait.SetWaitText(text); };
        progress.Cancelled = [&wait, &pacer] {
            // Events are handled only when the pacer says they are due, not on every line.
            if (pacer.Due()) wait.ProcessMessages();
            return wait.WaitCancelled();
        };
        result = ExportToTextFile(fileName, source, columns, measures, options, progress);
    }
    wait.CloseWaitWindow();
    // The cancel flag is reset so the next wait window does not start out cancelled.
    wait.ResetWaitCancelled();
    return result;
}
