// Archives with a damaged header: the walk ends there, and the listing, the
// scan and the extraction each say so, instead of passing off what came
// before as the whole archive. Damaged copies of a real RAR 5 archive and of
// stored RAR 5 and RAR 2.9 ones: a spoiled header CRC, and a flags or size
// byte changed with the CRC made right again; then one damaged header of
// each other kind whose walk used to end without a word.
#include "ArcTestSupport.h"

#include "InflateTestTools.h"
#include "archive/Crc.h"
#include "support/TestFiles.h"
#include "support/TestZip.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

uint64_t ReadVint(const std::string& b, size_t& p) {
    uint64_t v = 0;
    for (int shift = 0; p < b.size() && shift < 64; shift += 7) {
        const uint8_t c = uint8_t(b[p++]);
        v |= uint64_t(c & 0x7F) << shift;
        if (!(c & 0x80)) break;
    }
    return v;
}

uint16_t Le16(const std::string& b, size_t p) {
    return uint16_t(uint8_t(b[p]) | uint8_t(b[p + 1]) << 8);
}

// Where a block header lies: its stored CRC, its size and flags fields and
// its type.
struct TBlock {
    size_t Pos = 0;
    size_t SizeAt = 0;
    size_t FlagsAt = 0;
    uint64_t Type = 0;
};

// RAR 5, after the 8-byte marker: CRC-32 (4), header size (vint), then the
// header: type, flags (0x01 an extra size, 0x02 a data size follow).
std::vector<TBlock> Rar5Blocks(const std::string& b) {
    std::vector<TBlock> out;
    size_t p = 8;
    while (p + 6 < b.size()) {
        TBlock k;
        k.Pos = p;
        k.SizeAt = p + 4;
        size_t q = k.SizeAt;
        const uint64_t size = ReadVint(b, q);
        const size_t end = q + size;
        k.Type = ReadVint(b, q);
        k.FlagsAt = q;
        const uint64_t flags = ReadVint(b, q);
        if (flags & 1) ReadVint(b, q);
        const uint64_t data = (flags & 2) ? ReadVint(b, q) : 0;
        out.push_back(k);
        if (k.Type == 5) break;
        p = end + data;
    }
    return out;
}

void FixRar5Crc(std::string& b, const TBlock& k) {
    size_t q = k.SizeAt;
    const uint64_t size = ReadVint(b, q);
    const uint32_t crc = Crc32(b.data() + k.SizeAt, q - k.SizeAt + size);
    for (int i = 0; i < 4; ++i)
        b[k.Pos + size_t(i)] = char(crc >> (8 * i));
}

// RAR 2-4, after the 7-byte marker: CRC (2, the low half of the CRC-32 of
// the rest of the header), type, flags (2; 0x8000: a data size follows at
// 7), header size (2).
std::vector<TBlock> Rar4Blocks(const std::string& b) {
    std::vector<TBlock> out;
    size_t p = 7;
    while (p + 7 <= b.size()) {
        TBlock k{p, p + 5, p + 3, uint8_t(b[p + 2])};
        const uint16_t flags = Le16(b, p + 3);
        uint64_t data = 0;
        if (flags & 0x8000) data = Le16(b, p + 7) | uint64_t(Le16(b, p + 9)) << 16;
        out.push_back(k);
        if (k.Type == 0x7B) break;
        p += Le16(b, p + 5) + data;
    }
    return out;
}

void FixRar4Crc(std::string& b, const TBlock& k) {
    const uint32_t crc = Crc32(b.data() + k.Pos + 2, Le16(b, k.SizeAt) - 2u);
    b[k.Pos] = char(crc);
    b[k.Pos + 1] = char(crc >> 8);
}

enum class TDamage { SpoiledCrc, FlagsUnderGoodCrc, SizeUnderGoodCrc };

// The third file header damaged. RAR 5: the data-area flag cleared, or the
// header one byte longer. RAR 2.9: the "a data size follows" flag cleared,
// or the header one byte longer.
std::string Damaged(std::string b, bool rar5, TDamage damage) {
    const std::vector<TBlock> blocks = rar5 ? Rar5Blocks(b) : Rar4Blocks(b);
    std::vector<TBlock> files;
    for (const TBlock& k : blocks)
        if (k.Type == (rar5 ? 2u : 0x74u)) files.push_back(k);
    if (files.size() < 3) return std::string();
    const TBlock& k = files[2];
    switch (damage) {
    case TDamage::SpoiledCrc:
        b[k.Pos] = char(uint8_t(b[k.Pos]) ^ 0x55);
        return b;
    case TDamage::FlagsUnderGoodCrc:
        if (rar5)
            b[k.FlagsAt] = char(uint8_t(b[k.FlagsAt]) & ~0x02);
        else
            b[k.FlagsAt + 1] = char(uint8_t(b[k.FlagsAt + 1]) & ~0x80);
        break;
    case TDamage::SizeUnderGoodCrc:
        // A one-byte size field (RAR 5) or the low byte (RAR 2.9).
        if (uint8_t(b[k.SizeAt]) >= 0x7F) return std::string();
        b[k.SizeAt] = char(uint8_t(b[k.SizeAt]) + 1);
        break;
    }
    rar5 ? FixRar5Crc(b, k) : FixRar4Crc(b, k);
    return b;
}

