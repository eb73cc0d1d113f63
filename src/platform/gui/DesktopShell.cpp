#include "platform/gui/DesktopShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>

bool TDesktopShell::OpenTarget(const QString& target) {
    if (target.isEmpty()) return false;
    // A path is a local file; anything with a scheme ("https:", "mailto:")
    // is a link. A bare "www." address gets the web's scheme.
    QUrl url;
    if (QDir::isAbsolutePath(target))
        url = QUrl::fromLocalFile(target);
    else if (target.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        url = QUrl(QLatin1String("https://") + target);
    else
        url = QUrl(target);
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
}

bool TDesktopShell::StartProgram(const QString& program, const QStringList& arguments) {
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, arguments);
}
