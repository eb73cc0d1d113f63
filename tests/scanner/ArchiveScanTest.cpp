// Archives in the scan: every kind the archivers here can make, and the
// shared LHA/ZOO/RAR samples, catalogued as folders of their members and
// checked against arclist; descriptions inside archives; the quick scan of
// an update; damaged and hostile archives; extraction on demand.
#include "ScanTestSupport.h"
#include "ToolRun.h"

#include "archive/Crc.h"
#include "archive/Extractors.h"
#include "core/ArchiveKinds.h"
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "platform/Seams.h"
#include "scanner/ArchiveExtract.h"
#include "scanner/ArchiveScan.h"
#include "scanner/ScanHooks.h"
#include "settings/Settings.h"
#include "support/ScriptedMessages.h"
#include "support/TestZip.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Shell(const QString& dir, const QString& command) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(ToolEnvironment());
    p.start("bash", {"-c", "{ " + command + " ; } >/dev/null 2>&1"});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool HaveTools(const QStringList& tools) {
    for (const QString& tool : tools)
        if (!Shell(".", "command -v " + tool)) return false;
    return true;
}

QString Fixture(const QString& relative) {
    const QString path = FixturesDir() + "/archives/" + relative;
    return QFile::exists(path) ? path : QString();
}

// ---- A ZIP written by hand, so that names, sizes and bytes can be anything.

struct TZipMember {
    TZipMember(QByteArray name, QByteArray data, uint32_t claimedSize = 0xFFFFFFFF,
               QByteArray comment = {})
        : Name(std::move(name)), Data(std::move(data)), ClaimedSize(claimedSize),
          Comment(std::move(comment)) {}
    QByteArray Name;
    QByteArray Data;
    uint32_t ClaimedSize; // the size the headers state; 0xFFFFFFFF: the data's
    QByteArray Comment;
};

void Put16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
void Put32(QByteArray& b, uint32_t v) {
    Put16(b, uint16_t(v & 0xFFFF));
    Put16(b, uint16_t(v >> 16));
}

constexpr uint16_t kZipTime = TestZipTime;
constexpr uint16_t kZipDate = TestZipDate;

QByteArray StoredZip(const std::vector<TZipMember>& members, const QByteArray& comment = {}) {
    std::vector<TTestZipMember> zip;
    for (const TZipMember& m : members)
        zip.push_back({m.Name.toStdString(),
                       m.Data.toStdString(),
                       0,
                       {},
                       m.ClaimedSize == 0xFFFFFFFF ? -1 : int64_t(m.ClaimedSize),
                       m.Comment.toStdString()});
    return MakeTestZipBytes(zip, comment.toStdString());
}

// A ZIP of deflated members, built from data in memory: a member may
// inflate to many megabytes from a few kilobytes.
QByteArray DeflatedZip(const std::vector<std::pair<QByteArray, QByteArray>>& members) {
    std::vector<TTestZipMember> zip;
    for (const auto& [name, data] : members)
        zip.push_back(
            {name.toStdString(), TestRawDeflate(data.toStdString()), 8, data.toStdString()});
    return MakeTestZipBytes(zip);
}

// A TAR header block claiming a member of the given size (no data follows).
QByteArray TarHeader(const QByteArray& name, uint64_t size) {
    QByteArray h(512, '\0');
    h.replace(0, name.size(), name);
    h.replace(100, 7, "0000644");
    h.replace(108, 7, "0000000");
    h.replace(116, 7, "0000000");
    h.replace(124, 11, QByteArray::number(qulonglong(size), 8).rightJustified(11, '0'));
    h.replace(136, 11, "14000000000");
    h[156] = '0';
    h.replace(257, 5, "ustar");
    h.replace(148, 8, "        ");
    unsigned sum = 0;
    for (char c : h)
        sum += uint8_t(c);
    h.replace(148, 7, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0');
    return h;
}

// A cabinet of one folder: its own files and, first, the parts continued
// from the previous cabinet (listed there). prev/next: the set's neighbours.
struct TCabFile {
    QByteArray Name;
    uint32_t Size;
    bool Continued = false;
};
QByteArray Cabinet(const std::vector<TCabFile>& files, const QByteArray& prev,
                   const QByteArray& next) {
    QByteArray names;
    if (!prev.isEmpty()) names += prev + '\0' + "disk" + '\0';
    if (!next.isEmpty()) names += next + '\0' + "disk" + '\0';
    QByteArray entries;
    for (const TCabFile& f : files) {
        Put32(entries, f.Size);
        Put32(entries, 0);
        Put16(entries, f.Continued ? 0xFFFD : 0);
        Put16(entries, kZipDate);
        Put16(entries, kZipTime);
        Put16(entries, 0x20);
        entries += f.Name + '\0';
    }
    const uint32_t firstFile = uint32_t(36 + names.size() + 8);
    QByteArray h("MSCF");
    Put32(h, 0);
    Put32(h, uint32_t(firstFile + entries.size()));
    Put32(h, 0);
    Put32(h, firstFile);
    Put32(h, 0);
    h.append(char(3)).append(char(1));
    Put16(h, 1);
    Put16(h, uint16_t(files.size()));
    Put16(h, uint16_t((prev.isEmpty() ? 0 : 1) | (next.isEmpty() ? 0 : 2)));
    Put16(h, 77);
    Put16(h, 0);
    h += names;
    Put32(h, firstFile + uint32_t(entries.size())); // the folder's data (none)
    Put16(h, 0);
    Put16(h, 0); // stored
    return h + entries;
}

std::string DosText(uint32_t dos) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", (dos >> 25) + 1980,
                  (dos >> 21) & 15, (dos >> 16) & 31, (dos >> 11) & 31, (dos >> 5) & 63,
                  (dos & 31) * 2);
    return buf;
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

class ArchiveScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallArchiveScan();
        m_savedTemp = Settings().TempFolder;
        SettingsStore().Edit().TempFolder = Temp.Path() + "/";
    }
    void TearDown() override {
        ScanHooks().ScanArchive = nullptr;
        SettingsStore().Edit().TempFolder = m_savedTemp;
        SettingsStore().Modified = false;
        ExtractedFiles().clear();
    }

    static TScanOptions AllSources() {
        TScanOptions o = TScanFixture::PlainOptions();
        o.ImportDizCheck = o.ImportBBSCheck = o.Import4DOSCheck = o.ImportCommentCheck = true;
        o.ImportDescList = {0, 2, 1, 3};
        return o;
    }

    TTestDir Temp; // the settings' temporary folder

