// The RAR library layer: listing and extracting RAR 5 (libarchive) and
// RAR 2.x-4 (libunarr) archives through the six library calls.
#include "ArcTestSupport.h"

#include "archive/Crc.h"
#include "platform/rar/RarLib.h"
#include "support/TestFiles.h"
#include "support/TimeZoneScope.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct TRarMember {
    std::string Name;
    uint64_t Size = 0;
    uint32_t Crc = 0;
};

std::vector<TRarMember> ListRar(const std::string& path, int& result) {
    std::vector<TRarMember> out;
    RAROpenArchiveData open;
    open.ArcName = path.c_str();
    RARHandle h = RAROpenArchive(&open);
    // The open result is stored before the null check so a failed open reports its own code, as
    // OpenFailures expects: ERAR_EOPEN for a missing file, ERAR_BAD_ARCHIVE for one that is not an
    // archive.
    result = static_cast<int>(open.OpenResult);
    if (!h) return out;
    RARHeaderData hd;
    // After a full walk, result holds the code that ended the loop, so a sound archive leaves
    // ERAR_END_ARCHIVE here rather than ERAR_SUCCESS.
    while ((result = RARReadHeader(h, &hd)) == ERAR_SUCCESS) {
        out.push_back({hd.FileName, hd.UnpSize, hd.FileCRC});
        // Each header is followed by a skip so the next RARReadHeader moves on to the next member;
        // the skip's result is not checked.
        RARProcessFile(h, RAR_SKIP, nullptr, nullptr);
    }
    RARCloseArchive(h);
    return out;
}

// The callback gets no context, so the byte count lives in a global and must be reset before each
// archive is extracted.
int g_dataBytes = 0;
// Returning 1 lets the library go on handing out data; the count sums every extracted member's
// bytes.
int CountData(unsigned char*, int size) {
    g_dataBytes += size;
    return 1;
}
// Returning 0 asks the library to stop the member; the test expects RARProcessFile not to report
// success afterwards.
int StopData(unsigned char*, int) {
    return 0;
}

} // namespace

TEST(RarLib, OpenFailures) {
    TTestDir dir;
    int result = 0;
    EXPECT_TRUE(ListRar(dir.StdFile("missing.rar"), result).empty());
    EXPECT_EQ(result, ERAR_EOPEN);
    EXPECT_TRUE(
        ListRar(dir.Write("junk.rar", "not an archive at all").toStdString(), result).empty());
    EXPECT_EQ(result, ERAR_BAD_ARCHIVE);
}

TEST(RarLib, ListsAndExtractsRar5AndRar2) {
    const std::string rar5 = FixturePath("rar/test_read_format_rar5_compressed.rar");
    const std::string rar2 = FixturePath("rar/Rar2.rar");
    if (rar5.empty() || rar2.empty()) GTEST_SKIP() << "archive fixtures not found";
    int result = 0;
    auto list = ListRar(rar5, result);
    EXPECT_EQ(result, ERAR_END_ARCHIVE);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name, "test.bin");
    EXPECT_EQ(list[0].Size, 1200u);
    EXPECT_EQ(list[0].Crc, 0x7cca70cdu);

    TTestDir dir;
    // Each fixture holds exactly one .bin or .exe member, which the extracted count checks; every
    // other member is skipped.
    for (const std::string& path : {rar5, rar2}) {
        RAROpenArchiveData open;
        open.ArcName = path.c_str();
        open.OpenMode = RAR_OM_EXTRACT;
        RARHandle h = RAROpenArchive(&open);
        ASSERT_NE(h, nullptr) << path;
        RARSetProcessDataProc(h, CountData);
        g_dataBytes = 0;
        RARHeaderData hd;
        int extracted = 0;
        while (RARReadHeader(h, &hd) == ERAR_SUCCESS) {
            const std::string name = hd.FileName;
            if (name.ends_with(".bin") || name.ends_with(".exe")) {
                EXPECT_EQ(RARProcessFile(h, RAR_EXTRACT, dir.StdFile("out").c_str(), nullptr),
                          ERAR_SUCCESS)
                    << name;
                const QByteArray data = ReadAll(dir.File("out/" + QString::fromStdString(name)));
                // The written file's size must equal the header's UnpSize, and its CRC must match
                // the known one for that fixture's member.
                EXPECT_EQ(static_cast<uint64_t>(data.size()), hd.UnpSize) << name;
                const uint32_t crc = Crc32(data.constData(), static_cast<size_t>(data.size()));
                EXPECT_EQ(crc, name.ends_with(".bin") ? 0x7cca70cdu : 0xcfb109c8u) << name;
                ++extracted;
            } else {
                RARProcessFile(h, RAR_SKIP, nullptr, nullptr);
            }
        }
        RARCloseArchive(h);
        EXPECT_EQ(extracted, 1) << path;
        // A positive count shows that the data passed through the callback as well as reaching the
        // file.
        EXPECT_GT(g_dataBytes, 0);
    }

    // The data callback's 0 stops the member.
    RAROpenArchiveData open;
    open.ArcName = rar5.c_str();
    RARHandle h = RAROpenArchive(&open);
    ASSERT_NE(h, nullptr);
    RARSetProcessDataProc(h, StopData);
    RARHeaderData hd;
    ASSERT_EQ(RARReadHeader(h, &hd), ERAR_SUCCESS);
    // RAR_TEST with no destination decodes without writing, so the stop can only come from the
    // callback.
    EXPECT_NE(RARProcessFile(h, RAR_TEST, nullptr, nullptr), ERAR_SUCCESS);
    RARCloseArchive(h);
}

