/*
 * Produces one record list as a banded report, either on a printer or PDF file chosen in the print
 * dialog, or page by page into the preview window. The constructor builds the fixed bands and
 * wires the report engine's callbacks, and ApplySettings sizes fonts, bands and the page. Each run
 * starts with BeforePrint, which resets the run state and rebuilds the column labels. The first
 * NeedData then measures every cell (PrepareLines), fits the columns and opens a line reader, and
 * each later NeedData fills the labels for one detail band. Mark and Seek let the engine save and
 * restore the line position. In the preview, a second form built by MakePagePainter repaints any
 * page from its start position, while Cancelled, the wait window and the global QRForm are shared
 * with the hooks below.
 */
#include "results/QRForm.h"

#include "core/WaitWindow.h"
#include "platform/MessageService.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/TextWidths.h"
#include "results/PreviewForm.h"
#include "results/ReportGenForm.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <numeric>

// Set by the first form constructed and cleared by that form's destructor; the hooks use it when
// set and otherwise make a form for the one call.
TQRForm* QRForm = nullptr;

namespace {

// The report font's style bits become the bold, italic, underline and strike-out flags; the size
// comes from FontPixelHeight.
QFont FontOf(const TReportFont& font) {
    QFont result =
        ReportFont(font.Name, FontPixelHeight(font), font.Style & rfBold, font.Style & rfItalic,
                   font.Style & rfUnderline, font.Style & rfStrikeOut);
    return result;
}

void SetFont(TQRLabel* label, const TReportFont& font) {
    label->Font = FontOf(font);
    label->Color = ReportFontColor(font.Color);
}

// Uses the printer's own default paper when that printer is known and reports a valid size;
// otherwise Letter under the US imperial measurement system, else A4.
QPageSize DefaultPageSize(const QString& printer) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    if (!info.isNull() && info.defaultPageSize().isValid()) return info.defaultPageSize();
    return QPageSize(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                : QPageSize::A4);
}

// An empty name never counts as installed, even when the system has a default printer.
bool Installed(const QString& printer) {
    return !printer.isEmpty() && QPrinterInfo::availablePrinterNames().contains(printer);
}

// A file name from the title, for the PDF the print dialog proposes.
QString DefaultPdfName(const QString& title) {
    // Example: "Q3: a/b" becomes "Q3_ a_b.pdf" in the documents folder; a title that simplifies to
    // nothing gives "report.pdf", and a missing documents folder falls back to the home folder.
    QString name = title;
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'"' ||
            c.category() == QChar::Other_Control)
            c = u'_';
    name = name.simplified();
    if (name.isEmpty()) name = QStringLiteral("report");
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return folder + u'/' + name + QStringLiteral(".pdf");
}

// Used in the failure message and written back by the printer setup, so a PDF target shows as a
// fixed label rather than a printer name.
QString PrinterDisplayName(QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat ? QStringLiteral("PDF file")
                                                         : printer.printerName();
}

} // namespace

