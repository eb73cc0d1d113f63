// Archives with a damaged header: the walk ends there, and the listing, the
// scan and the extraction each say so, instead of passing off what came
// before as the whole archive. Damaged copies of a real RAR 5 archive and of
// stored RAR 5 and RAR 2.9 ones: a spoiled header CRC, and a flags or size
// byte changed with the CRC made right again.
#include "ArcTestSupport.h"

#include "InflateTestTools.h"
#include "archive/Crc.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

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

// The names of the members of each archive folder of the one disk of a
// catalog, as ctfdump shows them.
std::map<QString, QStringList> CataloguedMembers(const QByteArray& json) {
    std::map<QString, QStringList> out;
    const QJsonObject disk =
        QJsonDocument::fromJson(json).object()["disks"].toArray()[0].toObject();
    for (const QJsonValue& folder : disk["folders"].toArray()) {
        QStringList names;
        for (const QJsonValue& file : folder.toObject()["files"].toArray())
            names << file.toObject()["name"].toString();
        out[folder.toObject()["name"].toString()] = names;
    }
    return out;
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
