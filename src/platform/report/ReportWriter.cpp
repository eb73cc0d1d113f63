/*
 * Lays out and paints band reports. Labels, system data and shapes print themselves into a band.
 * TQuickRep::Produce runs the page loop: StartPage paints the page header, the title on the first
 * page only and the column header; each time OnNeedData gives another record, PrintBand places the
 * detail band, moving a whole band to a new page or cutting a band taller than a page into slices
 * between text lines; FinishPage paints the footer at BottomLimit. Output goes through a
 * TQRPageTarget: a device target that paints a printer or PDF, a layout target that paints nothing
 * and reports where each page starts, or a one-page target through which PrintPage paints one page
 * again after seeking the data to that page's mark.
 */
#include "platform/report/ReportWriter.h"

#include "platform/Seams.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Text with no line break is returned whole. Otherwise CRLF, LFCR and a lone CR each become one
// break: "a\r\nb\rc" gives "a", "b", "c".
QStringList SplitLines(const QString& text) {
    if (!text.contains(u'\n') && !text.contains(u'\r')) return {text};
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    normal.replace(u'\r', u'\n');
    return normal.split(u'\n');
}

// Breaks one line at width: at word boundaries, and anywhere inside a word
// that is wider than the whole width, so nothing runs past the edge.
void WrapLine(const QString& line, const QFont& font, double width, QStringList& out) {
    const QFontMetricsF metrics(font);
    // An empty line is kept as it is, so a blank line still takes its height.
    if (line.isEmpty() || metrics.horizontalAdvance(line) <= width) {
        out << line;
        return;
    }
    QTextLayout layout(line, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine text = layout.createLine();
        if (!text.isValid()) break;
        text.setLineWidth(width);
        QString part = line.mid(text.textStart(), text.textLength());
        // Trailing spaces are dropped so right and centred alignment measure only the visible
        // text.
        while (part.endsWith(u' '))
            part.chop(1);
        out << part;
    }
    layout.endLayout();
}

QString LongTime(const QTime& time) {
    // The locale's long format names the machine's time zone, not the time.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // In Qt's format 't' stands for the time zone; it is removed and trimmed away with the space
    // before it, so "HH:mm:ss t" becomes "HH:mm:ss".
    format.remove(QLatin1Char('t'));
    return QLocale().toString(time, format.trimmed());
}

} // namespace

// ---- Labels ----

QString TQRLabel::Text(const TQRPrintContext& context) const {
    (void)context;
    // A plain label ignores the context; TQRSysData defines its own Text below.
    return Caption;
}

QStringList TQRLabel::LaidOutLines(const TQRPrintContext& context) const {
    // Lines set on the label are used in place of the caption.
    const QStringList source = Lines.isEmpty() ? SplitLines(Text(context)) : Lines;
    // Without WordWrap, or with no fixed width, the lines are not broken.
    if (!WordWrap || Width <= 0) return source;
    QStringList out;
    for (const QString& line : source)
        WrapLine(line, Font, Width, out);
    return out;
}

double TQRLabel::LineHeight() const {
    return QFontMetricsF(Font).height();
}

int TQRLabel::NeededHeight(const TQRPrintContext& context) const {
    // AutoStretch grows the label to its lines but never below Height. Example: Height 16 and 3
    // lines of 14.5 px give ceil(43.5) = 44.
    if (!AutoStretch) return Height;
    const int lines = int(LaidOutLines(context).size());
    return std::max(Height, int(std::ceil(lines * LineHeight())));
}

void TQRLabel::LineSpans(std::vector<std::pair<int, int>>& spans,
                         const TQRPrintContext& context) const {
    const int lines = int(LaidOutLines(context).size());
    const double height = LineHeight();
    for (int i = 0; i < lines; ++i)
        spans.emplace_back(Top + int(std::floor(i * height)),
                           Top + int(std::ceil((i + 1) * height)));
}

void TQRLabel::Print(QPainter& painter, int bandWidth, int bandHeight,
                     const TQRPrintContext& context) const {
    (void)bandHeight;
    const QStringList lines = LaidOutLines(context);
    const QFontMetricsF metrics(Font);
    // A width of 0 or less reaches to the band's right edge.
    const double width = Width > 0 ? Width : bandWidth - Left;
    painter.setFont(Font);
    painter.setPen(Color);
    const double height = metrics.height();
    for (int i = 0; i < int(lines.size()); ++i) {
        const QString& line = lines[i];
        // A line is drawn only in the slice that context.Visible gives for its top, so a line
        // split between two slices is printed once.
        if (!context.Visible(Top + int(std::floor(i * height)))) continue;
        // The baseline is the line's top plus the font's ascent.
        const double y = Top + i * height + metrics.ascent();
        double x = Left;
        if (Alignment & (Qt::AlignRight | Qt::AlignHCenter)) {
            const double free = width - metrics.horizontalAdvance(line);
            x += (Alignment & Qt::AlignRight) ? free : free / 2;
        }
        // An empty line draws nothing but keeps its place in the lines below it.
        if (!line.isEmpty()) painter.drawText(QPointF(x, y), line);
    }
}

