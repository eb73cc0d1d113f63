/*
 * Records a page's painter calls and plays them back later. TReportPageRecorder is a paint device
 * that describes a 96 dpi canvas of 65536 pixels a side, and it hands TReportPageEngine to every
 * painter begun on it. The engine turns each draw call into a TOp appended to a shared TData. A
 * painter state is stored in States only when a draw follows a change, and each text font is
 * stored once in Fonts and referred to by index. Take gives the finished TData to a TReportPage
 * and starts a fresh one; Play draws the ops on any painter and sets a state only when an op's
 * index differs from the last one applied.
 */
#include "platform/report/ReportPage.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

#include <climits>
#include <cmath>

namespace {
// Report pixels: 96 per inch, on a canvas larger than any paper.
constexpr int RecorderDpi = 96;
// 65536 pixels at 96 per inch is about 17 m, so no edge of the device clips what a report paints.
constexpr int RecorderExtent = 1 << 16;
} // namespace

// Records every call in the page's data; the painter's state travels with
// each call as an index into the page's states.
class TReportPageEngine final : public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating transforms, clipping or brushes on the
    // engine's behalf, so calls arrive as the report made them.
    TReportPageEngine() : QPaintEngine(AllFeatures) { Reset(); }

    // The fresh default state is marked dirty, so the first op pushes it and gets state index 0.
    void Reset() {
        m_data = std::make_shared<TReportPage::TData>();
        m_state = TReportPage::TState{};
        m_stateDirty = true;
    }
    // The data is moved out and Reset makes new data, so painting after Take cannot change a page
    // already handed out.
    std::shared_ptr<const TReportPage::TData> Take() {
        std::shared_ptr<const TReportPage::TData> data = std::move(m_data);
        Reset();
        return data;
    }

    // Only the state is reset, not the data: several painter sessions before one Take all add to
    // the same page.
    bool begin(QPaintDevice*) override {
        m_state = TReportPage::TState{};
        m_stateDirty = true;
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return User; }

    // QPainter reports only what changed; m_state gathers the changes, and any change marks it
    // dirty so the next op pushes a new copy.
    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags flags = state.state();
        // The clip comes with the transform it was set under.
        if (flags & DirtyTransform) m_state.Transform = state.transform();
        if (flags & DirtyPen) m_state.Pen = state.pen();
        if (flags & DirtyBrush) m_state.Brush = state.brush();
        if (flags & DirtyClipEnabled) m_state.Clipped = state.isClipEnabled();
        if (flags & (DirtyClipPath | DirtyClipRegion)) {
            QPainterPath path;
            if (flags & DirtyClipPath)
                path = state.clipPath();
            else
                path.addRegion(state.clipRegion());
            // The transform is taken first above, so a clip that arrives with a new transform is
            // mapped by it. Example: a clip rect (0,0,10,10) set under a translation of (50,20) is
            // stored as (50,20,60,30) in page coordinates.
            path = m_state.Transform.map(path);
            switch (state.clipOperation()) {
            case Qt::NoClip:
                m_state.Clipped = false;
                m_state.Clip = QPainterPath();
                break;
            case Qt::ReplaceClip:
                m_state.Clipped = true;
                m_state.Clip = path;
                break;
            case Qt::IntersectClip:
                // Intersecting with no clip yet set simply takes the new path.
                m_state.Clip = m_state.Clipped ? m_state.Clip.intersected(path) : path;
                m_state.Clipped = true;
                break;
            }
        }
        m_stateDirty = true;
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        // Underline and strike-out reach the engine as lines of their own.
        QFont font = item.font();
        // Only the decoration flags are cleared; family, size and style stay as painted, and the
        // text is stored at its baseline point p.
        font.setUnderline(false);
        font.setStrikeOut(false);
        font.setOverline(false);
        TReportPage::TOp& op = Add(TReportPage::TOpKind::Text);
        op.At = p;
        op.Text = item.text();
        op.Font = FontIndex(font);
    }
    void drawPath(const QPainterPath& path) override {
        Add(TReportPage::TOpKind::Path).Path = path;
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        // PolylineMode becomes a Polyline op; every other mode is a filled Polygon, with
        // WindingMode kept as winding fill and the rest recorded as odd-even.
        TReportPage::TOp& op = Add(mode == PolylineMode ? TReportPage::TOpKind::Polyline
                                                        : TReportPage::TOpKind::Polygon);
        op.Points = QPolygonF(QList<QPointF>(points, points + count));
        op.Fill = mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill;
    }
    void drawLines(const QLineF* lines, int count) override {
        // Each line is stored as two consecutive points; Play reads them back in pairs.
        TReportPage::TOp& op = Add(TReportPage::TOpKind::Lines);
        for (int i = 0; i < count; ++i)
            op.Points << lines[i].p1() << lines[i].p2();
    }
    void drawRects(const QRectF* rects, int count) override {
        // Each rect is stored as its top-left and bottom-right points, read back in pairs by Play.
        TReportPage::TOp& op = Add(TReportPage::TOpKind::Rects);
        for (int i = 0; i < count; ++i)
            op.Points << rects[i].topLeft() << rects[i].bottomRight();
    }
    void drawEllipse(const QRectF& rect) override {
        Add(TReportPage::TOpKind::Ellipse).Rect = rect;
    }
    void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) override {
        TReportPage::TOp& op = Add(TReportPage::TOpKind::Pixmap);
        op.Rect = rect;
        op.Source = source;
        op.Pixmap = pixmap;
    }
    void drawImage(const QRectF& rect, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override {
        TReportPage::TOp& op = Add(TReportPage::TOpKind::Image);
        op.Rect = rect;
        op.Source = source;
        op.Image = image;
    }

private:
    // A state is pushed only when it changed since the last op, so ops in a row share an index.
    // Example: after begin, set a pen, draw two lines, set a brush, draw a rect: States has 2
    // entries and the ops get 0, 0, 1. The returned reference stays valid only until the next Add,
    // so each draw call fills its op at once.
    TReportPage::TOp& Add(TReportPage::TOpKind kind) {
        if (m_stateDirty) {
            m_data->States.push_back(m_state);
            m_stateDirty = false;
        }
        TReportPage::TOp& op = m_data->Ops.emplace_back();
        op.Kind = kind;
        op.State = int(m_data->States.size()) - 1;
        return op;
    }
    // A page uses a handful of fonts: each is kept once.
    int FontIndex(const QFont& font) {
        auto& fonts = m_data->Fonts;
        // The search runs from the end, where the font just used is most likely to be.
        for (int i = int(fonts.size()) - 1; i >= 0; --i)
            if (fonts[size_t(i)] == font) return i;
        fonts.push_back(font);
        return int(fonts.size()) - 1;
    }

    std::shared_ptr<TReportPage::TData> m_data;
    TReportPage::TState m_state;
    bool m_stateDirty = true;
};

