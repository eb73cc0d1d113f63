// The report writer's preview control: shows one page at a zoom (per cent,
// 100 = one report pixel per screen pixel), or fitted to the whole page or
// the full width, on a grey desk with scroll bars. Pages are added while the
// report is produced; the control keeps only where each starts and has the
// page shown painted by PagePainter, so a report of any length costs a few
// bytes a page.
#pragma once

#include "platform/report/ReportWriter.h"

#include <QScrollArea>

#include <functional>
#include <vector>

class TQRPreviewPage;

class TQRPreview : public QScrollArea {
    Q_OBJECT
public:
    explicit TQRPreview(QWidget* parent = nullptr);
    ~TQRPreview() override;

    enum class TZoomMode { Percent, FitPage, FitWidth };

    void AddPage(const TQRPageStart& page);
    // Forgets every page (the report is released).
    void Clear();
    int PageCount() const { return int(m_pages.size()); }
    const std::vector<TQRPageStart>& Pages() const { return m_pages; }
    // Paints a page onto a painter set up in report pixels.
    std::function<void(QPainter& painter, const TQRPageStart& page)> PagePainter;
    // Paints page (1-based) through PagePainter; nothing when there is none.
    void PaintPage(QPainter& painter, int page) const;

    // The page shown, 1-based; 0 while there is none.
    int PageNumber() const { return m_page; }
    void SetPageNumber(int page);

    // The paper's size in report pixels (every page has the same).
    void SetPaperSize(const QSizeF& pixels);
    QSizeF PaperSize() const { return m_paper; }

    int Zoom() const { return m_zoom; }
    void SetZoom(int percent);
    void ZoomToFit();
    void ZoomToWidth();
    TZoomMode ZoomMode() const { return m_mode; }
    // Applies the fit again after a resize.
    void ReapplyFit();

signals:
    // A click on the page: the left button zooms in, the right out.
    void PageClicked(Qt::MouseButton button);
    void PageChanged(int page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TQRPreviewPage;
    void UpdatePageWidget();

    std::vector<TQRPageStart> m_pages;
    QSizeF m_paper{794, 1123}; // A4 portrait
    int m_page = 0;
    int m_zoom = 100;
    TZoomMode m_mode = TZoomMode::Percent;
    TQRPreviewPage* m_pageWidget = nullptr;
};