private:
    QString m_savedTemp;
};

} // namespace

// Each archive a folder with flag 0x10, its members as arclist lists them.
TEST_F(ArchiveScanTest, EveryKindIsAFolderOfTheMembersArclistLists) {
    if (!HaveTools({"zip", "arj", "arc", "gcab", "tar", "gzip"}))
        GTEST_SKIP() << "needs zip, arj, arc, gcab, tar and gzip";
    TToolDir src, tree;
    TTestDir home, out;
    QByteArray text;
    for (int i = 1; i <= 300; ++i)
        text += "Line " + QByteArray::number(i) + " of the text, repeated so that it compresses\n";
    src.Write("text.txt", text);
    src.Write("sub/small.txt", "small\n");
    src.Write("DOCS/README.TXT", "readme\n");
    const QString t = tree.Path();
    ASSERT_TRUE(Shell(src.Path(), "zip -q -r '" + t + "/a.zip' text.txt sub DOCS"));
    ASSERT_TRUE(Shell(src.Path(), "arj a -y '" + t + "/b.arj' text.txt"));
    ASSERT_TRUE(Shell(src.Path(), "arc a '" + t + "/c.arc' text.txt"));
    ASSERT_TRUE(Shell(src.Path(), "gcab -c -z '" + t + "/d.cab' text.txt sub/small.txt"));
    ASSERT_TRUE(Shell(src.Path(), "tar cf '" + t + "/e.tar' text.txt sub DOCS"));
    ASSERT_TRUE(Shell(src.Path(), "gzip -c text.txt > '" + t + "/f.txt.gz'"));
    std::map<std::string, int> expectedMembers = {{"a.zip", 3}, {"b.arj", 1}, {"c.arc", 1},
                                                  {"d.cab", 2}, {"e.tar", 3}, {"f.txt.gz", 1}};
    const struct {
        const char* Fixture;
        const char* As;
        int Members;
    } shared[] = {{"lha/lha_unix114i_h1_lh6.lzh", "g.lzh", 1},
                  {"zoo/t.zoo", "h.zoo", 2},
                  {"rar/Rar2.rar", "i.rar", 3}, // and two folder entries, not catalogued
                  {"rar/test_read_format_rar5_compressed.rar", "j.rar", 1}};
    for (const auto& s : shared) {
        const QString from = Fixture(s.Fixture);
        if (from.isEmpty()) continue;
        ASSERT_TRUE(QFile::copy(from, tree.File(s.As)));
        expectedMembers[s.As] = s.Members;
    }
    tree.Write("plain.txt", "not an archive");

    const QString folder = QDir(t).canonicalPath();
    const QString catalog = out.File("a.ctf");
    ASSERT_EQ(RunTool("catscan", {catalog, folder}, home.Path()), 0);
    QByteArray json;
    ASSERT_EQ(RunTool("ctfdump", {catalog}, home.Path(), &json), 0);
    const QJsonObject disk =
        QJsonDocument::fromJson(json).object()["disks"].toArray()[0].toObject();

    int members = 0;
    std::map<std::string, QJsonObject> folders;
    for (const QJsonValue& f : disk["folders"].toArray())
        folders[f.toObject()["name"].toString().toStdString()] = f.toObject();
    for (const auto& [name, count] : expectedMembers) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(folders.count(name));
        const QJsonObject f = folders[name];
        EXPECT_EQ(f["kindFlags"].toInt() & 0x17, 0x12);
        EXPECT_EQ(qint64(f["size"].toDouble()), QFileInfo(tree.File(name.c_str())).size() * 10000);
        // arclist: NAME UNPACKED PACKED CRC METHOD DATE ATTR
        QByteArray listing;
        RunTool("arclist", {tree.File(name.c_str())}, home.Path(), &listing);
        std::map<std::string, QStringList> listed;
        for (const QByteArray& line : listing.split('\n')) {
            QStringList cols = QString::fromUtf8(line).split('\t');
            // arclist shows the folder separators as "/".
            if (!cols.isEmpty()) cols[0].replace(u'/', u'\\');
            if (cols.size() != 7 || cols[0].endsWith('\\') || cols[6] == "10") continue;
            listed[Upper(cols[0].toStdString())] = cols;
        }
        const QJsonArray files = f["files"].toArray();
        EXPECT_EQ(files.size(), count);
        EXPECT_EQ(size_t(files.size()), listed.size());
        members += int(files.size());
        for (const QJsonValue& v : files) {
            const QJsonObject m = v.toObject();
            const std::string memberName = m["name"].toString().toStdString();
            SCOPED_TRACE(memberName);
            ASSERT_TRUE(listed.count(Upper(memberName)));
            const QStringList& cols = listed[Upper(memberName)];
            EXPECT_EQ(qint64(m["size"].toDouble()), cols[1].toLongLong());
            EXPECT_EQ(qint64(m["accessedOrPackedSize"].toDouble()), cols[2].toLongLong());
            EXPECT_EQ(qint64(m["createdOrCrc"].toDouble()), cols[3].toLongLong(nullptr, 16));
            // DOS times keep even seconds.
            std::string date = cols[5].toStdString();
            const int seconds = std::stoi(date.substr(17)) / 2 * 2;
            date.replace(17, 2, QString::number(seconds).rightJustified(2, '0').toStdString());
            EXPECT_EQ(DosText(uint32_t(m["modified"].toDouble())), date);
        }
    }
    // Member names: re-cased where the format comes from DOS, kept in TAR.
    auto memberNames = [&](const std::string& archive) {
        QStringList names;
        for (const QJsonValue& v : folders[archive]["files"].toArray())
            names << v.toObject()["name"].toString();
        return names;
    };
    EXPECT_TRUE(memberNames("a.zip").contains("Docs\\Readme.txt"));
    EXPECT_TRUE(memberNames("e.tar").contains("DOCS\\README.TXT"));

    EXPECT_EQ(disk["archiveFiles"].toInt(), members);
    EXPECT_EQ(disk["totalFiles"].toInt(), int(expectedMembers.size()) + 1);
    ASSERT_EQ(disk["files"].toArray().size(), 1);
    EXPECT_EQ(disk["files"].toArray()[0].toObject()["name"].toString(), "plain.txt");
}

