#include "platform/SingleInstance.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QProcess* StartProbe(const QString& folder, const QStringList& params, const QString& cwd = {}) {
    auto* p = new QProcess;
    if (!cwd.isEmpty()) p->setWorkingDirectory(cwd);
    p->start(QStringLiteral(INSTANCE_PROBE), QStringList{folder} + params);
    return p;
}

// The same, run as the user uid (group gid) when that is not this process's.
QProcess* StartProbeAs(uid_t uid, gid_t gid, const QString& folder, const QStringList& params) {
    auto* p = new QProcess;
    if (uid != ::getuid())
        p->setChildProcessModifier([uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(3);
        });
    p->start(QStringLiteral(INSTANCE_PROBE), QStringList{folder} + params);
    return p;
}

// Puts an environment variable back as it was when the test is over.
class TEnvRestore {
public:
    explicit TEnvRestore(const char* name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name)) {}
    ~TEnvRestore() {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_value;
};

// Waits for a probe while this process keeps serving its socket.
QString Finish(QProcess* p) {
    for (int waited = 0; p->state() != QProcess::NotRunning && waited < 15000; waited += 10)
        QTest::qWait(10);
    const QString out = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
    delete p;
    return out;
}

} // namespace

TEST(SingleInstance, SecondStartsHandTheirCatalogsOver) {
    TTestDir dir;
    TSingleInstance first(dir.Path());
    ASSERT_EQ(first.Start(), TSingleInstance::TRole::First);
    QSignalSpy received(&first, &TSingleInstance::HandoverReceived);

    // Two second starts at the same moment; relative names become absolute
    // against the second start's own folder.
    QDir(dir.Path()).mkdir(QStringLiteral("cwd"));
    const QString cwd = dir.File(QStringLiteral("cwd"));
    QProcess* a = StartProbe(
        dir.Path(), {QStringLiteral("one.ctf"), QStringLiteral("/data/with space.ctf")}, cwd);
    QProcess* b = StartProbe(dir.Path(), {QStringLiteral("/x/two.ctf")});
    EXPECT_EQ(Finish(a), "second");
    EXPECT_EQ(Finish(b), "second");
    ASSERT_TRUE(PollUntil([&] { return received.count() == 2; }, 5000));

    QStringList all;
    for (const auto& args : received) {
        const int n = args.at(0).toInt();
        const QString file = first.HandoverFileName(n);
        ASSERT_TRUE(QFile::exists(file));
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(ReadAll(file).endsWith("\r\n"));
        all += first.ReadHandover(n);
        EXPECT_FALSE(QFile::exists(file)); // read once, then deleted
    }
    QStringList expected{QStringLiteral("/data/with space.ctf"), QStringLiteral("/x/two.ctf"),
                         cwd + QStringLiteral("/one.ctf")};
    all.sort();
    expected.sort();
    EXPECT_EQ(all, expected);
}