QString TQRSysData::Text(const TQRPrintContext& context) const {
    const QLocale locale;
    switch (Data) {
    case qrsDate:
        return Caption + locale.toString(context.Now.date(), QLocale::ShortFormat);
    case qrsTime:
        return Caption + LongTime(context.Now.time());
    case qrsDateTime:
        return Caption + locale.toString(context.Now.date(), QLocale::ShortFormat) + u' ' +
               LongTime(context.Now.time());
    case qrsPageNumber:
        return Caption + QString::number(context.PageNumber);
    }
    // Any other Data value prints the caption alone.
    return Caption;
}

void TQRShape::Print(QPainter& painter, int bandWidth, int bandHeight,
                     const TQRPrintContext& context) const {
    (void)bandHeight;
    // A shape is printed only in the slice that holds its top.
    if (!context.Visible(Top)) return;
    const int width = Width > 0 ? Width : bandWidth - Left;
    painter.setPen(QPen(Color, PenWidth));
    painter.setBrush(Qt::NoBrush);
    switch (Shape) {
    case qrsHorLine:
        // The horizontal line runs through the middle of the shape's height, the vertical one
        // through the middle of its width.
        painter.drawLine(QPointF(Left, Top + Height / 2.0),
                         QPointF(Left + width, Top + Height / 2.0));
        break;
    case qrsVertLine:
        painter.drawLine(QPointF(Left + width / 2.0, Top),
                         QPointF(Left + width / 2.0, Top + Height));
        break;
    case qrsRectangle:
        painter.drawRect(QRectF(Left, Top, width, Height));
        break;
    }
}

// ---- Bands ----

void TQRBand::Remove(const TQRPrintable* item) {
    // Items are matched by address.
    std::erase_if(Items, [item](const auto& p) { return p.get() == item; });
}

int TQRBand::NeededHeight(const TQRPrintContext& context) const {
    // A band is as tall as its own Height or the bottom of its lowest enabled item, whichever is
    // greater.
    int height = Height;
    for (const auto& item : Items)
        if (item->Enabled) height = std::max(height, item->Top + item->NeededHeight(context));
    return height;
}

// ---- Page targets ----

TQRDeviceTarget::TQRDeviceTarget(QPagedPaintDevice& device) : m_device(device) {}

TQRDeviceTarget::~TQRDeviceTarget() {
    Finish();
}

QPainter* TQRDeviceTarget::BeginPage(int pageNumber) {
    // Once a page has failed, every later page fails too.
    if (m_failed) return nullptr;
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        // The first call opens the painter on the device, which starts the first page; later calls
        // ask the device for a new page.
        if (!m_painter->begin(&m_device)) {
            m_failed = true;
            m_painter.reset();
            return nullptr;
        }
    } else if (pageNumber > 1 && !m_device.newPage()) {
        m_failed = true;
        return nullptr;
    }
    // The painter lives across pages, so its transform is reset before it is scaled from report
    // pixels to device pixels again.
    m_painter->resetTransform();
    m_painter->scale(m_device.logicalDpiX() / ReportPixelsPerInchF,
                     m_device.logicalDpiY() / ReportPixelsPerInchF);
    return m_painter.get();
}

bool TQRDeviceTarget::EndPage(int pageNumber) {
    (void)pageNumber;
    return !m_failed;
}

bool TQRDeviceTarget::Finish() {
    // Ending the painter can fail, and a printer left in its error state fails the job too.
    if (m_painter && m_painter->isActive() && !m_painter->end()) m_failed = true;
    m_painter.reset();
    if (auto* printer = dynamic_cast<QPrinter*>(&m_device);
        printer && printer->printerState() == QPrinter::Error)
        m_failed = true;
    return !m_failed;
}

QPainter* TQRLayoutTarget::BeginPage(int pageNumber) {
    (void)pageNumber;
    // No painter: the report is laid out only.
    return nullptr;
}

bool TQRLayoutTarget::EndPage(int pageNumber) {
    (void)pageNumber;
    // Each finished page's start is handed to PageReady; a false from it stops the run, and with
    // no PageReady the run goes on.
    return !PageReady || PageReady(m_report.PageStart());
}

