// What an extraction leaves and says when a member fails: the modes of the
// files it makes, the member named in each failure, no file left that
// failed its check, a member never grown past its declared size nor passed
// when it ends short of it, a run that writes nothing never a success, the
// archive never written over, and ZIP64 archives read as they are listed.
#include "ArcTestSupport.h"
#include "ExtractEvents.h"
#include "InflateTestTools.h"
#include "archive/Crc.h"
#include "archive/Extractors.h"
#include "archive/UnZIP.h"
#include "support/TestFiles.h"
#include "support/TestZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

void Put16(std::string& b, uint16_t v) {
    b += char(v & 0xFF);
    b += char(v >> 8);
}
void Put32(std::string& b, uint32_t v) {
    Put16(b, uint16_t(v & 0xFFFF));
    Put16(b, uint16_t(v >> 16));
}
void Put64(std::string& b, uint64_t v) {
    Put32(b, uint32_t(v));
    Put32(b, uint32_t(v >> 32));
}

// A ZIP of stored data, each member with the method number given.
std::string MakeZip(const std::vector<TTestZipMember>& members) {
    return MakeTestZip(members);
}

// The reports of one extraction with the extractor of the archive's kind.
struct TOutcome {
    struct TReport {
        int Code;
        std::string File; // the output path, or the archive
        bool SkipsMember;
        std::string Reason;
        int64_t SizeThen; // the file's size when the report came, -1: none
    };
    std::vector<TReport> Reports; // every OnError, the raised one included
    std::vector<std::pair<std::string, bool>> Ended;
    std::vector<std::string> AskedToReplace;
    int Raised = 0;
};