// The band heights given here are replaced by ApplySettings at the end of the constructor; what
// stays is which labels exist, their alignment, wrapping and system data.
TQRForm::TQRForm(QObject* parent) : QObject(parent) {
    QuickReport = new TQuickRep(this);
    TQuickRep& r = *QuickReport;
    r.PageHeaderBand.Height = 18;
    r.PageHeaderBand.LineBelow = true;
    HeaderNameLabel = r.PageHeaderBand.Add<TQRLabel>();
    HeaderNameLabel->SetCaption(QStringLiteral("Cartovane? 1.0 RC1"));
    HeaderDateLabel = r.PageHeaderBand.Add<TQRSysData>();
    HeaderDateLabel->Data = TQRSysData::qrsDateTime;
    HeaderDateLabel->Alignment = Qt::AlignRight;

    r.TitleBand.Height = 64;
    TitleLabel = r.TitleBand.Add<TQRLabel>();
    TitleLabel->Alignment = Qt::AlignHCenter;
    TitleLabel->WordWrap = true;
    TitleLabel->AutoStretch = true;

    r.ColHeaderBand.Height = 32;
    r.DetailBand.Height = 22;

    r.SummaryBand.Height = 34;
    SummaryLine = r.SummaryBand.Add<TQRShape>();
    SummaryLine->Shape = TQRShape::qrsHorLine;
    SummaryLine->Height = 1;
    SummaryLabel = r.SummaryBand.Add<TQRLabel>();
    SummaryLabel->WordWrap = true;
    SummaryLabel->AutoStretch = true;

    r.PageFooterBand.Height = 24;
    r.PageFooterBand.LineAbove = true;
    FooterLabel = r.PageFooterBand.Add<TQRSysData>();
    FooterLabel->Data = TQRSysData::qrsPageNumber;
    FooterLabel->Caption = QStringLiteral("Page ");
    FooterLabel->Alignment = Qt::AlignHCenter;

    // Default settings run the same font, band height and page layout code as a real job, so a
    // form is usable before SetJob.
    ApplySettings(TReportSettings{});
    r.OnNeedData = [this] { return NeedData(); };
    r.OnMark = [this] { return Mark(); };
    r.OnSeek = [this](qint64 mark) { Seek(mark); };
    // After each page: while printing, the wait window shows the page number; in every case
    // pending events are processed so Cancel can be seen.
    r.OnEndPage = [this](int page) {
        if (Printing)
            WaitUI().SetWaitText(QStringLiteral("Printing report, page ") + QString::number(page));
        PollCancel();
    };
    // Polls at most once every 25 ms: after a poll at 1000 ms, progress at 1020 skips it and
    // progress at 1026 polls again.
    r.OnProgress = [this] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - m_lastPoll >= 25) PollCancel();
    };
    // Only the first form registers, so page painters and later forms never replace the global.
    if (!QRForm) QRForm = this;
}

TQRForm::~TQRForm() {
    if (QRForm == this) QRForm = nullptr;
}

// ApplySettings stores the settings into m_job again, so the two always agree.
void TQRForm::SetJob(const TReportJob& job) {
    m_job = job;
    ApplySettings(job.Settings);
}

// Font slots: 1 page header, 2 title, 3 column header, 4 detail, 5 summary, 6 footer. BandLayout
// turns a slot and its font's pixel height into the band height and the tops of its label and of a
// second item.
void TQRForm::ApplySettings(const TReportSettings& settings) {
    m_job.Settings = settings;
    const auto& fonts = settings.Fonts;
    TQuickRep& r = *QuickReport;
    auto band = [&](int slot) { return BandLayout(slot, FontPixelHeight(fonts[size_t(slot)])); };

    SetFont(HeaderNameLabel, fonts[1]);
    SetFont(HeaderDateLabel, fonts[1]);
    r.PageHeaderBand.Height = band(1).Height;
    HeaderNameLabel->Top = HeaderDateLabel->Top = band(1).LabelTop;

    SetFont(TitleLabel, fonts[2]);
    r.TitleBand.Height = band(2).Height;
    TitleLabel->Top = band(2).LabelTop;

    m_headerFont = FontOf(fonts[3]);
    r.ColHeaderBand.Height = band(3).Height;
    m_detailFont = FontOf(fonts[4]);
    r.DetailBand.Height = band(4).Height;
    // Before CreateColumnLabels has run, ColumnCount is 0 and no column label is touched.
    for (int i = 1; i <= ColumnCount; ++i) {
        SetFont(HeaderLabels[i], fonts[3]);
        HeaderLabels[i]->Top = band(3).LabelTop;
        SetFont(DetailLabels[i], fonts[4]);
        DetailLabels[i]->Top = band(4).LabelTop;
    }

    SetFont(SummaryLabel, fonts[5]);
    r.SummaryBand.Height = band(5).Height;
    SummaryLine->Top = band(5).SecondTop;
    SummaryLabel->Top = band(5).LabelTop;

    SetFont(FooterLabel, fonts[6]);
    r.PageFooterBand.Height = band(6).Height;
    FooterLabel->Top = band(6).LabelTop;

    // A custom paper takes its size in millimetres; a paper index above the default with a known
    // size goes through QPageSize::id; anything else uses the printer's default paper.
    QPageSize size;
    if (settings.PaperIndex == PaperCustom)
        size = QPageSize(settings.CustomSizeMM, QPageSize::Millimeter);
    else if (settings.PaperIndex > PaperDefault && !PaperSizeMM(settings.PaperIndex).isEmpty())
        size = QPageSize(QPageSize::id(settings.PaperIndex));
    else
        size = DefaultPageSize(settings.Printer);
    // MarginsMM is stored as top, bottom, left, right, while QMarginsF takes left, top, right,
    // bottom, hence the index order.
    const auto& m = settings.MarginsMM;
    r.Page = QPageLayout(size, settings.Portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                         QMarginsF(m[2], m[0], m[3], m[1]), QPageLayout::Millimeter);
    // Margins the paper cannot hold leave at least a strip to print on.
    if (r.PrintableRectPixels().width() < 50 || r.PrintableRectPixels().height() < 50)
        r.Page.setMargins(QMarginsF(0, 0, 0, 0));
}