namespace {

// One page painted onto a painter the caller set up; its state is the
// caller's again afterwards.
class TQROnePageTarget final : public TQRPageTarget {
public:
    explicit TQROnePageTarget(QPainter& painter) : m_painter(painter) {}
    QPainter* BeginPage(int) override {
        // The caller's painter state is saved here and restored in EndPage.
        m_painter.save();
        return &m_painter;
    }
    bool EndPage(int) override {
        m_painter.restore();
        return true;
    }

private:
    QPainter& m_painter;
};

} // namespace

// ---- The report ----

TQuickRep::TQuickRep(QObject* parent)
    : QObject(parent), Page(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                            QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter) {}

TQuickRep::~TQuickRep() = default;

QSizeF TQuickRep::PageSizePixels() const {
    // Points become report pixels at 72 points per inch; at 96 report pixels per inch, A4's 595.3
    // × 841.9 points become about 793.7 × 1122.5.
    const QRectF points = Page.fullRect(QPageLayout::Point);
    return points.size() * (ReportPixelsPerInchF / 72.0);
}

QRectF TQuickRep::PrintableRectPixels() const {
    const QMarginsF m = Page.margins(QPageLayout::Point) * (ReportPixelsPerInchF / 72.0);
    const QSizeF size = PageSizePixels();
    QRectF rect(m.left(), m.top(), size.width() - m.left() - m.right(),
                size.height() - m.top() - m.bottom());
    // Margins wider than the paper still leave an area one pixel across, not zero or less.
    if (rect.width() < 1) rect.setWidth(1);
    if (rect.height() < 1) rect.setHeight(1);
    return rect;
}

int TQuickRep::BottomLimit() const {
    const QRectF area = PrintableRectPixels();
    int bottom = int(std::floor(area.bottom()));
    // The footer's height is kept free at the bottom of every page.
    if (PageFooterBand.Enabled) bottom -= PageFooterBand.NeededHeight(m_context);
    return bottom;
}

// top is where the band's top sits on the page, and sliceTop and sliceHeight give the rows of the
// band shown there. Example: a band 900 tall, slice 600 to 900 at top 100, is translated up by 500
// and clipped to band rows 600 to 900, which land on page rows 100 to 400.
void TQuickRep::PaintBand(const TQRBand& band, int top, int height, int sliceTop, int sliceHeight) {
    if (!m_painter) return; // laid out only
    const QRectF area = PrintableRectPixels();
    const int width = int(area.width());
    QPainter& p = *m_painter;
    p.save();
    p.translate(area.left(), top - sliceTop);
    // The first slice is visible from INT_MIN, so items above the band's top still count in it.
    const bool sliced = sliceTop > 0 || sliceHeight < height;
    TQRPrintContext context = m_context;
    if (sliced) {
        p.setClipRect(QRect(0, sliceTop, width, sliceHeight));
        context.VisibleTop = sliceTop;
        context.VisibleBottom = sliceTop + sliceHeight;
        // The last slice takes whatever lies below its top.
        if (sliceTop + sliceHeight >= height)
            context.VisibleBottom = std::numeric_limits<int>::max();
        if (sliceTop == 0) context.VisibleTop = std::numeric_limits<int>::min();
    }
    for (const auto& item : band.Items)
        if (item->Enabled) item->Print(p, width, height, context);
    p.setPen(QPen(Qt::black, 1));
    // The line above goes only with the first slice and the line below only with the last; the
    // half-pixel offset centres a 1 px pen on the band's edge row.
    if (band.LineAbove && sliceTop == 0) p.drawLine(QPointF(0, 0.5), QPointF(width, 0.5));
    if (band.LineBelow && sliceTop + sliceHeight >= height)
        p.drawLine(QPointF(0, height - 0.5), QPointF(width, height - 0.5));
    p.restore();
}

bool TQuickRep::StartPage(TQRPageTarget& target, bool first) {
    ++m_pageCount;
    m_context.PageNumber = m_pageCount;
    m_painter = target.BeginPage(m_pageCount);
    // A target that paints nothing returns no painter and the page is still laid out; a painting
    // target without one has failed.
    if (!m_painter && target.Paints()) return false;
    if (m_painter) m_painter->setRenderHint(QPainter::TextAntialiasing);
    m_y = int(std::ceil(PrintableRectPixels().top()));
    // Where the bands of a page begin below its headers (the title is on
    // the first page only), for the bands to come on this page.
    m_contentTop = m_y;
    for (const TQRBand* band : {&PageHeaderBand, &ColHeaderBand})
        if (band->Enabled) m_contentTop += band->NeededHeight(m_context);
    for (const TQRBand* band : {&PageHeaderBand, &TitleBand, &ColHeaderBand}) {
        if (!band->Enabled || (band == &TitleBand && !first)) continue;
        const int height = band->NeededHeight(m_context);
        PaintBand(*band, m_y, height, 0, height);
        m_y += height;
    }
    return true;
}

