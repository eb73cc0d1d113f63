// The generated list the report benchmarks print and export: four columns
// (name, size, date, description) of texts made on demand, as a record
// list's item-text routine makes them.
#pragma once

#include "results/ReportSources.h"

#include <sys/resource.h>

inline TReportJob BenchReportJob(int rows) {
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

// The process's peak resident memory so far, in MiB.
inline double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}
