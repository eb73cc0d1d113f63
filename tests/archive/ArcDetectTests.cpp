// Detection by content: the signature table, self-extractors (string
// resources, DOS image end, PE overlay, ZIP end record), TAR by checksum,
// and the real archives.
#include "ArcTestSupport.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TDetectResult Detect(const QString& path, int zipCmntBufSize = 0) {
    return DetectArchive(path.toStdString(), zipCmntBufSize);
}

// A minimal Windows image: DOS header, PE header, one ".rsrc" section at
// file offset 0x200 (RVA 0x1000, 0x200 bytes) whose string table block 1
// holds the given strings 1..4. The image ends at 0x400.
QByteArray MakePe(const std::vector<std::string>& strings) {
    QByteArray b(0x400, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    PutU16(b, 2, 0x80); // bytes in the last page
    PutU16(b, 4, 1);    // pages: the DOS image ends at 0x80
    PutU32(b, 0x3C, 0x80);
    b.replace(0x80, 4, QByteArray("PE\0\0", 4));
    PutU16(b, 0x84, 0x14C);
    PutU16(b, 0x86, 1);    // sections
    PutU16(b, 0x94, 0xE0); // optional header size
    const int opt = 0x98;
    PutU16(b, opt, 0x10B);
    PutU32(b, opt + 96 + 16, 0x1000); // resource directory RVA
    PutU32(b, opt + 96 + 20, 0x200);
    const int sec = opt + 0xE0;
    b.replace(sec, 5, QByteArray(".rsrc"));
    PutU32(b, sec + 8, 0x200);
    PutU32(b, sec + 12, 0x1000);
    PutU32(b, sec + 16, 0x200);
    PutU32(b, sec + 20, 0x200);
    if (strings.empty()) return b;
    const int r = 0x200;
    PutU16(b, r + 14, 1); // root: one id entry
    PutU32(b, r + 16, 6);
    PutU32(b, r + 20, 0x80000000u | 0x18);
    PutU16(b, r + 0x18 + 14, 1); // type 6: block 1
    PutU32(b, r + 0x18 + 16, 1);
    PutU32(b, r + 0x18 + 20, 0x80000000u | 0x30);
    PutU16(b, r + 0x30 + 14, 1); // block 1: one language
    PutU32(b, r + 0x30 + 16, 0x409);
    PutU32(b, r + 0x30 + 20, 0x48);
    PutU32(b, r + 0x48, 0x1000 + 0x58); // data entry
    int p = r + 0x58;
    QByteArray block;
    block.append(2, '\0'); // string 0: empty
    for (const std::string& s : strings) {
        QByteArray len(2, '\0');
        PutU16(len, 0, static_cast<uint16_t>(s.size()));
        block.append(len);
        for (char c : s) {
            block.append(c);
            block.append('\0');
        }
    }
    block.append(2 * (16 - 1 - static_cast<int>(strings.size())), '\0');
    PutU32(b, r + 0x48 + 4, static_cast<uint32_t>(block.size()));
    b.replace(p, block.size(), block);
    return b;
}

// An ARJ main header followed by the end-of-archive mark.
QByteArray MinimalArj() {
    QByteArray a = Bytes({0x60, 0xEA});
    QByteArray basic(30, '\0');
    basic[0] = 30;
    basic.append("x.arj", 6);
    basic.append('\0');
    QByteArray size(2, '\0');
    PutU16(size, 0, static_cast<uint16_t>(basic.size()));
    a += size + basic + QByteArray(4, '\0') + QByteArray(2, '\0');
    a += Bytes({0x60, 0xEA, 0, 0});
    return a;
}

} // namespace

