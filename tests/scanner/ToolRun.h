// Runs one of the project's developer tools with its own settings folder.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The exit code; a tool that succeeds says nothing on standard error. A
// tool that is not built, or does not start or end, fails the test with a
// message and gives -1, so that no caller reads an output that never came.
inline int RunTool(const QString& tool, const QStringList& args, const QString& home,
                   QByteArray* out = nullptr) {
    if (out) out->clear();
    const QString program = QStringLiteral(CARTOVANE_BINARY_DIR "/tools/") + tool + "/" + tool;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty settings folder: the settings' first-run values.
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(60000)) {
        ADD_FAILURE() << "the tool " << program.toStdString() << " is not built or cannot start ("
                      << p.errorString().toStdString() << ")";
        return -1;
    }
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "the tool " << tool.toStdString() << " did not end normally";
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out) *out = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    EXPECT_TRUE(err.isEmpty() || p.exitCode() != 0) << err.toStdString();
    return p.exitCode();
}
