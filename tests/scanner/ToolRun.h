// Runs one of the project's developer tools with its own settings folder.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The exit code; a tool that succeeds says nothing on standard error.
inline int RunTool(const QString& tool, const QStringList& args, const QString& home,
                   QByteArray* out = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty settings folder: the settings' first-run values.
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CARTOVANE_BINARY_DIR "/tools/") + tool + "/" + tool, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    if (out) *out = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    EXPECT_TRUE(err.isEmpty() || p.exitCode() != 0) << err.toStdString();
    return p.exitCode();
}