TEST(ArcDetect, SignatureTable) {
    struct {
        uint32_t sig;
        TArcType atStart;
        TArcType embedded;
    } cases[] = {
        {0x04034B50, TArcType::ZIP, TArcType::ZipExe},
        {0x4643534D, TArcType::CAB, TArcType::Unknown},
        {0x50000000, TArcType::Zip250, TArcType::Zip250Exe},
        {0x07054842, TArcType::BH, TArcType::BHExe},
        {0x00014148, TArcType::HA, TArcType::Unknown},
        {0x00088B1F, TArcType::GZip, TArcType::Unknown},
        {0x00009D1F, TArcType::GZip, TArcType::Unknown},
        {0x002BEA60, TArcType::ARJ, TArcType::ArjExe},
        {0x204F4F5A, TArcType::ZOO, TArcType::Unknown},
        {0x6C2D1A20, TArcType::LHA, TArcType::LhaExe},
        {0x21726152, TArcType::RAR, TArcType::RarExe},
        {0x20736152, TArcType::Unknown, TArcType::Unknown}, // "Ras " is text
        {0x41420A1A, TArcType::PAK, TArcType::PakExe},
        {0x41420B1A, TArcType::PAK, TArcType::PakExe},
        {0x4142081A, TArcType::ARC, TArcType::ArcExe},
        {0x4142021A, TArcType::ARC, TArcType::ArcExe},
        {0x000092B7, TArcType::ArcExe, TArcType::ArcExe},
        {0x12345678, TArcType::Unknown, TArcType::Unknown},
    };
    for (auto& c : cases) {
        EXPECT_EQ(GetArcTypeFromSignature(c.sig, true), c.atStart) << std::hex << c.sig;
        EXPECT_EQ(GetArcTypeFromSignature(c.sig, false), c.embedded) << std::hex << c.sig;
    }
}

TEST(ArcDetect, SmallAndMissingFiles) {
    TTestDir dir;
    EXPECT_EQ(Detect(dir.Write("five", "PK\x03\x04x")).Type, TArcType::FileError);
    EXPECT_EQ(Detect(dir.File("missing")).Type, TArcType::FileError);
    EXPECT_EQ(Detect(dir.Path()).Type, TArcType::FileError);
    // A FIFO named like an archive is refused at once, not waited on.
    ASSERT_EQ(::mkfifo(dir.StdFile("pipe.zip").c_str(), 0600), 0);
    EXPECT_EQ(Detect(dir.File("pipe.zip")).Type, TArcType::FileError);
    EXPECT_EQ(DetectArchive("").Type, TArcType::NA);
    // Content counts, not the name.
    TDetectResult r = Detect(dir.Write("zip.EXE", QByteArray("PK\x03\x04 rest", 9)));
    EXPECT_EQ(r.Type, TArcType::ZIP);
    EXPECT_EQ(r.StartOffset, 1);
    EXPECT_EQ(r.Size, 9);
}

TEST(ArcDetect, ArcHeadersMustBePlausible) {
    TTestDir dir;
    // A stored first member (1A 02) with a sane name and size is ARC.
    QByteArray arc = Bytes({0x1A, 0x02});
    arc += QByteArray("A.TXT").leftJustified(13, '\0');
    PutU32(arc, 15, 3);
    arc.resize(29);
    arc += "abc";
    arc += Bytes({0x1A, 0x00});
    EXPECT_EQ(Detect(dir.Write("a.arc", arc)).Type, TArcType::ARC);
    // Random bytes after 1A 02 are not.
    QByteArray junk = Bytes({0x1A, 0x02, 0x01, 0x02, 0x03, 0xFF, 0x10});
    junk += QByteArray(40, '\x07');
    EXPECT_EQ(Detect(dir.Write("j.arc", junk)).Type, TArcType::Unknown);
    // A packed size beyond the file is not.
    QByteArray big = arc;
    PutU32(big, 15, 100000);
    EXPECT_EQ(Detect(dir.Write("b.arc", big)).Type, TArcType::Unknown);
}

TEST(ArcDetect, StringResourceNamesTheOffset) {
    TTestDir dir;
    QByteArray exe = MakePe({"12345"});
    exe.resize(12345, 'x');
    exe += QByteArray("PK\x03\x04", 4) + QByteArray(60, '\0');
    TDetectResult r = Detect(dir.Write("sfx.exe", exe));
    EXPECT_EQ(r.Type, TArcType::ZipExe);
    EXPECT_EQ(r.StartOffset, 12346);
    EXPECT_EQ(r.ZipSfxOffset, 12345);

    // The offset must lie inside the file; a non-number stops the search.
    QByteArray bad = MakePe({"99999"});
    bad += QByteArray(100, 'x');
    EXPECT_EQ(Detect(dir.Write("bad.exe", bad)).Type, TArcType::Unknown);
    QByteArray text = MakePe({"12a45"});
    text += QByteArray(100, 'x');
    EXPECT_EQ(Detect(dir.Write("text.exe", text)).Type, TArcType::Unknown);
}