// chosen: the members the program asks for by name (ExtractFileList).
// ask: a file already there is offered for replacing (and replaced).
TOutcome Extract(const std::string& archive, const std::string& dir, bool keepDirs = false,
                 const std::string& mask = "*.*", const std::vector<std::string>& chosen = {},
                 bool ask = true) {
    TOutcome out;
    std::unique_ptr<TUnBase> x = NewExtractor(DetectArchive(archive).Type);
    if (!x) {
        ADD_FAILURE() << "no extractor for " << archive;
        return out;
    }
    x->Loaded();
    x->SetArchiveFile(archive);
    x->SetFileSpec(mask);
    x->SetExtractDir(dir);
    x->UseStoredDirs = keepDirs;
    x->ExtractFileList = chosen;
    x->OnError = [&out](TZipCommon& s, const std::string& fn, const std::string&, int code) {
        struct stat st {};
        const int64_t size = ::lstat(fn.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
        out.Reports.push_back({code, fn, s.ErrorSkipsMember, s.ErrorReason, size});
    };
    x->OnEnd = [&out](TUnBase&, const std::string& fn, bool pass) {
        out.Ended.push_back({fn, pass});
    };
    if (ask)
        x->OnFileExists = [&out](TUnBase&, const std::string& fn, bool& accept) {
            out.AskedToReplace.push_back(fn);
            accept = true;
        };
    try {
        x->Extract();
    } catch (const E_RAISE& e) {
        out.Raised = e.Code();
    }
    return out;
}

struct TToolRun {
    int Exit = -1;
    QString Err;
};

TToolRun RunArcExtract(const QString& args, const QString& dir, const char* umask = "022") {
    const TShellRun r = ToolShell(
        QStringLiteral("umask %1; \"$ARCEXTRACT\" %2").arg(QString::fromLatin1(umask), args), dir);
    return {r.Exit, r.Err};
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::lstat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Sets the process's mask while it lives.
class TUmask {
public:
    explicit TUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~TUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

// Sets the original size in the first member header of an ARJ archive
// (its header CRC made right again).
void DeclareFirstArjSize(std::string& arj, uint32_t declared) {
    // The main header, then the first member's: 60 EA, basic size, basic
    // header (original size at 16), its CRC-32, an empty extended header.
    ASSERT_GT(arj.size(), 8u);
    const size_t member = 4 + size_t(uint8_t(arj[2]) | uint8_t(arj[3]) << 8) + 4 + 2;
    ASSERT_EQ(arj.substr(member, 2), "\x60\xEA");
    const size_t basic = size_t(uint8_t(arj[member + 2]) | uint8_t(arj[member + 3]) << 8);
    std::string size;
    Put32(size, declared);
    arj.replace(member + 4 + 16, 4, size);
    std::string crc;
    Put32(crc, Crc32(arj.data() + member + 4, basic));
    arj.replace(member + 4 + basic, 4, crc);
}

// A GZIP file of one deflated member stored under name, its trailer
// declaring size as the member's length.
std::string MakeGzip(const std::string& name, const std::string& data, uint32_t size) {
    std::string gz("\x1f\x8b\x08\x08", 4); // deflate, a stored name
    Put32(gz, 0);
    gz += std::string("\x00\x03", 2);
    gz += name + '\0' + TestRawDeflate(data);
    Put32(gz, Crc32(data.data(), data.size()));
    Put32(gz, size);
    return gz;
}

// Flips one byte of the file at the first place that holds text.
void Spoil(const QString& file, const std::string& text) {
    std::string bytes = ReadFileBytes(file);
    const size_t at = bytes.find(text);
    ASSERT_NE(at, std::string::npos) << "the archiver did not store " << text;
    bytes[at] ^= 0x20;
    WriteFileBytes(file, bytes);
}

} // namespace

// A member stored world-writable, extracted under the user's mask: the mask
// holds for every file and folder made, whatever the archive says.
TEST(ExtractOutcomeTest, TheProcessMaskCutsEveryStoredMode) {
    if (!HaveTool("zip") || !HaveTool("tar")) GTEST_SKIP() << "needs zip and tar";
    const struct {
        const char* Tool;
        mode_t Stored;
        mode_t Mask;
        mode_t Expected; // -1: any mode within the mask
    } cases[] = {
        {"zip", 0666, 022, 0644}, {"zip", 0777, 022, 0755},       {"zip", 0644, 077, 0600},
        {"zip", 0755, 027, 0750}, {"tar", 0666, 022, mode_t(-1)}, {"tar", 0777, 077, mode_t(-1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Tool) + " " + std::to_string(c.Stored) + " mask " +
                     std::to_string(c.Mask));
        TToolDir dir;
        dir.Write("src/sub/open.txt", "anyone may write me");
        ASSERT_EQ(::chmod(dir.StdFile("src/sub/open.txt").c_str(), c.Stored), 0);
        ASSERT_EQ(::chmod(dir.StdFile("src/sub").c_str(), 0777), 0);
        const QString archive = dir.File(QStringLiteral("a.") + c.Tool);
        if (QString(c.Tool) == u"zip")
            RunTool("zip", {"-q", "-r", archive, "sub"}, dir.File("src"));
        else
            RunTool("tar", {"cf", archive, "sub"}, dir.File("src"));
        {
            TUmask mask(c.Mask);
            const TOutcome r = Extract(archive.toStdString(), dir.StdFile("out"), true);
            EXPECT_EQ(r.Raised, 0);
        }
        const mode_t file = ModeOf(dir.File("out/sub/open.txt"));
        ASSERT_NE(file, mode_t(-1));
        EXPECT_EQ(file & c.Mask, 0u);
        if (c.Expected != mode_t(-1)) {
            EXPECT_EQ(file, c.Expected);
        }
        EXPECT_EQ(ModeOf(dir.File("out/sub")) & c.Mask, 0u);

        // The tool alike.
        const TToolRun t = RunArcExtract(
            QStringLiteral("-k -d tool %1").arg(QFileInfo(archive).fileName()), dir.Path(),
            c.Mask == 022   ? "022"
            : c.Mask == 077 ? "077"
                            : "027");
        EXPECT_EQ(t.Exit, 0) << t.Err.toStdString();
        EXPECT_EQ(ModeOf(dir.File("tool/sub/open.txt")) & c.Mask, 0u);
    }
}

// A member of a method no decoder reads ends the extraction where the format
// says so; what came before stays, and the report names the member.
TEST(ExtractOutcomeTest, AnUnsupportedMethodIsReportedWithItsMember) {
    TTestDir dir;
    WriteFileBytes(dir.File("m.zip"), MakeZip({{"first.txt", "written before", 0},
                                               {"odd.bin", "method seven", 7},
                                               {"last.txt", "never reached", 0}}));
    // A GZIP member whose method byte is not deflate.
    std::string gz = "\x1f\x8b\x07\x08";
    Put32(gz, 0);
    gz += std::string("\x00\x03", 2); // no extra flags, made on Unix
    gz += std::string("odd.txt\0", 8) + "data";
    Put32(gz, 0);
    Put32(gz, 4);
    WriteFileBytes(dir.File("m.gz"), gz);

    const struct {
        const char* Archive;
        const char* Member;
        const char* Before; // a member that came out before, or nullptr
    } cases[] = {{"m.zip", "odd.bin", "first.txt"}, {"m.gz", "odd.txt", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Archive);
        const std::string out = dir.StdFile(QStringLiteral("out-") + c.Archive);
        const TOutcome r = Extract(dir.StdFile(c.Archive), out);
        EXPECT_EQ(r.Raised, ArcErr::UnsupportedMethod);
        ASSERT_FALSE(r.Reports.empty());
        EXPECT_EQ(r.Reports.back().Code, ArcErr::UnsupportedMethod);
        EXPECT_EQ(r.Reports.back().File, out + "/" + c.Member);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out + "/" + c.Member)));
        if (c.Before) {
            EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(out + "/" + c.Before)));
        }

        const TToolRun t = RunArcExtract(QStringLiteral("-d t-%1 %1").arg(c.Archive), dir.Path());
        EXPECT_EQ(t.Exit, 1);
        EXPECT_EQ(t.Err,
                  QStringLiteral("error 25200 Unsupported compression method: %1\n").arg(c.Member));
    }
}

