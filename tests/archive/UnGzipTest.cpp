// GZIP extraction against gzip -dc: levels, names, header fields, several
// members, and the refusals.
#include "archive/UnGZIP.h"
#include "archive/Crc.h"

#include "ArcTestSupport.h"

#include "InflateTestTools.h"
#include "support/TestFiles.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct TGzEvents {
    std::vector<int> Errors;
    std::vector<std::string> Begins;
    std::vector<bool> Ends;
    std::vector<int> Progress;
    int Raised = 0;
};

// Runs one extraction and records what each callback reported, in order. An E_RAISE thrown by
// Extract is caught and its code kept in Raised, so Raised stays 0 when extraction finishes
// without raising; the OnBegin flag is left untouched.
TGzEvents Extract(const QString& archive, const QString& dir) {
    TGzEvents ev;
    TUnGZIP x;
    x.SetArchiveFile(archive.toStdString());
    x.SetExtractDir(dir.toStdString());
    x.OnError = [&ev](TZipCommon&, const std::string&, const std::string&, int code) {
        ev.Errors.push_back(code);
    };
    x.OnBegin = [&ev](TUnBase&, const std::string& fn, int, bool&) { ev.Begins.push_back(fn); };
    x.OnEnd = [&ev](TUnBase&, const std::string&, bool pass) { ev.Ends.push_back(pass); };
    x.OnProgress = [&ev](TUnBase&, const std::string&, uint8_t p) { ev.Progress.push_back(p); };
    try {
        x.Extract();
    } catch (const E_RAISE& e) {
        ev.Raised = e.Code();
    }
    return ev;
}

// Writes data to "plain" in the directory and returns what `gzip -c` with the given flags prints
// to stdout, so the caller gets the compressed bytes and can rename or reassemble them.
std::string Gzipped(const TTestDir& dir, const std::string& data, const QStringList& args) {
    WriteFileBytes(dir.File("plain"), data);
    const QByteArray b =
        RunTool("gzip", QStringList{"-c"} + args + QStringList{"plain"}, dir.Path());
    return std::string(b.constData(), size_t(b.size()));
}

// The reference result: what `gzip -dc` itself decompresses from the file, compared byte for byte
// with the extractor's output.
std::string GunzipOutput(const QString& file, const QString& dir) {
    const QByteArray b = RunTool("gzip", {"-dc", file}, dir);
    return std::string(b.constData(), size_t(b.size()));
}

} // namespace

TEST(UnGzipTest, MatchesGzipAtEveryLevelWithAndWithoutName) {
    if (!HaveTool("gzip")) GTEST_SKIP() << "gzip is not installed";
    TToolDir dir;
    const std::string data = SampleData(400000, 51);
    for (int level = 1; level <= 9; ++level) {
        for (const char* nameFlag : {"-n", "-N"}) {
            SCOPED_TRACE(testing::Message() << level << nameFlag);
            const std::string gz = Gzipped(dir, data, {QStringLiteral("-%1").arg(level), nameFlag});
            // The archive is always named report.txt.gz, so that with -n the extractor has to
            // derive the output name "report.txt" by dropping ".gz".
            WriteFileBytes(dir.File("report.txt.gz"), gz);
            // Each level and name flag gets its own output folder, so a file left by an earlier
            // round cannot satisfy a later check.
            const QString out = dir.File(QStringLiteral("out%1%2").arg(level).arg(nameFlag));
            const TGzEvents ev = Extract(dir.File("report.txt.gz"), out);
            ASSERT_EQ(ev.Raised, 0);
            EXPECT_TRUE(ev.Errors.empty());
            EXPECT_EQ(ev.Ends, std::vector<bool>{true});
            // -N stores the name "plain"; -n none, so the archive's name
            // without ".gz" is used.
            const QString name = QString(nameFlag) == "-N" ? "plain" : "report.txt";
            EXPECT_TRUE(ReadFileBytes(out + "/" + name) ==
                        GunzipOutput(dir.File("report.txt.gz"), dir.Path()));
        }
    }
}

