// A long report exported as a text file the way the report dialog does it,
// with the wait window (offscreen) taking its progress and polling Cancel.
// Prints the time, the time per row and the process's peak memory before
// and after; run it with two row counts to see that both grow linearly:
//     QT_QPA_PLATFORM=offscreen ./text_export_bench [rows] [space|tab|comma] [file]
#include "ReportBenchJob.h"
#include "components/WaitForms.h"
#include "results/TextExport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray("space");
    QTemporaryDir dir;
    const QString file = argc > 3 ? QString::fromLocal8Bit(argv[3]) : dir.filePath("report.txt");
    InstallWaitWindows();
    const TReportJob job = BenchReportJob(rows);
    const double before = PeakMiB();

    QElapsedTimer timer;
    timer.start();
    TTextExportOptions options;
    options.Separator = mode == "tab" ? u'\t' : mode == "comma" ? u',' : u' ';
    options.Title = job.Title;
    options.Now = QDateTime::currentDateTime();
    const TTextExport result = ExportReportWithWaitWindow(file, job.Data, job.Columns, options);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const bool ok = result.Result == TTextExportResult::Written;
    std::printf("text export %d rows: %.2f s (%.2f us a row), %.1f MiB written; peak memory %.1f "
                "MiB (%.1f MiB before, %.1f MiB more)%s\n",
                rows, seconds, seconds * 1e6 / std::max(rows, 1),
                double(QFileInfo(file).size()) / 1048576.0, PeakMiB(), before, PeakMiB() - before,
                ok ? "" : " FAILED");
    return ok ? 0 : 1;
}