// Drops every label of a previous run (all 15 slots), then adds one header and one detail label
// per job column. Labels are 1-based, and columns beyond MaxReportColumns are ignored.
void TQRForm::CreateColumnLabels() {
    TQuickRep& r = *QuickReport;
    for (int i = 1; i <= MaxReportColumns; ++i) {
        if (DetailLabels[i]) r.DetailBand.Remove(DetailLabels[i]);
        if (HeaderLabels[i]) r.ColHeaderBand.Remove(HeaderLabels[i]);
        DetailLabels[i] = HeaderLabels[i] = nullptr;
        ColumnWidth[i] = 0;
    }
    ColumnCount = 0;
    const auto& fonts = m_job.Settings.Fonts;
    for (const TReportColumn& column : m_job.Columns) {
        if (ColumnCount == MaxReportColumns) break;
        const int i = ++ColumnCount;
        for (bool header : {false, true}) {
            TQRLabel* label =
                header ? r.ColHeaderBand.Add<TQRLabel>() : r.DetailBand.Add<TQRLabel>();
            label->AutoStretch = true;
            // A text wider than its column wraps inside it.
            label->WordWrap = true;
            // A placeholder width until LayoutColumns sets the measured one.
            label->Width = 125;
            label->Tag = column.ListColumn;
            const int slot = header ? 3 : 4;
            SetFont(label, fonts[size_t(slot)]);
            label->Top = BandLayout(slot, FontPixelHeight(fonts[size_t(slot)])).LabelTop;
            if (!header) label->Alignment = column.Alignment & Qt::AlignHorizontal_Mask;
            (header ? HeaderLabels : DetailLabels)[i] = label;
        }
    }
}

// Resets everything a run depends on. The title and summary bands start disabled, and only
// NeedData enables them when their lines arrive.
void TQRForm::BeforePrint() {
    TQuickRep& r = *QuickReport;
    r.ReportTitle = m_job.Title.isEmpty() ? QStringLiteral("Cartovane? report") : m_job.Title;
    const uint32_t parts = m_job.Settings.Parts;
    r.PageHeaderBand.Enabled = parts & rpHeader;
    r.PageFooterBand.Enabled = parts & rpFooter;
    r.TitleBand.Enabled = false;
    r.SummaryBand.Enabled = false;
    // Title and totals span the whole printable width, so they wrap at the margins.
    TitleLabel->Width = SummaryLabel->Width = int(r.PrintableRectPixels().width());
    TitleLabel->SetCaption({});
    SummaryLabel->SetCaption({});
    Cancelled = false;
    AbortProcInstalled = false;
    LineIndex = 0;
    m_measures = {};
    m_reader.reset();
    m_hasAhead = false;
    RecordIndex = 0;
    CreateColumnLabels();
}

// Dropping the reader makes the next run's first NeedData measure again.
void TQRForm::AfterPrint() {
    m_measures = {};
    m_reader.reset();
    m_hasAhead = false;
    LineIndex = 0;
    RecordIndex = 0;
}

