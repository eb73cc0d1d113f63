// The archive file's window: every read gives the file's bytes wherever it
// falls, and a listing reads the headers, not the files around them.
#include "ArcTestSupport.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray Pseudorandom(int size, uint32_t seed) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = char(seed >> 16);
    }
    return b;
}

QByteArray Octal(uint64_t value, int width) {
    return QByteArray::number(qulonglong(value), 8).rightJustified(width - 1, '0') + '\0';
}

QByteArray TarMember(const QByteArray& name, const QByteArray& data) {
    QByteArray h(512, '\0');
    h.replace(0, name.size(), name);
    h.replace(100, 8, Octal(0644, 8));
    h.replace(124, 12, Octal(uint64_t(data.size()), 12));
    h.replace(136, 12, Octal(1600000000, 12));
    h[156] = '0';
    h.replace(257, 8, QByteArray("ustar", 6) + "00");
    h.replace(148, 8, QByteArray(8, ' '));
    unsigned sum = 0;
    for (char c : h)
        sum += uint8_t(c);
    h.replace(148, 8, Octal(sum, 7) + ' ');
    const int padded = (int(data.size()) + 511) / 512 * 512;
    return h + data + QByteArray(padded - data.size(), '\0');
}

QByteArray StoredZipOf(int members, int memberSize) {
    QByteArray out, central;
    for (int i = 0; i < members; ++i) {
        const QByteArray name = "dir/member" + QByteArray::number(i) + ".txt";
        const QByteArray data = Pseudorandom(memberSize, uint32_t(i));
        auto common = [&](QByteArray& b) {
            b += Bytes({20, 0, 0, 0, 0, 0, 0x60, 0x5A, 0x8C, 0x5A, 0, 0, 0, 0});
            QByteArray sizes(8, '\0');
            PutU32(sizes, 0, uint32_t(data.size()));
            PutU32(sizes, 4, uint32_t(data.size()));
            b += sizes + Bytes({int(name.size()), 0, 0, 0});
        };
        QByteArray local = Bytes({'P', 'K', 3, 4});
        common(local);
        QByteArray entry = Bytes({'P', 'K', 1, 2, 20, 0});
        common(entry);
        QByteArray tail(14, '\0');
        PutU32(tail, 10, uint32_t(out.size()));
        central += entry + tail + name;
        out += local + name + data;
    }
    QByteArray end = Bytes({'P', 'K', 5, 6, 0, 0, 0, 0});
    end += QByteArray(14, '\0');
    PutU16(end, 8, uint16_t(members));
    PutU16(end, 10, uint16_t(members));
    PutU32(end, 12, uint32_t(central.size()));
    PutU32(end, 16, uint32_t(out.size()));
    return out + central + end;
}

} // namespace

// Small and large reads, forward walks, jumps, read-ahead that is kept and
// read-ahead that is passed by, reads cut at the end: always the file's own
// bytes, as many as there are.
TEST(ArcFile, ReadsGiveTheFilesBytesWhereverTheyFall) {
    TTestDir dir;
    const QByteArray bytes = Pseudorandom(300 * 1024 + 77, 7);
    const std::string path = dir.Write("data.bin", bytes).toStdString();
    TArcFile f;
    ASSERT_TRUE(f.Open(path));
    ASSERT_EQ(f.Size(), bytes.size());
    auto check = [&](int64_t offset, size_t count) {
        std::vector<char> got(count + 1, '\x55');
        const size_t n = f.ReadAt(offset, got.data(), count);
        const int64_t expected = offset < 0 || offset >= bytes.size()
                                     ? 0
                                     : std::min<int64_t>(count, bytes.size() - offset);
        ASSERT_EQ(int64_t(n), expected) << offset << " " << count;
        EXPECT_EQ(QByteArray(got.data(), int(n)), bytes.mid(int(offset), int(n)))
            << offset << " " << count;
        EXPECT_EQ(got[n], '\x55') << "wrote past what it returned";
    };
    // A header walk forward over small members, then over large ones.
    for (int64_t at = 0; at < 200000; at += 37)
        check(at, 29);
    for (int64_t at = 0; at < bytes.size(); at += 10000)
        check(at, 512);
    // Reads across every place a fill may end, and at the file's end.
    for (int64_t at : {int64_t(500), int64_t(511), int64_t(1020), int64_t(65530)})
        check(at, 100);
    check(bytes.size() - 8, 8);
    check(bytes.size() - 8, 100);
    check(bytes.size(), 10);
    check(-1, 10);
    check(5, 0);
    // Larger than the window, and a read-ahead larger than the window.
    check(1000, 70000);
    f.ReadAhead(4096, 200000);
    check(4096, 46);
    check(4096 + 46, 6000);
    check(4096 + 65536 - 10, 20);
    // A read-ahead that the next read does not take is dropped.
    f.ReadAhead(9000, 30000);
    check(100, 10);
    check(9000, 10);
    // Scattered reads, seeded.
    uint32_t seed = 99;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int64_t at = int64_t(seed >> 8) % (bytes.size() + 100);
        seed = seed * 1103515245u + 12345u;
        check(at, (seed >> 8) % ((seed & 1) ? 64 : 9000));
    }
}

