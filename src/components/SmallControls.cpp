/*
 * Provides three small controls: a tab widget that gives its tabs icons from a glyph list, an
 * object that turns option flags and track sizes into a window's minimum and maximum size, and a
 * slider with ticks below it. Each TMinMax setter stores its value and then calls Apply, so the
 * window's limits follow the last change.
 */
#include "components/SmallControls.h"

#include <QTabBar>
#include <QWidget>

#include <algorithm>

// ---------------------------------------------------------------------------
// Page control

TExPageControl::TExPageControl(QWidget* parent) : QTabWidget(parent) {}

void TExPageControl::SetGlyphs(const QList<QIcon>& glyphs) {
    m_glyphs = glyphs;
    UpdateGlyphs();
}

void TExPageControl::UpdateGlyphs() {
    for (int i = 0; i < count(); ++i) {
        int glyph = i;
        // The map may change the index: with three glyphs, an index of 5 or -1 leaves the tab with
        // no icon.
        if (OnGlyphMap) OnGlyphMap(this, i, glyph);
        setTabIcon(i, glyph >= 0 && glyph < m_glyphs.size() ? m_glyphs[glyph] : QIcon());
    }
}

void TExPageControl::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    // Inserting a tab shifts later indices, so all tabs are refreshed; with no glyphs set, tabs
    // keep the icons they were given.
    if (!m_glyphs.isEmpty()) UpdateGlyphs();
}

void TExPageControl::SetStyles(unsigned styles) {
    if (styles & tabRightJustify) styles |= tabMultiline;
    if (styles & tabLabelLeft) styles |= tabIconLeft;
    // Implied bits are added first, so 4 (right-justify) becomes 6 and compares equal to an
    // earlier 6.
    if (styles == m_styles) return;
    m_styles = styles;
    if ((styles & tabIconLeft) && m_tabWidth == 0) m_tabWidth = 100;
    setDocumentMode(styles & tabButton);
    ApplyTabWidth();
}

void TExPageControl::SetTabWidth(int width) {
    m_tabWidth = std::max(0, width);
    ApplyTabWidth();
}

void TExPageControl::ApplyTabWidth() {
    // Replaces the tab bar's whole style sheet; a width of 0 clears it.
    tabBar()->setStyleSheet(
        m_tabWidth > 0 ? QStringLiteral("QTabBar::tab { min-width: %1px; }").arg(m_tabWidth)
                       : QString());
}

// ---------------------------------------------------------------------------
// Window size limits

TMinMax::TMinMax(QWidget* form, unsigned options)
    : QObject(form), m_form(form), m_options(options) {
    Apply();
}

TMinMax::~TMinMax() = default;

void TMinMax::SetOptions(unsigned options) {
    m_options = options;
    Apply();
}

void TMinMax::SetMinTrackSize(const QSize& size) {
    m_minTrack = size.expandedTo(QSize(0, 0));
    Apply();
}

void TMinMax::SetMaxTrackSize(const QSize& size) {
    m_maxTrack = size.expandedTo(QSize(0, 0));
    Apply();
}

void TMinMax::Apply() {
    if (!m_form) return;
    if (!(m_options & opAllowResize)) {
        // setFixedSize pins both the minimum and the maximum to the current size.
        m_form->setFixedSize(m_form->size());
        return;
    }
    const QSize minimum = (m_options & opMinTrackSize) ? m_minTrack : QSize(0, 0);
    // A maximum of 0 in a direction means no limit there.
    QSize maximum(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (m_options & opMaxTrackSize) {
        // A maximum below the minimum is raised to it: a minimum of 300x150 and a MaxTrackSize of
        // 200x0 give a maximum width of 300 and no height limit.
        if (m_maxTrack.width() > 0) maximum.setWidth(std::max(m_maxTrack.width(), minimum.width()));
        if (m_maxTrack.height() > 0)
            maximum.setHeight(std::max(m_maxTrack.height(), minimum.height()));
    }
    m_form->setMinimumSize(minimum);
    m_form->setMaximumSize(maximum);
}

TMinMax* MakeFormLimits(QWidget* form, TLimitedWindow window) {
    struct TLimits {
        unsigned Options;
        QSize MinTrack;
    };
    static const TLimits limits[] = {
        {opAllowResize, QSize(610, 233)},                  // search
        {opAllowResize | opMinTrackSize, QSize(530, 230)}, // comparison
        {opAllowResize | opMinTrackSize, QSize(300, 150)}, // user list
        {opAllowResize, QSize(0, 0)},                      // description assistant
        {opAllowResize | opMinTrackSize, QSize(0, 0)},     // preview
    };
    // Rows follow the order of TLimitedWindow. The search row stores 610x233 but lacks
    // opMinTrackSize, so Apply ignores that size until the options change.
    const TLimits& l = limits[int(window)];
    auto* minMax = new TMinMax(form, l.Options);
    minMax->SetMinTrackSize(l.MinTrack);
    return minMax;
}

// ---------------------------------------------------------------------------

TrhTrackBar::TrhTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::TicksBelow);
    setPageStep(1);
}
