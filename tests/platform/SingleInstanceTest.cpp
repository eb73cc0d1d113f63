#include "platform/SingleInstance.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QProcess* StartProbe(const QString& folder, const QStringList& params, const QString& cwd = {}) {
    auto* p = new QProcess;
    if (!cwd.isEmpty()) p->setWorkingDirectory(cwd);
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
