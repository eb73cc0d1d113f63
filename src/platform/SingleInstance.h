// One running instance per user. The first start holds a lock and listens
// on a local socket in the user's private runtime folder; a second start
// writes its command line to a handover file there, tells the first the
// file's number through the socket, and exits before showing any window.
//
// The handover file: "Cartovane_Params" + n + ".tmp" (n from 1 to 9999) in
// the private folder, one absolute path per line, each ended by CR LF,
// created exclusively so that two second starts never share a file.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // folder: where the lock, the socket and handover files live; empty for
    // the user's private runtime folder (see PrivateRuntimeDir).
    explicit TSingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
    ~TSingleInstance() override;

    enum class TRole { First, Second, Failed };

    // Decides the role. First: the lock is held and the socket listens.
    // Second: a running instance answered; call HandOver() and exit.
    // Failed: neither: the folder is not the user's own private folder
    // (owned by the user, closed to others, not a link) or cannot be used
    // (no socket can be made there); run as a lone instance, holding
    // nothing that would turn later starts into second starts. Says so on
    // standard error.
    TRole Start();

    // Second start: makes relative parameters absolute, writes the handover
    // file (none without parameters) and sends its number (0 for a plain
    // "restore"). True when the running instance received the message.
    bool HandOver(const QStringList& parameters, int timeoutMs = 5000);

    // First start: reads the handover file with number n, deletes it and
    // returns its lines. Empty when the file is missing.
    QStringList ReadHandover(int n) const;

    QString Folder() const { return m_folder; }
    // Where the system names this process's open descriptors; the socket is
    // reached through it (see SocketName). A system without /proc has none:
    // tests name a missing folder to stand for one. Set before Start().
    void SetDescriptorFolder(const QString& folder) { m_descriptorFolder = folder; }
    QString HandoverFileName(int n) const;

    // $XDG_RUNTIME_DIR/cartovane when it is private, else a 0700 folder of
    // the program under the temporary folder. Created when missing; empty
    // when neither place holds a folder of this user's closed to others.
    static QString PrivateRuntimeDir();

signals:
    // A second start asked to restore the window (n == 0) and, for n > 0,
    // to open the catalogs of handover file n. Emitted from the event loop,
    // never from inside the socket's own handlers.
    void HandoverReceived(int n);

private:
    void OnNewConnection();
    void ReadMessages(QLocalSocket* socket);
    QString SocketName() const;

    QString m_folder;
    QString m_descriptorFolder = QStringLiteral("/proc/self/fd");
    // The folder, opened once its owner and mode have been checked (-1
    // before Start()): the socket is reached through it.
    int m_folderFd = -1;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
