// TAR extraction against GNU tar: GNU and pax archives with long names,
// links and sparse members; links that would leave the target folder; the
// shared fixture.
#include "archive/UnTar.h"

#include "ArcTestSupport.h"
#include "ExtractEvents.h"
#include "InflateTestTools.h"
#include "support/TestFiles.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string TarOutput(const std::string& archive, const std::string& member) {
    const QByteArray b = RunTool(
        "tar", {"-xOf", QString::fromStdString(archive), QString::fromStdString(member)}, ".");
    return std::string(b.constData(), size_t(b.size()));
}

// A file of size bytes with "payload" at each offset and holes between.
void WriteSparse(const std::string& path, int64_t size, std::initializer_list<int64_t> offsets) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int64_t at : offsets) {
        fseeko(f, at, SEEK_SET);
        std::fwrite("payload", 1, 7, f);
    }
    std::fclose(f);
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

// A tree with what real tar files carry.
void MakeTree(const TTestDir& dir) {
    const std::string src = dir.StdFile("src");
    fs::create_directories(src + "/sub/deeper");
    WriteFileBytes(dir.File("src/a.txt"), "hello\n");
    WriteFileBytes(dir.File("src/sub/rand.bin"), SampleData(300000, 7));
    WriteFileBytes(dir.File("src/one.txt"), "1"); // the next header follows one block on
    const std::string longName(150, 'n');
    WriteFileBytes(dir.File(QString::fromStdString("src/sub/deeper/" + longName + ".txt")),
                   "long\n");
    ASSERT_EQ(::symlink("a.txt", (src + "/link1").c_str()), 0);
    ASSERT_EQ(::symlink("../a.txt", (src + "/sub/uplink").c_str()), 0);
    ASSERT_EQ(::symlink("../../outside", (src + "/sub/escape").c_str()), 0);
    ASSERT_EQ(::symlink("/etc/passwd", (src + "/absolute").c_str()), 0);
    ASSERT_EQ(::link((src + "/a.txt").c_str(), (src + "/hard.txt").c_str()), 0);
    // Sparse: data at the start, in the middle and at the end, holes between.
    WriteSparse(src + "/sparse.bin", 3 << 20, {0, 1000000, (3 << 20) - 7});
}

// The data of a file outside its holes, with their offsets.
std::vector<std::pair<int64_t, std::string>> DataExtents(const std::string& path) {
    std::vector<std::pair<int64_t, std::string>> out;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return out;
    const int64_t size = ::lseek(fd, 0, SEEK_END);
    for (int64_t at = ::lseek(fd, 0, SEEK_DATA); at >= 0 && at < size;) {
        int64_t end = ::lseek(fd, at, SEEK_HOLE);
        if (end < 0) end = size;
        std::string data(size_t(std::min<int64_t>(end - at, 1 << 20)), '\0');
        data.resize(size_t(std::max<ssize_t>(::pread(fd, data.data(), data.size(), at), 0)));
        // Trailing zeros of a block are the file system's, not data.
        while (!data.empty() && data.back() == '\0')
            data.pop_back();
        const size_t lead = data.find_first_not_of('\0');
        if (lead != std::string::npos) out.push_back({at + int64_t(lead), data.substr(lead)});
        at = ::lseek(fd, end, SEEK_DATA);
    }
    ::close(fd);
    return out;
}

// Fills in the checksum of a 512-byte header block.
void SetTarChecksum(std::string& h) {
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? 0x20 : uint8_t(h[i]);
    char chk[8];
    std::snprintf(chk, sizeof chk, "%06o", sum);
    h.replace(148, 7, std::string(chk, 7));
}