// One rule for every kind: a member that fails its CRC check is named and
// removed; the good member beside it stays. ARC ends the extraction there.
TEST(ExtractOutcomeTest, AMemberThatFailsItsCheckIsNotLeftOnDisk) {
    const std::string victim = "victim: 7f3a-91bc-22de-%q!";
    const std::string good = "the good one";
    using TMake = std::function<bool(const TTestDir&, const QString&)>;
    auto tool = [](const QString& program, const QStringList& args) -> TMake {
        return [program, args](const TTestDir& d, const QString& archive) {
            if (!HaveTool(program)) return false;
            int rc = -1;
            RunTool(program,
                    QStringList(args) << archive << "good.txt"
                                      << "victim.txt",
                    d.File("src"), &rc);
            return rc == 0;
        };
    };
    auto written = [&](std::string (*make)(const std::vector<TStoredMember>&)) -> TMake {
        return [=](const TTestDir& d, const QString& archive) {
            WriteFileBytes(archive, make({{"good.txt", good}, {"victim.txt", victim}}));
            (void)d;
            return true;
        };
    };
    const struct {
        const char* Ext;
        TMake Make;
        bool EndsThere;
    } cases[] = {
        {"zip", tool("zip", {"-q", "-0"}), false}, {"arj", tool("arj", {"a", "-m0", "-y"}), false},
        {"arc", tool("arc", {"a"}), true},         {"lzh", written(StoredLha), false},
        {"zoo", written(StoredZoo), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ext);
        TToolDir dir;
        dir.Write("src/good.txt", QByteArray::fromStdString(good));
        dir.Write("src/victim.txt", QByteArray::fromStdString(victim));
        const QString archive = dir.File(QStringLiteral("t.") + c.Ext);
        if (!c.Make(dir, archive)) {
            ADD_FAILURE() << "could not make the archive";
            continue;
        }
        Spoil(archive, victim);
        const std::string out = dir.StdFile("out");
        const TOutcome r = Extract(archive.toStdString(), out);
        EXPECT_EQ(r.Raised, c.EndsThere ? ArcErr::CrcFailed : 0);
        EXPECT_EQ(ReadFileBytes(dir.File("out/good.txt")), good);
        EXPECT_FALSE(QFileInfo::exists(dir.File("out/victim.txt")));
        ASSERT_FALSE(r.Reports.empty());
        EXPECT_EQ(r.Reports.back().Code, ArcErr::CrcFailed);
        EXPECT_EQ(r.Reports.back().File, out + "/victim.txt");
        if (!c.EndsThere) {
            EXPECT_EQ(r.Ended.back(), std::make_pair(out + "/victim.txt", false));
        }

        const TToolRun t = RunArcExtract(
            QStringLiteral("-d tool %1").arg(QFileInfo(archive).fileName()), dir.Path());
        EXPECT_EQ(t.Exit, 1);
        EXPECT_TRUE(t.Err.contains("25117 File fails CRC check: victim.txt\n"))
            << t.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.File("tool/victim.txt")));
    }

    // GZIP: the trailer's CRC spoilt.
    TToolDir dir;
    WriteFileBytes(dir.File("v.txt"), victim);
    RunTool("gzip", {"-n", "v.txt"}, dir.Path());
    std::string gz = ReadFileBytes(dir.File("v.txt.gz"));
    ASSERT_GT(gz.size(), 8u);
    gz[gz.size() - 8] ^= 1;
    WriteFileBytes(dir.File("v.txt.gz"), gz);
    const TOutcome r = Extract(dir.StdFile("v.txt.gz"), dir.StdFile("out"));
    EXPECT_EQ(r.Raised, 0);
    ASSERT_FALSE(r.Reports.empty());
    EXPECT_EQ(r.Reports.back().Code, ArcErr::CrcFailed);
    EXPECT_FALSE(QFileInfo::exists(dir.File("out/v.txt")));
}