// catscan looks into the archive kinds the settings switch on, and into
// none when browsing archives is off.
TEST_F(ArchiveScanTest, CatscanFollowsTheArchiveSettings) {
    TTestDir home, tree, out;
    tree.Write("a.zip", StoredZip({{"in.txt", "x"}}));
    tree.Write("b.tar", TarHeader("in.txt", 1) + QByteArray(1024, '\0'));
    const QString folder = QDir(tree.Path()).canonicalPath();
    auto scan = [&](bool browse, bool zip) {
        {
            TSettingsStore store(home.File(".config/Vantorelle/Cartovane?.conf"));
            store.Edit().BrowseInsideArchives = browse;
            store.Edit().ArchiveSupport[size_t(aeZIP - 1)] = zip;
            EXPECT_TRUE(store.SaveSettings());
        }
        const QString catalog = out.File(QStringLiteral("c%1%2.ctf").arg(browse).arg(zip));
        EXPECT_EQ(RunTool("catscan", {catalog, folder}, home.Path()), 0);
        QByteArray json;
        EXPECT_EQ(RunTool("ctfdump", {catalog}, home.Path(), &json), 0);
        const QJsonObject disk =
            QJsonDocument::fromJson(json).object()["disks"].toArray()[0].toObject();
        QStringList folders;
        for (const QJsonValue& f : disk["folders"].toArray())
            folders << f.toObject()["name"].toString();
        folders.sort();
        return folders;
    };
    EXPECT_EQ(scan(true, true), (QStringList{"a.zip", "b.tar"}));
    EXPECT_EQ(scan(true, false), QStringList{"b.tar"});
    EXPECT_EQ(scan(false, true), QStringList{});
}