// One ustar member of stored data: its header block, the name field and
// the prefix as given (spaces kept), then the data padded to a block.
std::string UstarMember(const std::string& name, const std::string& data,
                        const std::string& prefix = {}) {
    std::string h(512, '\0');
    h.replace(0, name.size(), name);
    h.replace(100, 7, "0000644");
    char size[12];
    std::snprintf(size, sizeof size, "%011o", unsigned(data.size()));
    h.replace(124, 11, size);
    h.replace(136, 11, "14000000000");
    h[156] = '0';
    h.replace(257, 6, std::string("ustar\0", 6));
    h.replace(263, 2, "00");
    h.replace(345, prefix.size(), prefix);
    SetTarChecksum(h);
    return h + data + std::string((512 - data.size() % 512) % 512, '\0');
}

} // namespace

// Names padded with spaces. The lister trims them, and a member whose name
// is nothing but spaces is passed over with a notice, not taken for the end
// of the archive (that is the zero block): the members after it are listed.
// The extractor finds each member by the trimmed name the catalog shows,
// and writes it under its stored name.
TEST(UnTarTest, NamesPaddedWithSpacesAreListedAndChosenAsTheCatalogShowsThem) {
    TToolDir dir;
    const std::string archive = dir.StdFile("spaces.tar");
    WriteFileBytes(QString::fromStdString(archive),
                   UstarMember("before.txt", "b") + UstarMember("trailspace.txt ", "t") +
                       UstarMember("   ", "only spaces") + UstarMember("inner.txt  ", "i", "dir") +
                       UstarMember("after.txt", "a") + std::string(1024, '\0'));

    const TListing listing = ListArchive(archive);
    std::vector<std::string> names;
    for (const TListed& m : listing.Members)
        names.push_back(m.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"before.txt", "trailspace.txt", "dir\\inner.txt",
                                               "after.txt"}));
    EXPECT_EQ(listing.Notices, std::vector<int>{ArcErr::SkippedFile});
    EXPECT_EQ(listing.RaisedCode, 0);
    EXPECT_EQ(listing.Totals, 4);

    const bool tool = QFileInfo::exists(ArcToolPath("arcextract"));
    const struct {
        const char* Chosen; // as the catalog shows it
        const char* Written;
        const char* Data;
    } cases[] = {
        {"trailspace.txt", "trailspace.txt ", "t"},
        {"TRAILSPACE.TXT", "trailspace.txt ", "t"},
        {"dir\\inner.txt", "inner.txt  ", "i"},
        {"after.txt", "after.txt", "a"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Chosen);
        const std::string out = dir.StdFile(QString("out%1").arg(n++));
        const TExtractEvents ev = RunExtractor<TUnTAR>(
            archive, out, false, [&](TUnTAR& x) { x.ExtractFileList = {c.Chosen}; });
        EXPECT_EQ(ev.Raised, 0);
        EXPECT_TRUE(ev.Notices.empty());
        ASSERT_EQ(ev.Ended.size(), 1u);
        EXPECT_EQ(ev.Ended[0].first, out + "/" + c.Written);
        EXPECT_EQ(ReadFileBytes(QString::fromStdString(out + "/" + c.Written)), c.Data);
        if (tool) {
            const TShellRun r =
                ToolShell(QString("\"$ARCEXTRACT\" -d t%1 -n '%2' spaces.tar").arg(n).arg(c.Chosen),
                          dir.Path());
            EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
            EXPECT_EQ(ReadFileBytes(dir.File(QString("t%1/").arg(n)) + c.Written), c.Data);
        }
    }
    // The whole archive: every member under its stored name, that of spaces
    // too.
    const TExtractEvents all = RunExtractor<TUnTAR>(archive, dir.StdFile("all"), false);
    EXPECT_EQ(all.Raised, 0);
    EXPECT_EQ(all.Ended.size(), 5u);
    EXPECT_EQ(ReadFileBytes(dir.File("all/   ")), "only spaces");
}

