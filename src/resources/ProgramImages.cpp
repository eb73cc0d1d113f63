/*
 * Builds resource paths for the program's images from fixed prefixes plus a name or number, and
 * reads the icon's SVG bytes, giving an empty array when the resource cannot be opened.
 */
#include "resources/ProgramImages.h"

#include <QFile>

QByteArray ProgramIconSvg() {
    QFile file(QString::fromLatin1(ProgramIconResource));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString GlyphResource(const char* name) {
    return QStringLiteral(":/glyphs/") + QString::fromLatin1(name) + QStringLiteral(".svg");
}

QString MenuPictureResource(int n) {
    return QStringLiteral(":/glyphs/MENUPICT%1.svg").arg(n);
}

QString TabPictureResource(int n) {
    return QStringLiteral(":/glyphs/TABPICT1%1.svg").arg(n);
}
