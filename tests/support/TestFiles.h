// Temporary folders and file helpers for tests.
#pragma once

#include "support/QtPrinters.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A fresh folder deleted at the end of the test.
class TTestDir {
public:
    TTestDir();
    QString Path() const { return m_dir.path(); }
    QString File(const QString& name) const { return m_dir.filePath(name); }
    std::string StdFile(const QString& name) const { return File(name).toStdString(); }
    // Writes bytes to a file under the folder (creating folders on the way).
    QString Write(const QString& name, const QByteArray& bytes) const;

protected:
    explicit TTestDir(const QString& templatePath);

private:
    QTemporaryDir m_dir;
};

// A TTestDir for the files that outside tools (the archivers) read or
// write: it lies under a short path however long the temporary folder's
// path is (ToolFolder in PrivateTemp.h).
class TToolDir : public TTestDir {
public:
    TToolDir();
};

// The environment for outside tools: their temporary folder is that short
// folder too, as arc fails on long paths of its own temporary files.
QProcessEnvironment ToolEnvironment();

// Points every registry made without a file name (window placements,
// toolbar places) at fileName while it lives, so that a test never writes
// the user's own settings.
class TTestRegistry {
public:
    explicit TTestRegistry(const QString& fileName);
    ~TTestRegistry();
    TTestRegistry(const TTestRegistry&) = delete;
    TTestRegistry& operator=(const TTestRegistry&) = delete;
};

QByteArray ReadAll(const QString& fileName);

// The shared archive fixtures, or an empty string when they are absent.
QString FixturesDir();