TEST(UnTarTest, GnuAndPaxArchivesMatchTar) {
    if (!HaveTool("tar")) GTEST_SKIP() << "tar is not installed";
    TToolDir dir;
    MakeTree(dir);
    if (HasFatalFailure()) return;
    const std::string src = dir.StdFile("src");
    const std::vector<QStringList> formats = {{"--format=gnu"},
                                              {"--format=gnu", "-S"},
                                              {"--format=pax"},
                                              {"--format=pax", "-S"},
                                              {"--format=ustar"}};
    int n = 0;
    for (const QStringList& format : formats) {
        SCOPED_TRACE(format.join(' ').toStdString());
        const std::string archive = dir.StdFile(QString("t%1.tar").arg(n));
        const std::string out = dir.StdFile(QString("out%1").arg(n++));
        int rc = 0;
        RunTool("tar",
                format + QStringList{"-cf", QString::fromStdString(archive), "-C",
                                     QString::fromStdString(src), "."},
                ".", &rc);
        if (rc != 0) continue; // ustar cannot hold the long name: tar refuses
        const TExtractEvents ev = RunExtractor<TUnTAR>(archive, out, true);
        EXPECT_EQ(ev.Raised, 0);
        // Both links that leave the folder are skipped with a notice.
        EXPECT_EQ(ev.Count(ArcErr::SkippedFile), 2);
        for (const auto& e : fs::recursive_directory_iterator(src)) {
            const std::string rel = e.path().lexically_relative(src).string();
            const std::string got = out + "/" + rel;
            if (e.is_symlink()) {
                const std::string target = fs::read_symlink(e.path()).string();
                if (rel == "sub/escape" || rel == "absolute") {
                    EXPECT_FALSE(fs::exists(fs::symlink_status(got))) << rel;
                } else {
                    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(got))) << got << " -> " << target;
                    EXPECT_EQ(fs::read_symlink(got).string(), target) << rel;
                }
            } else if (e.is_regular_file()) {
                // tar -xO prints nothing for a hard link: its data are the source's.
                std::string expected = TarOutput(archive, "./" + rel);
                if (expected.empty()) expected = ReadFileBytes(QString::fromStdString(e.path()));
                EXPECT_EQ(ReadFileBytes(QString::fromStdString(got)), expected) << rel;
            }
        }
        // A hard link is one of the two names of the same data.
        EXPECT_EQ(ReadFileBytes(QString::fromStdString(out + "/hard.txt")), "hello\n");
        // Sparse members keep their holes.
        struct stat st {};
        ASSERT_EQ(::stat((out + "/sparse.bin").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 3 << 20);
        if (format.contains("-S")) {
            EXPECT_LT(st.st_blocks * 512, 1 << 20);
        }
    }
}

TEST(UnTarTest, FixtureMatchesTar) {
    const std::string archive = FixturePath("tar/license.tar");
    if (archive.empty()) GTEST_SKIP() << "archive fixtures not found";
    TToolDir dir;
    const TExtractEvents ev = RunExtractor<TUnTAR>(archive, dir.StdFile("o"), false);
    EXPECT_EQ(ev.Raised, 0);
    ASSERT_EQ(ev.Ended.size(), 1u);
    const std::string data = ReadFileBytes(dir.File("o/LICENSE"));
    EXPECT_EQ(data.size(), 11357u);
    if (HaveTool("tar")) {
        EXPECT_EQ(data, TarOutput(archive, "LICENSE"));
    }
}

// A member named like a link placed before it replaces the link and never
// writes through it; a folder is not made a file; one named member stops
// the walk.
TEST(UnTarTest, LinksAreNeverWrittenThrough) {
    if (!HaveTool("tar")) GTEST_SKIP() << "tar is not installed";
    TToolDir dir;
    fs::create_directories(dir.StdFile("a"));
    fs::create_directories(dir.StdFile("b/folder"));
    WriteFileBytes(dir.File("a/target.txt"), "keep me\n");
    ASSERT_EQ(::symlink("target.txt", dir.StdFile("a/x").c_str()), 0);
    WriteFileBytes(dir.File("b/x"), "new data\n");
    const QString archive = dir.File("t.tar");
    int rc = 0;
    RunTool("tar",
            {"-cf", archive, "-C", dir.File("a"), "target.txt", "x", "-C", dir.File("b"), "x",
             "folder"},
            ".", &rc);
    ASSERT_EQ(rc, 0);
    const std::string out = dir.StdFile("out");
    TExtractEvents ev = RunExtractor<TUnTAR>(archive.toStdString(), out, true);
    EXPECT_EQ(ev.Raised, 0);
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(out + "/target.txt")), "keep me\n");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(out + "/x")));
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(out + "/x")), "new data\n");
    EXPECT_FALSE(fs::exists(out + "/folder"));

    ev = RunExtractor<TUnTAR>(archive.toStdString(), dir.StdFile("one"), true,
                              [](TUnTAR& x) { x.SetFileSpec("x"); });
    EXPECT_EQ(ev.Ended.size(), 1u);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.StdFile("one/x"))));
}