// An ARJ member whose data run past the size its header declares: cut at
// that size, then failed and removed.
TEST(ExtractOutcomeTest, AnArjMemberStopsAtItsDeclaredSize) {
    if (!HaveTool("arj")) GTEST_SKIP() << "needs arj";
    TToolDir dir;
    dir.Write("src/big.bin", QByteArray::fromStdString(SampleData(100000, 7)));
    dir.Write("src/after.txt", "still here");
    RunTool("arj", {"a", "-m0", "-y", dir.File("t.arj"), "big.bin", "after.txt"}, dir.File("src"));
    std::string arj = ReadFileBytes(dir.File("t.arj"));
    DeclareFirstArjSize(arj, 10);
    WriteFileBytes(dir.File("t.arj"), arj);

    const TOutcome r = Extract(dir.StdFile("t.arj"), dir.StdFile("out"));
    EXPECT_EQ(r.Raised, 0);
    ASSERT_FALSE(r.Reports.empty());
    const TOutcome::TReport& failed = r.Reports.front();
    EXPECT_EQ(failed.Code, ArcErr::CrcFailed);
    EXPECT_EQ(failed.File, dir.StdFile("out") + "/big.bin");
    EXPECT_LE(failed.SizeThen, 10);
    EXPECT_FALSE(QFileInfo::exists(dir.File("out/big.bin")));
    EXPECT_EQ(ReadFileBytes(dir.File("out/after.txt")), "still here");
}

// A member whose data end before the size its header declares: failed,
// named and removed as a CRC failure is, in every kind that stores the
// size; the member beside it still comes out. ARC ends the extraction
// there, and so does a TAR that ends inside the member.
TEST(ExtractOutcomeTest, AMemberShorterThanDeclaredIsNotASuccess) {
    const std::string data = SampleData(1000, 5);
    const std::string good = "the good one";
    using TMake = std::function<bool(const TTestDir&, const QString&)>;
    auto written = [](std::string bytes) -> TMake {
        return [bytes](const TTestDir&, const QString& archive) {
            WriteFileBytes(archive, bytes);
            return true;
        };
    };
    // Run in the folder of the two files: short.bin, then good.txt.
    auto tool = [](const QString& program, const QStringList& args,
                   std::function<void(std::string&)> spoil) -> TMake {
        return [=](const TTestDir& d, const QString& archive) {
            if (!HaveTool(program)) return false;
            int rc = -1;
            RunTool(program,
                    QStringList(args) << archive << "short.bin"
                                      << "good.txt",
                    d.File("src"), &rc);
            if (rc != 0) return false;
            std::string bytes = ReadFileBytes(archive);
            spoil(bytes);
            WriteFileBytes(archive, bytes);
            return true;
        };
    };
    TTestZipMember stored("short.bin", data), deflated("short.bin", TestRawDeflate(data), 8, data);
    stored.ClaimedUnpacked = 5000;
    deflated.ClaimedUnpacked = 100000;
    TStoredMember claimed{"short.bin", data};
    claimed.ClaimedSize = 5000;
    const std::vector<TStoredMember> pair = {claimed, {"good.txt", good}};
    const struct {
        const char* What;
        const char* Ext;
        TMake Make;
        int Code;
        bool EndsThere;
        bool GoodOut; // good.txt is in the archive and comes out
    } cases[] = {
        {"ZIP stored", "zip", written(MakeTestZip({stored, {"good.txt", good}})), ArcErr::CrcFailed,
         false, true},
        {"ZIP deflated", "zip", written(MakeTestZip({deflated, {"good.txt", good}})),
         ArcErr::CrcFailed, false, true},
        {"GZIP", "gz", written(MakeGzip("short.bin", data, 100000)), ArcErr::CrcFailed, false,
         false},
        {"ARJ", "arj",
         tool("arj", {"a", "-m0", "-y"}, [](std::string& b) { DeclareFirstArjSize(b, 5000); }),
         ArcErr::CrcFailed, false, true},
        {"LHA", "lzh", written(StoredLha(pair)), ArcErr::CrcFailed, false, true},
        {"ZOO", "zoo", written(StoredZoo(pair)), ArcErr::CrcFailed, false, true},
        // arc keeps its members sorted: good.txt comes first.
        {"ARC", "arc",
         tool("arc", {"a"},
              [](std::string& b) {
                  const size_t name = b.find("short.bin");
                  ASSERT_NE(name, std::string::npos);
                  std::string size;
                  Put32(size, 5000);
                  b.replace(name - 2 + 25, 4, size); // the unpacked size
              }),
         ArcErr::CrcFailed, true, true},
        // The archive ends inside the member's data.
        {"TAR", "tar",
         tool("tar", {"cf"},
              [](std::string& b) {
                  const size_t header = b.find("short.bin");
                  ASSERT_EQ(header, 0u);
                  b.resize(512 + 600); // short.bin cut, good.txt gone
              }),
         ArcErr::ReadError, true, false},
        // The library finds the data short as it decodes.
        {"RAR 2.9", "rar", written(StoredRar4(pair)), ArcErr::InvalidCode, false, true},
        {"RAR 5", "rar", written(StoredRar5(pair)), ArcErr::ReadError, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TToolDir dir;
        dir.Write("src/short.bin", QByteArray::fromStdString(data));
        dir.Write("src/good.txt", QByteArray::fromStdString(good));
        const QString archive = dir.File(QStringLiteral("t.") + c.Ext);
        if (!c.Make(dir, archive)) {
            ADD_FAILURE() << "could not make the archive";
            continue;
        }
        const std::string out = dir.StdFile("out");
        const TOutcome r = Extract(archive.toStdString(), out);
        EXPECT_EQ(r.Raised, c.EndsThere ? c.Code : 0);
        EXPECT_TRUE(std::any_of(r.Reports.begin(), r.Reports.end(),
                                [&](const auto& report) {
                                    return report.Code == c.Code &&
                                           report.File == out + "/short.bin";
                                }))
            << "no report " << c.Code << " naming short.bin";
        EXPECT_FALSE(QFileInfo::exists(dir.File("out/short.bin")));
        if (c.GoodOut) {
            EXPECT_EQ(ReadFileBytes(dir.File("out/good.txt")), good);
        }

        const TToolRun t = RunArcExtract(
            QStringLiteral("-d tool %1").arg(QFileInfo(archive).fileName()), dir.Path());
        EXPECT_EQ(t.Exit, 1);
        const QString line = QStringLiteral("%1 %2: short.bin\n")
                                 .arg(c.Code)
                                 .arg(QString::fromStdString(ArcErrorMessage(c.Code)));
        EXPECT_TRUE(t.Err.contains(line)) << t.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.File("tool/short.bin")));
    }
}

