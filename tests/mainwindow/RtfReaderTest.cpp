/*
 * Tests ReadRtf, which turns an RTF byte string into runs of text with bold, italic and underline
 * flags, and LooksLikeRtf. Marked flattens the runs into one string with tags, so each case
 * compares against a single expected string. The cases cover control words, escapes, code pages,
 * Unicode escapes, skipped groups and malformed or deeply nested input.
 */
#include "mainwindow/RtfReader.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The runs as one text with marks: [b]...[/b] around bold runs, and so on.
QString Marked(const std::vector<TRtfRun>& runs) {
    QString out;
    // Underline is wrapped innermost and bold outermost, so a bold italic run reads
    // [b][i]x[/i][/b]. Each run gets its own tags.
    for (const TRtfRun& run : runs) {
        QString text = run.Text;
        if (run.Underline) text = "[u]" + text + "[/u]";
        if (run.Italic) text = "[i]" + text + "[/i]";
        if (run.Bold) text = "[b]" + text + "[/b]";
        out += text;
    }
    return out;
}

QString Read(const char* rtf) {
    return Marked(ReadRtf(QByteArray(rtf)));
}

} // namespace

TEST(RtfReader, ShowsTextAndLooksAndSkipsTables) {
    struct Case {
        const char* rtf;
        const char* shown;
    };
    const Case cases[] = {
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
         "Hello {\\b bold} world\\par next}",
         "Hello [b]bold[/b] world\nnext"},
        {"{\\rtf1 \\i on\\i0  off \\ul under\\ulnone  plain}", "[i]on[/i] off [u]under[/u] plain"},
        {"{\\rtf1 \\b\\i both\\plain  none}", "[b][i]both[/i][/b] none"},
        {"{\\rtf1 caf\\'e9 \\'80}", "caf\u00e9 \u20ac"},
        {"{\\rtf1\\ansicpg1251 \\'e0}", "\u0430"},
        {"{\\rtf1 \\u8364?x \\u-3913?z \\uc2\\u8364??y}", "\u20acx \uf0b7z \u20acy"},
        {"{\\rtf1 \\{braces\\} and \\\\ slash}", "{braces} and \\ slash"},
        {"{\\rtf1 a\\tab b\\line c}", "a\tb\nc"},
        {"{\\rtf1 {\\*\\unknowndest hidden}shown{\\info{\\title t}}}", "shown"},
        {"{\\rtf1 {\\pict\\pngblip 89504e47}after}", "after"},
        {"{\\rtf1 raw\r\nlines}", "rawlines"},
        {"{\\rtf1 \\emdash\\bullet}", "\u2014\u2022"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.rtf), QString::fromUtf8(c.shown)) << c.rtf;
}

TEST(RtfReader, MalformedInputShowsWhatIsSound) {
    // Unbalanced braces, cut escapes, huge numbers, control words at the end.
    EXPECT_EQ(Read("}}}{\\rtf1 a{{{b"), "ab");
    EXPECT_EQ(Read("{\\rtf1 x\\'"), "x");
    EXPECT_EQ(Read("{\\rtf1 x\\'4"), "x4");
    EXPECT_EQ(Read("{\\rtf1 \\b99999999999999999999999 big}"), "[b]big[/b]");
    EXPECT_EQ(Read("{\\rtf1 \\u99999999999 q}"), QString(QChar(0xFFFD)));
    // \bin with a huge count takes the rest of the input as binary, so nothing shows.
    EXPECT_EQ(Read("{\\rtf1 \\bin99999999999 tail"), "");
    EXPECT_EQ(Read("{\\rtf1 end\\"), "end");

    // Nesting far deeper than any real file: text still shows, in order.
    QByteArray deep = "{\\rtf1 ";
    // Bold is set inside the innermost group, so it ends as those groups close and " out" is
    // plain.
    deep += QByteArray(200000, '{') + "\\b deep" + QByteArray(200000, '}') + " out}";
    EXPECT_EQ(Marked(ReadRtf(deep)), "[b]deep[/b] out");
}

TEST(RtfReader, RecognisesRichText) {
    EXPECT_TRUE(LooksLikeRtf("{\\rtf1 x}"));
    // Text that merely contains the header later on is not recognised.
    EXPECT_FALSE(LooksLikeRtf("plain {\\rtf1"));
}
