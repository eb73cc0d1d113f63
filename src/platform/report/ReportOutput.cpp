/*
 * Opens the output a report is painted onto, as the print dialog left the printer. For a native
 * printer that is the printer itself, set to zero margins and given the document name. For any
 * other format it is a PDF writer on a temporary file created beside the target. The constructor
 * picks the mode and sets m_device, or leaves it null with m_error saying why. After painting,
 * Commit checks the printer's state, or flushes and closes the file, copies permissions and
 * renames it over the target. Abort, or the destructor when nothing has finished the job, cancels
 * the printer job or deletes the temporary file instead.
 */
#include "platform/report/ReportOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryFile>

#include <cstdio>

// Keeps the paper size and orientation but sets every margin to zero, in points. FullPageMode then
// puts the device origin at the paper's corner rather than inside the margins, which the report
// paints itself.
QPageLayout ZeroMarginLayout(const QPageLayout& page) {
    QPageLayout layout(page.pageSize(), page.orientation(), QMarginsF(0, 0, 0, 0),
                       QPageLayout::Point);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

TReportOutput::TReportOutput(QPrinter& printer, const QPageLayout& page,
                             const QString& documentTitle)
    : m_printer(printer) {
    // NativeFormat is a real printer; every other output format is treated as a file below.
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        m_target = printer.printerName();
        printer.setFullPage(true);
        printer.setPageLayout(ZeroMarginLayout(page));
        printer.setDocName(documentTitle);
        m_device = &printer;
        return;
    }
    m_toFile = true;
    m_target = printer.outputFileName();
    if (m_target.isEmpty()) {
        m_error = QStringLiteral("No file name was given.");
        return;
    }
    const QFileInfo info(m_target);
    // A folder at the target path could never be replaced by the final rename, so it is refused
    // before any file is made.
    if (info.isDir()) {
        m_error = QStringLiteral("A folder has that name.");
        return;
    }
    // A unique name beside the target, so the final rename stays on one
    // file system.
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                             QStringLiteral(".XXXXXX"));
    // The temporary file must outlive this local QTemporaryFile, which is destroyed when the
    // constructor returns; Abort and Commit remove it by name.
    temporary.setAutoRemove(false);
    if (!temporary.open()) {
        m_error = temporary.errorString();
        return;
    }
    const QString name = temporary.fileName();
    temporary.close();
    // The name is reopened as a QFile owned by this object: it is the device the PDF writer writes
    // into, and the one whose error() DeviceError and Commit read.
    m_file = std::make_unique<QFile>(name);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = DeviceError();
        // The empty temporary file is removed so a failed open leaves nothing behind.
        QFile::remove(name);
        m_file.reset();
        return;
    }
    m_pdf = std::make_unique<QPdfWriter>(m_file.get());
    m_pdf->setPageLayout(ZeroMarginLayout(page));
    m_pdf->setTitle(documentTitle);
    m_pdf->setCreator(QStringLiteral("Cartovane?"));
    // A printer resolution of zero or less falls back to 1200 dpi.
    m_pdf->setResolution(printer.resolution() > 0 ? printer.resolution() : 1200);
    m_device = m_pdf.get();
}

TReportOutput::~TReportOutput() {
    if (!m_done) Abort();
}

QString TReportOutput::DeviceError() const {
    if (!m_file || m_file->error() == QFileDevice::NoError) return {};
    // A failed write says no more than "Unknown error" on its own.
    if (m_file->error() == QFileDevice::WriteError)
        return QStringLiteral("The file could not be written; the disk may be full.");
    return m_file->errorString();
}

void TReportOutput::CancelJob() {
    // Only a printer job that opened and has not finished is cancelled; a file job is left for
    // Abort.
    if (!m_toFile && m_device && !m_done) m_printer.abort();
}

void TReportOutput::Abort() {
    m_done = true;
    if (!m_toFile) {
        if (m_device) m_printer.abort();
        return;
    }
    // The writer is destroyed before the file it writes into is closed and removed.
    m_pdf.reset();
    if (m_file) {
        const QString name = m_file->fileName();
        m_file->close();
        m_file.reset();
        QFile::remove(name);
    }
}

bool TReportOutput::Commit() {
    if (m_done) return false;
    if (!m_toFile) {
        m_done = true;
        if (m_printer.printerState() == QPrinter::Error) {
            m_error = QStringLiteral("The printer reported an error.");
            return false;
        }
        return true;
    }
    if (!m_file) return false;
    m_pdf.reset();
    // The error is checked after flush and again after close, since close writes out what is still
    // buffered and can fail on its own.
    bool ok = m_file->flush() && m_file->error() == QFileDevice::NoError;
    if (!ok) m_error = DeviceError();
    const QString name = m_file->fileName();
    m_file->close();
    if (ok && m_file->error() != QFileDevice::NoError) {
        ok = false;
        m_error = DeviceError();
    }
    m_file.reset();
    m_done = true;
    // The new file gets the old one's permissions, or the usual ones.
    if (ok)
        QFile::setPermissions(name, QFileInfo::exists(m_target)
                                        ? QFile::permissions(m_target)
                                        : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                              QFile::ReadOther);
    // The temporary file lies in the target's folder, so the rename stays on one file system;
    // encodeName gives the local 8-bit path that std::rename takes.
    if (ok && std::rename(QFile::encodeName(name).constData(),
                          QFile::encodeName(m_target).constData()) != 0) {
        ok = false;
        m_error = QStringLiteral("The file could not be put in place.");
    }
    // On any failure the temporary file goes and the target is left as it was.
    if (!ok) QFile::remove(name);
    return ok;
}