TEST(UnTarTest, DamagedArchives) {
    TTestDir dir;
    // One header of a 2000-byte member whose data stop after 100 bytes.
    std::string h(512, '\0');
    h.replace(0, 5, "f.txt");
    h.replace(100, 7, "0000644");
    h.replace(124, 11, "00000003720");
    h.replace(136, 11, "00000000000");
    h[156] = '0';
    h.replace(257, 6, std::string("ustar\0", 6));
    h.replace(263, 2, "00");
    SetTarChecksum(h);
    WriteFileBytes(dir.File("short.tar"), h + std::string(100, 'x'));
    TExtractEvents ev = RunExtractor<TUnTAR>(dir.StdFile("short.tar"), dir.StdFile("o"), false);
    EXPECT_EQ(ev.Raised, ArcErr::ReadError);
    EXPECT_FALSE(fs::exists(dir.StdFile("o/f.txt")));

    // A broken header checksum ends the walk with a notice.
    std::string bad = h;
    bad[0] = 'g';
    WriteFileBytes(dir.File("bad.tar"), h + std::string(2048, 'x') + bad + std::string(2048, 'y'));
    ev = RunExtractor<TUnTAR>(dir.StdFile("bad.tar"), dir.StdFile("o"), false);
    EXPECT_EQ(ev.Raised, 0);
    EXPECT_EQ(ev.Count(ArcErr::BadFileHeader), 1);
    EXPECT_EQ(ev.Ended.size(), 1u);
}

// A member larger than 4 GiB, sparse so that it costs no disk: sizes and
// offsets beyond 32 bits come out right.
TEST(UnTarTest, HugeSparseMember) {
    if (!HaveTool("tar") || !HaveTool("cmp")) GTEST_SKIP() << "tar and cmp are needed";
    TToolDir dir;
    const std::string big = dir.StdFile("big.bin");
    const int64_t size = int64_t(5) << 30;
    WriteSparse(big, size, {0, int64_t(3) << 30, (int64_t(4) << 30) + 12345, size - 7});
    if (HasFatalFailure()) return;
    const QString archive = dir.File("big.tar");
    int rc = 0;
    RunTool("tar", {"--format=pax", "-S", "-cf", archive, "-C", dir.Path(), "big.bin"}, ".", &rc);
    ASSERT_EQ(rc, 0);
    const TExtractEvents ev = RunExtractor<TUnTAR>(archive.toStdString(), dir.StdFile("o"), false);
    EXPECT_EQ(ev.Raised, 0);
    struct stat st {};
    ASSERT_EQ(::stat(dir.StdFile("o/big.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    // tar's own extraction, compared by data extents (reading 5 GiB of
    // holes through a pipe would take long).
    fs::create_directories(dir.StdFile("t"));
    RunTool("tar", {"-xf", archive, "-C", dir.File("t")}, ".", &rc);
    ASSERT_EQ(rc, 0);
    const auto extents = DataExtents(dir.StdFile("o/big.bin"));
    EXPECT_EQ(extents, DataExtents(dir.StdFile("t/big.bin")));
    ASSERT_EQ(extents.size(), 4u);
    EXPECT_EQ(extents[3], std::make_pair(size - 7, std::string("payload")));
}