TEST(ArcDetect, ArchiveAfterTheImage) {
    TTestDir dir;
    // DOS image of 2 pages with 100 bytes in the last: it ends at 612; an
    // ARJ archive follows after two bytes.
    QByteArray dos(612, '\0');
    dos[0] = 'M';
    dos[1] = 'Z';
    PutU16(dos, 2, 100);
    PutU16(dos, 4, 2);
    TDetectResult r = Detect(dir.Write("arj.exe", dos + QByteArray("\r\n") + MinimalArj()));
    EXPECT_EQ(r.Type, TArcType::ArjExe);
    EXPECT_EQ(r.StartOffset, 612 + 3);

    // Directly after the DOS image.
    r = Detect(dir.Write("lha.exe", dos + Bytes({0x20, 0x00}) + "-lh5-" + QByteArray(40, '\0')));
    EXPECT_EQ(r.Type, TArcType::LhaExe);
    EXPECT_EQ(r.StartOffset, 613);

    // A Windows image keeps its archive after its last section.
    r = Detect(dir.Write("pe.exe", MakePe({}) + MinimalArj()));
    EXPECT_EQ(r.Type, TArcType::ArjExe);
    EXPECT_EQ(r.StartOffset, 0x400 + 1);
}

TEST(ArcDetect, ZipEndRecordAtTheVeryEnd) {
    TTestDir dir;
    QByteArray exe(200, '\0');
    exe[0] = 'M';
    exe[1] = 'Z';
    PutU16(exe, 2, 0);
    PutU16(exe, 4, 40); // image "ends" far beyond the file
    const int local = exe.size();
    exe += QByteArray("PK\x03\x04", 4) + QByteArray(26, '\0');
    const int central = exe.size();
    QByteArray c(46, '\0');
    PutU32(c, 0, 0x02014B50);
    PutU32(c, 42, static_cast<uint32_t>(local));
    exe += c;
    QByteArray end(22, '\0');
    PutU32(end, 0, 0x06054B50);
    PutU32(end, 16, static_cast<uint32_t>(central));
    exe += end;
    TDetectResult r = Detect(dir.Write("end.exe", exe));
    EXPECT_EQ(r.Type, TArcType::ZipExe);
    EXPECT_EQ(r.StartOffset, local + 1);

    // Offsets counting from the archive's own start (not adjusted to the
    // executable): the directory is found before the end record all the same.
    QByteArray relative = exe;
    PutU32(relative, central + 42, 0);
    PutU32(relative, relative.size() - 22 + 16, static_cast<uint32_t>(central - local));
    PutU32(relative, relative.size() - 22 + 12, 46);
    r = Detect(dir.Write("rel.exe", relative));
    EXPECT_EQ(r.Type, TArcType::ZipExe);
    EXPECT_EQ(r.StartOffset, local + 1);

    // With a comment the record is found only when the search covers it.
    QByteArray withComment = exe;
    PutU16(withComment, withComment.size() - 2, 10);
    withComment += "0123456789";
    EXPECT_EQ(Detect(dir.Write("c0.exe", withComment)).Type, TArcType::Unknown);
    EXPECT_EQ(Detect(dir.Write("c1.exe", withComment), 100).Type, TArcType::ZipExe);
}

