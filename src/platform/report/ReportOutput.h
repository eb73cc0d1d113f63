// The device a printed report goes to, as the print dialog left the
// printer: the printer itself, or for a PDF file a PDF writer on a temporary
// file beside the target, renamed over it only once the whole report is
// written. A cancelled or failed report leaves no partial file and an old
// file of that name untouched.
#pragma once

#include <QFile>
#include <QPageLayout>
#include <QString>

#include <memory>

class QPagedPaintDevice;
class QPdfWriter;
class QPrinter;

class TReportOutput {
public:
    // page: the report's paper and orientation; the report paints its own
    // margins, so the device's origin is put at the paper's corner.
    TReportOutput(QPrinter& printer, const QPageLayout& page, const QString& documentTitle);
    ~TReportOutput();
    TReportOutput(const TReportOutput&) = delete;
    TReportOutput& operator=(const TReportOutput&) = delete;

    // The device to paint on; nullptr when the output could not be opened
    // (Error says why).
    QPagedPaintDevice* Device() const { return m_device; }
    bool ToFile() const { return m_toFile; }
    // The printer's name or the file's.
    QString Target() const { return m_target; }
    QString Error() const { return m_error; }
    // What the file reported while the pages were written (empty if nothing).
    QString DeviceError() const;

    // Cancels a printer's job while it is painted (a file is dropped by
    // Abort once the painting has ended).
    void CancelJob();
    // Drops the job after the painting: the printer's job is cancelled, the
    // file removed.
    void Abort();
    // Called after the painter has ended: true when everything reached the
    // printer or the file (then renamed into place).
    bool Commit();

private:
    QPrinter& m_printer;
    QPagedPaintDevice* m_device = nullptr;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QPdfWriter> m_pdf;
    QString m_target;
    QString m_error;
    bool m_toFile = false;
    bool m_done = false;
};

// The page layout of a report with the device's origin at the paper's corner.
QPageLayout ZeroMarginLayout(const QPageLayout& page);