TReportPage::TReportPage() = default;
TReportPage::~TReportPage() = default;

bool TReportPage::IsEmpty() const {
    // A default-constructed page has no data and counts as empty.
    return !m_data || m_data->Ops.empty();
}

void TReportPage::Play(QPainter& painter) const {
    if (!m_data) return;
    // The caller's transform is read before any save, so recorded transforms are put in front of
    // it and the page follows the caller's zoom and offset.
    const QTransform base = painter.worldTransform();
    int applied = -1;
    // The outer save pairs with the final restore; each state change restores to the caller's
    // state and saves again, so one recorded clip never narrows the next.
    painter.save();
    for (const TOp& op : m_data->Ops) {
        if (op.State != applied) {
            // Each state starts from the caller's own (its clip included).
            painter.restore();
            painter.save();
            const TState& state = m_data->States[size_t(op.State)];
            // The clip is set before the recorded transform, under the caller's base alone, which
            // matches the page coordinates it was stored in; intersecting keeps it inside the
            // caller's own clip.
            if (state.Clipped) painter.setClipPath(state.Clip, Qt::IntersectClip);
            // With Qt's row-vector order the recorded transform applies first and the caller's
            // base after it.
            painter.setTransform(state.Transform * base);
            painter.setPen(state.Pen);
            painter.setBrush(state.Brush);
            applied = op.State;
        }
        switch (op.Kind) {
        case TOpKind::Text:
            // The font is not part of a recorded state, so each text op sets its own.
            painter.setFont(m_data->Fonts[size_t(op.Font)]);
            painter.drawText(op.At, op.Text);
            break;
        case TOpKind::Path:
            painter.drawPath(op.Path);
            break;
        case TOpKind::Polygon:
            painter.drawPolygon(op.Points, op.Fill);
            break;
        case TOpKind::Polyline:
            painter.drawPolyline(op.Points);
            break;
        case TOpKind::Lines:
            // Points are read in pairs; an odd last point is ignored.
            for (qsizetype i = 0; i + 1 < op.Points.size(); i += 2)
                painter.drawLine(op.Points[i], op.Points[i + 1]);
            break;
        case TOpKind::Rects:
            for (qsizetype i = 0; i + 1 < op.Points.size(); i += 2)
                painter.drawRect(QRectF(op.Points[i], op.Points[i + 1]));
            break;
        case TOpKind::Ellipse:
            painter.drawEllipse(op.Rect);
            break;
        case TOpKind::Pixmap:
            painter.drawPixmap(op.Rect, op.Pixmap, op.Source);
            break;
        case TOpKind::Image:
            painter.drawImage(op.Rect, op.Image, op.Source);
            break;
        }
    }
    painter.restore();
}

TReportPageRecorder::TReportPageRecorder() : m_engine(std::make_unique<TReportPageEngine>()) {}

TReportPageRecorder::~TReportPageRecorder() = default;

// The same engine serves every painter begun on this device, so a page's ops collect in one place
// until Take.
QPaintEngine* TReportPageRecorder::paintEngine() const {
    return m_engine.get();
}

TReportPage TReportPageRecorder::Take() {
    TReportPage page;
    page.m_data = m_engine->Take();
    return page;
}

// Painters measure fonts and lengths through these metrics, so the recording is in 96 dpi report
// pixels. Example: the size in mm is 65536 × 25.4 / 96 ≈ 17339.7, rounded to 17340.
int TReportPageRecorder::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth:
    case PdmHeight:
        return RecorderExtent;
    case PdmWidthMM:
    case PdmHeightMM:
        return int(std::lround(RecorderExtent * 25.4 / RecorderDpi));
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return RecorderDpi;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        // The ratio is 1, so the scaled value is 1 times Qt's scale factor.
        return int(QPaintDevice::devicePixelRatioFScale());
    }
    // Every metric not listed reports 0.
    return 0;
}
