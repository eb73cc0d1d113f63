// Prints a report of many rows (default 100,000) to a PDF file, or lays out
// its pages as the preview keeps them (where each starts), and prints the
// time taken and the process's peak memory. Run it with two row counts to
// see how memory grows.
#include "ReportBenchJob.h"
#include "results/QRForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const bool preview = argc > 2 && QByteArray(argv[2]) == "preview";
    QTemporaryDir dir;
    const QString file = argc > 3 ? QString::fromLocal8Bit(argv[3]) : dir.filePath("bench.pdf");
    const double before = PeakMiB();

    TQRForm form;
    form.SetJob(BenchReportJob(rows));
    QElapsedTimer timer;
    timer.start();
    int pages = 0;
    bool ok = true;
    if (preview) {
        std::vector<TQRPageStart> kept;
        TQRLayoutTarget target(*form.QuickReport);
        target.PageReady = [&kept](const TQRPageStart& page) {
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
                preview ? "preview" : "pdf", rows, pages, ms / 1000.0, PeakMiB(), before,
                ok ? "" : " FAILED");
    return ok ? 0 : 1;
}