// Example: measured {50, 300, 400}, page 500: room = 500 − 2×10 = 480 < 750. Sorted ascending, 50
// ≤ 480/3 stays (remaining 430, 2 left), and 300 > 430/2 stops the loop. The cap is 215, giving
// {50, 215, 215}, which totals 480.
std::vector<int> TQRForm::FitColumnWidths(const std::vector<int>& measured, int pageWidth) {
    const int count = int(measured.size());
    if (count == 0) return {};
    // Each column keeps at least one pixel of room, even when the gaps alone exceed the page
    // width.
    const int room = std::max(count, pageWidth - ColumnGap * (count - 1));
    if (std::accumulate(measured.begin(), measured.end(), int64_t(0)) <= room) return measured;
    // The narrow columns keep their width; the rest share what is left
    // equally, none wider than it needs.
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps columns of equal width in their list order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return measured[size_t(a)] < measured[size_t(b)]; });
    int remaining = room, left = count;
    for (int index : order) {
        if (measured[size_t(index)] > remaining / left) break;
        remaining -= measured[size_t(index)];
        --left;
    }
    const int cap = std::max(1, left > 0 ? remaining / left : remaining);
    std::vector<int> widths = measured;
    for (int& w : widths)
        w = std::min(w, cap);
    return widths;
}

// Left edges accumulate width plus ColumnGap: widths {50, 215, 215} give lefts 0, 60 and 285.
void TQRForm::LayoutColumns() {
    std::vector<int> measured;
    for (int i = 1; i <= ColumnCount; ++i)
        measured.push_back(ColumnWidth[i]);
    const std::vector<int> widths =
        FitColumnWidths(measured, int(QuickReport->PrintableRectPixels().width()));
    int x = 0;
    for (int i = 1; i <= ColumnCount; ++i) {
        // Every cell was measured: only a column cut to fit the page has
        // texts to wrap, so only its cells are laid out for wrapping.
        DetailLabels[i]->WordWrap = widths[size_t(i - 1)] < ColumnWidth[i];
        DetailLabels[i]->Width = HeaderLabels[i]->Width = widths[size_t(i - 1)];
        DetailLabels[i]->Left = HeaderLabels[i]->Left = x;
        x += widths[size_t(i - 1)] + ColumnGap;
    }
}

// Runs on the first data request of a run. It measures all records at once, then sets up the
// reader; an empty list leaves no reader, so NeedData finds no line.
void TQRForm::PrepareLines() {
    const int records = m_job.Data.Count;
    WaitUI().SetWaitProgressMax(records);
    m_measures = {};
    m_reader.reset();
    m_hasAhead = false;
    if (RecordIndex >= records) return;
    for (int i = 1; i <= ColumnCount; ++i)
        ColumnWidth[i] = 0;
    const std::vector<TReportColumn> columns(m_job.Columns.begin(),
                                             m_job.Columns.begin() + ColumnCount);
    // Only a run starting at its very first line and record makes the title line.
    m_lineTitle = LineIndex == 0 && RecordIndex == 0 ? QuickReport->ReportTitle : QString();
    // The captions are measured in the header's font, the cells in the
    // detail font; a measured width leaves 5 pixels to spare. Every cell of
    // the list is measured before the first page, so the cells go through
    // the quick measure of one-line texts.
    const QFontMetricsF headerMetrics(m_headerFont);
    TTextWidths detailWidths(m_detailFont);
    auto header = [&headerMetrics](const QString& text) {
        double width = 0;
        for (const QString& line : SplitCellLines(text))
            width = std::max(width, headerMetrics.horizontalAdvance(line));
        return int(std::ceil(width)) + 5;
    };
    auto detail = [&detailWidths](const QString& text) {
        double width = detailWidths.Width(text);
        // A NaN width marks text of more than one line; the widest of its lines is then used.
        if (std::isnan(width)) { // more than one line
            width = 0;
            for (const QString& line : SplitCellLines(text))
                width = std::max(width, detailWidths.Width(line));
        }
        return int(std::ceil(width)) + 5;
    };
    TWaitProgressPacer pacer;
    // The callback's return value tells MeasureReport whether to go on; once Cancelled is set,
    // every later call returns false.
    m_measures = MeasureReport(m_job.Data, columns, detail, header, [this, &pacer] {
        // The wait window's Cancel, seen at its next event pass.
        if (!pacer.Step() && !Cancelled) CancelReport();
        return !Cancelled;
    });
    pacer.Flush();
    // Every record has been consumed by measuring, which the summary test in NeedData relies on.
    RecordIndex = records;
    if (m_measures.Stopped) return;
    StartLines();
    // The page painter is made only after measuring, so it gets the same widths and records.
    if (m_previewing) m_pagePainter = MakePagePainter();
}

