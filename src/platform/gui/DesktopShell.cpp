#include "platform/gui/DesktopShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

// How long the desktop's opener may take to say it cannot open a target. An
// opener still running after that has started a program in front of it.
constexpr int OpenerAnswerMs = 1000;

// Opens url with the desktop's opener and waits for its answer: it fails at
// once when no program takes the target. The toolkit's own call reports
// success as soon as the opener starts, whatever it then says.
bool OpenWithOpener(const QString& opener, const QUrl& url) {
    // Not parented: an opener that keeps running (a program in front of it)
    // is left to run, also after the program ends.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.toString()});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(OpenerAnswerMs, &loop, &QEventLoop::quit);
    process->start();
    // The windows are painted meanwhile; the user's input waits.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (process->state() != QProcess::NotRunning) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 &&
                        process->error() == QProcess::UnknownError;
    process->deleteLater();
    return opened;
}

} // namespace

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
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) return OpenWithOpener(opener, url);
    return QDesktopServices::openUrl(url);
}

bool TDesktopShell::StartProgram(const QString& program, const QStringList& arguments) {
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, arguments);
}