// An extraction that writes nothing, because no member has the name asked
// for, or none matches the mask, ends in "Nothing to do" for every kind,
// RAR 2 and RAR 5 through the library layer too.
TEST(ExtractOutcomeTest, ANameThatMatchesNothingIsNothingToDo) {
    const std::string rar2 = FixturePath("rar/Rar2.rar");
    const std::string rar5 = FixturePath("rar/Rar5.comment.rar");
    const std::vector<TStoredMember> one = {{"docs/a.txt", "alpha"}};
    TToolDir dir;
    dir.Write("src/a.txt", "alpha");
    WriteFileBytes(dir.File("t.zip"), MakeTestZip({{"docs/a.txt", "alpha"}}));
    WriteFileBytes(dir.File("a.txt.gz"), MakeGzip("a.txt", "alpha", 5));
    WriteFileBytes(dir.File("t.lzh"), StoredLha(one));
    WriteFileBytes(dir.File("t.zoo"), StoredZoo(one));
    WriteFileBytes(dir.File("t.rar"), StoredRar4(one));
    WriteFileBytes(dir.File("t5.rar"), StoredRar5(one));
    std::vector<std::string> archives = {"t.zip", "a.txt.gz", "t.lzh", "t.zoo", "t.rar", "t5.rar"};
    for (const auto& [program, args, name] :
         {std::tuple<const char*, QStringList, const char*>{"arj", {"a", "-y"}, "t.arj"},
          {"arc", {"a"}, "t.arc"},
          {"tar", {"cf"}, "t.tar"}}) {
        if (!HaveTool(program)) {
            ADD_FAILURE() << "needs " << program;
            continue;
        }
        RunTool(program, QStringList(args) << dir.File(name) << "a.txt", dir.File("src"));
        archives.push_back(name);
    }
    // The real RAR 2 and RAR 5 archives where the fixtures are at hand; the
    // stored ones made above stand for them elsewhere.
    if (!rar2.empty() && !rar5.empty()) {
        archives.push_back(rar2);
        archives.push_back(rar5);
    }
    const struct {
        const char* Mask;
        std::vector<std::string> Chosen;
        const char* Args; // of arcextract, before and after the archive
        const char* After;
    } asks[] = {{"*.*", {"no\\such.txt"}, "-n 'no\\such.txt'", ""},
                {"nomatch*.xyz", {}, "", "'nomatch*.xyz'"}};
    for (const std::string& name : archives) {
        const std::string archive = name.front() == '/' ? name : dir.StdFile(name.c_str());
        for (const auto& ask : asks) {
            SCOPED_TRACE(name + " " + ask.Mask);
            const std::string out = dir.StdFile("out");
            const TOutcome r = Extract(archive, out, true, ask.Mask, ask.Chosen);
            EXPECT_EQ(r.Raised, ArcErr::NothingToDo);
            EXPECT_TRUE(r.Ended.empty());
            EXPECT_TRUE(QDir(QString::fromStdString(out))
                            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
                            .isEmpty());

            const TToolRun t =
                RunArcExtract(QStringLiteral("-d tool %1 '%2' %3")
                                  .arg(ask.Args, QString::fromStdString(archive), ask.After),
                              dir.Path());
            EXPECT_EQ(t.Exit, 1);
            // ARJ and ARC give notice of each member passed over first.
            EXPECT_TRUE(t.Err.endsWith("\nerror 26999 Nothing to do\n") ||
                        t.Err == "error 26999 Nothing to do\n")
                << t.Err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(dir.File("tool")));
        }
    }
}

