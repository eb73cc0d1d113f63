// Readable gtest output for Qt's text types.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// Prints the list in braces, each item quoted, with a comma before all but the first: {"a", "b"}.
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << '}';
}

// Gives the full size but at most the first 200 bytes of content.
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << "QByteArray(" << b.size() << " bytes: \"" << b.left(200).toStdString() << "\")";
}
