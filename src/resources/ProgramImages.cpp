#include "resources/ProgramImages.h"

#include <QFile>

QByteArray ProgramIconSvg() {
    QFile file(QString::fromLatin1(ProgramIconResource));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
