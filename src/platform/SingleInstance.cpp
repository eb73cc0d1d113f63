#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kHandoverPrefix[] = "Cartovane_Params";

// True for a folder that this user owns and no one else may enter. Anything
// else at that place may hold another user's lock or socket, which would
// take the hand-over.
bool IsPrivate(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

// The same for a path, which must not be a link to such a folder.
bool IsPrivateDir(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && IsPrivate(st);
}

// Opens the folder when it is private (and no link), -1 otherwise. Checked
// on the open descriptor, so that what is used is what was checked. The
// descriptor only names the folder: a private folder need not be readable
// (mode 0300) to hold the lock, the socket and the handover files.
int OpenPrivateDir(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) == 0 && IsPrivate(st)) return fd;
    ::close(fd);
    return -1;
}

// Makes the folder when it is missing; true when it is private. A folder
// found open to others is not repaired: what others placed in it meanwhile
// would stay.
bool MakePrivateDir(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) return false;
    return IsPrivateDir(path);
}

} // namespace

TSingleInstance::TSingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(folder.isEmpty() ? PrivateRuntimeDir() : folder) {}

TSingleInstance::~TSingleInstance() {
    // The server goes first: it may remove its socket through the folder.
    delete m_server;
    if (m_folderFd >= 0) ::close(m_folderFd);
}

QString TSingleInstance::PrivateRuntimeDir() {
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(QString::fromLocal8Bit(xdg)).isDir()) {
        const QString dir = QString::fromLocal8Bit(xdg) + QStringLiteral("/cartovane");
        if (MakePrivateDir(dir)) return dir;
    }
    const QString dir =
        QDir::tempPath() + QStringLiteral("/cartovane-") + QString::number(::getuid());
    if (MakePrivateDir(dir)) return dir;
    return QString();
}

QString TSingleInstance::SocketName() const {
    // A socket's address holds 107 bytes, fewer than a runtime or temporary
    // folder's path may take. The socket is named through this process's
    // own descriptor of the folder instead, a few bytes that lead to the
    // folder that was checked; the folder's path serves only where /proc is
    // missing.
    if (m_folderFd >= 0) {
        const QString viaFd = m_descriptorFolder + QLatin1Char('/') + QString::number(m_folderFd);
        if (QFileInfo(viaFd).isDir()) return viaFd + QStringLiteral("/instance.socket");
    }
    return m_folder + QStringLiteral("/instance.socket");
}

QString TSingleInstance::HandoverFileName(int n) const {
    return m_folder + QLatin1Char('/') + QLatin1String(kHandoverPrefix) + QString::number(n) +
           QStringLiteral(".tmp");
}

TSingleInstance::TRole TSingleInstance::Start() {
    if (m_folderFd < 0 && !m_folder.isEmpty()) m_folderFd = OpenPrivateDir(m_folder);
    if (m_folderFd < 0) {
        const QByteArray where = m_folder.isEmpty()
                                     ? QByteArray("the runtime or the temporary folder")
                                     : QFile::encodeName(m_folder);
        std::fprintf(stderr,
                     "Cartovane?: no private folder for the single-instance hand-over in %s; "
                     "running as a lone instance.\n",
                     where.constData());
        return TRole::Failed;
    }
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/instance.lock"));
    m_lock->setStaleLockTime(0); // held for the whole run; stale only when its process is gone
    if (m_lock->tryLock(0)) {
        // We are first: a socket left by a crashed run is ours to replace.
        QLocalServer::removeServer(SocketName());
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server->listen(SocketName())) {
            // No second start could reach this one: held, the lock would
            // make each of them a second start that cannot hand over.
            std::fprintf(stderr,
                         "Cartovane?: cannot listen for second starts in %s (%s); running as a "
                         "lone instance.\n",
                         QFile::encodeName(m_folder).constData(),
                         m_server->errorString().toLocal8Bit().constData());
            delete m_server;
            m_server = nullptr;
            m_lock.reset();
            return TRole::Failed;
        }
        connect(m_server, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
        return TRole::First;
    }
    m_lock.reset();
    return TRole::Second;
}

bool TSingleInstance::HandOver(const QStringList& parameters, int timeoutMs) {
    int n = 0;
    if (!parameters.isEmpty()) {
        QByteArray contents;
        for (const QString& p : parameters)
            contents += QFile::encodeName(QFileInfo(p).absoluteFilePath()) + "\r\n";
        // Exclusive creation: a number already taken by another second start
        // is skipped, never overwritten.
        for (int attempt = 0; attempt < 100 && n == 0; ++attempt) {
            const int candidate = int(QRandomGenerator::global()->bounded(9999)) + 1;
            const QByteArray name = QFile::encodeName(HandoverFileName(candidate));
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) continue;
            const bool written = ::write(fd, contents.constData(), size_t(contents.size())) ==
                                 ssize_t(contents.size());
            ::close(fd);
            if (!written) {
                ::unlink(name.constData());
                return false;
            }
            n = candidate;
        }
        if (n == 0) return false;
    }
    // The first instance may still be starting: try to reach it for a while.
    QLocalSocket socket;
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        socket.connectToServer(SocketName());
        if (socket.waitForConnected(100)) break;
        QThread::msleep(100);
    }
    bool sent = false;
    if (socket.state() == QLocalSocket::ConnectedState) {
        socket.write(QByteArray::number(n) + '\n');
        sent = socket.waitForBytesWritten(timeoutMs);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    }
    if (!sent && n > 0) QFile::remove(HandoverFileName(n));
    return sent;
}

QStringList TSingleInstance::ReadHandover(int n) const {
    if (n < 1 || n > 9999) return {};
    QFile file(HandoverFileName(n));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray contents = file.readAll();
    file.close();
    file.remove();
    QStringList lines;
    for (QByteArray line : contents.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (!line.isEmpty()) lines << QFile::decodeName(line);
    }
    return lines;
}

void TSingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadMessages(socket); });
        // A message may still be buffered when the sender has gone.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            ReadMessages(socket);
            socket->deleteLater();
        });
    }
}

void TSingleInstance::ReadMessages(QLocalSocket* socket) {
    // Every complete message is read before anything acts on it, and the
    // receivers run once the socket's handler has returned: opening the
    // catalogs runs event loops of its own, in which this socket may close
    // and go.
    while (socket->canReadLine()) {
        bool ok = false;
        const int n = socket->readLine().trimmed().toInt(&ok);
        if (ok && n >= 0 && n <= 9999)
            QMetaObject::invokeMethod(
                this, [this, n] { emit HandoverReceived(n); }, Qt::QueuedConnection);
    }
}
