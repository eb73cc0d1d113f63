// Damaged RAR archives: the listing and the extraction take the same bytes
// for damage and say so, never losing members without a word; and a solid
// RAR 5 archive whose data the library fails to decode ends in named
// failures, never in a read of memory the library has freed.
#include "archive/UnRAR.h"

#include "ArcTestSupport.h"
#include "ExtractEvents.h"
#include "InflateTestTools.h"
#include "platform/rar/RarLib.h"
#include "support/TestFiles.h"

#include <QDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// The files an extraction wrote below dir, "/" between folders, sorted.
QStringList FilesBelow(const std::string& dir) {
    QStringList out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out << QString::fromStdString(fs::relative(e.path(), dir).generic_string());
    out.sort();
    return out;
}

QStringList ListedNames(const TListing& l) {
    QStringList out;
    for (const TListed& m : l.Members)
        out << QString::fromStdString(m.Name);
    return out;
}

} // namespace

// One changed byte in a RAR 2-4 header: the walk ends there with a notice,
// in the listing and the extraction alike, after the members before it.
// Block types the walk does not read (comments, subblocks, recovery
// records) have their header CRC checked as a file header's is.
TEST(RarDamageTest, Rar4HeaderDamageEndsListingAndExtractionAlike) {
    const std::string normal = FixturePath("rar/test_read_format_rar_compress_normal.rar");
    const std::string comment = FixturePath("rar/Rar.comment.rar");
    if (normal.empty() || comment.empty()) GTEST_SKIP() << "archive fixtures not found";
    const QString html = "LibarchiveAddingTest.html";
    const QStringList allListed = {
        html, "testlink", "testdir\\test.txt", "testdir\\" + html, "testdir", "testemptydir"};
    const QStringList allWritten = {html, "testdir/" + html, "testdir/test.txt", "testlink"};
    struct TCase {
        const char* What;
        const std::string* Source;
        size_t At; // the byte changed, when Was and Becomes differ
        uint8_t Was, Becomes;
        size_t Cut; // the file's new size, 0 to keep it
        QStringList Listed;
        QStringList Written;
        int Code; // the listing's notice and the extraction's error
    };
    // compress_normal: the main header at 7, file headers at 20 (the
    // first html), 7178 (testlink), 7253 (testdir\test.txt), the end
    // block at 14610. Rar.comment: the main header's size at 12.
    const TCase cases[] = {
        {"the first file header's type",
         &normal,
         22,
         0x74,
         0x75,
         0,
         {},
         {},
         ArcErr::HeaderCrcError},
        {"the third file header's type, as a subblock's",
         &normal,
         7255,
         0x74,
         0x77,
         0,
         allListed.mid(0, 2),
         {html, "testlink"},
         ArcErr::HeaderCrcError},
        {"the main header's CRC", &normal, 7, 0xCF, 0x30, 0, {}, {}, ArcErr::HeaderCrcError},
        {"the main header's size past the end",
         &comment,
         13,
         0x00,
         0xFF,
         0,
         {},
         {},
         ArcErr::ReadError},
        {"the file cut inside the end block", &normal, 0, 0, 0, 14613, allListed, allWritten,
         ArcErr::ReadError},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTestDir dir;
        std::string b = ReadFileBytes(QString::fromStdString(*c.Source));
        if (c.Was != c.Becomes) {
            ASSERT_EQ(uint8_t(b.at(c.At)), c.Was);
            b[c.At] = char(c.Becomes);
        }
        if (c.Cut) b.resize(c.Cut);
        WriteFileBytes(dir.File("t.rar"), b);

        const TListing l = ListArchive(dir.StdFile("t.rar"));
        EXPECT_EQ(l.RaisedCode, 0);
        EXPECT_EQ(ListedNames(l), c.Listed);
        EXPECT_EQ(l.Notices, std::vector<int>{c.Code});

        const TExtractEvents ev =
            RunExtractor<TUnRAR>(dir.StdFile("t.rar"), dir.StdFile("o"), true);
        EXPECT_EQ(ev.Raised, c.Code);
        EXPECT_EQ(FilesBelow(dir.StdFile("o")), c.Written);
    }
}

