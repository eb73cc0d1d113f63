/*
 * Implements the test file helpers: TTestDir wraps a QTemporaryDir, and TToolDir puts that folder
 * under test_process::ToolFolder, the same folder ToolEnvironment gives outside tools as TMPDIR.
 */
#include "support/TestFiles.h"

#include "platform/Registry.h"
#include "support/PrivateTemp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TTestDir::TTestDir() = default;

TTestDir::TTestDir(const QString& templatePath) : m_dir(templatePath) {}

TToolDir::TToolDir()
    : TTestDir(QString::fromStdString(test_process::ToolFolder()) + QStringLiteral("/t-XXXXXX")) {}

QProcessEnvironment ToolEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(test_process::ToolFolder()));
    return env;
}

QString TTestDir::Write(const QString& name, const QByteArray& bytes) const {
    const QString path = File(name);
    // A name such as "a/b.txt" needs its parent folders made before the file can open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // If the open fails nothing is written, yet the path is still returned.
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

TTestRegistry::TTestRegistry(const QString& fileName) {
    SetRegistryFile(fileName);
}

TTestRegistry::~TTestRegistry() {
    SetRegistryFile({});
}

QByteArray ReadAll(const QString& fileName) {
    QFile f(fileName);
    // An unreadable file reads as empty, like an empty one.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString FixturesDir() {
    // Beside the main checkout, or two levels up from a worktree of it.
    for (const QString& dir : {QStringLiteral(CARTOVANE_FIXTURES_DIR),
                               QStringLiteral(CARTOVANE_SOURCE_DIR "/../../shared/fixtures")})
        if (QDir(dir).exists()) return QDir(dir).canonicalPath();
    return {};
}