// Copies the measured widths into ColumnWidth before LayoutColumns, which compares them against
// the fitted widths to decide on wrapping.
void TQRForm::StartLines() {
    for (int i = 1; i <= ColumnCount; ++i)
        ColumnWidth[i] = m_measures.Widths[size_t(i - 1)];
    LayoutColumns();
    m_reader = std::make_unique<TReportLineReader>(
        m_job.Data,
        std::vector<TReportColumn>(m_job.Columns.begin(), m_job.Columns.begin() + ColumnCount),
        m_lineTitle, m_measures.Records);
    m_hasAhead = false;
}

qint64 TQRForm::Mark() const {
    const int position = m_hasAhead ? m_aheadPosition : m_reader ? m_reader->Position() : 0;
    return (qint64(LineIndex) << 32) | quint32(position);
}

// A peeked line belongs to the old position, so it is dropped.
void TQRForm::Seek(qint64 mark) {
    if (m_reader) m_reader->Seek(int(quint32(mark)));
    m_hasAhead = false;
    LineIndex = int(mark >> 32);
}

// A separate form with the same job, page and measures builds its own labels and reader, so
// repainting an earlier page never moves this form's lines. It paints from the engine's last run.
std::unique_ptr<TQRForm> TQRForm::MakePagePainter() const {
    auto painter = std::make_unique<TQRForm>();
    painter->SetJob(m_job);
    painter->QuickReport->Page = QuickReport->Page;
    painter->BeforePrint();
    painter->m_measures = m_measures;
    painter->m_lineTitle = m_lineTitle;
    painter->RecordIndex = RecordIndex;
    painter->StartLines();
    painter->m_paintedRun = QuickReport->LastRun();
    return painter;
}

// Nothing is painted before the painter exists (while measuring) or after ReleasePages has dropped
// it.
void TQRForm::PaintPage(QPainter& painter, const TQRPageStart& page) {
    if (m_pagePainter)
        m_pagePainter->QuickReport->PrintPage(m_pagePainter->m_paintedRun, page, painter);
}

// The position is taken before reading, so Mark can point back to the line held ahead.
const TReportLine* TQRForm::PeekLine() {
    if (!m_hasAhead && m_reader) {
        m_aheadPosition = m_reader->Position();
        m_hasAhead = m_reader->Next(m_ahead);
    }
    return m_hasAhead ? &m_ahead : nullptr;
}

namespace {

// Fields missing from the list give empty cells. Text holding CRLF is set as separate lines; other
// text is set as the caption.
void FieldsIntoLabels(const QStringList& fields, TQRLabel* const* labels, int count) {
    for (int i = 1; i <= count; ++i) {
        const QString field = fields.value(i - 1);
        if (field.contains(QStringLiteral("\r\n")))
            labels[i]->Lines = SplitCellLines(field);
        else
            labels[i]->SetCaption(field);
    }
}

} // namespace

// Each call yields at most one detail band. Title and header lines before it only fill their bands
// and are consumed in the same call. If the line after the one used is the summary, that is
// consumed too and the totals text is set.
bool TQRForm::NeedData() {
    AbortProcInstalled = true;
    if (!m_reader) PrepareLines();
    TQuickRep& r = *QuickReport;
    bool item = false, summary = false;
    // The column header band is enabled on every request that still has lines, so the header
    // repeats on each page.
    if (!Cancelled && PeekLine()) {
        r.TitleBand.Enabled = false;
        r.ColHeaderBand.Enabled = true;
        while (const TReportLine* line = PeekLine()) {
            switch (line->Kind) {
            case rlItem:
                FieldsIntoLabels(line->Fields, DetailLabels, ColumnCount);
                item = true;
                break;
            case rlHeader:
                r.ColHeaderBand.Enabled = true;
                FieldsIntoLabels(line->Fields, HeaderLabels, ColumnCount);
                break;
            case rlTitle:
                r.TitleBand.Enabled = m_job.Settings.Parts & rpTitle;
                TitleLabel->SetCaption(line->Fields.value(0));
                break;
            case rlSummary:
                break;
            }
            m_hasAhead = false;
            ++LineIndex;
            // Looks ahead after each consumed line, so a summary line never needs a call of its
            // own.
            if (const TReportLine* next = PeekLine(); next && next->Kind == rlSummary) {
                SummaryLabel->SetCaption(m_measures.TotalsText());
                summary = true;
                m_hasAhead = false;
                ++LineIndex;
                break;
            }
            if (item) break;
        }
    }
    // The totals once every line is out (an empty list has none).
    if (summary)
        r.SummaryBand.Enabled =
            (m_job.Settings.Parts & rpSummary) && !PeekLine() && RecordIndex >= m_job.Data.Count;
    // Only item lines make detail bands: a list whose only row is the ".."
    // entry prints its header and totals without an empty row.
    return item && !Cancelled;
}

