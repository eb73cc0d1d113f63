// The desktop's opener tells whether it could open a document, a folder or a
// link: a failure it reports at once is a failure of the command, not a
// success that nobody sees.
#include "platform/gui/DesktopShell.h"

#include "support/ByteNames.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Puts an opener script named xdg-open first in PATH while it lives.
class TFakeOpener {
public:
    explicit TFakeOpener(const QByteArray& body) : m_oldPath(qgetenv("PATH")) {
        const QString script = m_dir.Write(QStringLiteral("xdg-open"), "#!/bin/sh\n" + body);
        QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
        qputenv("PATH", m_dir.Path().toLocal8Bit() + ':' + m_oldPath);
    }
    ~TFakeOpener() { qputenv("PATH", m_oldPath); }
    QString Log() const { return m_dir.File(QStringLiteral("log")); }

private:
    TTestDir m_dir;
    QByteArray m_oldPath;
};

TEST(DesktopShell, TheOpenersAnswerIsTheCommandsAnswer) {
    TTestDir media;
    const QString file = media.Write(QStringLiteral("a.txt"), "a");
    const struct {
        const char* Opener;
        bool Opened;
    } cases[] = {
        {"echo \"$1\" > \"$(dirname \"$0\")/log\"; exit 0", true},
        // No program for the kind of document.
        {"echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3", false},
        {"exit 4", false},
        // A program that stays in front of the opener until it is closed.
        {"sleep 1.5", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Opener);
        TFakeOpener opener(c.Opener);
        QElapsedTimer took;
        took.start();
        for (const QString& target : {file, media.Path(), QStringLiteral("https://example.org/")})
            EXPECT_EQ(TDesktopShell().OpenTarget(target), c.Opened) << target.toStdString();
        EXPECT_LT(took.elapsed(), 10000); // never waits for the program to end
    }
    // The openers left running end, and the shell lets go of them.
    QTest::qWait(2000);
    TFakeOpener opener("echo \"$1\" > \"$(dirname \"$0\")/log\"");
    EXPECT_TRUE(TDesktopShell().OpenTarget(file));
    QFile log(opener.Log());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().trimmed(), QUrl::fromLocalFile(file).toString().toUtf8());
}

// A name that is not UTF-8 reaches the opener as its bytes inside the URL,
// and a program as its bytes, its only argument.
TEST(DesktopShell, LocalPathsOfAnyBytesAreHandedOverWhole) {
    TTestDir media;
    TByteNames names(media.Path());
    ASSERT_TRUE(names.File("lat\xE9 1%.txt", "latin"));
    const std::string path = names.Path("lat\xE9 1%.txt");
    {
        TFakeOpener opener("echo \"$1\" > \"$(dirname \"$0\")/log\"; exit 0");
        EXPECT_TRUE(TDesktopShell().OpenLocalPath(path));
        const QByteArray url = ReadAll(opener.Log()).trimmed();
        ASSERT_TRUE(url.startsWith("file:///"));
        EXPECT_EQ(QByteArray::fromPercentEncoding(url.mid(7)).toStdString(), path);
    }
    TTestDir bin;
    const QString viewer =
        bin.Write(QStringLiteral("viewer"), "#!/bin/sh\ncat \"$1\" > \"$(dirname \"$0\")/seen\"\n");
    QFile::setPermissions(viewer, QFile::permissions(viewer) | QFile::ExeOwner);
    EXPECT_TRUE(TDesktopShell().StartProgramWithFile(viewer, path));
    EXPECT_TRUE(
        WaitUntil([&] { return ReadAll(bin.File(QStringLiteral("seen"))) == "latin"; }, 20000));
    EXPECT_FALSE(TDesktopShell().StartProgramWithFile(bin.File(QStringLiteral("none")), path));
}

} // namespace
