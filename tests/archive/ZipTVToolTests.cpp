// The lister against the real archivers: archives made here by zip, arj,
// arc, gcab, tar and gzip list with the names, sizes, CRCs and dates their
// own listing tools show.
#include "ArcTestSupport.h"

#include "archive/Crc.h"
#include "support/TestFiles.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// A folder of input files with known contents; archives are made inside.
class TToolFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QByteArray text;
        for (int i = 0; i < 400; ++i)
            text += "line " + QByteArray::number(i) + " of some text to compress\n";
        QByteArray noise;
        uint32_t s = 7;
        for (int i = 0; i < 25000; ++i) {
            s = s * 1103515245u + 12345u;
            noise += static_cast<char>(s >> 16);
        }
        m_files = {{"text.txt", text}, {"noise.bin", noise}, {"sub/small.txt", "hello\n"}};
        for (auto& [name, bytes] : m_files)
            m_dir.Write("in/" + QString::fromStdString(name), bytes);
        // DOS dates keep even seconds and round odd ones; tools that read an
        // exact time elsewhere would then differ by a minute at :59.
        ASSERT_TRUE(Make("touch -d '2021-06-15 10:20:30' text.txt noise.bin sub sub/small.txt"));
    }

    // Runs a command inside the input folder; false when it failed.
    bool Make(const std::string& command) {
        int rc = 0;
        RunCommand(
            "cd " + ShellQuote(m_dir.StdFile("in")) + " && (" + command + ") >/dev/null 2>&1", &rc);
        return rc == 0;
    }
    std::string Out(const char* name) { return m_dir.StdFile(name); }
    uint32_t Crc32Of(const std::string& name) {
        for (auto& [n, b] : m_files)
            if (n == name || name.ends_with("/" + n) || SlashToBackslash(n) == name)
                return Crc32(b.constData(), static_cast<size_t>(b.size()));
        return 0;
    }
    QStringList Lines(const std::string& command) {
        return QString::fromStdString(RunCommand(command + " 2>/dev/null")).split('\n');
    }

    TToolDir m_dir;
    std::vector<std::pair<std::string, QByteArray>> m_files;
};

// "2026-12-12 13:44:11" from a listing of ours, to the minute.
std::string Minute(const std::string& date) {
    return date.substr(0, 16);
}

} // namespace

TEST_F(TToolFixture, ZipAgreesWithUnzipListing) {
    SKIP_WITHOUT_TOOL("zip");
    SKIP_WITHOUT_TOOL("unzip");
    SKIP_WITHOUT_TOOL("zipnote");
    const std::string zip = Out("t.zip");
    ASSERT_TRUE(Make("zip -q -r " + ShellQuote(zip) + " text.txt noise.bin sub"));
    // An archive comment and a member comment.
    ASSERT_TRUE(Make("printf '@ text.txt\\nmember note\\n@ (comment above this line)\\n"
                     "@ (zip file comment below this line)\\narchive note\\n' | zipnote -w " +
                     ShellQuote(zip)));
    TListing l = ListArchive(zip);
    ASSERT_EQ(l.RaisedCode, 0);
    EXPECT_EQ(l.ZipComment, "archive note");
    ASSERT_NE(l.Find("text.txt"), nullptr);
    EXPECT_EQ(l.Find("text.txt")->Comment, "member note");
    // The folder entry "sub/" is no file of its own.
    EXPECT_EQ(l.Find("sub\\"), nullptr);

    // unzip -v:  Length Method Size Cmpr Date Time CRC-32 Name
    int rows = 0;
    static const QRegularExpression row(
        R"(^\s*(\d+)\s+(\S+)\s+(\d+)\s+\S+\s+(\d{4}-\d\d-\d\d) (\d\d:\d\d) ([0-9a-f]{8})\s+(\S+)$)");
    for (const QString& line : Lines("unzip -v " + ShellQuote(zip))) {
        auto m = row.match(line);
        if (!m.hasMatch() || m.captured(7).endsWith('/')) continue;
        const std::string name = SlashToBackslash(m.captured(7).toStdString());
        const TListed* ours = l.Find(name);
        ASSERT_NE(ours, nullptr) << name;
        EXPECT_EQ(ours->Size, m.captured(1).toULongLong()) << name;
        EXPECT_EQ(ours->Packed, m.captured(3).toULongLong()) << name;
        EXPECT_EQ(ours->Crc, m.captured(6).toUInt(nullptr, 16)) << name;
        EXPECT_EQ(ours->Crc, Crc32Of(name)) << name;
        EXPECT_EQ(Minute(ours->Date), (m.captured(4) + " " + m.captured(5)).toStdString());
        EXPECT_EQ(ours->Method, m.captured(2) == "Defl:N" ? "DeflateN" : "Stored");
        ++rows;
    }
    EXPECT_EQ(rows, 3);
}