TEST(ArcDetect, TarNeedsItsExtensionAndChecksum) {
    SKIP_WITHOUT_TOOL("tar");
    TToolDir dir;
    dir.Write("in/a.txt", "hello");
    const std::string tarPath = dir.StdFile("x.tar");
    int rc = 0;
    RunCommand("cd " + ShellQuote(dir.StdFile("in")) + " && tar cf " + ShellQuote(tarPath) +
                   " a.txt",
               &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(DetectArchive(tarPath).Type, TArcType::TAR);
    QByteArray bytes = ReadAll(dir.File("x.tar"));
    EXPECT_EQ(Detect(dir.Write("x.dat", bytes)).Type, TArcType::Unknown);
    EXPECT_EQ(Detect(dir.Write("UPPER.TAR", bytes)).Type, TArcType::TAR);
    bytes[0] = 'b'; // the checksum no longer fits
    EXPECT_EQ(Detect(dir.Write("y.tar", bytes)).Type, TArcType::Unknown);

    // A volume label first: the archive starts at the second block.
    QByteArray label(512, '\0');
    label.replace(0, 5, "LABEL");
    label[156] = 'V';
    EXPECT_EQ(Detect(dir.Write("v.tar", label + ReadAll(dir.File("x.tar")))).StartOffset, 513);
}

TEST(ArcDetect, ArchivesMadeByTheTools) {
    TToolDir dir;
    dir.Write("in/a.txt", QByteArray(3000, 'a'));
    dir.Write("in/b.bin", QByteArray::fromHex("00ff10ee20dd30cc"));
    const std::string in = ShellQuote(dir.StdFile("in"));
    struct {
        const char* tool;
        const char* command;
        const char* output;
        TArcType kind;
    } cases[] = {
        {"zip", "zip -q %o a.txt b.bin", "t.zip", TArcType::ZIP},
        {"arj", "arj a -y %o a.txt b.bin", "t.arj", TArcType::ARJ},
        {"arc", "arc a %o a.txt b.bin", "t.arc", TArcType::ARC},
        {"gcab", "gcab -c %o a.txt b.bin", "t.cab", TArcType::CAB},
        {"tar", "tar cf %o a.txt b.bin", "t.tar", TArcType::TAR},
        {"gzip", "gzip -c a.txt > %o", "a.txt.gz", TArcType::GZip},
        {"7z", "7z a -bd -y %o a.txt >/dev/null", "t.7z", TArcType::Unknown},
    };
    for (auto& c : cases) {
        if (!HaveTool(c.tool)) {
            std::printf("skipped %s: tool not installed\n", c.tool);
            continue;
        }
        std::string cmd = c.command;
        const std::string out = ShellQuote(dir.StdFile(c.output));
        cmd.replace(cmd.find("%o"), 2, out);
        int rc = 0;
        RunCommand("cd " + in + " && (" + cmd + ") >/dev/null 2>&1", &rc);
        ASSERT_EQ(rc, 0) << cmd;
        EXPECT_EQ(DetectArchive(dir.StdFile(c.output)).Type, c.kind) << c.tool;
    }
}

TEST(ArcDetect, RealArchives) {
    if (FixturePath("SOURCES.md").empty()) GTEST_SKIP() << "archive fixtures not found";
    struct {
        const char* file;
        TArcType kind;
        int64_t start;
    } cases[] = {
        {"arc/Arc.squeezed.arc", TArcType::ARC, 1},
        {"arc/store.arc", TArcType::ARC, 1},
        {"arc/license_crushed.pak", TArcType::PAK, 1},
        {"arj/method4.arj", TArcType::ARJ, 1},
        {"arj/test_file.a01", TArcType::ARJ, 1},
        {"cab/test_read_format_cab_3.cab", TArcType::CAB, 1},
        {"gzip/license.tgz", TArcType::GZip, 1},
        {"ha/hsc.ha", TArcType::HA, 1},
        {"lha/larc333_lz5.lzs", TArcType::LHA, 1},
        {"lha/lha213_sfx.exe", TArcType::LhaExe, 1637},
        {"lha/lha_unix114i_h2_lh7.lzh", TArcType::LHA, 1},
        {"rar/Rar15.rar", TArcType::RAR, 1},
        {"rar/Rar5.comment.rar", TArcType::RAR, 1},
        {"tar/license.tar", TArcType::TAR, 1},
        {"zip/SHRUNK.ZIP", TArcType::ZIP, 1},
        {"zip/sfx.zip.exe", TArcType::ZipExe, 64001},
        {"zoo/t.zoo", TArcType::ZOO, 1},
    };
    for (auto& c : cases) {
        const std::string path = FixturePath(c.file);
        ASSERT_FALSE(path.empty()) << c.file;
        TDetectResult r = DetectArchive(path);
        EXPECT_EQ(r.Type, c.kind) << c.file;
        EXPECT_EQ(r.StartOffset, c.start) << c.file;
    }
    // RAR 5 is told apart from RAR 1.5-4.
    TArcFile f;
    ASSERT_TRUE(f.Open(FixturePath("rar/Rar5.comment.rar")));
    EXPECT_TRUE(IsRar5Archive(f, 1));
    ASSERT_TRUE(f.Open(FixturePath("rar/Rar2.rar")));
    EXPECT_FALSE(IsRar5Archive(f, 1));
}
