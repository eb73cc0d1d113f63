// Temporary folders and file helpers for tests.
#pragma once

#include "support/QtPrinters.h"

#include <QByteArray>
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

private:
    QTemporaryDir m_dir;
};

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