TEST_F(TToolFixture, ArjThreeVolumeSetAgreesWithArjListing) {
    SKIP_WITHOUT_TOOL("arj");
    const std::string arj = Out("set.arj");
    // Stored, volumes of 10000 bytes: noise.bin spans three volumes.
    ASSERT_TRUE(Make("arj a -y -m0 -v10000 " + ShellQuote(arj) + " noise.bin text.txt"));
    ASSERT_TRUE(FileExists(Out("set.a01")));
    ASSERT_TRUE(FileExists(Out("set.a02")));
    TListing l = ListArchive(arj);
    ASSERT_EQ(l.RaisedCode, 0);
    ASSERT_NE(l.Find("noise.bin"), nullptr);
    ASSERT_NE(l.Find("text.txt"), nullptr);
    EXPECT_EQ(l.Members.size(), 2u);

    // arj v per volume: "001) name", then " 11 UNIX  original compressed
    // ratio YY-MM-DD HH:MM:SS ..."; parts of one member add up.
    std::map<std::string, std::pair<uint64_t, uint64_t>> sums;
    std::map<std::string, std::string> dates;
    // The parts each volume holds, for listings that start at a later volume.
    std::vector<std::pair<std::string, std::map<std::string, std::pair<uint64_t, uint64_t>>>> parts;
    static const QRegularExpression nameRow(R"(^\d{3}\) (.+)$)");
    static const QRegularExpression dataRow(
        R"(^\s*\d+\s+\S+\s+(\d+)\s+(\d+)\s+\S+\s+(\d\d)-(\d\d-\d\d \d\d:\d\d:\d\d))");
    for (const char* volume : {"set.arj", "set.a01", "set.a02", "set.a03", "set.a04"}) {
        if (!FileExists(Out(volume))) break;
        parts.emplace_back(volume, std::map<std::string, std::pair<uint64_t, uint64_t>>());
        std::string current;
        for (const QString& line : Lines("arj v -y " + ShellQuote(Out(volume)))) {
            auto n = nameRow.match(line);
            if (n.hasMatch()) {
                current = n.captured(1).trimmed().toStdString();
                continue;
            }
            auto d = dataRow.match(line);
            if (d.hasMatch() && !current.empty()) {
                sums[current].first += d.captured(1).toULongLong();
                sums[current].second += d.captured(2).toULongLong();
                parts.back().second[current].first += d.captured(1).toULongLong();
                parts.back().second[current].second += d.captured(2).toULongLong();
                dates[current] =
                    "20" + d.captured(3).toStdString() + "-" + d.captured(4).toStdString();
                current.clear();
            }
        }
    }
    ASSERT_EQ(sums.size(), 2u);
    for (auto& [name, s] : sums) {
        const TListed* ours = l.Find(name);
        ASSERT_NE(ours, nullptr) << name;
        EXPECT_EQ(ours->Size, s.first) << name;
        EXPECT_EQ(ours->Packed, s.second) << name;
        EXPECT_EQ(ours->Date, dates[name]) << name;
    }
    // Listed from a later volume, a member counts the parts from there on,
    // each volume once.
    for (size_t from = 1; from < parts.size(); ++from) {
        SCOPED_TRACE(parts[from].first);
        std::map<std::string, std::pair<uint64_t, uint64_t>> rest;
        for (size_t v = from; v < parts.size(); ++v)
            for (const auto& [name, s] : parts[v].second) {
                rest[name].first += s.first;
                rest[name].second += s.second;
            }
        const TListing later = ListArchive(Out(parts[from].first.c_str()));
        ASSERT_EQ(later.RaisedCode, 0);
        for (const auto& [name, s] : rest) {
            const TListed* ours = later.Find(name);
            if (!ours) continue; // a part that starts no member there
            EXPECT_EQ(ours->Size, s.first) << name;
            EXPECT_EQ(ours->Packed, s.second) << name;
        }
    }
    // The last part's header of a member ends the chain: no notices.
    EXPECT_TRUE(l.Notices.empty());
}

TEST_F(TToolFixture, ArcAgreesWithNomarch) {
    SKIP_WITHOUT_TOOL("arc");
    SKIP_WITHOUT_TOOL("nomarch");
    const std::string arc = Out("t.arc");
    ASSERT_TRUE(Make("arc a " + ShellQuote(arc) + " text.txt noise.bin"));
    TListing l = ListArchive(arc);
    ASSERT_EQ(l.RaisedCode, 0);
    ASSERT_EQ(l.Members.size(), 2u);
    // nomarch -lv: name, method (name), packed, unpacked, date time, CRC.
    static const QRegularExpression row(
        R"(^(\S+)\s+(\d+) \((\S+)\)\s+(\d+)\s+(\d+)\s+(\S+ \d\d:\d\d)\s+([0-9A-F]{4})$)");
    int rows = 0;
    for (const QString& line : Lines("nomarch -lv " + ShellQuote(arc))) {
        auto m = row.match(line);
        if (!m.hasMatch()) continue;
        const TListed* ours = l.Find(m.captured(1).toStdString());
        ASSERT_NE(ours, nullptr) << line.toStdString();
        EXPECT_EQ(ours->MethodNumber, m.captured(2).toUInt());
        EXPECT_EQ(ours->Packed, m.captured(4).toULongLong());
        EXPECT_EQ(ours->Size, m.captured(5).toULongLong());
        EXPECT_EQ(Minute(ours->Date), m.captured(6).toStdString());
        EXPECT_EQ(ours->Crc, m.captured(7).toUInt(nullptr, 16));
        ++rows;
    }
    EXPECT_EQ(rows, 2);
}