// Processing pending events delivers the wait window's Cancel click; the time is stored for the 25
// ms throttle.
void TQRForm::PollCancel() {
    m_lastPoll = QDateTime::currentMSecsSinceEpoch();
    QCoreApplication::processEvents();
    if (WaitUI().WaitCancelled() && !Cancelled) CancelReport();
}

// Also cancels the print job while a printer output exists, so a cancelled print does not stay
// queued.
void TQRForm::CancelReport() {
    Cancelled = true;
    QuickReport->Cancel();
    if (m_output) m_output->CancelJob();
}

// A cancel seen during the run wins over whatever result the engine returned.
TQuickRep::TResult TQRForm::Run(TQRPageTarget& target) {
    BeforePrint();
    const TQuickRep::TResult result = QuickReport->Generate(target);
    AfterPrint();
    return Cancelled ? TQuickRep::TResult::Cancelled : result;
}

// The caller owns the returned printer. An installed name is used as is; no name, while the system
// has a default, keeps QPrinter's default; a name that is not installed, or no printer at all,
// prints to a PDF named after the title.
QPrinter* TQRForm::MakePrinter() const {
    auto* printer = new QPrinter(QPrinter::HighResolution);
    const QString name = m_job.Settings.Printer;
    if (Installed(name))
        printer->setPrinterName(name);
    else if (!(name.isEmpty() && !QPrinterInfo::defaultPrinterName().isEmpty())) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(DefaultPdfName(
            QuickReport->ReportTitle.isEmpty() ? m_job.Title : QuickReport->ReportTitle));
    }
    printer->setPageLayout(QuickReport->Page);
    printer->setDocName(m_job.Title);
    return printer;
}

// Always returns false, so callers can return its result directly.
bool TQRForm::ReportFailure(const QString& target, const QString& reason) {
    MessageBox(QStringLiteral("The report could not be printed to ") + target +
                   QStringLiteral(".\r") + reason,
               QStringLiteral("Print error"), TMsgIcon::Error);
    return false;
}

// The order matters: the dialog comes first, then the wait window, then Printing (read by the
// end-of-page callback), then the output. Only a finished run is committed; any other is aborted.
// The wait state is reset before any message, and a cancel returns false with no message.
bool TQRForm::PrintReport(QWidget* parent) {
    if (Busy()) return false;
    std::unique_ptr<QPrinter> printer(MakePrinter());
    if (!ReportPrintDialog()(*printer, parent, QStringLiteral("Print"))) return false;
    // The paper and orientation chosen in the dialog, the report's margins.
    const QPageLayout chosen = printer->pageLayout();
    QuickReport->Page =
        QPageLayout(chosen.pageSize(), chosen.orientation(),
                    QuickReport->Page.margins(QPageLayout::Millimeter), QPageLayout::Millimeter);
    ShowWaitWindow(QStringLiteral("Preparing to print report, please wait..."), true, true);
    ProcessMessages();
    Printing = true;
    m_output = std::make_unique<TReportOutput>(*printer, QuickReport->Page, m_job.Title);
    const QString target = m_output->ToFile() ? m_output->Target() : PrinterDisplayName(*printer);
    TQuickRep::TResult result = TQuickRep::TResult::Failed;
    QString reason = m_output->Error();
    if (QPagedPaintDevice* device = m_output->Device()) {
        TQRDeviceTarget pages(*device);
        result = Run(pages);
        // A device that fails to finish turns a finished run into a failure.
        if (!pages.Finish() && result == TQuickRep::TResult::Finished)
            result = TQuickRep::TResult::Failed;
        if (result == TQuickRep::TResult::Failed && reason.isEmpty())
            reason = m_output->DeviceError();
        if (result == TQuickRep::TResult::Failed && reason.isEmpty())
            reason = QStringLiteral("The printer or the file could not be written.");
    }
    bool ok = false;
    if (result == TQuickRep::TResult::Finished) {
        ok = m_output->Commit();
        if (!ok) reason = m_output->Error();
    } else {
        m_output->Abort();
    }
    m_output.reset();
    Printing = false;
    CloseWaitWindow();
    WaitUI().ResetWaitCancelled();
    if (result == TQuickRep::TResult::Cancelled) return false;
    if (!ok) return ReportFailure(target, reason);
    return true;
}

