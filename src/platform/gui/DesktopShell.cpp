#include "platform/gui/DesktopShell.h"

#include "platform/MediaNames.h"

#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long the desktop's opener may take to say it cannot open a target. An
// opener still running after that has started a program in front of it.
constexpr int OpenerAnswerMs = 1000;

// Opens url with the desktop's opener and waits for its answer: it fails at
// once when no program takes the target. The toolkit's own call reports
// success as soon as the opener starts, whatever it then says.
bool OpenWithOpener(const QString& opener, const QString& url) {
    // Not parented: an opener that keeps running (a program in front of it)
    // is left to run, also after the program ends.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url});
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
    if (!opener.isEmpty()) return OpenWithOpener(opener, url.toString());
    return QDesktopServices::openUrl(url);
}

bool TDesktopShell::StartProgram(const QString& program, const QStringList& arguments) {
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, arguments);
}

QString LocalPathUrl(const std::string& path) {
    const QByteArray bytes(path.data(), qsizetype(path.size()));
    return QLatin1String("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

bool TDesktopShell::OpenLocalPath(const std::string& path) {
    // A UTF-8 name goes as any other target; one that is not cannot be a
    // QString, so the opener gets its bytes inside the URL.
    if (IsValidUtf8(path)) return OpenTarget(QString::fromStdString(path));
    if (path.empty() || path[0] != '/') return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return false;
    return OpenWithOpener(opener, LocalPathUrl(path));
}

bool TDesktopShell::StartProgramWithFile(const QString& program, const std::string& file) {
    if (IsValidUtf8(file)) return StartProgram(program, {QString::fromStdString(file)});
    if (program.isEmpty()) return false;
    // The process library turns arguments into bytes through UTF-8, which
    // loses such a name: the program is started here, detached as the
    // library does it (a child that starts it and ends at once).
    const QString found =
        QDir::isAbsolutePath(program) ? program : QStandardPaths::findExecutable(program);
    if (found.isEmpty() || ::access(QFile::encodeName(found).constData(), X_OK) != 0) return false;
    QByteArray executable = QFile::encodeName(found);
    std::string argument = file;
    char* argv[] = {executable.data(), argument.data(), nullptr};
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