// A member named like the archive, extracted into the archive's folder:
// never offered for replacing, never written; the others come out.
TEST(ExtractOutcomeTest, AnArchiveIsNeverExtractedOverItself) {
    TTestDir dir;
    const std::string zip =
        MakeZip({{"pack.zip", "an inner archive", 0}, {"readme.txt", "beside it", 0}});
    WriteFileBytes(dir.File("pack.zip"), zip);
    const TOutcome r = Extract(dir.StdFile("pack.zip"), dir.Path().toStdString());
    EXPECT_EQ(r.Raised, 0);
    EXPECT_TRUE(r.AskedToReplace.empty());
    EXPECT_EQ(ReadFileBytes(dir.File("pack.zip")), zip);
    EXPECT_EQ(ReadFileBytes(dir.File("readme.txt")), "beside it");
    ASSERT_EQ(r.Reports.size(), 1u);
    EXPECT_EQ(r.Reports[0].Code, ArcErr::OpenError);
    EXPECT_TRUE(r.Reports[0].SkipsMember);
    EXPECT_EQ(r.Reports[0].Reason, OverArchiveReason);
    // No verdict on a member that was never written.
    ASSERT_EQ(r.Ended.size(), 1u);
    EXPECT_EQ(r.Ended[0].first, dir.StdFile("readme.txt"));
}

