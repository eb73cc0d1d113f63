// Prints a report of many rows (default 100,000) to a PDF file, or produces
// its pages as the preview keeps them, and prints the time taken and the
// process's peak memory. Run it with two row counts to see how memory grows.
#include "results/QRForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TReportJob Job(int rows) {
    TReportJob job;
    job.Data.Count = rows;
    job.Data.CellText = [](int record, int column) -> QString {
        switch (column) {
        case 0:
            return QStringLiteral("file%1.dat").arg(record, 6, 10, QLatin1Char('0'));
        case 1:
            return QString::number(qint64(record) * 1237 % 9999991);
        case 2:
            return QStringLiteral("2024-05-%1").arg(record % 28 + 1, 2, 10, QLatin1Char('0'));
        default:
            return QStringLiteral("Description of record %1, with a few words").arg(record);
        }
    };
    job.Data.Total = [](int record) {
        return TReportItemTotal{rkFile, qint64(record) * 1237 % 9999991 * 10000};
    };
    job.Columns = {{QStringLiteral("Name"), 0, Qt::AlignLeft},
                   {QStringLiteral("Size"), 1, Qt::AlignRight},
                   {QStringLiteral("Date"), 2, Qt::AlignLeft},
                   {QStringLiteral("Description"), 3, Qt::AlignLeft}};
    job.Title = QStringLiteral("Benchmark report");
    job.Settings.Portrait = true;
    job.Settings.PaperIndex = 9; // A4
    return job;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const bool preview = argc > 2 && QByteArray(argv[2]) == "preview";
    QTemporaryDir dir;
    const QString file = argc > 3 ? QString::fromLocal8Bit(argv[3]) : dir.filePath("bench.pdf");
    const long before = PeakKiB();

    TQRForm form;
    form.SetJob(Job(rows));
    QElapsedTimer timer;
    timer.start();
    int pages = 0;
    bool ok = true;
    if (preview) {
        std::vector<QPicture> kept;
        TQRPictureTarget target;
        target.PageReady = [&kept](int, const QPicture& page) {
            kept.push_back(page);
            return true;
        };
        ok = form.Run(target) == TQuickRep::TResult::Finished;
        pages = int(kept.size());
    } else {
        ReportPrintDialog() = [&file](QPrinter& printer, QWidget*, const QString&) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            return true;
        };
        ok = form.PrintReport();
        pages = form.QuickReport->PageCount();
    }
    const qint64 ms = timer.elapsed();
    std::printf("%s %d rows: %d pages in %.2f s; peak memory %.1f MiB (%.1f MiB before)%s\n",
                preview ? "preview" : "pdf", rows, pages, ms / 1000.0, PeakKiB() / 1024.0,
                before / 1024.0, ok ? "" : " FAILED");
    return ok ? 0 : 1;
}
