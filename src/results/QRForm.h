// The printed report: one record list as a banded report, printed through
// the print dialog to a printer or a PDF file, or produced page by page
// into the preview. On the first data request the columns are measured in
// the report's fonts (MeasureReport); then the lines are made one at a time
// as the bands ask for them (TReportLineReader): the title and column header
// first, one detail band per item line, the totals in the summary band.
//
// The preview keeps no page's drawing, only where each page starts (its
// line); a second form with the same layout (the page painter) makes that
// page's lines again and paints them whenever the page is shown, also while
// this form is still producing the later pages.
#pragma once

#include "platform/report/ReportWriter.h"
#include "results/ReportSources.h"

#include <QObject>

#include <memory>
#include <vector>

class QPainter;
class QWidget;
class TPreviewForm;
class TReportOutput;

inline constexpr int MaxReportColumns = 15;
inline constexpr int ColumnGap = 10;

class TQRForm : public QObject {
    Q_OBJECT
public:
    explicit TQRForm(QObject* parent = nullptr);
    ~TQRForm() override;

    TQuickRep* QuickReport;
    TQRLabel* HeaderNameLabel;
    TQRSysData* HeaderDateLabel;
    TQRLabel* TitleLabel;
    TQRLabel* SummaryLabel;
    TQRShape* SummaryLine;
    TQRSysData* FooterLabel;
    TQRLabel* DetailLabels[MaxReportColumns + 1] = {}; // 1-based
    TQRLabel* HeaderLabels[MaxReportColumns + 1] = {};
    int ColumnWidth[MaxReportColumns + 1] = {};
    int ColumnCount = 0;

    int RecordIndex = 0;
    int LineIndex = 0;
    bool Cancelled = false;
    bool Printing = false;
    bool AbortProcInstalled = false;

    // The list, columns, title and settings of the next report.
    void SetJob(const TReportJob& job);
    const TReportJob& Job() const { return m_job; }
    // Fonts, band heights, label tops and the page from the settings.
    void ApplySettings(const TReportSettings& settings);

    // The print dialog, then the report onto the printer chosen, with the
    // wait window and its Cancel. False when the dialog was cancelled, the
    // report was cancelled, or printing failed (which was reported).
    bool PrintReport(QWidget* parent = nullptr);
    // Produces the pages into the preview window; returns once the window
    // was closed.
    void Preview(TPreviewForm& form);
    // Produces the pages into the preview window and returns when the last
    // is made (or the window was closed); the window paints them through
    // this form until ReleasePages. Preview runs both.
    void ProducePages(TPreviewForm& form);
    void ReleasePages(TPreviewForm& form);
    void CancelReport();
    // Printing or producing pages.
    bool Busy() const { return QuickReport->Running(); }

    // Runs the report onto any page target (what printing and the preview
    // share). Public for tests and benchmarks.
    TQuickRep::TResult Run(TQRPageTarget& target);

    // The widths the columns get on the page: measured widths, with the
    // widest ones cut down until every column fits between the margins.
    static std::vector<int> FitColumnWidths(const std::vector<int>& measured, int pageWidth);

private:
    void BeforePrint();
    void AfterPrint();
    void CreateColumnLabels();
    void PrepareLines();
    // The column layout and the line reader from the measures.
    void StartLines();
    // The line position of the next data request, and going back to one.
    qint64 Mark() const;
    void Seek(qint64 mark);
    std::unique_ptr<TQRForm> MakePagePainter() const;
    void PaintPage(QPainter& painter, const TQRPageStart& page);
    // The next line, made when first asked for; nullptr after the last.
    const TReportLine* PeekLine();
    bool NeedData();
    void LayoutColumns();
    void PollCancel();
    QPrinter* MakePrinter() const;
    bool ReportFailure(const QString& target, const QString& reason);

    TReportJob m_job;
    // The measures of the first pass, the lines still to come, and the
    // next of them once it was looked at.
    TReportMeasures m_measures;
    std::unique_ptr<TReportLineReader> m_reader;
    QString m_lineTitle; // the title line the reader makes
    TReportLine m_ahead;
    bool m_hasAhead = false;
    int m_aheadPosition = 0; // the reader's position before m_ahead
    bool m_previewing = false;
    std::unique_ptr<TQRForm> m_pagePainter;
    TQRRun m_paintedRun; // the page painter's: the run the preview shows
    std::unique_ptr<TReportOutput> m_output;
    QFont m_detailFont, m_headerFont;
    qint64 m_lastPoll = 0;
};

extern TQRForm* QRForm;

// Fills ReportWriterHooks() with the printed report, its preview and the
// printer setup.
void InstallReportWriter();
