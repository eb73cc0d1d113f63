// A small reader of rich-text files for the text viewer: text, paragraphs,
// bold, italic and underline, Unicode and hex escapes. Font, colour and style
// tables, pictures, objects and other destinations are skipped. Any bytes
// are taken: unbalanced braces, huge numbers and deep nesting end in text
// shown as far as it is sound, never in a crash or a hang.
//
// No widgets here: the viewer turns the runs into a document.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

struct TRtfRun {
    QString Text; // "\n" ends a paragraph, "\t" is a tab
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

// The runs of a rich-text file in order; neighbours with the same look are
// joined.
std::vector<TRtfRun> ReadRtf(const QByteArray& bytes);

// True when the bytes begin like a rich-text file ("{\rtf").
bool LooksLikeRtf(const QByteArray& bytes);