// A scan opens thousands of archives: each is detected and listed through
// one open file, reading the header bytes and little more, never the 64 KB
// around them.
TEST(ArcFile, ListingReadsOnlyTheHeaders) {
    TTestDir dir;
    QByteArray gz = Bytes({0x1F, 0x8B, 8, 0x08, 0, 0xF1, 0x53, 0x5F, 0, 3});
    gz += QByteArray("manual.1\0", 9) + Pseudorandom(300000, 3) + QByteArray(8, '\x11');
    QByteArray tar;
    for (int i = 0; i < 3; ++i)
        tar += TarMember("part" + QByteArray::number(i), Pseudorandom(100000, uint32_t(i)));
    tar += QByteArray(1024, '\0');
    const QByteArray zip = StoredZipOf(200, 1000);
    const uint32_t zipDirectory =
        GetU32(reinterpret_cast<const uint8_t*>(zip.constData()) + zip.size() - 22 + 12);
    const struct {
        const char* Name;
        QByteArray Bytes;
        int Members;
        size_t MaxCalls;
        uint64_t MaxBytes;
    } cases[] = {
        // The header at the start, the CRC and size in the last 8 bytes.
        {"manual.1.gz", gz, 1, 2, 512 + 8},
        // The start, the end record, the central directory at once.
        {"many.zip", zip, 200, 3, uint64_t(512 + 22 + zipDirectory + 100)},
        // One block per member header and the closing blocks.
        {"parts.tar", tar, 3, 5, 5 * 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.Write(c.Name, c.Bytes).toStdString();
        TZipTV tv;
        tv.Loaded();
        int members = 0;
        tv.OnRead = [&](TZipTV&, int64_t, int) { ++members; };
        tv.ListArchive(path);
        EXPECT_EQ(members, c.Members);
        EXPECT_LE(tv.Input().ReadCalls(), c.MaxCalls);
        EXPECT_LE(tv.Input().BytesRead(), c.MaxBytes);
        EXPECT_FALSE(tv.Input().IsOpen());
    }
}

// What is no file to list (missing, a folder, a FIFO, too short) ends the
// same through one open file as through two.
TEST(ArcFile, OneOpenFileFailsAsTwo) {
    TTestDir dir;
    dir.Write("folder.zip/inner", "x");
    dir.Write("empty.zip", "");
    dir.Write("text.zip", "just some text, no archive");
    ASSERT_EQ(::mkfifo(dir.StdFile("pipe.zip").c_str(), 0644), 0);
    for (const char* name : {"missing.zip", "folder.zip", "empty.zip", "text.zip", "pipe.zip"}) {
        const std::string path = dir.StdFile(name);
        EXPECT_EQ(ListingText(ListArchive(path, "*.*", true)), ListingText(ListArchive(path)))
            << name;
    }
}
