// Saves of one catalog by several catscan processes: at the same time,
// killed half-way, and stopped by the file-size limit.
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Builds the path as tools/<name>/<name> under the build folder and returns it even when the file
// is missing, after recording a non-fatal failure.
QString Tool(const QString& name) {
    const QString path = QStringLiteral(CARTOVANE_BINARY_DIR "/tools/") + name + "/" + name;
    // A tool that is not built fails the test here, not in what reads its output.
    EXPECT_TRUE(QFileInfo(path).isExecutable())
        << "the tool " << path.toStdString() << " is not built";
    return path;
}

// The rest of the environment is kept; only HOME and XDG_CONFIG_HOME point at the test's own
// folder, so the tools read and write their settings there.
void Prepare(QProcess& p, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    p.setProcessEnvironment(env);
}

// The catalog's disks by name with their file counts; false when ctfdump
// cannot read it whole.
bool ReadDisks(const QString& catalog, const QString& home, std::map<QString, int>& disks) {
    QProcess p;
    Prepare(p, home);
    p.start(Tool("ctfdump"), {catalog});
    // A run over 60 seconds or a nonzero exit gives false before disks is cleared, so the map
    // keeps whatever the caller had in it.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return false;
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    disks.clear();
    for (const QJsonValue& d : root["disks"].toArray()) {
        int files = 0;
        // An explicit stack walks every folder nested under the disk; since only a sum is kept,
        // the order of the visit does not matter.
        std::vector<QJsonObject> pending{d.toObject()};
        while (!pending.empty()) {
            const QJsonObject node = pending.back();
            pending.pop_back();
            files += int(node["files"].toArray().size());
            for (const QJsonValue& sub : node["folders"].toArray())
                pending.push_back(sub.toObject());
        }
        // Two disks with the same name share one key, and the later one's count replaces the
        // earlier.
        disks[d.toObject()["name"].toString()] = files;
    }
    return true;
}

// Files go into at most 20 subfolders by i % 20; for 300 files that is d0 to d19 with 15 one-byte
// files each. The canonical path is returned so catscan gets the same path that ctfdump later
// reports.
QString MakeFolder(const TTestDir& dir, const QString& name, int files) {
    for (int i = 0; i < files; ++i)
        dir.Write(QStringLiteral("%1/d%2/f%3.dat").arg(name).arg(i % 20).arg(i), "x");
    return QDir(dir.File(name)).canonicalPath();
}

QStringList TempFilesOf(const QString& folder) {
    // Hidden is needed because the names start with a dot, and only plain files that match
    // .cat.ctf.* are listed.
    return QDir(folder).entryList({".cat.ctf.*"}, QDir::Files | QDir::Hidden);
}

} // namespace