bool ToolsBuilt() {
    for (const char* tool : {"arcextract", "catscan", "ctfdump"})
        if (!QFileInfo::exists(ArcToolPath(tool))) return false;
    return true;
}

const std::vector<TStoredMember> StoredMembers = {{"a.txt", "the first member"},
                                                  {"b.txt", "the second member"},
                                                  {"c.txt", "the third member"},
                                                  {"d.txt", "the fourth member"}};

} // namespace

// Each damaged copy lists the members before the damage and then the
// notice; the scan catalogues those members and names the archive; the
// extraction writes those it can reach and exits 1 with the same code,
// naming the member of the damaged header where its name can still be read.
TEST(DamagedHeaderTest, RarHeadersListScanAndExtractAsDamaged) {
    if (!ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    const std::string fixture = FixturePath("rar/test_read_format_rar5_solid.rar");
    const std::string real =
        fixture.empty() ? std::string() : ReadFileBytes(QString::fromStdString(fixture));
    const std::string stored5 = StoredRar5(StoredMembers);
    const std::string stored4 = StoredRar4(StoredMembers);
    const QStringList fixtureFirst = {"test.bin", "test1.bin"};
    const QStringList storedFirst = {"a.txt", "b.txt"};
    struct TCase {
        const char* File;
        const std::string* Source;
        bool Rar5;
        TDamage Damage;
        QStringList Listed;  // in order
        QStringList Written; // by the extraction
        int Code;
        const char* Named; // the member the extraction's error names, or ""
    };
    const TCase cases[] = {
        // The solid RAR 5 archive: test2.bin's header.
        {"r5-crc.rar", &real, true, TDamage::SpoiledCrc, fixtureFirst, fixtureFirst,
         ArcErr::HeaderCrcError, "test2.bin"},
        // Without a data size the fields after it are read one off: the
        // name's length runs past the header.
        {"r5-flags.rar", &real, true, TDamage::FlagsUnderGoodCrc, fixtureFirst, fixtureFirst,
         ArcErr::BadFileHeader, ""},
        // One byte longer: the name no longer ends where the extra area
        // begins.
        {"r5-size.rar", &real, true, TDamage::SizeUnderGoodCrc, fixtureFirst, fixtureFirst,
         ArcErr::BadFileHeader, ""},
        // Stored RAR 5: c.txt's header.
        {"s5-crc.rar", &stored5, true, TDamage::SpoiledCrc, storedFirst, storedFirst,
         ArcErr::HeaderCrcError, "c.txt"},
        {"s5-flags.rar", &stored5, true, TDamage::FlagsUnderGoodCrc, storedFirst, storedFirst,
         ArcErr::BadFileHeader, ""},
        {"s5-size.rar", &stored5, true, TDamage::SizeUnderGoodCrc, storedFirst, storedFirst,
         ArcErr::BadFileHeader, ""},
        // RAR 2.9: c.txt's header. A file header that does not say how much
        // data follow is none; one byte longer, it is read whole, but the
        // next header is found one byte late, where there is none, and
        // c.txt's data are not where they should be.
        {"s4-crc.rar", &stored4, false, TDamage::SpoiledCrc, storedFirst, storedFirst,
         ArcErr::HeaderCrcError, "c.txt"},
        {"s4-flags.rar", &stored4, false, TDamage::FlagsUnderGoodCrc, storedFirst, storedFirst,
         ArcErr::BadFileHeader, ""},
        {"s4-size.rar",
         &stored4,
         false,
         TDamage::SizeUnderGoodCrc,
         {"a.txt", "b.txt", "c.txt"},
         storedFirst,
         ArcErr::BadFileHeader,
         ""},
    };

    TTestDir dir;
    std::vector<const TCase*> made;
    for (const TCase& c : cases) {
        if (c.Source->empty()) continue; // the fixture is absent
        const std::string bytes = Damaged(*c.Source, c.Rar5, c.Damage);
        ASSERT_FALSE(bytes.empty()) << c.File;
        dir.Write(QStringLiteral("media/") + c.File, QByteArray::fromStdString(bytes));
        made.push_back(&c);
    }
    EXPECT_GE(made.size(), 6u);

    // The scan of them all, as the program scans a disk.
    const QString env =
        "HOME='" + dir.File("home") + "' XDG_CONFIG_HOME='" + dir.File("home") + "/.config' ";
    const TShellRun scan =
        ToolShell(env + "'" + ArcToolPath("catscan") + "' c.ctf media", dir.Path());
    ASSERT_EQ(scan.Exit, 0) << scan.Err.toStdString();
    const TShellRun dump = ToolShell(env + "'" + ArcToolPath("ctfdump") + "' c.ctf", dir.Path());
    ASSERT_EQ(dump.Exit, 0) << dump.Err.toStdString();
    const std::map<QString, QStringList> catalogued = CataloguedMembers(dump.Out);
    const QString scanNotices = QString::fromUtf8(scan.Out);

    std::map<std::string, std::string> source;
    for (const TStoredMember& m : StoredMembers)
        source[m.Name] = m.Data;
    for (const TCase* c : made) {
        SCOPED_TRACE(c->File);
        const std::string path = dir.StdFile(QStringLiteral("media/") + c->File);
        const QString text = QString::fromStdString(ArcErrorMessage(c->Code));

        // The listing.
        const TListing l = ListArchive(path);
        EXPECT_EQ(l.RaisedCode, 0);
        QStringList listed;
        for (const TListed& m : l.Members)
            listed << QString::fromStdString(m.Name);
        EXPECT_EQ(listed, c->Listed);
        EXPECT_EQ(l.Notices, std::vector<int>{c->Code});

        // The scan: what was listed, and a notice naming the archive.
        ASSERT_TRUE(catalogued.count(c->File));
        QStringList names = catalogued.at(c->File);
        names.sort();
        QStringList want = c->Listed;
        want.sort();
        EXPECT_EQ(names, want);
        EXPECT_TRUE(scanNotices.contains(QStringLiteral("/media/%1: %2\n").arg(c->File, text)))
            << scanNotices.toStdString();

        // The extraction.
        const QString out = QStringLiteral("out/") + c->File;
        const TShellRun x = ToolShell(
            QStringLiteral("\"$ARCEXTRACT\" -d '%1' -k 'media/%2'").arg(out, c->File), dir.Path());
        EXPECT_EQ(x.Exit, 1) << x.Err.toStdString();
        QString line = QStringLiteral("error %1 %2").arg(c->Code).arg(text);
        if (*c->Named) line += QStringLiteral(": ") + c->Named;
        EXPECT_TRUE(x.Err.contains(line + "\n")) << x.Err.toStdString();
        QStringList written = QDir(dir.File(out)).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(written, c->Written);
        for (const QString& name : written) {
            if (source.count(name.toStdString())) {
                EXPECT_EQ(ReadFileBytes(dir.File(out + "/" + name)), source[name.toStdString()]);
            }
        }
    }
}

namespace {

QByteArray Le(uint32_t v, int bytes) {
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b += char(v >> (8 * i));
    return b;
}

// ARC member: 1A, method, name (13), packed, date, time, CRC-16, unpacked.
QByteArray ArcMember(const char* name, const QByteArray& data) {
    QByteArray h = Bytes({0x1A, 8});
    h += QByteArray(name).leftJustified(13, '\0', true);
    h += Le(uint32_t(data.size()), 4) + Le(0x5A8C, 2) + Le(0x6000, 2) + Le(0x1234, 2) +
         Le(uint32_t(data.size()), 4);
    return h + data;
}

} // namespace

// The other kinds whose walk could end at a damaged header without a word:
// the listing (and, for ZIP, the extraction) now gives a notice. The
// members before the damage are still listed.
TEST(DamagedHeaderTest, OtherKindsGiveANoticeWhereTheirWalkEnds) {
    TTestDir dir;
    struct TCase {
        const char* What;
        const char* File;
        std::function<QByteArray()> Make;
        std::vector<std::string> Listed;
        int Notice; // of the listing
        int Raised; // by the listing
    };
    const QByteArray data(40, 'd');
    const TCase cases[] = {
        // The second ARC header does not begin with 1A.
        {"ARC id",
         "t.arc",
         [&] {
             QByteArray b = ArcMember("ONE.TXT", data) + ArcMember("TWO.TXT", data) +
                            ArcMember("THREE.TXT", data) + Bytes({0x1A, 0});
             b[29 + 40] = 'X';
             return b;
         },
         {"ONE.TXT"},
         ArcErr::BadFileHeader,
         0},
        // A cabinet announcing three files whose entries end after the
        // second, too close to the end of the file for another entry.
        {"CAB cut",
         "t.cab",
         [] {
             QByteArray h = QByteArray("MSCF") + Le(0, 4) + Le(0, 4) + Le(0, 4) + Le(0, 4) +
                            Le(0, 4) + Bytes({3, 1}) + Le(1, 2) + Le(3, 2) + Le(0, 2) + Le(0, 2) +
                            Le(0, 2);
             h += Le(0, 4) + Le(0, 2) + Le(0, 2); // one stored folder
             const uint32_t first = uint32_t(h.size());
             h.replace(16, 4, Le(first, 4));
             for (const char* name : {"one.txt", "two.txt"})
                 h += Le(4, 4) + Le(0, 4) + Le(0, 2) + Le(0x5A8C, 2) + Le(0x6000, 2) + Le(0x20, 2) +
                      name + '\0';
             return h + QByteArray(10, 'x');
         },
         {"one.txt", "two.txt"},
         ArcErr::ReadError,
         0},
        // A ZOO archive cut inside its archive header.
        {"ZOO cut",
         "t.zoo",
         [] {
             QByteArray b = QByteArray("ZOO 2.10 Archive.\x1A", 18).leftJustified(20, '\0');
             return b + Le(0xFDC4A7DC, 4) + Le(58, 4) + Le(uint32_t(-58), 4);
         },
         {},
         ArcErr::ReadError,
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string path = dir.Write(c.File, c.Make()).toStdString();
        const TListing l = ListArchive(path);
        std::vector<std::string> listed;
        for (const TListed& m : l.Members)
            listed.push_back(m.Name);
        EXPECT_EQ(listed, c.Listed);
        EXPECT_EQ(l.Notices, std::vector<int>{c.Notice});
        EXPECT_EQ(l.RaisedCode, c.Raised);
    }
}

// ARJ, made by the archiver: the second member's header id damaged.
TEST(DamagedHeaderTest, ArjHeaderWithoutItsIdEndsWithANotice) {
    SKIP_WITHOUT_TOOL("arj");
    TToolDir dir;
    dir.Write("src/one.txt", "the first member");
    dir.Write("src/two.txt", "the second member");
    int rc = -1;
    RunCommand("cd " + ShellQuote(dir.StdFile("src")) + " && arj a -y ../t.arj one.txt two.txt",
               &rc);
    ASSERT_EQ(rc, 0);
    std::string b = ReadFileBytes(dir.File("t.arj"));
    const size_t first = b.find("one.txt");
    const size_t second = b.find("two.txt");
    ASSERT_NE(second, std::string::npos);
    // The name follows the fixed part of the header (its size at offset 4).
    const size_t at = b.rfind("\x60\xEA", second);
    ASSERT_GT(at, first);
    b[at + 1] = 'X';
    WriteFileBytes(dir.File("bad.arj"), b);
    const TListing l = ListArchive(dir.StdFile("bad.arj"));
    ASSERT_EQ(l.Members.size(), 1u);
    EXPECT_EQ(l.Members[0].Name, "one.txt");
    EXPECT_EQ(l.Notices, std::vector<int>{ArcErr::BadFileHeader});
    EXPECT_EQ(l.RaisedCode, 0);
}

// A ZIP whose second central header lost its signature: the lister ends
// with an error, and the extraction, which used to stop there and exit 0
// after writing the first member, says so too.
TEST(DamagedHeaderTest, ZipExtractionStopsAtADamagedCentralHeaderWithANotice) {
    if (!QFileInfo::exists(ArcToolPath("arcextract"))) GTEST_SKIP() << "the tools are not built";
    TToolDir dir;
    std::string zip = MakeTestZip({{"a.txt", "one"}, {"b.txt", "two"}, {"c.txt", "three"}});
    const size_t first = zip.find("PK\x01\x02");
    const size_t second = zip.find("PK\x01\x02", first + 1);
    ASSERT_NE(second, std::string::npos);
    zip[second + 3] = 0x09;
    WriteFileBytes(dir.File("t.zip"), zip);
    const TListing l = ListArchive(dir.StdFile("t.zip"));
    EXPECT_EQ(l.RaisedCode, ArcErr::BadFileHeader);

    const TShellRun x = ToolShell("\"$ARCEXTRACT\" -d out t.zip", dir.Path());
    EXPECT_EQ(x.Exit, 1);
    EXPECT_TRUE(x.Err.contains("25108 Bad file header\n")) << x.Err.toStdString();
    EXPECT_EQ(QDir(dir.File("out")).entryList(QDir::Files), QStringList{"a.txt"});
}