bool TQuickRep::FinishPage(TQRPageTarget& target) {
    if (PageFooterBand.Enabled) {
        const int height = PageFooterBand.NeededHeight(m_context);
        PaintBand(PageFooterBand, BottomLimit(), height, 0, height);
    }
    // The painter belongs to the target's page and is not used after EndPage.
    m_painter = nullptr;
    if (!target.EndPage(m_pageCount)) return false;
    // When one page was asked for, the run ends here and emits no page signals.
    if (m_onlyPage) {
        m_pageDone = true;
        return true;
    }
    emit PageFinished(m_pageCount);
    if (OnEndPage) OnEndPage(m_pageCount);
    return true;
}

bool TQuickRep::NextPage(TQRPageTarget& target, bool summary, int sliceTop) {
    if (!FinishPage(target) || m_cancelled || m_pageDone) return false;
    // The next page records the current data mark, whether it starts inside the summary and at
    // which slice, so PrintPage can start again there.
    m_pageStart = TQRPageStart{m_pageCount + 1, m_dataMark, summary, sliceTop};
    return StartPage(target, false);
}

bool TQuickRep::PrintBand(TQRPageTarget& target, const TQRBand& band, int sliceTop) {
    // The summary band carries its flag into every page it continues onto.
    const int height = band.NeededHeight(m_context);
    const bool summary = &band == &SummaryBand;
    if (sliceTop == 0) {
        // A band that fits on a new page goes there whole; one taller than
        // any page starts here and goes on over the pages.
        if (m_y + height > BottomLimit() && m_y > m_contentTop &&
            m_contentTop + height <= BottomLimit()) {
            if (!NextPage(target, summary, 0)) return false;
        }
        if (m_y + height <= BottomLimit()) {
            PaintBand(band, m_y, height, 0, height);
            m_y += height;
            return true;
        }
    }
    // Taller than a page: printed in slices that end between text lines.
    std::vector<std::pair<int, int>> spans;
    for (const auto& item : band.Items)
        if (item->Enabled) item->LineSpans(spans, m_context);
    int done = sliceTop;
    while (done < height) {
        // There is always at least one row of room.
        const int room = std::max(1, BottomLimit() - m_y);
        int cut = std::min(room, height - done);
        // Headers and footer that fill the page leave no room: the rest
        // goes on this page rather than into endless one-pixel slices.
        if (BottomLimit() - m_y <= 0) cut = height - done;
        // A cut inside a line moves up to that line's top, but only to a line starting after done,
        // so each slice still goes forward. The loop runs again since the new cut may lie in
        // another line. Example: spans (24,39) and (38,53), done 0, cut 50: 50 moves to 38, then
        // to 24.
        if (done + cut < height) {
            bool moved = true;
            while (moved) {
                moved = false;
                for (const auto& [top, bottom] : spans)
                    if (top < done + cut && done + cut < bottom && top > done) {
                        cut = top - done;
                        moved = true;
                    }
            }
        }
        PaintBand(band, m_y, height, done, cut);
        m_y += cut;
        done += cut;
        // The next page goes on from the row where this slice ended.
        if (done < height && !NextPage(target, summary, done)) return false;
    }
    return true;
}

bool TQuickRep::NeedData() {
    // The mark read before the fetch is kept only when a record came, so m_dataMark stays at the
    // last record that was printed.
    const qint64 mark = OnMark ? OnMark() : 0;
    const bool more = OnNeedData ? OnNeedData() : false;
    if (more) m_dataMark = mark;
    return more;
}