namespace {

// The solid RAR 5 fixture's main header and first member (test.bin, 1200
// bytes), some of its packed data zeroed so that the library fails to
// decode it, then a stored folder entry and a stored member in it: the
// library, asked for the stored member's data after that, hands out a
// block of memory it freed while reading the folder's header.
std::string SolidWithUndecodableFirstMember(const std::string& fixture) {
    std::string b = ReadFileBytes(QString::fromStdString(fixture));
    constexpr size_t SecondHeader = 490; // test1.bin's header
    if (b.size() < SecondHeader) return std::string();
    b.resize(SecondHeader);
    std::fill(b.begin() + 100, b.begin() + 164, '\0');
    // Stored blocks after the marker (8 bytes) and the main header (CRC,
    // a one-byte size, the header).
    const std::string stored = StoredRar5({{"d/", ""}, {"d/a.txt", "fifteen bytes.\n"}});
    return b + stored.substr(8 + 4 + 1 + uint8_t(stored[12]));
}

} // namespace

// After the library failed to decode a member of a solid set, no more data
// are read from it: the members after it fail and are named, and the
// listing, which reads no data, keeps them all. (Under the address
// sanitizer, reading the stored member's block used to be a read of freed
// memory.)
TEST(RarDamageTest, SolidRar5AfterADataErrorReadsNoMoreData) {
    const std::string fixture = FixturePath("rar/test_read_format_rar5_solid.rar");
    if (fixture.empty()) GTEST_SKIP() << "archive fixtures not found";
    TTestDir dir;
    const std::string bytes = SolidWithUndecodableFirstMember(fixture);
    ASSERT_FALSE(bytes.empty());
    WriteFileBytes(dir.File("s.rar"), bytes);

    const TListing l = ListArchive(dir.StdFile("s.rar"));
    EXPECT_EQ(ListedNames(l), (QStringList{"test.bin", "d", "d\\a.txt"}));
    EXPECT_TRUE(l.Notices.empty());
    EXPECT_EQ(l.RaisedCode, 0);

    // Everything, or only the stored member (test.bin is then decoded to
    // be passed over).
    for (const char* mask : {"*.*", "a.txt"}) {
        SCOPED_TRACE(mask);
        const std::string out = dir.StdFile(QStringLiteral("o-%1").arg(mask[0] == '*'));
        std::vector<std::string> named;
        const TExtractEvents ev =
            RunExtractor<TUnRAR>(dir.StdFile("s.rar"), out, true, [&](TUnRAR& x) {
                x.SetFileSpec(mask);
                x.OnError = [&](TZipCommon& s, const std::string& fn, const std::string&,
                                int code) {
                    if (s.ErrorSkipsMember) named.push_back(std::to_string(code) + " " + fn);
                };
            });
        EXPECT_EQ(ev.Raised, 0);
        std::vector<std::string> want;
        if (mask[0] == '*') want.push_back("25111 " + out + "/test.bin");
        want.push_back("25111 " + out + "/d/a.txt");
        EXPECT_EQ(named, want);
        EXPECT_TRUE(FilesBelow(out).isEmpty());
    }

    // The tool exits 1 and names the member.
    const TShellRun x = ToolShell("\"$ARCEXTRACT\" -k -d tool s.rar", dir.Path());
    EXPECT_EQ(x.Exit, 1);
    EXPECT_TRUE(x.Err.contains(QStringLiteral("error 25111 %1: d/a.txt\n")
                                   .arg(QString::fromStdString(ArcErrorMessage(25111)))))
        << x.Err.toStdString();
}

namespace {

int g_dataSeen = 0;
int SeeData(unsigned char*, int size) {
    g_dataSeen += size;
    return 1;
}

} // namespace

// A stored member whose data are longer than its header's size: the
// library hands them out in one block, which is damage and never reaches
// the data callback or a file.
TEST(RarDamageTest, ABlockLongerThanItsMemberIsNeverRead) {
    TStoredMember m{"m.txt", "fifteen bytes.\n"};
    m.ClaimedSize = 5;
    TTestDir dir;
    WriteFileBytes(dir.File("t.rar"), StoredRar5({m}));
    for (int operation : {RAR_TEST, RAR_EXTRACT}) {
        SCOPED_TRACE(operation);
        RAROpenArchiveData open;
        const std::string archive = dir.StdFile("t.rar");
        open.ArcName = archive.c_str();
        open.OpenMode = RAR_OM_EXTRACT;
        RARHandle h = RAROpenArchive(&open);
        ASSERT_NE(h, nullptr);
        RARSetProcessDataProc(h, SeeData);
        g_dataSeen = 0;
        RARHeaderData hd;
        ASSERT_EQ(RARReadHeader(h, &hd), ERAR_SUCCESS);
        EXPECT_EQ(RARProcessFile(h, operation, dir.StdFile("o").c_str(), nullptr), ERAR_BAD_DATA);
        RARCloseArchive(h);
        EXPECT_EQ(g_dataSeen, 0);
        EXPECT_FALSE(fs::exists(dir.StdFile("o/m.txt")));
    }
}