// ZIP64 archives come out as the lister shows them: one made by zip with
// ZIP64 records throughout, and one whose member holds more than 4 GiB
// (written sparse) so that the members after it lie beyond 4 GiB.
TEST(ExtractOutcomeTest, Zip64ArchivesAreExtractedAsListed) {
    TToolDir dir;
    if (HaveTool("zip")) {
        dir.Write("src/a.txt", "alpha");
        dir.Write("src/b.txt", QByteArray::fromStdString(SampleData(5000, 3)));
        RunTool("zip", {"-q", "-fz", dir.File("fz.zip"), "a.txt", "b.txt"}, dir.File("src"));
        const TOutcome r = Extract(dir.StdFile("fz.zip"), dir.StdFile("fz"));
        EXPECT_EQ(r.Raised, 0);
        EXPECT_TRUE(r.Reports.empty());
        EXPECT_EQ(ReadFileBytes(dir.File("fz/a.txt")), "alpha");
        EXPECT_EQ(ReadFileBytes(dir.File("fz/b.txt")), SampleData(5000, 3));
    }

    // small.txt, big.bin (4 GiB + 16 zero bytes, sizes in the ZIP64 extra
    // field), last.txt (its offset in the extra field), a ZIP64 end record.
    const uint64_t bigSize = (uint64_t(1) << 32) + 16;
    const std::string small = "before the big one", last = "after the big one";
    std::string head;
    auto local = [](std::string& b, const std::string& name, uint32_t crc, uint32_t size,
                    const std::string& extra) {
        Put32(b, 0x04034B50);
        Put16(b, 45);
        Put16(b, 0);
        Put16(b, 0);
        Put32(b, (45u << 25) | (1u << 21) | (1u << 16));
        Put32(b, crc);
        Put32(b, size);
        Put32(b, size);
        Put16(b, uint16_t(name.size()));
        Put16(b, uint16_t(extra.size()));
        b += name + extra;
    };
    std::string bigExtra;
    Put16(bigExtra, 1);
    Put16(bigExtra, 16);
    Put64(bigExtra, bigSize);
    Put64(bigExtra, bigSize);
    local(head, "small.txt", Crc32(small.data(), small.size()), uint32_t(small.size()), "");
    head += small;
    const uint64_t bigOffset = head.size();
    local(head, "big.bin", 0, 0xFFFFFFFF, bigExtra);
    const uint64_t lastOffset = head.size() + bigSize;
    std::string tail;
    local(tail, "last.txt", Crc32(last.data(), last.size()), uint32_t(last.size()), "");
    tail += last;
    const uint64_t dirOffset = lastOffset + tail.size();
    std::string dirBytes;
    auto central = [&](const std::string& name, uint32_t crc, uint32_t size, uint32_t offset,
                       const std::string& extra) {
        Put32(dirBytes, 0x02014B50);
        Put16(dirBytes, 45);
        Put16(dirBytes, 45);
        Put16(dirBytes, 0);
        Put16(dirBytes, 0);
        Put32(dirBytes, (45u << 25) | (1u << 21) | (1u << 16));
        Put32(dirBytes, crc);
        Put32(dirBytes, size);
        Put32(dirBytes, size);
        Put16(dirBytes, uint16_t(name.size()));
        Put16(dirBytes, uint16_t(extra.size()));
        Put16(dirBytes, 0);
        Put16(dirBytes, 0);
        Put16(dirBytes, 0);
        Put32(dirBytes, 0x20);
        Put32(dirBytes, offset);
        dirBytes += name + extra;
    };
    std::string lastExtra;
    Put16(lastExtra, 1);
    Put16(lastExtra, 8);
    Put64(lastExtra, lastOffset);
    central("small.txt", Crc32(small.data(), small.size()), uint32_t(small.size()), 0, "");
    central("big.bin", 0, 0xFFFFFFFF, uint32_t(bigOffset), bigExtra);
    central("last.txt", Crc32(last.data(), last.size()), uint32_t(last.size()), 0xFFFFFFFF,
            lastExtra);
    const uint64_t end64 = dirOffset + dirBytes.size();
    std::string ends;
    Put32(ends, 0x06064B50);
    Put64(ends, 44);
    Put16(ends, 45);
    Put16(ends, 45);
    Put32(ends, 0);
    Put32(ends, 0);
    Put64(ends, 3);
    Put64(ends, 3);
    Put64(ends, dirBytes.size());
    Put64(ends, dirOffset);
    Put32(ends, 0x07064B50);
    Put32(ends, 0);
    Put64(ends, end64);
    Put32(ends, 1);
    Put32(ends, 0x06054B50);
    Put32(ends, 0);
    Put16(ends, 3);
    Put16(ends, 3);
    Put32(ends, uint32_t(dirBytes.size()));
    Put32(ends, 0xFFFFFFFF);
    Put16(ends, 0);
    {
        const std::string path = dir.StdFile("big.zip");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string after = tail + dirBytes + ends;
        ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
        ASSERT_EQ(::pwrite(fd, after.data(), after.size(), off_t(lastOffset)),
                  ssize_t(after.size()));
        ::close(fd);
    }
    const TListing listed = ListArchive(dir.StdFile("big.zip"));
    ASSERT_EQ(listed.Members.size(), 3u);
    EXPECT_EQ(listed.Members[1].Size, bigSize);

    const TOutcome r = Extract(dir.StdFile("big.zip"), dir.StdFile("big"), false, "*.txt");
    EXPECT_EQ(r.Raised, 0);
    EXPECT_TRUE(r.Reports.empty()) << r.Reports[0].Code;
    EXPECT_EQ(ReadFileBytes(dir.File("big/small.txt")), small);
    EXPECT_EQ(ReadFileBytes(dir.File("big/last.txt")), last);
}

