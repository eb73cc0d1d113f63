// One report page as the preview keeps it: the painter calls that produced
// it, recorded in report pixels and played back onto a screen painter at any
// zoom.
//
// Text is kept as text with its font and baseline, and played back by
// drawing that text at that baseline, just as it was painted onto paper. A
// general picture format lays a recorded text run out again from the top of
// its first font, so a run drawn in a fallback font (CJK names in a Latin
// report font) comes back lower than its neighbours; this page does not.
#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <QTransform>

#include <memory>
#include <vector>

class QPainter;
class TReportPageEngine;

class TReportPage {
public:
    TReportPage();
    // Copies share the recording.
    TReportPage(const TReportPage&) = default;
    TReportPage& operator=(const TReportPage&) = default;
    ~TReportPage();

    bool IsEmpty() const;
    // Paints the page onto painter in the painter's current coordinates
    // (report pixels, as recorded).
    void Play(QPainter& painter) const;

    // The recording's parts, shared by the recorder.
    struct TState {
        QTransform Transform;
        QPen Pen;
        QBrush Brush;
        bool Clipped = false;
        QPainterPath Clip; // in page coordinates
    };
    enum class TOpKind : uint8_t {
        Text,
        Path,
        Polygon,
        Polyline,
        Lines,
        Rects,
        Ellipse,
        Pixmap,
        Image
    };
    struct TOp {
        TOpKind Kind = TOpKind::Path;
        Qt::FillRule Fill = Qt::OddEvenFill;
        int State = 0;
        int Font = -1;
        QPointF At;
        QRectF Rect;
        QRectF Source;
        QString Text;
        QPolygonF Points;
        QPainterPath Path;
        QPixmap Pixmap;
        QImage Image;
    };
    struct TData {
        std::vector<TState> States;
        std::vector<QFont> Fonts;
        std::vector<TOp> Ops;
    };

private:
    friend class TReportPageRecorder;
    std::shared_ptr<const TData> m_data;
};

// The device a page is painted onto while the report is produced: begin a
// painter on it, paint, end the painter, then take the page.
class TReportPageRecorder final : public QPaintDevice {
public:
    TReportPageRecorder();
    ~TReportPageRecorder() override;
    QPaintEngine* paintEngine() const override;
    // The page painted since the last Take; the recorder starts afresh.
    TReportPage Take();

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    std::unique_ptr<TReportPageEngine> m_engine;
};