TEST_F(TToolFixture, CabAgreesWithCabextract) {
    SKIP_WITHOUT_TOOL("gcab");
    SKIP_WITHOUT_TOOL("cabextract");
    const std::string cab = Out("t.cab");
    ASSERT_TRUE(Make("gcab -c -z " + ShellQuote(cab) + " text.txt sub/small.txt"));
    TListing l = ListArchive(cab);
    ASSERT_EQ(l.RaisedCode, 0);
    ASSERT_EQ(l.Members.size(), 2u);
    EXPECT_EQ(l.Members[0].Method, "MSZIP");
    static const QRegularExpression row(
        R"(^\s*(\d+) \| (\d\d)\.(\d\d)\.(\d{4}) (\d\d:\d\d:\d\d) \| (.+)$)");
    int rows = 0;
    for (const QString& line : Lines("cabextract -l " + ShellQuote(cab))) {
        auto m = row.match(line);
        if (!m.hasMatch()) continue;
        const TListed* ours = l.Find(SlashToBackslash(m.captured(6).toStdString()));
        ASSERT_NE(ours, nullptr) << line.toStdString();
        EXPECT_EQ(ours->Size, m.captured(1).toULongLong());
        EXPECT_EQ(ours->Date,
                  (m.captured(4) + "-" + m.captured(3) + "-" + m.captured(2) + " " + m.captured(5))
                      .toStdString());
        ++rows;
    }
    EXPECT_EQ(rows, 2);
}

TEST_F(TToolFixture, TarAgreesWithTarListing) {
    SKIP_WITHOUT_TOOL("tar");
    const std::string longName(120, 'n');
    m_dir.Write(QString::fromStdString("in/sub/" + longName), "long\n");
    const std::string tarFile = Out("t.tar");
    ASSERT_TRUE(Make("tar cf " + ShellQuote(tarFile) + " text.txt noise.bin sub"));
    TListing l = ListArchive(tarFile);
    ASSERT_EQ(l.Kind, TArcType::TAR);
    ASSERT_EQ(l.RaisedCode, 0);
    // Folders ("sub/") are not reported; the long name is whole.
    EXPECT_EQ(l.Members.size(), 4u);
    EXPECT_NE(l.Find("sub\\" + longName), nullptr);
    static const QRegularExpression row(
        R"(^\S+\s+\S+\s+(\d+) (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) (.+)$)");
    int rows = 0;
    for (const QString& line : Lines("tar tvf " + ShellQuote(tarFile) + " --full-time")) {
        auto m = row.match(line);
        if (!m.hasMatch() || line.startsWith('d')) continue;
        const TListed* ours = l.Find(SlashToBackslash(m.captured(3).toStdString()));
        ASSERT_NE(ours, nullptr) << line.toStdString();
        EXPECT_EQ(ours->Size, m.captured(1).toULongLong());
        EXPECT_EQ(ours->Date, m.captured(2).toStdString());
        ++rows;
    }
    EXPECT_EQ(rows, 4);
}

TEST_F(TToolFixture, GzipAgreesWithGzipListing) {
    SKIP_WITHOUT_TOOL("gzip");
    // With the stored name, and without it (-n): then the file's name
    // without ".gz".
    ASSERT_TRUE(Make("gzip -c text.txt > " + ShellQuote(Out("named.gz"))));
    ASSERT_TRUE(Make("gzip -n -c text.txt > " + ShellQuote(Out("notes.txt.gz"))));
    struct {
        const char* file;
        const char* name;
    } cases[] = {{"named.gz", "text.txt"}, {"notes.txt.gz", "notes.txt"}};
    for (auto& c : cases) {
        TListing l = ListArchive(Out(c.file));
        ASSERT_EQ(l.Members.size(), 1u) << c.file;
        const TListed& m = l.Members[0];
        EXPECT_EQ(m.Name, c.name);
        EXPECT_EQ(m.Method, "Deflate");
        // gzip -lv: method crc date time compressed uncompressed ratio name
        const QStringList lines = Lines("gzip -lv " + ShellQuote(Out(c.file)));
        ASSERT_GE(lines.size(), 2);
        const QStringList f = lines[1].simplified().split(' ');
        ASSERT_GE(f.size(), 8);
        EXPECT_EQ(m.Crc, f[1].toUInt(nullptr, 16));
        EXPECT_EQ(m.Size, f[6].toULongLong());
        EXPECT_EQ(m.Crc, Crc32Of("text.txt"));
    }
}