namespace {

// The packed DOS date-time of a Unix time in the zone in force.
unsigned LocalDos(time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // DOS years count from 1980 and seconds are kept in two-second steps, so a time of 13:45:31
    // packs its seconds field as 15, and the odd second is lost.
    return unsigned(((tm.tm_year - 80) << 25) | ((tm.tm_mon + 1) << 21) | (tm.tm_mday << 16) |
                    (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Lists the archive and extracts its member named member below dir: the
// header's time and the extracted file's modification time.
struct TMemberTimes {
    // These defaults remain when the member is not found or its extraction or stat fails, so the
    // test's comparisons then fail instead of matching by chance.
    unsigned HeaderTime = 0;
    time_t FileTime = -1;
};
TMemberTimes Rar5MemberTimes(const std::string& path, const std::string& member,
                             const TTestDir& dir) {
    TMemberTimes out;
    RAROpenArchiveData open;
    open.ArcName = path.c_str();
    open.OpenMode = RAR_OM_EXTRACT;
    RARHandle h = RAROpenArchive(&open);
    if (!h) return out;
    RARHeaderData hd;
    while (RARReadHeader(h, &hd) == ERAR_SUCCESS) {
        // Members before the wanted one are skipped, and the loop stops after it, so later members
        // are never read.
        if (member != hd.FileName) {
            RARProcessFile(h, RAR_SKIP, nullptr, nullptr);
            continue;
        }
        out.HeaderTime = hd.FileTime;
        // The file is stat'ed only after a successful extraction, and its mtime is taken to the
        // second.
        if (RARProcessFile(h, RAR_EXTRACT, dir.StdFile("out").c_str(), nullptr) == ERAR_SUCCESS) {
            struct stat st {};
            if (::stat(dir.StdFile("out/" + QString::fromStdString(member)).c_str(), &st) == 0)
                out.FileTime = st.st_mtime;
        }
        break;
    }
    RARCloseArchive(h);
    return out;
}

} // namespace

// RAR 5 keeps a member's time as a Unix or Windows time (in the base header
// or in a file-time record): the header gives it as a local DOS time, and
// the extracted file gets it to the second.
TEST(RarLib, Rar5TimesAreTheStoredOnes) {
    // A fixed zone makes the local DOS time repeatable, and one with daylight saving lets the
    // summer case check the offset.
    const TTimeZoneScope zone("Europe/Berlin");
    using TTime = TStoredMember::TRar5Time;
    struct TCase {
        const char* what;
        std::string path; // an archive, or "" to write one with the form
        std::string member;
        time_t stored;
        TTime form = TTime::None;
    };
    const std::vector<TCase> cases = {
        {"base header, summer", "", "m.txt", 1021812222, TTime::Base},
        {"Unix record, odd second", "", "m.txt", 1309899617, TTime::ExtraUnix},
        {"Unix record with nanoseconds", "", "m.txt", 1293840017, TTime::ExtraUnixNanoseconds},
        {"Windows record", "", "m.txt", 1538021259, TTime::ExtraWindows},
        {"fixture", FixturePath("rar/Rar5.comment.rar"), "exe/test.exe", 1021812222},
        {"fixture", FixturePath("rar/Rar5.comment.rar"), "jpg/test.jpg", 1309899617},
        {"fixture", FixturePath("rar/test_read_format_rar5_compressed.rar"), "test.bin",
         1538021259},
        {"fixture", FixturePath("rar/test_read_format_rar5_solid.rar"), "test6.bin", 1538025311},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.member);
        TTestDir dir;
        std::string path = c.path;
        // Cases with a time form get a freshly written stored archive with one member whose time
        // is kept in that form; the fixture cases use their path as given.
        if (c.form != TTime::None) {
            TStoredMember m{c.member, "some data"};
            m.Rar5TimeForm = c.form;
            m.Rar5Time = c.stored;
            path = dir.Write("t.rar", QByteArray::fromStdString(StoredRar5({m}))).toStdString();
        }
        // An absent fixture skips the whole test at that point, after the earlier cases have
        // already run.
        if (path.empty()) GTEST_SKIP() << "archive fixtures not found";
        const TMemberTimes t = Rar5MemberTimes(path, c.member, dir);
        // The header time is checked as a local DOS time, while the file time is checked to the
        // exact second, so the odd-second case shows the file keeping a second that DOS drops.
        EXPECT_EQ(t.HeaderTime, LocalDos(c.stored));
        EXPECT_EQ(t.FileTime, c.stored);
    }
}
