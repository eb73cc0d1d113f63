#include "platform/report/TextWidths.h"

#include <QGlyphRun>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace {
// Not measured yet (a real width is never infinite).
constexpr double Unknown = std::numeric_limits<double>::infinity();
// Texts remembered at most; then the memory starts afresh.
constexpr int MeasuredLimit = 4096;
} // namespace

TTextWidths::TTextWidths(const QFont& font) : m_font(font), m_metrics(font) {
    m_advance.fill(Unknown);
    m_kerning.fill(Unknown);
}

double TTextWidths::Advance(int c) {
    double& advance = m_advance[size_t(c - First)];
    if (advance == Unknown) advance = m_metrics.horizontalAdvance(QString(QChar(c)));
    return advance;
}

double TTextWidths::Kerning(int a, int b) {
    double& kerning = m_kerning[size_t((a - First) * Count + (b - First))];
    if (kerning != Unknown) return kerning;
    const QChar chars[2] = {QChar(a), QChar(b)};
    const QString pair(chars, 2);
    QTextLayout layout(pair, m_font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        glyphs += run.glyphIndexes().size();
    kerning = glyphs == 2 ? m_metrics.horizontalAdvance(pair) - Advance(a) - Advance(b)
                          : std::numeric_limits<double>::quiet_NaN();
    return kerning;
}

double TTextWidths::Measured(const QString& text) {
    if (const auto found = m_measured.constFind(text); found != m_measured.constEnd())
        return *found;
    if (m_measured.size() >= MeasuredLimit) m_measured.clear();
    const double width = m_metrics.horizontalAdvance(text);
    m_measured.insert(text, width);
    return width;
}

double TTextWidths::Width(const QString& text) {
    double width = 0;
    int previous = -1;
    for (const QChar ch : text) {
        const int c = ch.unicode();
        if (c < First || c >= First + Count) return Measured(text);
        width += Advance(c);
        if (previous >= 0) {
            const double kerning = Kerning(previous, c);
            if (std::isnan(kerning)) return Measured(text);
            width += kerning;
        }
        previous = c;
    }
    return width;
}
