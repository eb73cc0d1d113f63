#include "platform/report/TextWidths.h"

#include "platform/report/ReportWriter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <gtest/gtest.h>

// The quick widths are Qt's own, to the last fraction, in the report fonts
// and in fonts that draw ligatures ("fi", "ff") and kern widely: kerning
// pairs, ligatures, spaces, punctuation, characters beyond ASCII and texts
// measured again.
TEST(ReportTextWidths, EqualWhatQtMeasures) {
    const QStringList texts{
        QString(),
        QStringLiteral("a"),
        QStringLiteral("file_123456.dat"),
        QStringLiteral("AVATAR To Ty Yo WAVE LT P. F, r."),
        QStringLiteral("office affiliate fluff _exponential_backoff.py cdiff.pl"),
        QStringLiteral("report 2021 (final version, reviewed)_8311.docx"),
        QStringLiteral("4,250,730"),
        QStringLiteral("  leading and trailing  "),
        QStringLiteral("~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./"),
        QStringLiteral("M\u00FCller \u00E9t\u00E9 na\u00EFve"),
        QStringLiteral("\u540D\u524D.txt"),
        QStringLiteral("tab\there"),
        QStringLiteral("office affiliate fluff _exponential_backoff.py cdiff.pl"),
    };
    QStringList families{QStringLiteral("Arial"), QStringLiteral("Times New Roman"),
                         QStringLiteral("Courier New")};
    for (const QString& family : {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif")})
        if (QFontDatabase::hasFamily(family)) families << family;
    for (const QString& family : families)
        for (const bool bold : {false, true}) {
            const QFont font = ReportFont(family, 15, bold, !bold);
            const QFontMetricsF metrics(font);
            TTextWidths widths(font);
            for (const QString& text : texts)
                EXPECT_EQ(widths.Width(text), metrics.horizontalAdvance(text))
                    << family.toStdString() << " bold " << bold << ": " << text.toStdString();
        }
}
