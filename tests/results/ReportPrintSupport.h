// Printed reports in tests: a generated list of any length, the print
// dialog answered with a PDF file, and the PDF read back with the poppler
// tools; pages painted onto images, as printed and as the preview shows them.
#pragma once

#include "platform/report/ReportPreview.h"
#include "platform/report/ReportWriter.h"
#include "results/QRForm.h"
#include "results/ReportSources.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

// Rows "file0001.txt" with sizes and short descriptions; row 0 may be the
// ".." entry (skipped by the totals and the items).
inline TReportSourceData GeneratedRows(int count, bool backFirst = false,
                                       QString longDescription = {}) {
    TReportSourceData data;
    data.Count = count;
    data.CellText = [count, backFirst, longDescription](int record, int column) -> QString {
        if (backFirst && record == 0) return column == 0 ? QStringLiteral("..") : QString();
        switch (column) {
        case 0:
            return QStringLiteral("file%1.txt").arg(record + 1, 4, 10, QLatin1Char('0'));
        case 2:
            return QString::number((record + 1) * 100);
        default:
            return longDescription.isEmpty()
                       ? QStringLiteral("Row %1 of %2").arg(record + 1).arg(count)
                       : longDescription;
        }
    };
    data.Total = [backFirst](int record) -> TReportItemTotal {
        if (backFirst && record == 0) return {rkSkip, 0};
        return {rkFile, int64_t(record + 1) * 100 * 10000};
    };
    return data;
}

inline std::vector<TReportColumn> ReportColumnsNameSizeDescription() {
    return {{QStringLiteral("Name"), 0, Qt::AlignLeft},
            {QStringLiteral("Size"), 2, Qt::AlignRight},
            {QStringLiteral("Description"), 6, Qt::AlignLeft}};
}

inline TReportJob MakeReportJob(int rows, const QString& title = QStringLiteral("Test Report")) {
    TReportJob job;
    job.Data = GeneratedRows(rows);
    job.Columns = ReportColumnsNameSizeDescription();
    job.Title = title;
    job.Settings.Portrait = true;
    job.Settings.PaperIndex = 9; // A4
    return job;
}

// Answers the print dialog with a PDF file (or cancels it) for a scope.
class TPdfPrintDialog {
public:
    explicit TPdfPrintDialog(QString fileName, bool accept = true) : m_saved(ReportPrintDialog()) {
        ReportPrintDialog() = [this, fileName, accept](QPrinter& printer, QWidget*,
                                                       const QString& title) {
            ++Shown;
            Title = title;
            PrinterName = printer.outputFormat() == QPrinter::PdfFormat ? QStringLiteral("PDF")
                                                                        : printer.printerName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(fileName);
            return accept;
        };
    }
    ~TPdfPrintDialog() { ReportPrintDialog() = m_saved; }
    int Shown = 0;
    QString Title;
    QString PrinterName;

private:
    TPrintDialogFunction m_saved;
};

inline QString RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page, as pdftotext lays it out.
inline QStringList PdfPages(const QString& fileName) {
    QStringList pages = RunTool(QStringLiteral("pdftotext"),
                                {QStringLiteral("-layout"), fileName, QStringLiteral("-")})
                            .split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// One page of the PDF as pdftoppm renders it.
inline QImage PdfPageImage(const QString& fileName, int page, int dpi) {
    QProcess process;
    const QString number = QString::number(page);
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                   QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                   QStringLiteral("-singlefile"), fileName});
    process.waitForFinished(60000);
    return QImage::fromData(process.readAllStandardOutput(), "PNG");
}

inline QString PdfInfo(const QString& fileName, const QString& field) {
    const QString info = RunTool(QStringLiteral("pdfinfo"), {fileName});
    const QRegularExpression line(QStringLiteral("^") + field + QStringLiteral(":\\s*(.*)$"),
                                  QRegularExpression::MultilineOption);
    return line.match(info).captured(1).trimmed();
}

// A white page image at a scale of report pixels, with the preview's hints.
inline QImage BlankPage(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}
inline void SetUpPainter(QPainter& painter, double scale) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
}

// Paints each page straight onto an image, as a printer gets it.
class TImageTarget final : public TQRPageTarget {
public:
    TImageTarget(QSize size, double scale) : m_size(size), m_scale(scale) {}
    QPainter* BeginPage(int) override {
        Images.push_back(BlankPage(m_size));
        m_painter.begin(&Images.back());
        SetUpPainter(m_painter, m_scale);
        return &m_painter;
    }
    bool EndPage(int) override { return m_painter.end(); }
    std::vector<QImage> Images;

private:
    QSize m_size;
    double m_scale;
    QPainter m_painter;
};

// The preview's page as its window paints it, at a scale of report pixels.
inline QImage PreviewPage(const TQRPreview& preview, int page, QSize size, double scale) {
    QImage image = BlankPage(size);
    QPainter painter(&image);
    SetUpPainter(painter, scale);
    preview.PaintPage(painter, page);
    return image;
}

// The report's pages as the printer gets them, at one report pixel a pixel;
// none when the report did not run to its end.
inline std::vector<QImage> PrintedPages(const TReportJob& job) {
    TQRForm report;
    report.SetJob(job);
    TImageTarget printed(report.QuickReport->PageSizePixels().toSize(), 1);
    if (report.Run(printed) != TQuickRep::TResult::Finished) return {};
    return printed.Images;
}

// Keeps the report writer's hooks for a scope, restoring them after.
class TReportWriterInstalled {
public:
    TReportWriterInstalled() : m_saved(ReportWriterHooks()) { InstallReportWriter(); }
    ~TReportWriterInstalled() { ReportWriterHooks() = m_saved; }

private:
    TReportWriterHooks m_saved;
};