// A socket's address holds 107 bytes; the folder's path may be longer (a
// long runtime or temporary folder): the hand-over works all the same, on
// both sides of that limit. The folders are made under a short folder, so
// that every length is tried however long the temporary folder's path is.
TEST(SingleInstance, SecondStartsHandOverWhateverTheFolderPathsLength) {
    const int socketName = int(sizeof("/instance.socket")) - 1;
    for (const int length : {107 - socketName, 108 - socketName, 200, 400}) {
        SCOPED_TRACE(length);
        TToolDir dir;
        QString path = dir.Path();
        ASSERT_LE(path.size(), length - 2) << "the short folder is too long for this length";
        while (path.size() < length) {
            const int rest = length - int(path.size()) - 1;
            path += QLatin1Char('/') + QString(rest > 200 ? 199 : rest, QLatin1Char('g'));
        }
        ASSERT_TRUE(QDir().mkpath(path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TSingleInstance first(path);
        ASSERT_EQ(first.Start(), TSingleInstance::TRole::First);
        QSignalSpy received(&first, &TSingleInstance::HandoverReceived);
        EXPECT_EQ(Finish(StartProbe(path, {QStringLiteral("/x/one.ctf")})), "second");
        ASSERT_TRUE(PollUntil([&] { return received.count() == 1; }, 5000));
        EXPECT_EQ(first.ReadHandover(received.at(0).at(0).toInt()),
                  QStringList{QStringLiteral("/x/one.ctf")});
    }
}

// Where the process's descriptors cannot be named (no /proc) and the
// folder's path is too long for a socket's address, no socket can be made:
// the start runs alone and holds no lock, so that the starts after it do
// the same instead of taking it for a running instance they cannot reach.
TEST(SingleInstance, AStartThatCannotListenHoldsNoLock) {
    TTestDir dir;
    const QString path = dir.File(QString(200, QLatin1Char('g')));
    ASSERT_TRUE(QDir().mkpath(path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString noProc = dir.File(QStringLiteral("no-proc"));
    TSingleInstance first(path), second(path);
    first.SetDescriptorFolder(noProc);
    second.SetDescriptorFolder(noProc);
    EXPECT_EQ(first.Start(), TSingleInstance::TRole::Failed);
    EXPECT_EQ(second.Start(), TSingleInstance::TRole::Failed);
    QLockFile lock(path + QStringLiteral("/instance.lock"));
    EXPECT_TRUE(lock.tryLock(0));
}

// A private folder that its user may write and enter but not list (mode
// 0300) serves as well: the lock, the socket and the handover files need no
// more. (Root lists any folder: as root, the starts run as another user.)
TEST(SingleInstance, AFolderThatCannotBeListedServes) {
    const uid_t uid = ::getuid() == 0 ? 65534 : ::getuid();
    const gid_t gid = ::getuid() == 0 ? 65534 : ::getgid();
    // Under /tmp, which every user may enter, unlike the test's own folder.
    std::string top = "/tmp/cvt-user-XXXXXX";
    ASSERT_NE(::mkdtemp(top.data()), nullptr);
    const std::string run = top + "/run";
    const auto removeAll = qScopeGuard([&] {
        ::chmod(run.c_str(), 0700);
        std::error_code ec;
        std::filesystem::remove_all(top, ec);
    });
    ASSERT_EQ(::chmod(top.c_str(), 0711), 0);
    ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
    if (uid != ::getuid()) {
        ASSERT_EQ(::chown(run.c_str(), uid, gid), 0);
    }
    ASSERT_EQ(::chmod(run.c_str(), 0300), 0);
    const QString folder = QString::fromStdString(run);

    QProcess* first = StartProbeAs(uid, gid, folder, {});
    if (!first->waitForStarted(15000)) {
        delete first;
        GTEST_SKIP() << "the probe cannot be started as user " << uid;
    }
    ASSERT_TRUE(first->waitForReadyRead(15000)) << first->readAllStandardError().toStdString();
    EXPECT_EQ(first->readLine().trimmed(), "first") << first->readAllStandardError().toStdString();
    QProcess* second = StartProbeAs(uid, gid, folder, {QStringLiteral("/x/one.ctf")});
    EXPECT_EQ(Finish(second), "second");
    Finish(first);
}

TEST(SingleInstance, SecondStartWithoutParametersOnlyRestores) {
    TTestDir dir;
    TSingleInstance first(dir.Path());
    ASSERT_EQ(first.Start(), TSingleInstance::TRole::First);
    QSignalSpy received(&first, &TSingleInstance::HandoverReceived);
    EXPECT_EQ(Finish(StartProbe(dir.Path(), {})), "second");
    ASSERT_TRUE(PollUntil([&] { return received.count() == 1; }, 5000));
    EXPECT_EQ(received.at(0).at(0).toInt(), 0);
    EXPECT_EQ(QDir(dir.Path()).entryList({QStringLiteral("Cartovane_Params*")}, QDir::Files).size(),
              0);
    EXPECT_TRUE(first.ReadHandover(0).isEmpty());
}

TEST(SingleInstance, ConcurrentFirstStartsGiveOneInstance) {
    TTestDir dir;
    QList<QProcess*> probes;
    for (int i = 0; i < 4; ++i)
        probes << StartProbe(dir.Path(), {});
    QStringList roles;
    for (QProcess* p : probes)
        roles << Finish(p);
    EXPECT_EQ(roles.count(QStringLiteral("first")), 1) << roles.join(',').toStdString();
}

TEST(SingleInstance, PrivateFolderIsOwnerOnly) {
    // In the user's runtime folder, else in the temporary folder; both
    // pointed into this test's own folder for the time of the test.
    TTestDir dir;
    QDir(dir.Path()).mkdir("run");
    QDir(dir.Path()).mkdir("tmp");
    const TEnvRestore runtime("XDG_RUNTIME_DIR"), temp("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(dir.File("tmp")));
    struct TCase {
        QByteArray Runtime;
        QString Expected;
    } cases[] = {
        {QFile::encodeName(dir.File("run")), dir.File("run/cartovane")},
        {QByteArray(), dir.File("tmp/cartovane-%1").arg(::getuid())},
    };
    for (const TCase& c : cases) {
        qputenv("XDG_RUNTIME_DIR", c.Runtime);
        const QString folder = TSingleInstance::PrivateRuntimeDir();
        EXPECT_EQ(folder, c.Expected);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0077, 0u);
    }
}

// A folder at the fallback place that is not the user's own private folder
// (another user's made first, one open to all, a link, a file) is never
// used: the start runs as a lone instance and makes nothing there.
TEST(SingleInstance, FolderNotPrivateIsNeverUsed) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    TTestDir dir;
    QDir(dir.Path()).mkdir("tmp");
    const TEnvRestore runtime("XDG_RUNTIME_DIR"), temp("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(dir.File("tmp")));
    const QString place = dir.File("tmp/cartovane-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(place);
    QDir(dir.Path()).mkdir("elsewhere");
    const QByteArray elsewhere = QFile::encodeName(dir.File("elsewhere"));
    ASSERT_EQ(::chmod(elsewhere.constData(), 0700), 0);
    const struct {
        const char* What;
        std::function<bool()> Make;
    } cases[] = {
        {"another user's, open to all",
         [&] {
             return ::mkdir(path.constData(), 0777) == 0 &&
                    ::chown(path.constData(), 4321, 4321) == 0 &&
                    ::chmod(path.constData(), 0777) == 0;
         }},
        {"another user's, private to them",
         [&] {
             return ::mkdir(path.constData(), 0700) == 0 &&
                    ::chown(path.constData(), 4321, 4321) == 0;
         }},
        {"the user's, open to all",
         [&] {
             return ::mkdir(path.constData(), 0700) == 0 && ::chmod(path.constData(), 0777) == 0;
         }},
        {"a link to a private folder",
         [&] { return ::symlink(elsewhere.constData(), path.constData()) == 0; }},
        {"a file", [&] { return QFile(place).open(QIODevice::WriteOnly); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(c.Make());
        EXPECT_EQ(TSingleInstance::PrivateRuntimeDir(), QString());
        TSingleInstance instance;
        EXPECT_EQ(instance.Start(), TSingleInstance::TRole::Failed);
        // Given the folder itself, the same.
        TSingleInstance given(place);
        EXPECT_EQ(given.Start(), TSingleInstance::TRole::Failed);
        EXPECT_EQ(Finish(StartProbe(place, {QStringLiteral("/x/a.ctf")})), "failed");
        EXPECT_TRUE(QDir(place)
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                        .isEmpty());
        EXPECT_TRUE(QDir(dir.File("elsewhere"))
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                        .isEmpty());
        if (::unlink(path.constData()) != 0) ::rmdir(path.constData());
    }
    // The runtime folder's own place refused, the temporary folder's serves.
    QDir(dir.Path()).mkdir("run");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.File("run")));
    const QByteArray runPlace = QFile::encodeName(dir.File("run/cartovane"));
    ASSERT_EQ(::mkdir(runPlace.constData(), 0777), 0);
    ASSERT_EQ(::chown(runPlace.constData(), 4321, 4321), 0);
    EXPECT_EQ(TSingleInstance::PrivateRuntimeDir(), place);
}

// A start that finds no private folder says so on standard error.
TEST(SingleInstance, LoneInstanceSaysWhy) {
    TTestDir dir;
    QDir(dir.Path()).mkdir("open");
    const QByteArray open = QFile::encodeName(dir.File("open"));
    ASSERT_EQ(::chmod(open.constData(), 0777), 0);
    QProcess* p = StartProbe(dir.File("open"), {});
    p->waitForFinished(15000);
    const QString err = QString::fromLocal8Bit(p->readAllStandardError());
    EXPECT_EQ(QString::fromUtf8(p->readAllStandardOutput()).trimmed(), "failed");
    EXPECT_TRUE(err.contains(dir.File("open"))) << err.toStdString();
    EXPECT_TRUE(err.contains("lone instance")) << err.toStdString();
    delete p;
}
