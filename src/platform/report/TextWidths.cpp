/*
 * Computes one-line text widths in one font by adding up each character's advance and the kerning
 * of each neighbouring pair, both taken from tables measured through QFontMetricsF and
 * QTextLayout. Texts outside those tables are measured whole and cached. The constructor fills the
 * advance table and marks every kerning as not measured. Width walks the text, fetching a pair's
 * kerning through Kerning the first time it is needed. It hands the whole text to Measured as soon
 * as a character falls outside the table or a pair is drawn as one glyph.
 */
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
    for (int c = 0; c < Count; ++c)
        m_advance[size_t(c)] = m_metrics.horizontalAdvance(QString(QChar(First + c)));
    m_kerning.fill(Unknown);
}

double TTextWidths::Kerning(int a, int b) {
    double& kerning = m_kerning[size_t(a * Count + b)];
    if (kerning != Unknown) return kerning;
    const QChar chars[2] = {QChar(First + a), QChar(First + b)};
    const QString pair(chars, 2);
    QTextLayout layout(pair, m_font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        glyphs += run.glyphIndexes().size();
    // With two glyphs, the pair's own advance minus both single advances is the kerning: a pair
    // measuring 14.5 with advances 8 and 7 gives -0.5. NaN marks a ligature and is stored, so each
    // pair is laid out only once.
    kerning = glyphs == 2
                  ? m_metrics.horizontalAdvance(pair) - m_advance[size_t(a)] - m_advance[size_t(b)]
                  : std::numeric_limits<double>::quiet_NaN();
    return kerning;
}

double TTextWidths::Measured(const QString& text) {
    if (text.contains(u'\r') || text.contains(u'\n'))
        return std::numeric_limits<double>::quiet_NaN();
    if (const auto found = m_measured.constFind(text); found != m_measured.constEnd())
        return *found;
    // The cache is emptied all at once rather than trimmed, so its size never passes
    // MeasuredLimit.
    if (m_measured.size() >= MeasuredLimit) m_measured.clear();
    const double width = m_metrics.horizontalAdvance(text);
    m_measured.insert(text, width);
    return width;
}

double TTextWidths::Width(const QString& text) {
    const QChar* chars = text.constData();
    double width = 0;
    unsigned previous = Count; // none yet
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        // The unsigned subtraction wraps characters below First to huge values, so this one
        // comparison sends control characters and non-ASCII text alike to Measured.
        const unsigned c = unsigned(chars[i].unicode()) - First;
        if (c >= unsigned(Count)) return Measured(text);
        width += m_advance[c];
        if (previous < unsigned(Count)) {
            double kerning = m_kerning[previous * Count + c];
            if (kerning == Unknown) kerning = Kerning(int(previous), int(c));
            if (std::isnan(kerning)) return Measured(text);
            width += kerning;
        }
        previous = c;
    }
    return width;
}
