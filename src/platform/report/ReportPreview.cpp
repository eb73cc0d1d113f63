/*
 * A scroll area that shows one report page at a time. A TQRPreviewPage child, sized to the paper
 * at the current zoom, paints a white sheet and asks the preview's PagePainter to draw the page
 * shown, in report pixels. The preview keeps only each page's TQRPageStart. AddPage, SetPageNumber
 * and the zoom setters change m_page, m_zoom or m_mode and then resize or repaint the child. In
 * the two fit modes the zoom is worked out again from the viewport on every resize and paper
 * change.
 */
#include "platform/report/ReportPreview.h"

#include "platform/report/ReportWriter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
constexpr int DeskMargin = 10; // grey border around the paper, in screen pixels
}

// The paper on the desk: white, with a thin frame and the page's drawing.
class TQRPreviewPage final : public QWidget {
public:
    explicit TQRPreviewPage(TQRPreview* preview) : QWidget(preview), m_preview(preview) {
        // paintEvent fills the paper itself, and the area around it is the scroll area's dark
        // desk.
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const double scale = m_preview->m_zoom / 100.0;
        const QRectF paper(0, 0, m_preview->m_paper.width() * scale,
                           m_preview->m_paper.height() * scale);
        p.fillRect(paper, Qt::white);
        p.setPen(Qt::black);
        // The widget is the paper's size rounded up, so the frame is drawn one pixel in to stay
        // inside it.
        p.drawRect(paper.adjusted(0, 0, -1, -1));
        const int page = m_preview->m_page;
        // With no page, or a number out of range, the blank paper is shown.
        if (page < 1 || page > m_preview->PageCount()) return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The clip is set in widget pixels before scaling, so nothing the page draws spills past
        // the paper.
        p.setClipRect(paper);
        p.scale(scale, scale);
        m_preview->PaintPage(p, page);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Other buttons are ignored.
        if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
            emit m_preview->PageClicked(event->button());
    }

private:
    TQRPreview* m_preview;
};

TQRPreview::TQRPreview(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("QRPreview"));
    setBackgroundRole(QPalette::Dark);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_pageWidget = new TQRPreviewPage(this);
    setWidget(m_pageWidget);
    // The page widget keeps its own size, the paper at the zoom, so scroll bars appear once it
    // outgrows the viewport.
    setWidgetResizable(false);
    UpdatePageWidget();
}

TQRPreview::~TQRPreview() = default;

void TQRPreview::AddPage(const TQRPageStart& page) {
    m_pages.push_back(page);
    // The first page added is shown at once; later pages leave the page shown alone.
    if (m_page == 0) SetPageNumber(1);
}

void TQRPreview::Clear() {
    m_pages.clear();
    // The vector's memory is released too; m_page is set directly, so no PageChanged is emitted.
    m_pages.shrink_to_fit();
    m_page = 0;
    m_pageWidget->update();
}

void TQRPreview::PaintPage(QPainter& painter, int page) const {
    if (page < 1 || page > PageCount() || !PagePainter) return;
    PagePainter(painter, m_pages[size_t(page - 1)]);
}

void TQRPreview::SetPageNumber(int page) {
    // With no pages the range is 0 to 0; with 5 pages, 9 becomes 5 and 0 becomes 1.
    page = std::clamp(page, PageCount() > 0 ? 1 : 0, PageCount());
    if (page == m_page) return;
    m_page = page;
    // A new page is read from its top.
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    m_pageWidget->update();
    emit PageChanged(page);
}

void TQRPreview::SetPaperSize(const QSizeF& pixels) {
    // An empty size is ignored, which also keeps ReapplyFit from dividing by zero.
    if (pixels.isEmpty()) return;
    m_paper = pixels;
    ReapplyFit();
    UpdatePageWidget();
}

void TQRPreview::SetZoom(int percent) {
    m_mode = TZoomMode::Percent;
    m_zoom = std::clamp(percent, 1, 1000);
    UpdatePageWidget();
}

void TQRPreview::ZoomToFit() {
    m_mode = TZoomMode::FitPage;
    ReapplyFit();
}

void TQRPreview::ZoomToWidth() {
    m_mode = TZoomMode::FitWidth;
    ReapplyFit();
}

void TQRPreview::ReapplyFit() {
    if (m_mode == TZoomMode::Percent) return;
    const QSize view = maximumViewportSize() - QSize(2 * DeskMargin, 2 * DeskMargin);
    // Full width leaves room for the vertical scroll bar it will need.
    const double width =
        view.width() -
        (m_mode == TZoomMode::FitWidth ? verticalScrollBar()->sizeHint().width() : 0);
    // Example: a viewport 830 wide leaves 810; paper 794 wide gives 102%. In FitPage with 600
    // high, 580 × 100 / 1123 ≈ 51.6 is smaller, and the floor below gives 51.
    double zoom = width * 100.0 / m_paper.width();
    if (m_mode == TZoomMode::FitPage)
        zoom = std::min(zoom, view.height() * 100.0 / m_paper.height());
    m_zoom = std::clamp(int(std::floor(zoom)), 1, 1000);
    UpdatePageWidget();
}

void TQRPreview::UpdatePageWidget() {
    const double scale = m_zoom / 100.0;
    // Rounding up keeps the paper's fractional edge inside the widget.
    m_pageWidget->resize(int(std::ceil(m_paper.width() * scale)),
                         int(std::ceil(m_paper.height() * scale)));
    setViewportMargins(0, 0, 0, 0);
    m_pageWidget->update();
}

void TQRPreview::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Each resize fits again; in Percent mode ReapplyFit returns at once.
    ReapplyFit();
}