TEST(UnGzipTest, CommentExtraHeaderCrcAndSeveralMembers) {
    if (!HaveTool("gzip")) GTEST_SKIP() << "gzip is not installed";
    TToolDir dir;
    const std::string first = SampleData(120000, 52);
    const std::string second = SampleData(90000, 53);
    // Both members are made with -n, so each starts with the 10-byte fixed header and stores no
    // name.
    const std::string a = Gzipped(dir, first, {"-n", "-6"});
    const std::string b = Gzipped(dir, second, {"-n", "-9"});

    // First member rebuilt with every optional field: extra, name, comment
    // and the header CRC.
    std::string header("\x1f\x8b\x08\x1e\x00\x00\x00\x00\x00\x03", 10);
    header += std::string("\x04\x00"
                          "abcd",
                          6);
    header += std::string("inner.txt\0", 10);
    header += std::string("a comment, skipped\0", 19);
    // The header CRC is the CRC-32 of every header byte before it, extra, name and comment
    // included; only its low 16 bits are stored, low byte first.
    const uint32_t crc = Crc32(header.data(), header.size());
    header += char(crc & 0xFF);
    header += char((crc >> 8) & 0xFF);
    // a.substr(10) drops gzip's own fixed header and keeps its deflate data and trailer behind the
    // rebuilt header. The second member b follows whole, and five zero bytes of padding come after
    // the last member and must not raise an error.
    const std::string full = header + a.substr(10) + b + std::string(5, '\0');
    WriteFileBytes(dir.File("multi.gz"), full);

    const TGzEvents ev = Extract(dir.File("multi.gz"), dir.File("out"));
    ASSERT_EQ(ev.Raised, 0);
    EXPECT_TRUE(ev.Errors.empty());
    const std::string got = ReadFileBytes(dir.File("out/inner.txt"));
    // Several members go to the one file named by the first member's header, their data joined in
    // order.
    EXPECT_TRUE(got == first + second);
    EXPECT_TRUE(got == GunzipOutput(dir.File("multi.gz"), dir.Path()));
    ASSERT_FALSE(ev.Progress.empty());
    // Progress is only ever reported in steps of ten percent.
    for (int p : ev.Progress)
        EXPECT_EQ(p % 10, 0);
}

// The header CRC (flag 0x02) covers the stored name: a name changed under
// it is damage to the lister as to the extractor, never a member quietly
// listed and written under another name. A header whose CRC holds lists and
// extracts as before.
TEST(UnGzipTest, AHeaderCrcThatDoesNotHoldIsDamageToListerAndExtractor) {
    if (!HaveTool("gzip")) GTEST_SKIP() << "gzip is not installed";
    TToolDir dir;
    const std::string data = SampleData(20000, 55);
    const std::string gz = Gzipped(dir, data, {"-n"});
    std::string header("\x1f\x8b\x08\x0a\x00\x00\x00\x00\x00\x03", 10);
    header += std::string("inner.txt\0", 10);
    const uint32_t crc = Crc32(header.data(), header.size());
    header += char(crc & 0xFF);
    header += char((crc >> 8) & 0xFF);
    // The 10-byte fixed header is followed directly by the name, so byte 10 of this archive is the
    // name's first letter.
    const std::string sound = header + gz.substr(10);
    std::string renamed = sound;
    // The stored CRC is not recomputed, so it no longer matches the header and the archive counts
    // as damaged.
    renamed[10] = 'o'; // "onner.txt"
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "name changed" : "sound");
        const QString file = dir.File(damaged ? "renamed.gz" : "sound.gz");
        WriteFileBytes(file, damaged ? renamed : sound);
        const TListing listing = ListArchive(file.toStdString());
        const TGzEvents ev = Extract(file, dir.File(damaged ? "out-renamed" : "out-sound"));
        if (!damaged) {
            ASSERT_EQ(listing.Members.size(), 1u);
            EXPECT_EQ(listing.Members[0].Name, "inner.txt");
            EXPECT_TRUE(listing.Notices.empty());
            EXPECT_EQ(ev.Raised, 0);
            EXPECT_TRUE(ReadFileBytes(dir.File("out-sound/inner.txt")) == data);
            continue;
        }
        EXPECT_TRUE(listing.Members.empty());
        // The lister reports the damage as a notice and lists no member, rather than showing
        // "onner.txt".
        EXPECT_EQ(listing.Notices, std::vector<int>{ArcErr::HeaderCrcError});
        EXPECT_EQ(ev.Raised, ArcErr::HeaderCrcError);
        EXPECT_EQ(ev.Errors, std::vector<int>{ArcErr::HeaderCrcError});
        EXPECT_FALSE(QFileInfo::exists(dir.File("out-renamed/onner.txt")));
    }
}