TQuickRep::TResult TQuickRep::Produce(TQRPageTarget& target, const TQRRun& run,
                                      const TQRPageStart* page) {
    m_running = true;
    m_cancelled = false;
    m_failed = false;
    m_pageDone = false;
    // For one page m_pageCount starts one below it, so StartPage numbers that page right.
    m_onlyPage = page ? page->PageNumber : 0;
    m_pageCount = page ? page->PageNumber - 1 : 0;
    m_context = TQRPrintContext{m_pageCount + 1, run.Started};
    auto finish = [this](TResult result) {
        m_running = false;
        m_painter = nullptr;
        m_onlyPage = 0;
        return result;
    };
    // Stopped inside a band: the one page painted, cancelled, or failed.
    auto stopped = [&] {
        // Stopping because the one page asked for is done counts as finished.
        return finish(m_pageDone    ? TResult::Finished
                      : m_cancelled ? TResult::Cancelled
                                    : TResult::Failed);
    };
    // The first data request fills what every page shows (the title and the
    // column header), so a page painted again makes it too.
    if (page && OnSeek) OnSeek(run.StartMark);
    m_dataMark = run.StartMark;
    bool more = NeedData();
    // A cancel during the first fetch ends the run before any page starts.
    if (m_cancelled) return finish(TResult::Cancelled);
    const bool first = !page || page->PageNumber == 1;
    bool summaryFirst = false;
    int slice = 0;
    if (!first) {
        // A later page seeks to its own mark, fetches the record it starts with and takes up the
        // summary flag and slice it was left at.
        OnSeek(page->Mark);
        m_dataMark = page->Mark;
        more = NeedData();
        summaryFirst = page->Summary;
        slice = page->SliceTop;
    }
    m_pageStart = TQRPageStart{m_pageCount + 1, m_dataMark, summaryFirst, slice};
    // The first page produced records its own start before it is painted.
    if (!StartPage(target, first)) return finish(TResult::Failed);
    if (!summaryFirst) {
        while (more && !m_cancelled) {
            if (!PrintBand(target, DetailBand, slice)) return stopped();
            // The slice applies only to the first band of the run; every later band starts whole.
            slice = 0;
            // Painting a page again happens inside a paint event: no events.
            if (OnProgress && !m_onlyPage) OnProgress();
            if (m_cancelled) break;
            more = NeedData();
        }
        if (m_cancelled) return finish(TResult::Cancelled);
    }
    // The summary starts at the recorded slice only when the page began inside it.
    if (SummaryBand.Enabled && !PrintBand(target, SummaryBand, summaryFirst ? slice : 0))
        return stopped();
    // The last page gets its footer like every other.
    if (!FinishPage(target)) return finish(TResult::Failed);
    return finish(TResult::Finished);
}

TQuickRep::TResult TQuickRep::Generate(TQRPageTarget& target) {
    // The start mark and time are kept, so a page painted again starts the data at the same place
    // and prints the same date and time.
    m_run = TQRRun{OnMark ? OnMark() : 0, Clock().Now()};
    return Produce(target, m_run, nullptr);
}

bool TQuickRep::PrintPage(const TQRRun& run, const TQRPageStart& page, QPainter& painter) {
    // Refused while a run is going, for a number below 1, and for any later page when the data
    // cannot be sought.
    if (m_running || page.PageNumber < 1 || (page.PageNumber > 1 && !OnSeek)) return false;
    TQROnePageTarget target(painter);
    return Produce(target, run, &page) == TResult::Finished;
}

// ---- Fonts ----

QString ResolveFontFamily(const QString& family) {
    if (QFontDatabase::hasFamily(family)) return family;
    // Stand-ins with the same character widths, so columns keep their fit.
    static const std::pair<const char*, const char*> substitutes[] = {
        {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
    };
    // A name is swapped only when it matches, whatever its case, and the substitute is installed;
    // otherwise the family is returned as given.
    for (const auto& [name, substitute] : substitutes)
        if (family.compare(QLatin1String(name), Qt::CaseInsensitive) == 0 &&
            QFontDatabase::hasFamily(QLatin1String(substitute)))
            return QLatin1String(substitute);
    return family;
}

QFont ReportFont(const QString& family, int pixelHeight, bool bold, bool italic, bool underline,
                 bool strikeOut) {
    QFont font(ResolveFontFamily(family));
    // The pixel size is at least 1.
    font.setPixelSize(std::max(1, pixelHeight));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
    // Unhinted outlines measure the same on the screen and on paper.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

TPrintDialogFunction& ReportPrintDialog() {
    // The dialog is returned by reference, so assigning to it replaces the dialog every caller
    // gets.
    static TPrintDialogFunction dialog = [](QPrinter& printer, QWidget* parent,
                                            const QString& title) {
        QPrintDialog box(&printer, parent);
        if (!title.isEmpty()) box.setWindowTitle(title);
        // Choosing a printer prints nothing yet: its button says so.
        if (title == QLatin1String("Printer Setup"))
            if (auto* buttons = box.findChild<QDialogButtonBox*>())
                if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
                    ok->setText(QStringLiteral("OK"));
        return box.exec() == QDialog::Accepted;
    };
    return dialog;
}
