// The arcextract tool: its command line, its lines on standard error and
// its exit status.
#include "InflateTestTools.h"
#include "support/TestFiles.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct TToolRun {
    int Exit = -1;
    QString Err;
};

QString ToolPath() {
    return QStringLiteral(CARTOVANE_BINARY_DIR "/tools/arcextract/arcextract");
}

TToolRun RunArcExtract(const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(ToolPath(), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(UnZipToolTest, ExtractsAndReportsAsDocumented) {
    if (!QFileInfo::exists(ToolPath()) || !HaveTool("zip"))
        GTEST_SKIP() << "arcextract is not built or zip is not installed";
    TToolDir dir;
    WriteFileBytes(dir.File("a.txt"), "alpha");
    dir.Write("sub/b.txt", "beta");
    WriteFileBytes(dir.File("c.doc"), "gamma");
    RunTool("zip", {"-q", "-r", "t.zip", "a.txt", "sub", "c.doc"}, dir.Path());
    RunTool("zip", {"-q", "-P", "pw", "e.zip", "a.txt"}, dir.Path());

    // -k keeps folders; FILESPEC filters; -d names the folder.
    TToolRun r = RunArcExtract({"-k", "-d", "out", "t.zip", "*.txt"}, dir.Path());
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(ReadFileBytes(dir.File("out/sub/b.txt")), "beta");
    EXPECT_FALSE(QFileInfo::exists(dir.File("out/c.doc")));

    // Without -d: the current folder, without folders.
    r = RunArcExtract({"t.zip", "b.txt"}, dir.File("sub"));
    EXPECT_EQ(r.Exit, 1); // t.zip is not in sub/
    r = RunArcExtract({"../t.zip", "b.txt"}, dir.File("sub"));
    EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();

    // Notices do not fail the run; errors do.
    r = RunArcExtract({"-d", "enc", "e.zip"}, dir.Path());
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "notice 25172 OnPassword event not assigned: a.txt\n"
                     "error 26999 Nothing to do\n");
    r = RunArcExtract({"-p", "pw", "-d", "enc", "e.zip"}, dir.Path());
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(ReadFileBytes(dir.File("enc/a.txt")), "alpha");

    WriteFileBytes(dir.File("plain.bin"), "not an archive at all");
    r = RunArcExtract({"plain.bin"}, dir.Path());
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "error 25138 Invalid archive\n");
}