// Two members that come out under one name, in every kind that holds more
// than one member: with no one to ask, the later is written and the place
// whose earlier member is gone is named as left out; where the program asks
// before replacing a file, it asks about this one too; and a member taken
// for the path the user chose, that an earlier member answered too, takes
// its place without a word, as it does in a run that takes every member.
TEST(ExtractOutcomeTest, ASecondMemberOfOneNameNeverReplacesTheFirstInSilence) {
    const std::vector<TStoredMember> twice = {{"x.txt", "first"}, {"x.txt", "second"}};
    using TMake = std::function<bool(const TTestDir&, const QString&)>;
    auto written = [&](std::string (*make)(const std::vector<TStoredMember>&)) -> TMake {
        return [=](const TTestDir&, const QString& archive) {
            WriteFileBytes(archive, make(twice));
            return true;
        };
    };
    // TAR appends a second member of a name to an archive; ARJ keeps
    // folders: one file name in two.
    auto run = [](const TTestDir& d, const char* program, const QStringList& args) {
        int rc = -1;
        RunTool(program, args, d.File("src"), &rc);
        return rc == 0;
    };
    const TMake tar = [&](const TTestDir& d, const QString& archive) {
        return run(d, "tar", {"cf", archive, "x.txt"}) && run(d, "cp", {"2/x.txt", "x.txt"}) &&
               run(d, "tar", {"rf", archive, "x.txt"});
    };
    const TMake arj = [&](const TTestDir& d, const QString& archive) {
        return run(d, "arj", {"a", "-y", archive, "x.txt", "2/x.txt"});
    };
    const struct {
        const char* Ext;
        const char* Tool; // needed to make the archive, or nullptr
        TMake Make;
        bool OnePath; // the two members hold one stored path
        // The member chosen by that path is the later one. The RAR
        // extraction ends at the first member that answers every chosen
        // path: in a solid archive, looking further would decode every
        // member after it.
        bool ChosenIsLater = true;
    } kinds[] = {
        {"zip", nullptr,
         [](const TTestDir&, const QString& archive) {
             WriteFileBytes(archive, MakeTestZip({{"x.txt", "first"}, {"x.txt", "second"}}));
             return true;
         },
         true},
        {"tar", "tar", tar, true},
        {"arc", nullptr, written(StoredArc), true},
        {"arj", "arj", arj, false},
        {"stored.arj", nullptr, written(StoredArj), true},
        {"lzh", nullptr, written(StoredLha), true},
        {"zoo", nullptr, written(StoredZoo), true},
        {"rar", nullptr, written(StoredRar4), true, false},
        {"5.rar", nullptr, written(StoredRar5), true, false},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.Ext);
        if (k.Tool && !HaveTool(k.Tool)) {
            ADD_FAILURE() << "needs " << k.Tool;
            continue;
        }
        TTestDir dir;
        dir.Write("src/x.txt", "first");
        dir.Write("src/2/x.txt", "second");
        const QString archive = dir.File(QStringLiteral("t.") + k.Ext);
        ASSERT_TRUE(k.Make(dir, archive));
        const std::string path = archive.toStdString();

        const std::string out = dir.StdFile("out");
        const TOutcome r = Extract(path, out, false, "*.*", {}, false);
        EXPECT_EQ(r.Raised, 0);
        EXPECT_EQ(ReadFileBytes(dir.File("out/x.txt")), "second");
        ASSERT_EQ(r.Reports.size(), 1u);
        EXPECT_EQ(r.Reports[0].Code, ArcErr::SkippedFile);
        EXPECT_EQ(r.Reports[0].File, out + "/x.txt");
        EXPECT_TRUE(r.Reports[0].SkipsMember);
        // Said before the earlier one's file goes.
        EXPECT_EQ(r.Reports[0].SizeThen, 5);

        const TToolRun t = RunArcExtract(
            QStringLiteral("-d tool %1").arg(QFileInfo(archive).fileName()), dir.Path());
        EXPECT_EQ(t.Exit, 1);
        EXPECT_EQ(t.Err, "error 26900 Skipped File: x.txt\n") << t.Err.toStdString();
        EXPECT_EQ(ReadFileBytes(dir.File("tool/x.txt")), "second");

        const std::string asked = dir.StdFile("asked");
        const TOutcome a = Extract(path, asked, false);
        EXPECT_TRUE(a.Reports.empty());
        EXPECT_EQ(a.AskedToReplace, std::vector<std::string>{asked + "/x.txt"});
        EXPECT_EQ(ReadFileBytes(dir.File("asked/x.txt")), "second");

        if (!k.OnePath) continue;
        const TOutcome c = Extract(path, dir.StdFile("chosen"), false, "*.*", {"x.txt"}, false);
        EXPECT_EQ(c.Raised, 0);
        EXPECT_TRUE(c.Reports.empty());
        EXPECT_EQ(ReadFileBytes(dir.File("chosen/x.txt")), k.ChosenIsLater ? "second" : "first");
    }
}