// Blocks until the last page is made; each laid-out page goes to the window at once, and returning
// true lets production go on.
void TQRForm::ProducePages(TPreviewForm& form) {
    form.Report = this;
    form.QRPreview->SetPaperSize(QuickReport->PageSizePixels());
    form.QRPreview->PagePainter = [this](QPainter& painter, const TQRPageStart& page) {
        PaintPage(painter, page);
    };
    TQRLayoutTarget target(*QuickReport);
    target.PageReady = [&form](const TQRPageStart& page) {
        form.PageAvailable(page);
        return true;
    };
    m_previewing = true;
    Run(target);
    m_previewing = false;
    form.GenerationFinished();
}

// The window's painter callback is cleared before the page painter is dropped, so the window never
// paints through a destroyed form.
void TQRForm::ReleasePages(TPreviewForm& form) {
    form.QRPreview->PagePainter = nullptr;
    form.QRPreview->Clear();
    m_pagePainter.reset();
}

// Waits in a nested event loop until the window signals its release. The loop is skipped when no
// page was made or the window was already released during production.
void TQRForm::Preview(TPreviewForm& form) {
    ProducePages(form);
    if (!form.Released() && form.QRPreview->PageCount() > 0) {
        QEventLoop loop;
        connect(&form, &TPreviewForm::ReleasedSignal, &loop, &QEventLoop::quit);
        if (!form.Released()) loop.exec();
    }
    ReleasePages(form);
}

// Each hook uses the global form when there is one and otherwise a form that lives only for the
// call; a busy form refuses a second report.
void InstallReportWriter() {
    TReportWriterHooks& hooks = ReportWriterHooks();
    hooks.PrintReport = [](const TReportJob& job) {
        std::unique_ptr<TQRForm> own;
        TQRForm* form = QRForm;
        if (!form) form = (own = std::make_unique<TQRForm>()).get();
        if (form->Busy()) return false;
        form->SetJob(job);
        return form->PrintReport(ReportGenForm);
    };
    hooks.PreviewReport = [](const TReportJob& job) {
        // An open preview is brought to the front instead of starting a second one.
        if (PreviewForm) {
            PreviewForm->showMaximized();
            PreviewForm->raise();
            PreviewForm->activateWindow();
            return;
        }
        std::unique_ptr<TQRForm> own;
        TQRForm* form = QRForm;
        if (!form) form = (own = std::make_unique<TQRForm>()).get();
        if (form->Busy()) return;
        ShowWaitWindow(QStringLiteral("Preparing report preview, please wait..."), false, false);
        ProcessMessages();
        auto preview = std::make_unique<TPreviewForm>();
        // The report dialog steps aside for the preview and so stops being
        // modal: the preview takes its place as the one window with input,
        // over the main window, the result windows and a modal comparison
        // window alike, so that no list changes under the pages it paints
        // from the list's rows.
        preview->setWindowModality(Qt::ApplicationModal);
        form->SetJob(job);
        // Returns only after the preview was closed, so the window is destroyed after its pages
        // were released.
        form->Preview(*preview);
        CloseWaitWindow();
        preview.reset();
    };
    // Picks the printer as MakePrinter does; after the dialog, the chosen printer's name, or the
    // PDF label, is written back into printerName.
    hooks.PrinterSetup = [](QString& printerName, QWidget* parent) {
        QPrinter printer(QPrinter::HighResolution);
        if (Installed(printerName))
            printer.setPrinterName(printerName);
        else if (!(printerName.isEmpty() && !QPrinterInfo::defaultPrinterName().isEmpty()))
            printer.setOutputFormat(QPrinter::PdfFormat);
        if (!ReportPrintDialog()(printer, parent, QStringLiteral("Printer Setup"))) return false;
        printerName = PrinterDisplayName(printer);
        return true;
    };
}
