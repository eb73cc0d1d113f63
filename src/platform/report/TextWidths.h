// The widths of many one-line texts in one font, exactly as
// QFontMetricsF::horizontalAdvance gives them, at a fraction of its cost: a
// report measures every cell of its list, a million rows or more, before its
// first page, and Qt lays each text out anew (about a microsecond a text).
//
// A text of printable ASCII characters is as wide as the sum of its
// characters' advances and of the kerning between each pair of neighbours;
// both come from tables that Qt itself measured in this font (the pairs each
// the first time one is needed). A pair that the font draws as one glyph (a
// ligature such as "fi" or "ff") changes what its neighbours do, so a text
// holding one is measured by Qt, as is every text with other characters;
// those are remembered while they repeat (a folder path, a date).
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <array>

class TTextWidths {
public:
    explicit TTextWidths(const QFont& font);
    // The width of a text of one line; NaN for a text holding a line break.
    double Width(const QString& text);

private:
    static constexpr int First = 0x20, Count = 0x7F - 0x20; // printable ASCII
    // The kerning of a pair (indexes from First), or NaN for a pair the font
    // draws as one glyph.
    double Kerning(int a, int b);
    double Measured(const QString& text);

    QFont m_font;
    QFontMetricsF m_metrics;
    std::array<double, Count> m_advance;
    std::array<double, Count * Count> m_kerning;
    QHash<QString, double> m_measured;
};