TEST_F(ArchiveScanTest, DescriptionsInsideArchivesAndFromComments) {
    TScanFixture fx;
    const QByteArray diz = "Nice archive\r\n  second line  ";
    fx.Dir.Write("diz.zip", StoredZip({{"FILE_ID.DIZ", diz}, {"A.TXT", "a"}}));
    fx.Dir.Write("comment.zip", StoredZip({{"a.txt", "a"}}, "The archive comment"));
    fx.Dir.Write("both.zip", StoredZip({{"FILE_ID.DIZ", "From the diz"}, {"b.txt", "b"}},
                                       "A comment that comes second"));
    fx.Dir.Write("members.zip",
                 StoredZip({{"DESCRIPT.ION", "one.txt First member\r\n"},
                            {"FILES.BBS", "one.txt Not this one\r\ntwo.txt Second member\r\n"},
                            {"one.txt", "1"},
                            {"two.txt", "2"},
                            {"three.txt", "3", 0xFFFFFFFF, "A member comment"}}));
    // A FILE_ID.DIZ deeper in the archive is not the archive's.
    fx.Dir.Write("deep.zip", StoredZip({{"sub/FILE_ID.DIZ", "Deep"}, {"x.txt", "x"}}));
    ASSERT_TRUE(fx.Scan(AllSources()));
    const TScannedItems items = CollectItems(fx.Disk());
    auto folderText = [&](const char* name) {
        return std::string(RecordText(items.Folders.at(name)->Description));
    };
    EXPECT_EQ(folderText("diz.zip"), "Nice archive\r\nsecond line");
    EXPECT_EQ(folderText("comment.zip"), "The archive comment");
    EXPECT_EQ(folderText("both.zip"), "From the diz");
    EXPECT_EQ(folderText("deep.zip"), "");
    EXPECT_EQ(RecordText(items.Files.at("members.zip/one.txt")->Description), "First member");
    EXPECT_EQ(RecordText(items.Files.at("members.zip/two.txt")->Description), "Second member");
    EXPECT_EQ(RecordText(items.Files.at("members.zip/three.txt")->Description), "A member comment");
    EXPECT_TRUE(items.Folders.at("members.zip")->KindFlags & kfDescribed);
    for (const auto& [path, file] : items.Files) {
        if (path.find(".zip/") != std::string::npos) {
            EXPECT_TRUE(file->KindFlags & kfArchive) << path;
        }
    }
    // The private folders the descriptions were extracted to are gone.
    EXPECT_TRUE(QDir(Temp.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // Descriptions only: the archive stays a file and takes its FILE_ID.DIZ.
    TScanOptions only = AllSources();
    only.ArchiveDescOnly = true;
    ASSERT_TRUE(fx.Scan(only, nullptr, "Only"));
    const TScannedItems plain = CollectItems(fx.Disk(1));
    EXPECT_EQ(RecordText(plain.Files.at("diz.zip")->Description), "Nice archive\r\nsecond line");
    EXPECT_FALSE(plain.Files.at("diz.zip")->KindFlags & kfArchive);
    EXPECT_EQ(plain.Folders.size(), 0u);
    EXPECT_EQ(fx.DiskRecord(1)->ArchiveFiles, 0);
}

// Description members that inflate to far more than the scan reads: each is
// read only as far as the same file on the medium would be, and nothing of
// it is written to the temporary folder, which here holds 1 MiB.
TEST_F(ArchiveScanTest, DescriptionBombsCostOnlyWhatTheScanReads) {
    const std::string temp = Temp.Path().toStdString();
    if (::mount("tmpfs", temp.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct TUnmount {
        std::string Path;
        ~TUnmount() { ::umount2(Path.c_str(), MNT_DETACH); }
    } unmount{temp};
    const qsizetype bomb = qsizetype(24) << 20; // past the 16 MiB a list file is read to
    const QByteArray head = "A described bomb\r\n";
    QByteArray diz = head;
    diz += QByteArray(bomb, 'B');
    // The list files: their first entry, then a line that never ends.
    QByteArray ion = "one.txt Described by the list\r\n";
    ion += QByteArray(bomb, 'C');
    QByteArray bbs = "one.txt Described by the board list\r\n";
    bbs += QByteArray(bomb, 'D');
    const struct {
        const char* Archive;
        QByteArray Member;
        const QByteArray* Data;
        std::string Described; // the item that takes the text
        std::string Expected;
    } cases[] = {
        {"diz.zip", "FILE_ID.DIZ", &diz, "diz.zip",
         (head.trimmed() + "\r\n" + QByteArray(4095 - head.size(), 'B')).toStdString()},
        {"ion.zip", "DESCRIPT.ION", &ion, "ion.zip/one.txt", "Described by the list"},
        {"bbs.zip", "FILES.BBS", &bbs, "bbs.zip/one.txt", "Described by the board list"},
    };
    TScanFixture fx;
    for (const auto& c : cases) {
        const QByteArray zip = DeflatedZip({{"one.txt", "1"}, {c.Member, *c.Data}});
        ASSERT_LT(zip.size(), 200 * 1024) << c.Archive;
        fx.Dir.Write(c.Archive, zip);
    }
    ASSERT_TRUE(fx.Scan(AllSources()));
    const TScannedItems items = CollectItems(fx.Disk());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Archive);
        const char* text =
            items.Folders.count(c.Described) ? items.Folders.at(c.Described)->Description
            : items.Files.count(c.Described) ? items.Files.at(c.Described)->Description
                                             : nullptr;
        EXPECT_EQ(std::string(RecordText(text)), c.Expected);
    }
    // Nothing stays in the temporary folder.
    EXPECT_TRUE(QDir(Temp.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// The first bytes of a member of each kind that can be extracted, read
// into memory: as many as asked for and the same as the member's start,
// the whole member when it is shorter, and nothing written on disk.
TEST_F(ArchiveScanTest, MemberHeadsOfEveryKind) {
    if (!HaveTools({"zip", "arj", "arc", "tar", "gzip"}))
        GTEST_SKIP() << "needs zip, arj, arc, tar and gzip";
    TToolDir src;
    QByteArray text;
    for (int i = 0; text.size() < 100000; ++i)
        text += "Line " + QByteArray::number(i * 7919 % 10007) + " of the member\r\n";
    src.Write("member.txt", text);
    const QString t = src.Path();
    ASSERT_TRUE(Shell(t, "zip -q a.zip member.txt && arj a -y b.arj member.txt && "
                         "arc a c.arc member.txt && tar cf d.tar member.txt && "
                         "gzip -c member.txt > member.txt.gz"));
    struct TCase {
        int Type;
        QString Archive;
        std::string Member;
        QByteArray Whole;
    };
    std::vector<TCase> cases = {{aeZIP, t + "/a.zip", "member.txt", text},
                                {aeARJ, t + "/b.arj", "member.txt", text},
                                {aeARC, t + "/c.arc", "MEMBER.TXT", text},
                                {aeTAR, t + "/d.tar", "member.txt", text},
                                {aeGZ, t + "/member.txt.gz", "member.txt", text}};
    const QString rar = Fixture("rar/test_read_format_rar_compress_normal.rar");
    if (!rar.isEmpty()) cases.push_back({aeRAR, rar, "LibarchiveAddingTest.html", {}});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Archive.toStdString());
        TPrivateTempDir work;
        ASSERT_TRUE(work.IsValid());
        std::string whole, head;
        ASSERT_TRUE(ReadArchiveMemberHead(c.Type, c.Archive.toStdString(), c.Member, 1 << 20,
                                          work.Path(), whole));
        if (c.Whole.isEmpty())
            EXPECT_EQ(Crc32(whole.data(), whole.size()), 0x5e05a663u); // as SOURCES.md lists it
        else
            EXPECT_EQ(QByteArray::fromStdString(whole), c.Whole);
        ASSERT_TRUE(ReadArchiveMemberHead(c.Type, c.Archive.toStdString(), c.Member, 1000,
                                          work.Path(), head));
        EXPECT_EQ(head, whole.substr(0, 1000));
        EXPECT_TRUE(QDir(QString::fromStdString(work.Path()))
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                        .isEmpty());
        EXPECT_EQ(ExtractError, 0);
    }
}

// A cabinet set: one folder per cabinet file, each later file recorded with
// the first and not again; a set that names itself ends in a plain file.
TEST_F(ArchiveScanTest, CabinetSetsAndLoops) {
    TScanFixture fx;
    fx.Dir.Write("set1.cab", Cabinet({{"a.txt", 10}, {"spans.bin", 300}}, {}, "set2.cab"));
    fx.Dir.Write("set2.cab",
                 Cabinet({{"spans.bin", 300, true}, {"b.txt", 20}}, "set1.cab", "set3.cab"));
    fx.Dir.Write("set3.cab", Cabinet({{"c.txt", 30}}, "set2.cab", {}));
    fx.Dir.Write("loop.cab", Cabinet({{"x.txt", 1}}, {}, "loop.cab"));
    ASSERT_TRUE(fx.Scan(AllSources()));
    const TScannedItems items = CollectItems(fx.Disk());
    for (const char* name :
         {"set1.cab/a.txt", "set1.cab/spans.bin", "set2.cab/b.txt", "set3.cab/c.txt"})
        EXPECT_TRUE(items.Files.count(name)) << name;
    EXPECT_EQ(items.Folders.size(), 3u);
    EXPECT_TRUE(items.Files.count("loop.cab"));
    EXPECT_EQ(items.Files.size(), 4u + 1u);
    EXPECT_EQ(fx.DiskRecord()->TotalFiles, 4);
    EXPECT_EQ(fx.DiskRecord()->ArchiveFiles, 4);
    ASSERT_EQ(fx.ArchiveNotices.size(), 1u);
    EXPECT_NE(fx.ArchiveNotices[0].find("loop.cab"), std::string::npos);

    // An update whose first cabinet changed: the unchanged ones are reused,
    // the changed one is listed, and no cabinet gets two folders, whichever
    // the walk meets first.
    fx.Dir.Write("set1.cab", Cabinet({{"new.txt", 11}, {"spans.bin", 300}}, {}, "set2.cab"));
    TScanOptions quick = AllSources();
    quick.ArchiveQuickScan = true;
    const int listed = ArchiveScanner().ArchivesListed;
    ASSERT_TRUE(fx.Scan(quick, fx.Disk(0), "Updated"));
    ASSERT_EQ(fx.CatalogNode->Count(), 1);
    const TScannedItems updated = CollectItems(fx.Disk());
    EXPECT_EQ(updated.Folders.size(), 3u);
    EXPECT_TRUE(updated.Files.count("set1.cab/new.txt"));
    EXPECT_FALSE(updated.Files.count("set1.cab/a.txt"));
    EXPECT_TRUE(updated.Files.count("set2.cab/b.txt"));
    EXPECT_TRUE(updated.Files.count("set3.cab/c.txt"));
    EXPECT_EQ(fx.DiskRecord()->TotalFiles, 4);
    EXPECT_EQ(fx.DiskRecord()->ArchiveFiles, 4);
    // set1 and loop.cab (a plain file before, so nothing to reuse).
    EXPECT_EQ(ArchiveScanner().ArchivesListed - listed, 2);
}

TEST(PrivateTempDir, IsTheProgramsOwnAndGoesWithItsContents) {
    std::string path;
    {
        TPrivateTempDir dir;
        ASSERT_TRUE(dir.IsValid());
        path = dir.Path();
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        QDir().mkpath(QString::fromStdString(path + "/a/b"));
        QFile f(QString::fromStdString(path + "/a/b/c.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
}

// What cannot be listed is a plain file; what is listed is recorded whatever
// its names and sizes claim.
TEST_F(ArchiveScanTest, DamagedAndHostileArchives) {
    TScanFixture fx;
    fx.Dir.Write("text.zip", "only text, no archive");
    fx.Dir.Write("program.exe", "MZ a program without an archive inside");
    fx.Dir.Write("empty.zip", StoredZip({}));
    ASSERT_EQ(::mkfifo(fx.Dir.StdFile("pipe.zip").c_str(), 0644), 0);
    fx.Dir.Write("hostile.zip", StoredZip({{"../../evil.txt", "evil"},
                                           {"/etc/abs.txt", "abs"},
                                           {"ctl\x01name.txt", "c"},
                                           {"big.bin", "3", 0xC0000000u},
                                           {QByteArray(400, 'n'), "long"}}));
    fx.Dir.Write("huge.tar", TarHeader("huge.bin", 5ull << 30) + QByteArray(1024, '\0'));
    // A ZIP whose central directory was cut short.
    QByteArray cut = StoredZip({{"a.txt", "a"}, {"b.txt", "b"}});
    cut[cut.size() - 22 - 51] = 'X'; // the second central header's signature
    fx.Dir.Write("cut.zip", cut);
    // Programs too short to hold an archive are none, like the program
    // above; one that holds a damaged archive is damaged.
    fx.Dir.Write("empty.exe", "");
    fx.Dir.Write("short.exe", "MZ");
    fx.Dir.Write("cut-sfx.exe", QByteArray("MZ") + QByteArray(62, '\0') + cut);
    ASSERT_TRUE(fx.Scan(AllSources()));
    const TScannedItems items = CollectItems(fx.Disk());
    for (const char* name : {"text.zip", "empty.zip", "pipe.zip", "cut.zip", "program.exe",
                             "empty.exe", "short.exe", "cut-sfx.exe"}) {
        EXPECT_TRUE(items.Files.count(name)) << name;
        EXPECT_FALSE(items.Folders.count(name)) << name;
    }
    // Named as plain files: those that are no archive to the lister (an
    // end record alone is not taken for a ZIP) and those cut short; no
    // program that holds no archive. Named too, with its member kept:
    // huge.tar, whose member's data run past the end of the file.
    std::vector<std::string> noticed;
    for (const std::string& n : fx.ArchiveNotices)
        noticed.push_back(n.substr(n.find_last_of('/') + 1, n.find(':') - n.find_last_of('/') - 1));
    std::sort(noticed.begin(), noticed.end());
    EXPECT_EQ(noticed, (std::vector<std::string>{"cut-sfx.exe", "cut.zip", "empty.zip", "huge.tar",
                                                 "text.zip"}));

    ASSERT_TRUE(items.Folders.count("hostile.zip"));
    EXPECT_EQ(items.Folders.at("hostile.zip")->FileCount, 4);
    EXPECT_TRUE(items.Files.count("hostile.zip/..\\..\\evil.txt"));
    EXPECT_EQ(items.Files.at("hostile.zip/big.bin")->FileSize(), 0xC0000000u);
    bool longName = false;
    for (const auto& [path, file] : items.Files)
        longName = longName || file->NameLength == 255;
    EXPECT_TRUE(longName);
    EXPECT_EQ(items.Files.at("huge.tar/huge.bin")->FileSize(), 0xFFFFFFFFu);
    // Eight plain files and two archive folders, each one file of the disk.
    EXPECT_EQ(fx.DiskRecord()->TotalFiles, 10);
    EXPECT_EQ(fx.DiskRecord()->ArchiveFiles, 5);

    // Extracting the hostile members again never leaves the target folder.
    TTestDir target;
    const QString into = target.Path() + "/in";
    QDir().mkpath(into);
    ExtractQuiet = true;
    ExtractFromArchive(aeZIP, fx.Dir.StdFile("hostile.zip"), into.toStdString(), false, true, false,
                       nullptr, "*.*");
    ExtractQuiet = false;
    EXPECT_FALSE(QFile::exists(target.File("evil.txt")));
    EXPECT_FALSE(QFile::exists("/etc/abs.txt"));
    EXPECT_TRUE(QFile::exists(into + "/evil.txt"));
    EXPECT_TRUE(QFile::exists(into + "/etc/abs.txt"));
}

// A member the listing passes over (a TAR member named by spaces alone) is
// named in its archive's notice, quoted so that its spaces show; the
// members around it are recorded.
TEST_F(ArchiveScanTest, AMemberPassedOverIsNamedInItsArchivesNotice) {
    TScanFixture fx;
    fx.Dir.Write("spaces.tar", TarHeader("before.txt", 0) + TarHeader("   ", 0) +
                                   TarHeader("after.txt", 0) + QByteArray(1024, '\0'));
    ASSERT_TRUE(fx.Scan(AllSources()));
    const TScannedItems items = CollectItems(fx.Disk());
    ASSERT_TRUE(items.Folders.count("spaces.tar"));
    EXPECT_EQ(items.Folders.at("spaces.tar")->FileCount, 2);
    ASSERT_EQ(fx.ArchiveNotices.size(), 1u);
    EXPECT_TRUE(fx.ArchiveNotices[0].ends_with("/spaces.tar: Skipped File: \"   \""))
        << fx.ArchiveNotices[0];
}

// An update with the quick scan opens no archive that kept its size and
// date, and keeps what the members had; a Cancel gives the moved archive
// folders back.
TEST_F(ArchiveScanTest, QuickScanReusesUnchangedArchivesAndCancelGivesThemBack) {
    TScanFixture fx;
    for (int i = 0; i < 4; ++i) {
        fx.Dir.Write(QStringLiteral("sub%1/a%1.zip").arg(i),
                     StoredZip({{"DESCRIPT.ION", "one.txt Described\r\n"}, {"one.txt", "1"}}));
        fx.Dir.Write(QStringLiteral("sub%1/f.txt").arg(i), "x");
    }
    fx.Dir.Write("top.zip", StoredZip({{"x.txt", "x"}}));
    TScanOptions options = AllSources();
    ASSERT_TRUE(fx.Scan(options, nullptr, "Disk"));
    TTestDir out;
    const QString file = out.File("cat.ctf");
    CatalogHooks().Tree = &fx.Tree;
    ASSERT_NO_THROW(WriteCatalogFile(fx.CatalogNode, file, false));
    TTestDir home;
    auto dump = [&home](const QString& catalogFile) {
        QByteArray json;
        EXPECT_EQ(RunTool("ctfdump", {catalogFile}, home.Path(), &json), 0);
        QJsonObject o = QJsonDocument::fromJson(json).object();
        o.remove("name"); // the file's own name
        return QJsonDocument(o).toJson();
    };
    const QByteArray before = dump(file);

    TTreeNodes tree;
    CatalogHooks().Tree = &tree;
    TTreeNode* catalog = OpenCatalogFile(tree, file);
    options.ArchiveQuickScan = true;
    // stopAfterMoves: the user cancels once that many archive folders were
    // moved over (checked right after each archive).
    auto update = [&](size_t stopAfterMoves) {
        ScanHooks().ScanArchive = [stopAfterMoves](TScanEngine& engine, TFolderVisit& visit,
                                                   const std::string& path,
                                                   const TDirEntry& entry) {
            const bool folder = ArchiveScanner().ScanArchive(engine, visit, path, entry);
            if (engine.MovedArchiveNodes.size() >= stopAfterMoves) engine.ScanCancelled = 1;
            return folder;
        };
        TScanEngine engine;
        engine.Options = options;
        engine.CatalogNode = catalog;
        engine.UpdateNode = catalog->Item(0);
        engine.DiskName = "Disk";
        const int listed = ArchiveScanner().ArchivesListed;
        const bool ok = engine.ScanDisk(fx.Root, QString());
        InstallArchiveScan();
        return std::make_pair(ok, ArchiveScanner().ArchivesListed - listed);
    };

    // Cancelled once every archive was moved over: all of them go back.
    const auto [cancelled, listedThen] = update(5);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(listedThen, 0);
    ASSERT_EQ(catalog->Count(), 1);
    TTreeNode* oldDisk = catalog->Item(0);
    int archives = 0;
    std::vector<TTreeNode*> nodes{oldDisk};
    while (!nodes.empty()) {
        TTreeNode* n = nodes.back();
        nodes.pop_back();
        for (TTreeNode* c : n->Children())
            nodes.push_back(c);
        auto* record = static_cast<TFolderRecord*>(n->Data);
        if (n == oldDisk || !(record->KindFlags & kfArchive)) continue;
        ++archives;
        EXPECT_EQ(record->Node, n);
        EXPECT_EQ(record->DiskNode, oldDisk);
        for (TFileRecord* m = record->Next; m; m = m->Next)
            EXPECT_EQ(m->Node, n);
    }
    EXPECT_EQ(archives, 5);
    static_cast<TDiskRecord*>(oldDisk->Data)->Modified = 1;
    TTestDir out2;
    const QString file2 = out2.File("cat.ctf");
    ASSERT_NO_THROW(WriteCatalogFile(catalog, file2, false));
    EXPECT_EQ(dump(file2), before);

    // A category on a member travels with it.
    const TScannedItems old = CollectItems(oldDisk);
    old.Files.at("sub0/a0.zip/one.txt")->CategoryFlags = 3;

    // Completed: only the archive that changed is listed again; member
    // texts and categories are kept.
    fx.Dir.Write("sub1/a1.zip", StoredZip({{"changed.txt", "c"}}));
    const auto [ok, listed] = update(1000);
    ASSERT_TRUE(ok);
    EXPECT_EQ(listed, 1);
    const TScannedItems items = CollectItems(catalog->Item(0));
    EXPECT_EQ(RecordText(items.Files.at("sub0/a0.zip/one.txt")->Description), "Described");
    EXPECT_EQ(items.Files.at("sub0/a0.zip/one.txt")->CategoryFlags, 3);
    EXPECT_EQ(RecordText(items.Files.at("sub2/a2.zip/one.txt")->Description), "Described");
    EXPECT_TRUE(items.Files.count("sub1/a1.zip/changed.txt"));
    EXPECT_TRUE(items.Files.count("top.zip/x.txt"));
    const auto* disk = static_cast<const TDiskRecord*>(catalog->Item(0)->Data);
    EXPECT_EQ(disk->ArchiveFiles, 3 * 2 + 1 + 1);
    EXPECT_EQ(disk->TotalFiles, 5 + 4);
    EXPECT_EQ(static_cast<TFolderRecord*>(items.Folders.at("sub0/a0.zip"))->DiskNode,
              catalog->Item(0));
    // Member lists read from the file are blocks: the catalog's own close
    // frees them.
    DeleteCatalogNode(catalog);
    CatalogHooks().Tree = nullptr;
}

// ---- Extraction on demand

namespace {

class TCancelWaitUI : public TWaitUI {
public:
    bool CancelPressed = false;
    int Resets = 0;
    QStringList Texts;
    void ShowWaitWindow(const QString& text, bool, bool) override { Texts << text; }
    void SetWaitText(const QString& text) override { Texts << text; }
    bool WaitCancelled() const override { return CancelPressed; }
    void ResetWaitCancelled() override {
        ++Resets;
        CancelPressed = false;
    }
};

} // namespace

TEST_F(ArchiveScanTest, ExtractionOnDemandGivesTheOriginalBytes) {
    if (!HaveTools({"zip", "arj", "arc", "tar", "gzip"}))
        GTEST_SKIP() << "needs zip, arj, arc, tar and gzip";
    TToolDir src, arcs;
    QByteArray text;
    for (int i = 1; i <= 200; ++i)
        text += "Line " + QByteArray::number(i) + " to extract again\n";
    src.Write("member.txt", text);
    const QString a = arcs.Path();
    ASSERT_TRUE(Shell(src.Path(), "zip -q '" + a + "/m.zip' member.txt"));
    ASSERT_TRUE(Shell(src.Path(), "arj a -y '" + a + "/m.arj' member.txt"));
    ASSERT_TRUE(Shell(src.Path(), "arc a '" + a + "/m.arc' member.txt"));
    ASSERT_TRUE(Shell(src.Path(), "tar cf '" + a + "/m.tar' member.txt"));
    ASSERT_TRUE(Shell(src.Path(), "gzip -c member.txt > '" + a + "/member.txt.gz'"));
    const struct {
        int Type;
        const char* File;
        TArcType Kind;
    } kinds[] = {{aeZIP, "m.zip", TArcType::ZIP},
                 {aeARJ, "m.arj", TArcType::ARJ},
                 {aeARC, "m.arc", TArcType::ARC},
                 {aeTAR, "m.tar", TArcType::TAR},
                 {aeGZ, "member.txt.gz", TArcType::GZip}};
    TScriptedMessages messages;
    messages.Fallback = [](const TMessageRequest&) { return int(mrOk); };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.File);
        TTestDir into;
        messages.Clear();
        const bool ok = ExtractFromArchive(k.Type, arcs.StdFile(k.File), into.Path().toStdString(),
                                           false, false, true, nullptr, "member.txt");
        if (NewExtractor(k.Kind)) {
            // A kind with an extractor gives the bytes back and tracks the file.
            ASSERT_TRUE(ok);
            EXPECT_EQ(ReadAll(into.File("member.txt")), text);
            EXPECT_TRUE(ExtractedFiles().contains(into.File("member.txt")));
            EXPECT_TRUE(messages.Shown().empty());
        } else {
            // No extractor (yet): a failure with its message, never a success.
            EXPECT_FALSE(ok);
            EXPECT_EQ(ExtractError, 25202);
            ASSERT_EQ(messages.Texts(),
                      QStringList{"Unknown file type, file is not a supported archive file."});
            EXPECT_EQ(messages.Shown()[0].Caption, "Extract Error");
        }
    }
    EXPECT_TRUE(NewExtractor(TArcType::ZIP) && NewExtractor(TArcType::GZip));

    // Kinds that are listed only are never extracted.
    messages.Clear();
    TTestDir into;
    EXPECT_FALSE(ExtractFromArchive(aeCAB, arcs.StdFile("m.zip"), into.Path().toStdString(), false,
                                    false, false, nullptr, "*.*"));
    EXPECT_EQ(messages.Texts().size(), 1);
}

TEST_F(ArchiveScanTest, CrcFailureAndCancelAreNoSuccess) {
    TTestDir arcs, into;
    QByteArray zip = StoredZip({{"a.txt", "the original bytes"}});
    zip[30 + 5 + 3] = 'X'; // inside the stored data
    arcs.Write("bad.zip", zip);
    TScriptedMessages messages;
    messages.Fallback = [](const TMessageRequest&) { return int(mrOk); };
    EXPECT_FALSE(ExtractFromArchive(aeZIP, arcs.StdFile("bad.zip"), into.Path().toStdString(),
                                    false, false, false, nullptr, "*.*"));
    EXPECT_EQ(ExtractError, 25117);
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(messages.Shown()[0].Caption, "Warning");
    EXPECT_EQ(messages.Shown()[0].Text, "CRC check failed on extracting a.txt");
    // The member that failed is named, and not left on disk.
    EXPECT_EQ(messages.Shown()[1].Text, "CRC check has failed. Archive file may be damaged.\r\r"
                                        "File fails CRC check: a.txt");
    EXPECT_FALSE(QFileInfo::exists(into.File("a.txt")));

    // Quiet: the same failure, no box.
    messages.Clear();
    ExtractQuiet = true;
    EXPECT_FALSE(ExtractFromArchive(aeZIP, arcs.StdFile("bad.zip"), into.Path().toStdString(),
                                    false, false, false, nullptr, "*.*"));
    ExtractQuiet = false;
    EXPECT_TRUE(messages.Shown().empty());

    // A member that takes a while: Cancel asks, No goes on, Yes stops.
    QByteArray noise(3 << 20, '\0');
    for (qsizetype i = 0; i < noise.size(); i += 4)
        *reinterpret_cast<quint32*>(noise.data() + i) = QRandomGenerator::global()->generate();
    arcs.Write("big.zip", StoredZip({{"big.bin", noise}}));
    TCancelWaitUI ui;
    SetWaitUI(&ui);
    ui.CancelPressed = true;
    messages.Clear();
    messages.Answer(mrNo);
    EXPECT_TRUE(ExtractFromArchive(aeZIP, arcs.StdFile("big.zip"), into.Path().toStdString(), true,
                                   false, false, nullptr, "*.*"));
    EXPECT_EQ(ui.Resets, 1);
    EXPECT_EQ(ReadAll(into.File("big.bin")), noise);
    EXPECT_TRUE(ui.Texts.contains("Extracting files"));
    EXPECT_TRUE(ui.Texts.contains("Extracting big.bin"));

    QFile::remove(into.File("big.bin"));
    ui.CancelPressed = true;
    messages.Clear();
    messages.Answer(mrYes);
    EXPECT_FALSE(ExtractFromArchive(aeZIP, arcs.StdFile("big.zip"), into.Path().toStdString(), true,
                                    false, false, nullptr, "*.*"));
    SetWaitUI(nullptr);
    EXPECT_EQ(ExtractError, ExtractErrorCancelled);
    // Only the question: a Cancel is not reported as an error.
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, "Cancel extract");
    EXPECT_FALSE(QFile::exists(into.File("big.bin")));
}

// RAR on demand: the program's list of names picks the members, and a Cancel
// the user confirms inside the library's data callback stops it cleanly.
TEST_F(ArchiveScanTest, RarOnDemandTakesTheNameListAndCancel) {
    const QString rar = Fixture("rar/Rar2.rar");
    if (rar.isEmpty()) GTEST_SKIP() << "archive fixtures not found";
    TScriptedMessages messages;
    messages.Fallback = [](const TMessageRequest&) { return int(mrOk); };
    TTestDir into;
    const std::vector<std::string> list = {"JPG\\TEST.JPG"};
    EXPECT_TRUE(ExtractFromArchive(aeRAR, rar.toStdString(), into.Path().toStdString(), false, true,
                                   false, &list, "*.*"));
    const QByteArray jpg = ReadAll(into.File("jpg/test.jpg"));
    EXPECT_EQ(Crc32(jpg.constData(), size_t(jpg.size())), 0x088814e3u);
    EXPECT_FALSE(QFile::exists(into.File("exe/test.exe")));

    TCancelWaitUI ui;
    SetWaitUI(&ui);
    ui.CancelPressed = true;
    messages.Clear();
    messages.Answer(mrYes);
    TTestDir again;
    EXPECT_FALSE(ExtractFromArchive(aeRAR, rar.toStdString(), again.Path().toStdString(), true,
                                    true, false, nullptr, "*.*"));
    SetWaitUI(nullptr);
    EXPECT_EQ(ExtractError, ExtractErrorCancelled);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, "Cancel extract");
    EXPECT_FALSE(QFile::exists(again.File("exe/test.exe")));
}

// The archive's own FILE_ID.DIZ is the one at its root, taken by its path,
// even when a copy in a sub-folder is stored first.
TEST_F(ArchiveScanTest, TheRootFileIdDizDescribesTheArchive) {
    if (!HaveTools({"zip", "arj", "tar"})) GTEST_SKIP() << "needs zip, arj and tar";
    TScanFixture fx;
    TTestDir src;
    src.Write("sub/FILE_ID.DIZ", "The sub-folder's own");
    src.Write("FILE_ID.DIZ", "The archive's own");
    src.Write("x.txt", "x");
    const QString t = fx.Dir.Path();
    const QString members = " sub/FILE_ID.DIZ FILE_ID.DIZ x.txt";
    ASSERT_TRUE(Shell(src.Path(), "zip -q '" + t + "/a.zip'" + members));
    ASSERT_TRUE(Shell(src.Path(), "arj a -y '" + t + "/b.arj'" + members));
    ASSERT_TRUE(Shell(src.Path(), "tar cf '" + t + "/c.tar'" + members));
    ASSERT_TRUE(fx.Scan(AllSources()));
    const TScannedItems items = CollectItems(fx.Disk());
    for (const char* name : {"a.zip", "b.arj", "c.tar"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(items.Folders.count(name));
        EXPECT_EQ(std::string(RecordText(items.Folders.at(name)->Description)),
                  "The archive's own");
    }
    // The private folders the descriptions were extracted to are gone.
    EXPECT_TRUE(QDir(Temp.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// An ARJ volume set: one archive folder per volume, starting with the first
// (x.arj), each holding the members whose listing ends in it; the later
// volumes are recorded with the set, never as archives of their own or as
// plain files. Members come out again from any volume's folder.
TEST_F(ArchiveScanTest, ArjVolumeSetsAreFoldersPerVolume) {
    if (!HaveTools({"arj"})) GTEST_SKIP() << "needs arj";
    TScanFixture fx;
    TTestDir src;
    std::map<std::string, QByteArray> data;
    QRandomGenerator random(7);
    for (const char* name : {"f0.bin", "f1.bin", "f2.bin", "f3.bin"}) {
        QByteArray bytes(30000, '\0');
        for (char& c : bytes)
            c = char(random.bounded(256)); // stored as it is: the volumes split members
        src.Write(name, bytes);
        data[name] = bytes;
    }
    src.Write("FILE_ID.DIZ", "The set's own");
    ASSERT_TRUE(Shell(src.Path(), "arj a -y -v40K '" + fx.Dir.Path() +
                                      "/vol.arj' FILE_ID.DIZ f0.bin f1.bin f2.bin f3.bin"));
    ASSERT_TRUE(QFile::exists(fx.Dir.File("vol.a03")));
    ASSERT_FALSE(QFile::exists(fx.Dir.File("vol.a04")));
    ASSERT_TRUE(fx.Scan(AllSources()));

    const TScannedItems items = CollectItems(fx.Disk());
    const auto booked = [](const TScannedItems& scanned) {
        std::map<std::string, std::vector<std::string>> members;
        for (const auto& [path, file] : scanned.Files)
            members[path.substr(0, path.find('/'))].push_back(path.substr(path.find('/') + 1));
        return members;
    };
    // A member that goes on into the next volume is listed from there.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"vol.arj", {"File_id.diz", "f0.bin"}},
        {"vol.a01", {"f1.bin"}},
        {"vol.a02", {"f2.bin"}},
        {"vol.a03", {"f3.bin"}}};
    EXPECT_EQ(booked(items), expected);
    EXPECT_EQ(items.Folders.size(), 4u);
    EXPECT_EQ(std::string(RecordText(items.Folders.at("vol.arj")->Description)), "The set's own");
    EXPECT_EQ(fx.DiskRecord()->TotalFiles, 4);
    EXPECT_EQ(fx.DiskRecord()->ArchiveFiles, 5);

    // An update with the quick scan takes every volume's folder over
    // unopened.
    TScanOptions quick = AllSources();
    quick.ArchiveQuickScan = true;
    const int listed = ArchiveScanner().ArchivesListed;
    ASSERT_TRUE(fx.Scan(quick, fx.Disk()));
    EXPECT_EQ(ArchiveScanner().ArchivesListed, listed);
    EXPECT_EQ(booked(CollectItems(fx.Disk())), expected);

    // f1 begins in vol.arj: from its folder vol.a01 it still comes out whole.
    for (const auto& [volume, member] :
         {std::pair{"vol.a01", "f1.bin"}, std::pair{"vol.a03", "f3.bin"}}) {
        SCOPED_TRACE(member);
        TTestDir into;
        EXPECT_TRUE(ExtractFromArchive(aeARJ, fx.Dir.StdFile(volume), into.Path().toStdString(),
                                       false, false, true, nullptr, std::string("\\") + member));
        EXPECT_EQ(ReadAll(into.File(member)), data[member]);
    }
}
