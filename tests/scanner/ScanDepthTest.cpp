// Trees that used to cost the whole scan: deeper than the catalog's 255
// levels and than PATH_MAX, and folders or files that cannot be read.
#include "ScanTestSupport.h"

#include "core/CatalogWriter.h"
#include "platform/DirScan.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Levels = 300;

// A chain of Levels folders of 60-character names below root, made through
// folder handles (the paths grow far beyond PATH_MAX), with a file at the
// levels listed.
void MakeDeepTree(const std::string& root, std::initializer_list<int> filesAt) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 1; level <= Levels; ++level) {
        std::string name = "level" + std::to_string(level) + "_";
        name.resize(60, 'x');
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << std::strerror(errno);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(next, 0);
        ::close(fd);
        fd = next;
        for (int at : filesAt)
            if (at == level) {
                // A file, and a description file that names it.
                for (const char* file : {"here.txt", "DESCRIPT.ION"}) {
                    const int f = ::openat(fd, file, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                    ASSERT_GE(f, 0);
                    const std::string text =
                        file[0] == 'h' ? "deep"
                                       : "here.txt level " + std::to_string(level) + "\r\n";
                    ASSERT_EQ(::write(f, text.data(), text.size()), ssize_t(text.size()));
                    ::close(f);
                }
            }
    }
    ::close(fd);
}

// Removes a tree whose paths exceed PATH_MAX (the temporary folder's own
// removal works with whole paths).
void RemoveTree(const QString& path) {
    QProcess::execute("rm", {"-rf", path});
}

// The depth of the chain of first sub-folders; filesAt gets the depths of
// the folders holding here.txt, descriptions its texts.
int DepthAndFiles(TTreeNode* disk, std::vector<int>& filesAt,
                  std::vector<std::string>& descriptions) {
    int depth = 0;
    for (TTreeNode* node = disk; node->Count() > 0; node = node->Item(0)) {
        ++depth;
        const TFolderRecord* folder = static_cast<TFolderRecord*>(node->Item(0)->Data);
        for (const TFileRecord* f = folder->Next; f; f = f->Next)
            if (f->Name() == "here.txt") {
                filesAt.push_back(depth);
                descriptions.push_back(f->Description ? f->Description : "");
            }
    }
    return depth;
}

int FailNamed(TDirFault kind, const char* name) {
    if (kind == TDirFault::OpenFolder && std::strcmp(name, "secret") == 0) return EACCES;
    if (kind == TDirFault::ReadEntry && std::strcmp(name, "locked.txt") == 0) return EACCES;
    if (kind == TDirFault::OpenFolder && std::strcmp(name, "gone") == 0) return EIO;
    return 0;
}

} // namespace

TEST(ScanDepth, TreeDeeperThanTheFormatAndPathMaxKeeps255Levels) {
    TScanFixture fx;
    const QString tree = fx.Dir.File("deep");
    QDir().mkpath(tree);
    MakeDeepTree(tree.toStdString(), {100, 254, 255, Levels});
    fx.Dir.Write("top.txt", "top");

    TScanEngine engine;
    engine.Options = TScanFixture::PlainOptions();
    engine.Options.Import4DOSCheck = true;
    engine.CatalogNode = fx.CatalogNode;
    engine.DiskName = "Deep";
    const bool ok = engine.ScanDisk(fx.Root, QString());
    RemoveTree(tree);
    ASSERT_TRUE(ok) << engine.ScanError;
    EXPECT_EQ(engine.FoldersCutOff, 1u);
    EXPECT_EQ(engine.UnreadableFolders, 0u);
    EXPECT_EQ(engine.ScanNotes(),
              QStringList{"1 folder lies more than 255 levels deep and was left out"});

    // "deep" is level 1, so the chain's level 254 is the last one stored;
    // the files down there are catalogued, and the catalog saves.
    std::vector<int> filesAt;
    std::vector<std::string> descriptions;
    EXPECT_EQ(DepthAndFiles(fx.Disk(), filesAt, descriptions), 255);
    EXPECT_EQ(filesAt, (std::vector<int>{101, 255}));
    // Their description files are read too, though their paths are far
    // longer than PATH_MAX.
    EXPECT_EQ(descriptions, (std::vector<std::string>{"level 100", "level 254"}));
    EXPECT_EQ(fx.DiskRecord()->TotalFolders, 255);
    TTestDir out;
    EXPECT_NO_THROW(WriteCatalogFile(fx.CatalogNode, out.File("deep.ctf"), false));
}

TEST(ScanDepth, UnreadableFoldersAndFilesAreCountedAndTheScanGoesOn) {
    TScanFixture fx;
    fx.Dir.Write("secret/hidden.txt", "x");
    fx.Dir.Write("gone/lost.txt", "x");
    fx.Dir.Write("open/locked.txt", "x");
    fx.Dir.Write("open/fine.txt", "x");
    SetDirScanFault(FailNamed);
    TScanEngine engine;
    engine.Options = TScanFixture::PlainOptions();
    engine.CatalogNode = fx.CatalogNode;
    const bool ok = engine.ScanDisk(fx.Root, QString());
    SetDirScanFault(nullptr);
    ASSERT_TRUE(ok) << engine.ScanError;
    const TScannedItems items = CollectItems(fx.Disk());
    EXPECT_TRUE(items.Folders.count("secret"));
    EXPECT_TRUE(items.Folders.count("gone"));
    EXPECT_FALSE(items.Files.count("secret/hidden.txt"));
    EXPECT_FALSE(items.Files.count("open/locked.txt"));
    EXPECT_TRUE(items.Files.count("open/fine.txt"));
    EXPECT_EQ(engine.ScanNotes(),
              (QStringList{"2 folders could not be read", "1 file could not be read"}));

    // The root itself must be read: then the scan stops and says where and why.
    TScanFixture fx2;
    static std::string rootName;
    rootName = QDir(fx2.Root).dirName().toStdString();
    SetDirScanFault([](TDirFault kind, const char* name) {
        return kind == TDirFault::OpenFolder && rootName == name ? EIO : 0;
    });
    TScanEngine failing;
    failing.Options = TScanFixture::PlainOptions();
    failing.CatalogNode = fx2.CatalogNode;
    const bool ok2 = failing.ScanDisk(fx2.Root, QString());
    SetDirScanFault(nullptr);
    EXPECT_FALSE(ok2);
    EXPECT_EQ(failing.ScanError,
              "Cannot read the folder " + fx2.Root.toStdString() + ": Input/output error");
}

TEST(ScanDepth, CatscanSaysWhatItLeftOutWithoutFailing) {
    TTestDir home, data, out;
    MakeDeepTree(data.StdFile(""), {Levels});
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.Path());
    env.insert("XDG_CONFIG_HOME", home.Path() + "/.config");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CARTOVANE_BINARY_DIR "/tools/catscan/catscan"),
            {out.File("d.ctf"), QDir(data.Path()).canonicalPath()});
    ASSERT_TRUE(p.waitForFinished(60000));
    RemoveTree(data.Path() + "/" +
               QDir(data.Path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)[0]);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
              "catscan: 1 folder lies more than 255 levels deep and was left out\n");
}