TEST(UnGzipTest, DateFromTheHeader) {
    if (!HaveTool("gzip")) GTEST_SKIP() << "gzip is not installed";
    TToolDir dir;
    WriteFileBytes(dir.File("dated.txt"), "dated");
    RunTool("touch", {"-d", "2004-05-06 07:08:10", "dated.txt"}, dir.Path());
    // With -N, gzip keeps the file's name and modification time in the header, and the extractor
    // must set the time on the written file.
    RunTool("gzip", {"-N", "dated.txt"}, dir.Path());
    const TGzEvents ev = Extract(dir.File("dated.txt.gz"), dir.File("out"));
    ASSERT_EQ(ev.Raised, 0);
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("out/dated.txt").toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("out/dated.txt")), "dated");
    struct tm t {};
    // Both touch and localtime_r use the local zone. tm_year counts from 1900, so 2004 gives 104.
    localtime_r(&st.st_mtime, &t);
    EXPECT_EQ(t.tm_year, 104);
    EXPECT_EQ(t.tm_mday, 6);
    EXPECT_EQ(t.tm_min, 8);
}

TEST(UnGzipTest, RefusalsAndDamage) {
    if (!HaveTool("gzip")) GTEST_SKIP() << "gzip is not installed";
    TToolDir dir;
    const std::string gz = Gzipped(dir, SampleData(50000, 54), {"-n"});
    struct TCase {
        const char* Name;
        std::string Bytes;
        int Raised;
        std::vector<int> Notices;
    };
    std::string encrypted = gz;
    // Byte 3 is the flag byte; this leaves only bit 5 set.
    encrypted[3] = 0x20;
    std::string badCrc = gz;
    // The gzip trailer is the CRC-32 then the size, four bytes each, so size-8 is the CRC's low
    // byte. Flipping one bit there is reported as CrcFailed without raising.
    badCrc[gz.size() - 8] = char(badCrc[gz.size() - 8] ^ 1);
    std::string badBlock = gz;
    // Byte 10 is the first byte of the deflate data. Its bits 1 and 2 give the block type, and
    // setting both asks for type 3.
    badBlock[10] = char(badBlock[10] | 0x06);
    const std::vector<TCase> cases = {
        {"compress magic",
         std::string("\x1f\x9d\x90", 3) + "abcdefgh",
         ArcErr::UnsupportedMethod,
         {ArcErr::UnsupportedMethod}},
        {"flag bit 5", encrypted, ArcErr::PasswordProtected, {ArcErr::PasswordProtected}},
        {"wrong CRC", badCrc, 0, {ArcErr::CrcFailed}},
        {"block type 3", badBlock, ArcErr::BadBlock, {ArcErr::BadBlock}},
        {"cut short", gz.substr(0, gz.size() / 2), ArcErr::ReadError, {ArcErr::ReadError}},
        {"no trailer", gz.substr(0, gz.size() - 8), ArcErr::ReadError, {ArcErr::ReadError}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case reuses one archive name and output folder; only the raised code and the
        // notices are checked.
        WriteFileBytes(dir.File("c.txt.gz"), c.Bytes);
        const TGzEvents ev = Extract(dir.File("c.txt.gz"), dir.File("out"));
        EXPECT_EQ(ev.Raised, c.Raised);
        EXPECT_EQ(ev.Errors, c.Notices);
    }
    // A name without extension in the archive's own folder would overwrite
    // the archive: refused (reported, nothing extracted), and the archive
    // is intact.
    WriteFileBytes(dir.File("noext"), gz);
    // An empty extract folder means the archive's own folder, where "noext" with ".gz" stripped
    // would be the archive itself.
    const TGzEvents ev = Extract(dir.File("noext"), QString());
    EXPECT_EQ(ev.Raised, ArcErr::NothingToDo);
    EXPECT_EQ(ev.Errors, (std::vector<int>{ArcErr::OpenError, ArcErr::NothingToDo}));
    EXPECT_TRUE(ReadFileBytes(dir.File("noext")) == gz);
}