// One disk is saved first; then each of four rounds starts two catscan runs at once, each adding
// its own 300-file disk to the same catalog.
TEST(CatscanSave, TwoSavesAtOnceNeverLoseADisk) {
    TTestDir home, data, out;
    const QString catalog = out.File("cat.ctf");
    const QString base = MakeFolder(data, "base", 10);
    {
        QProcess p;
        Prepare(p, home.Path());
        p.start(Tool("catscan"), {catalog, base});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    for (int round = 0; round < 4; ++round) {
        const QString a = MakeFolder(data, QStringLiteral("a%1").arg(round), 300);
        const QString b = MakeFolder(data, QStringLiteral("b%1").arg(round), 300);
        QProcess pa, pb;
        Prepare(pa, home.Path());
        Prepare(pb, home.Path());
        pa.start(Tool("catscan"), {catalog, a});
        pb.start(Tool("catscan"), {catalog, b});
        ASSERT_TRUE(pa.waitForFinished(60000) && pb.waitForFinished(60000));
        std::map<QString, int> disks;
        ASSERT_TRUE(ReadDisks(catalog, home.Path(), disks));
        // Whichever succeeded is in the catalog; one that failed says why.
        for (QProcess* p : {&pa, &pb}) {
            // The disk name is the folder's last component, for example a0 or b0.
            const QString name = QDir(p == &pa ? a : b).dirName();
            const QString err = QString::fromUtf8(p->readAllStandardError());
            if (p->exitCode() == 0)
                EXPECT_EQ(disks[name], 300) << name.toStdString();
            else
                EXPECT_TRUE(err.contains("was changed by another program")) << err.toStdString();
        }
        // The base disk must survive every round, whichever run won.
        EXPECT_EQ(disks.count(QDir(base).dirName()), 1u);
    }
    // After all rounds, neither a successful nor a failed save may have left a temporary file.
    EXPECT_EQ(TempFilesOf(out.Path()), QStringList());
}

TEST(CatscanSave, WaitsForAnotherSaveAndReadsWhatItSaved) {
    TTestDir home, data, out;
    const QString catalog = out.File("cat.ctf");
    // other.ctf ends up as the catalog with disk b added; it later replaces the catalog while
    // catscan waits.
    const QString other = out.File("other.ctf");
    auto run = [&](const QStringList& args) {
        QProcess p;
        Prepare(p, home.Path());
        p.start(Tool("catscan"), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return p.exitCode();
    };
    ASSERT_EQ(run({catalog, MakeFolder(data, "base", 5)}), 0);
    ASSERT_TRUE(QFile::copy(catalog, other));
    ASSERT_EQ(run({other, MakeFolder(data, "b", 5)}), 0);

    // Another program is saving: it holds the lock, then replaces the file.
    const int lock = ::open(catalog.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    QProcess p;
    Prepare(p, home.Path());
    p.start(Tool("catscan"), {catalog, MakeFolder(data, "a", 5)});
    ASSERT_TRUE(p.waitForStarted());
    // If catscan is still running after 300 ms, it is taken to be blocked on the lock.
    QThread::msleep(300);
    EXPECT_FALSE(p.state() == QProcess::NotRunning) << "catscan did not wait for the lock";
    // The path is swapped for a new file while the lock on the old one is held. The expected base,
    // b and a therefore mean catscan added its disk to the replacement rather than to the file it
    // first opened.
    ASSERT_EQ(::rename(other.toLocal8Bit().constData(), catalog.toLocal8Bit().constData()), 0);
    ::close(lock);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::map<QString, int> disks;
    ASSERT_TRUE(ReadDisks(catalog, home.Path(), disks));
    EXPECT_EQ(disks, (std::map<QString, int>{{"base", 5}, {"b", 5}, {"a", 5}}));
}

TEST(CatscanSave, KilledSavesLeaveAWholeCatalogAndNoTemporaryFileSurvives) {
    TTestDir home, data, out;
    const QString catalog = out.File("cat.ctf");
    const QString folder = MakeFolder(data, "tree", 6000);
    QElapsedTimer timer;
    timer.start();
    {
        QProcess p;
        Prepare(p, home.Path());
        p.start(Tool("catscan"), {catalog, folder});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0);
    }
    // A full run's duration, at least 20 ms, bounds the random delay before each kill, so a kill
    // can land anywhere from the start to near the end of a save.
    const int runMs = std::max<int>(20, int(timer.elapsed()));
    bool leftOne = false;
    for (int round = 0; round < 10; ++round) {
        QProcess p;
        Prepare(p, home.Path());
        // With --update, each round replaces the tree disk, so the old catalog and the new one
        // both read as exactly {tree: 6000}.
        p.start(Tool("catscan"), {"--update", catalog, folder});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(QRandomGenerator::global()->bounded(runMs));
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(60000);
        // The old catalog or the new one, whole.
        std::map<QString, int> disks;
        ASSERT_TRUE(ReadDisks(catalog, home.Path(), disks)) << "round " << round;
        EXPECT_EQ(disks, (std::map<QString, int>{{"tree", 6000}}));
        // It only records whether some kill left a temporary file, for the message of the last
        // check.
        leftOne |= !TempFilesOf(out.Path()).isEmpty();
    }
    // The next save takes away what the killed ones left.
    QProcess p;
    Prepare(p, home.Path());
    p.start(Tool("catscan"), {"--update", catalog, folder});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(TempFilesOf(out.Path()), QStringList()) << "left by a kill: " << leftOne;
}

TEST(CatscanSave, FileSizeLimitIsAnOrdinaryError) {
    TTestDir home, data, out;
    const QString folder = MakeFolder(data, "tree", 2000);
    QProcess p;
    Prepare(p, home.Path());
    // The shell caps the size of files it and its children may write, then execs catscan with $0
    // and $@ as its path and arguments, so the exit status seen is catscan's own.
    p.start("/bin/sh", {"-c", "ulimit -f 40; exec \"$0\" \"$@\"", Tool("catscan"),
                        out.File("cat.ctf"), folder});
    ASSERT_TRUE(p.waitForFinished(60000));
    // A normal exit with code 1 is required, not death by a signal once the limit is hit.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("File too large"));
    // Neither a partial catalog nor a temporary file may remain.
    EXPECT_EQ(QDir(out.Path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}
