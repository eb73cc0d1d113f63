// The lister over hand-made headers: the events and errors of Activate,
// the header variants real archives use, and malformed chains that must
// end with an error rather than a hang.
#include "ArcTestSupport.h"

#include "archive/Crc.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

// A standalone two-byte field of the value as PutU16 writes it, for appending to hand-made
// headers.
QByteArray U16(uint16_t v) {
    QByteArray b;
    PutU16(b, 0, v);
    return b;
}
// The four-byte counterpart of U16.
QByteArray U32(uint32_t v) {
    QByteArray b;
    PutU32(b, 0, v);
    return b;
}

// ARC member: 1A, method, name (13), packed, date, time, CRC, unpacked.
QByteArray ArcMember(const char* name, int method, uint32_t packed, uint32_t unpacked) {
    // 29 header bytes (marker, method, 13-byte name, packed size, date, time, CRC, size) then the
    // packed bytes. A member packed to 995 thus takes 1024 bytes.
    QByteArray h = Bytes({0x1A, method});
    h += QByteArray(name).leftJustified(13, '\0', true);
    h += U32(packed) + U16(0x5A8C) + U16(0x6000) + U16(0x1234) + U32(unpacked);
    return h + QByteArray(static_cast<int>(packed), 'd');
}

// LHA level 0/1 header with the checksum filled in.
QByteArray LhaLevel01(int level, const char* method, const QByteArray& name, uint32_t packed,
                      uint16_t firstExtSize = 0) {
    QByteArray b;
    b += Bytes({0, 0});
    b += method;
    b += U32(packed) + U32(packed) + U32(0x5A8C6000);
    // Attribute byte, header level, and the name's length, which the name itself follows.
    b += Bytes({0x20, level, static_cast<int>(name.size())});
    b += name;
    b += U16(0xBEEF); // CRC-16 of the data
    // Level 1 adds one byte and the first extended header's size, so that size is the header's
    // last two bytes.
    if (level == 1) {
        b += 'U';
        b += U16(firstExtSize);
    }
    // The first byte holds the header length minus these two leading bytes, and the second byte
    // holds the 8-bit sum of everything after them. For level 0 with name "x" the header is 25
    // bytes, so b[0] is 23.
    b[0] = static_cast<char>(b.size() - 2);
    uint8_t sum = 0;
    for (int i = 2; i < b.size(); ++i)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(b[i]));
    b[1] = static_cast<char>(sum);
    return b;
}

// Extended headers: each is type, data, size of the next one.
QByteArray ExtChain(const std::vector<std::pair<int, QByteArray>>& exts) {
    // Each extended header is its type byte, its data, and the size of the next, which is the next
    // data's size plus 3 (type and size field); the last ends with 0. The data U16(0) followed by
    // "one\xFFtwo\xFF" gives 11.
    QByteArray out;
    for (size_t i = 0; i < exts.size(); ++i) {
        out += static_cast<char>(exts[i].first);
        out += exts[i].second;
        const uint16_t next =
            i + 1 < exts.size() ? static_cast<uint16_t>(exts[i + 1].second.size() + 3) : 0;
        out += U16(next);
    }
    return out;
}

// A level-2 header whose first two bytes, filled in last, hold the length of the whole header with
// its chain. The unpacked size is twice the packed one, and any name comes only through the
// extended headers.
QByteArray LhaLevel2(const char* method, uint32_t packed,
                     const std::vector<std::pair<int, QByteArray>>& exts) {
    QByteArray chain = ExtChain(exts);
    QByteArray b = U16(0);
    b += method;
    b += U32(packed) + U32(packed * 2) + U32(1262304000); // 2010-01-01 UTC
    b += Bytes({0x20, 2});
    b += U16(0x9778);
    b += 'U';
    // The first extended header's size, or 0 when there is none.
    b += U16(exts.empty() ? 0 : static_cast<uint16_t>(exts[0].second.size() + 3));
    b += chain;
    PutU16(b, 0, static_cast<uint16_t>(b.size()));
    return b;
}

// ZOO archive: header, entries chained by the given next pointers.
QByteArray ZooHeader(uint32_t first) {
    // A 20-byte text block, the tag, the first entry's offset and its two's-complement negation,
    // padded to 58 bytes. With first at 58, entries start right after the header.
    QByteArray h = QByteArray("ZOO 2.10 Archive.\x1A", 18).leftJustified(20, '\0');
    h += U32(0xFDC4A7DC) + U32(first) + U32(static_cast<uint32_t>(-static_cast<int32_t>(first)));
    h = h.leftJustified(58, '\0');
    return h;
}
// Every entry is padded to 58 bytes, so a chain of entries sits at 58, 116, 174 and so on. The
// deleted flag goes in the byte set from the argument.
QByteArray ZooEntry(const char* name, uint32_t next, bool deleted = false) {
    QByteArray e = U32(0xFDC4A7DC);
    e += Bytes({1, 0});
    e += U32(next) + U32(0) + U16(0x5A8C) + U16(0x6000) + U16(0x1597) + U32(2) + U32(2);
    e += Bytes({2, 0, deleted ? 1 : 0, 0});
    e += U32(0) + U16(0);
    e += QByteArray(name).leftJustified(13, '\0', true);
    return e.leftJustified(58, '\0');
}

} // namespace

// The order of refusals: no archive, no handler, unknown type, too short, no end record. Each
// reports through OnError before throwing.
TEST(ZipTVActivate, RefusesWhatItCannotList) {
    TTestDir dir;
    std::vector<int> codes;
    TZipTV tv;
    tv.OnError = [&](TZipCommon&, const std::string&, const std::string&, int c) {
        codes.push_back(c);
    };
    // No archive: nothing happens at all.
    tv.Activate();
    EXPECT_TRUE(codes.empty());

    tv.SetArchiveFile(dir.Write("a.zip", QByteArray("PK\x03\x04 data", 9)).toStdString());
    // The missing OnRead is reported even though this archive would fail on its own, so the
    // handler check comes before the walk.
    EXPECT_THROW(tv.Activate(), E_RAISE); // no OnRead
    EXPECT_EQ(codes.back(), ArcErr::NoOnRead);
    tv.OnRead = [](TZipTV&, int64_t, int) {};
    tv.SetArchiveFile(dir.Write("u.bin", "just some text").toStdString());
    EXPECT_THROW(tv.Activate(), E_RAISE);
    EXPECT_EQ(codes.back(), ArcErr::UnknownFileType);
    tv.SetArchiveFile(dir.Write("s.zip", "PK").toStdString());
    // The type is already decided when the file is set: two bytes give FileError before any
    // Activate.
    EXPECT_EQ(tv.ArcType(), TArcType::FileError);
    EXPECT_THROW(tv.Activate(), E_RAISE);
    EXPECT_EQ(codes.back(), ArcErr::HeaderIdError);
    // A ZIP without an end record.
    tv.SetArchiveFile(
        dir.Write("n.zip", QByteArray("PK\x03\x04", 4) + QByteArray(100, 'x')).toStdString());
    // A local header signature without an end record is refused with the same code as the two-byte
    // file.
    EXPECT_THROW(tv.Activate(), E_RAISE);
    EXPECT_EQ(codes.back(), ArcErr::HeaderIdError);
}

// Events run activate, then begin/read/end per matching member, then totals and deactivate. A
// filtered-out member gets no events.
TEST(ZipTVActivate, EventsFilterCancelAndRatio) {
    TTestDir dir;
    // 1000 bytes packed to 995: the rounded ratio is 0, reported as 1.
    QByteArray arc = ArcMember("A.TXT", 8, 995, 1000) + ArcMember("B.DOC", 2, 10, 10) +
                     ArcMember("C.TXT", 2, 5, 5) + Bytes({0x1A, 0});
    // Members sit at 0, 1024 (B.DOC, 29+995 on) and 1063 (1024+29+10). The end marker 1A 00 closes
    // the archive.
    const std::string path = dir.Write("t.arc", arc).toStdString();
    std::vector<std::string> events;
    TZipTV tv;
    tv.OnActivate = [&](TZipCommon&) { events.push_back("activate"); };
    tv.OnDeactivate = [&](TZipCommon&) { events.push_back("deactivate"); };
    tv.OnReadBegin = [&](TZipTV&) { events.push_back("begin"); };
    tv.OnReadEnd = [&](TZipTV&) { events.push_back("end"); };
    tv.OnTotals = [&](TZipTV&, int n) { events.push_back("totals " + std::to_string(n)); };
    tv.OnRead = [&](TZipTV& t, int64_t offset, int num) {
        events.push_back(t.FileName + " " + std::to_string(offset) + " " + std::to_string(num) +
                         " " + std::to_string(t.Ratio));
    };
    tv.SetArchiveFile(path);
    tv.SetFileSpec("*.TXT");
    tv.Activate();
    const std::vector<std::string> expected = {"activate", "begin",    "A.TXT 0 1 1",
                                               "end",      "begin",    "C.TXT 1063 2 0",
                                               "end",      "totals 2", "deactivate"};
    // C.TXT reports offset 1063 but number 2: the number counts matching members, not positions in
    // the archive. Its 5-of-5 ratio is 0.
    EXPECT_EQ(events, expected);
    // 1000 from A.TXT plus 5 from C.TXT; B.DOC's 10 is not counted, as the filter passed it by.
    EXPECT_EQ(tv.TotalUnpacked, 1005u);

    // Cancel from the handler ends the walk.
    events.clear();
    // All members match again, so only Cancel can keep B.DOC out.
    tv.SetFileSpec("*.*");
    tv.OnRead = [&](TZipTV& t, int64_t, int) {
        events.push_back(t.FileName);
        t.Cancel = true;
    };
    tv.Activate();
    // A.TXT was the only member reached: setting Cancel in its handler stops the walk before
    // B.DOC.
    EXPECT_EQ(std::count(events.begin(), events.end(), std::string("A.TXT")), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), std::string("B.DOC")), 0);
}

TEST(ZipTVHeaders, LhaLevelsFoldersAndMethods) {
    TTestDir dir;
    QByteArray a;
    // A level-0 name keeps its backslash as written, with three data bytes.
    a += LhaLevel01(0, "-lh5-", "dir\\zero.txt", 3) + "abc";
    // Level 1: the folder comes as the second extended header; the packed
    // size counts the extended headers.
    QByteArray ext1 = ExtChain({{0x00, U16(0)}, {0x02, QByteArray("one\xFFtwo\xFF")}});
    // The first extended header (type, two data bytes, size field) is 5 bytes, hence 5. The folder
    // data's 0xFF separators come back as backslashes in one\two\.
    QByteArray one = LhaLevel01(1, "-lh1-", "one.txt", 4 + ext1.size(), 5);
    // The first extended header's size sits in the header's last two bytes.
    a += one + ext1 + "wxyz";
    // A -lhd- folder given only by a folder header yields no listed member.
    a += LhaLevel2("-lhd-", 0, {{0x02, QByteArray("folder\xFF")}});
    // Type 0x40 carries the attribute 0x21 reported below; the size comes out as twice the packed
    // 2.
    a += LhaLevel2("-lz5-", 2, {{0x01, QByteArray("lz.bin")}, {0x40, U16(0x21)}}) + "zz";
    // A zero byte where the next header's size would be ends the LHA walk.
    a += '\0';
    TListing l = ListArchive(dir.Write("t.lzh", a).toStdString());
    EXPECT_EQ(l.RaisedCode, 0);
    EXPECT_TRUE(l.Notices.empty());
    ASSERT_EQ(l.Members.size(), 3u); // "folder\" is a folder: no file name
    EXPECT_EQ(l.Members[0].Name, "dir\\zero.txt");
    EXPECT_EQ(l.Members[0].Method, "Frozen-5");
    EXPECT_EQ(l.Members[0].Crc, 0xBEEFu);
    EXPECT_EQ(l.Members[1].Name, "one\\two\\one.txt");
    // The listed packed size is 4, the stored one minus the extended headers.
    EXPECT_EQ(l.Members[1].Packed, 4u);
    EXPECT_EQ(l.Members[1].Method, "Frozen-1");
    EXPECT_EQ(l.Members[2].Name, "lz.bin");
    EXPECT_EQ(l.Members[2].Method, "Unknown"); // -lz5- is not -lh5-
    EXPECT_EQ(l.Members[2].Size, 4u);
    EXPECT_EQ(l.Members[2].Attr, 0x21u);

    // A -lhd- entry reported under a plain name is a folder.
    QByteArray d = LhaLevel2("-lhd-", 0, {{0x01, QByteArray("plain")}}) + '\0';
    l = ListArchive(dir.Write("d.lzh", d).toStdString());
    ASSERT_EQ(l.Members.size(), 1u);
    EXPECT_EQ(l.Members[0].Attr & 0x10, 0x10u);

    // A damaged level-0 checksum ends the walk with a notice.
    QByteArray bad = LhaLevel01(0, "-lh0-", "x", 1) + "x" + '\0';
    // Raising the checksum by one breaks the 8-bit sum; the listing ends with a notice, not a
    // raised error.
    bad[1] = static_cast<char>(bad[1] + 1);
    l = ListArchive(dir.Write("b.lzh", bad).toStdString());
    EXPECT_TRUE(l.Members.empty());
    EXPECT_EQ(l.Notices, std::vector<int>{ArcErr::HeaderCrcError});
}

TEST(ZipTVHeaders, ZooSkipsDeletedAndTerminatingEntries) {
    TTestDir dir;
    // Header of 58, then entries at 58, 116, 174 and 232; each next pointer names the entry that
    // follows.
    QByteArray z = ZooHeader(58);
    z += ZooEntry("a.txt", 116);
    z += ZooEntry("gone.txt", 174, true);
    z += ZooEntry("b.txt", 232);
    // A blank-named entry with next 0 ends the chain and is not listed.
    z += ZooEntry("", 0); // terminating entry
    TListing l = ListArchive(dir.Write("t.zoo", z).toStdString());
    EXPECT_EQ(l.RaisedCode, 0);
    ASSERT_EQ(l.Members.size(), 2u);
    EXPECT_EQ(l.Members[0].Name, "a.txt");
    EXPECT_EQ(l.Members[1].Name, "b.txt");
    EXPECT_EQ(l.Members[1].Crc, 0x1597u);

    // An entry pointing back ends with an error, not a loop.
    QByteArray loop = ZooHeader(58) + ZooEntry("a.txt", 116) + ZooEntry("b.txt", 58);
    l = ListArchive(dir.Write("loop.zoo", loop).toStdString());
    EXPECT_EQ(l.RaisedCode, ArcErr::BadFileHeader);
    EXPECT_EQ(l.Members.size(), 1u);
}

TEST(ZipTVHeaders, HaMachineInformationLength) {
    TTestDir dir;
    // "HA", then a two-byte member count of 2.
    QByteArray h = QByteArray("HA") + U16(2);
    // Machine-information lengths 2 and 5. The second member is found only when the first member's
    // length byte is used to skip exactly that many bytes.
    for (int mdi : {2, 5}) {
        h += static_cast<char>(0x20); // version 2, method Cpy
        h += U32(3) + U32(3) + U32(0x7B5D04BC) + U32(1262304000);
        // A path "p\xFF" with its terminating zero (3 bytes), then the name and its zero.
        h += QByteArray("p\xFF", 3) + "name" + QByteArray(1, '\0');
        h += static_cast<char>(mdi);
        h += QByteArray(mdi, 'm');
        // Three data bytes, matching the packed size 3.
        h += "abc";
    }
    TListing l = ListArchive(dir.Write("t.ha", h).toStdString());
    ASSERT_EQ(l.Members.size(), 2u);
    EXPECT_EQ(l.Members[1].Name, "name");
    EXPECT_EQ(l.Members[1].Method, "Cpy");
    EXPECT_EQ(l.Members[1].Crc, 0x7B5D04BCu);
    EXPECT_TRUE(l.Notices.empty());
}

TEST(ZipTVHeaders, BhMembers) {
    TTestDir dir;
    QByteArray b;
    for (const char* name : {"ONE.TXT", "TWO.TXT"}) {
        // Each header: the signature, a size of 37, and fields padded to 33 bytes. The name length
        // and a zero two-byte field then bring it to 37, before the name and 4 packed bytes.
        QByteArray h = U32(0x07054842) + U16(37) + QByteArray(1, '\0');
        h += Bytes({20, 20, 0, 1});
        h += U32(0x5A8C6000) + U32(4) + U32(10) + U32(0xCAFEBABE) + U16(0x20);
        h = h.leftJustified(33, '\0');
        h += U16(static_cast<uint16_t>(strlen(name))) + U16(0);
        b += h + name + "pack";
    }
    // Zero bytes after the last member, where a next signature would be.
    b += QByteArray(40, '\0');
    TListing l = ListArchive(dir.Write("t.bh", b).toStdString());
    EXPECT_EQ(l.Kind, TArcType::BH);
    ASSERT_EQ(l.Members.size(), 2u);
    EXPECT_EQ(l.Members[1].Name, "TWO.TXT");
    EXPECT_EQ(l.Members[1].Method, "Fused");
    EXPECT_EQ(l.Members[1].Size, 10u);
    EXPECT_EQ(l.Members[1].Crc, 0xCAFEBABEu);
}

TEST(ZipTVHeaders, CabinetChains) {
    TTestDir dir;
    // One file, flag 2: the next cabinet is named in the header.
    auto cabinet = [](const QByteArray& next, const char* file) {
        // Five zero four-byte fields. The one at offset 16 is overwritten below with where the
        // file entry starts.
        QByteArray h = QByteArray("MSCF") + U32(0) + U32(0) + U32(0) + U32(0) + U32(0);
        h += Bytes({3, 1});
        // Folder and file counts of 1. Flag 2 only when a next cabinet is named, which adds its
        // name and disk name, each zero-terminated.
        h += U16(1) + U16(1) + U16(next.isEmpty() ? 0 : 2) + U16(0) + U16(0);
        if (!next.isEmpty()) h += next + '\0' + "DISK" + '\0';
        h += U32(0) + U16(0) + U16(0x1503); // LZX with its window size
        // The offset of the file entry is the header length at this point, just before the entry
        // is added.
        PutU32(h, 16, static_cast<uint32_t>(h.size()));
        h += U32(7) + U32(0) + U16(0) + U16(0x5A8C) + U16(0x6000) + U16(0x20) + file + '\0';
        return h;
    };
    // Written before a.cab so the chain from a.cab finds it; members of both come out, in chain
    // order.
    dir.Write("b.cab", cabinet("", "second.txt"));
    TListing l = ListArchive(dir.Write("a.cab", cabinet("b.cab", "first.txt")).toStdString());
    EXPECT_EQ(l.RaisedCode, 0);
    ASSERT_EQ(l.Members.size(), 2u);
    EXPECT_EQ(l.Members[0].Method, "LZX");
    EXPECT_EQ(l.Members[1].Name, "second.txt");

    // A cabinet naming itself as the next one.
    l = ListArchive(dir.Write("self.cab", cabinet("self.cab", "x.txt")).toStdString());
    EXPECT_EQ(l.RaisedCode, ArcErr::BadFileHeader);
    EXPECT_EQ(l.Members.size(), 1u);

    // A missing next cabinet: the notice with the names, then the error.
    std::vector<std::string> seen;
    TZipTV tv;
    tv.OnRead = [](TZipTV&, int64_t, int) {};
    // Each report as code, bare file name and volume argument.
    tv.OnError = [&](TZipCommon&, const std::string& fn, const std::string& vol, int code) {
        seen.push_back(std::to_string(code) + " " + fn.substr(fn.find_last_of('/') + 1) + " " +
                       vol);
    };
    tv.SetArchiveFile(dir.Write("c.cab", cabinet("none.cab", "y.txt")).toStdString());
    EXPECT_THROW(tv.Activate(), E_RAISE);
    ASSERT_EQ(seen.size(), 2u);
    // The notice carries the missing cabinet's name and the disk name from the header. The error
    // that follows carries the same name with "0".
    EXPECT_EQ(seen[0], "25903 none.cab DISK");
    EXPECT_EQ(seen[1], "25132 none.cab 0");
}

TEST(ZipTVHeaders, TarSizesAndNegativeSize) {
    TTestDir dir;
    // A 512-byte ustar header. The checksum field is first filled with spaces, the sum of all 512
    // bytes is taken, and it is written as six octal digits and a zero, leaving the eighth byte a
    // space.
    auto header = [](const char* name, const QByteArray& size, char type) {
        QByteArray b(512, '\0');
        b.replace(0, static_cast<int>(strlen(name)), name);
        b.replace(100, 7, "0000644");
        b.replace(124, size.size(), size);
        b.replace(136, 11, "14000000000");
        b[156] = type;
        b.replace(257, 5, "ustar");
        b.replace(148, 8, "        ");
        int sum = 0;
        for (char c : b)
            sum += static_cast<uint8_t>(c);
        b.replace(148, 7, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0');
        return b;
    };
    // Base-256 size (beyond 8 GB) on a member whose data are cut off.
    QByteArray huge = Bytes({0x80, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0});
    // small.txt holds 3 bytes in one block. huge.bin is followed only by the 1024-byte end, so its
    // data are cut: both are listed and a ReadError notice is given, not raised.
    QByteArray t = header("small.txt", "00000000003", '0') + QByteArray(512, 'x') +
                   header("huge.bin", huge, '0') + QByteArray(1024, '\0');
    TListing l = ListArchive(dir.Write("t.tar", t).toStdString());
    ASSERT_EQ(l.Members.size(), 2u);
    EXPECT_EQ(l.Members[0].Size, 3u);
    EXPECT_EQ(l.Members[1].Size, 0x200000000ull);
    EXPECT_EQ(l.Notices, std::vector<int>{ArcErr::ReadError});

    // A size given by an extended header (its field in the member's own
    // header left 0, as for a member too big for it): the data that follow
    // are that long, and the walk goes on past them to the next member.
    const QByteArray pax = "16 size=1000000\n";
    // The extended header itself is not listed. big.bin's data are 1000000 bytes rounded up to
    // whole 512-byte blocks: 1954 blocks, 1000448 bytes.
    t = header("././@PaxHeader", QByteArray::number(pax.size(), 8).rightJustified(11, '0'), 'x') +
        pax.leftJustified(512, '\0') + header("big.bin", "00000000000", '0') +
        QByteArray(1000448, 'b') + header("after.txt", "00000000002", '0') +
        QByteArray(512, 'a') + QByteArray(1024, '\0');
    l = ListArchive(dir.Write("p.tar", t).toStdString());
    EXPECT_EQ(l.RaisedCode, 0);
    EXPECT_TRUE(l.Notices.empty());
    ASSERT_EQ(l.Members.size(), 2u);
    EXPECT_EQ(l.Members[0].Name, "big.bin");
    EXPECT_EQ(l.Members[0].Size, 1000000u);
    EXPECT_EQ(l.Members[1].Name, "after.txt");

    // A leading 0xFF gives a negative binary size. It is raised as a bad header, and nothing is
    // listed.
    QByteArray neg =
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0});
    t = header("neg.bin", neg, '0') + QByteArray(1024, '\0');
    l = ListArchive(dir.Write("n.tar", t).toStdString());
    EXPECT_EQ(l.RaisedCode, ArcErr::BadFileHeader);
    EXPECT_TRUE(l.Members.empty());
}

TEST(ZipTVHeaders, ZipExtraCommentZip64AndDamage) {
    TTestDir dir;
    // A central directory entry with method 8, a fixed CRC, no disk number, internal attribute 1,
    // and local offset 0.
    auto central = [](const char* name, const QByteArray& extra, const QByteArray& comment,
                      uint32_t packed, uint32_t unpacked, uint16_t flags, uint32_t attr) {
        QByteArray c = U32(0x02014B50) + U16(20) + U16(20) + U16(flags) + U16(8) + U32(0x5A8C6000) +
                       U32(0x12345678) + U32(packed) + U32(unpacked);
        c += U16(static_cast<uint16_t>(strlen(name))) + U16(static_cast<uint16_t>(extra.size())) +
             U16(static_cast<uint16_t>(comment.size())) + U16(0) + U16(1) + U32(attr) + U32(0);
        return c + name + extra + comment;
    };
    // A local signature padded to 44 bytes, so the directory starts at 44. The end record follows
    // with the counts, the directory's size and its offset.
    auto zip = [](const QByteArray& dirBytes, int count) {
        QByteArray z = QByteArray("PK\x03\x04", 4) + QByteArray(40, '\0');
        const int cd = z.size();
        z += dirBytes;
        z += U32(0x06054B50) + U16(0) + U16(0) + U16(count) + U16(count) +
             U32(static_cast<uint32_t>(dirBytes.size())) + U32(cd) + U16(0);
        return z;
    };
    // An unrelated extra field that the walk must step over whole.
    QByteArray extra = U16(0x5455) + U16(5) + QByteArray(5, 'e');
    // The 64-bit sizes in the extra field: unpacked 1 shl 32, then packed 0x5000. Both are taken
    // because the header's own fields hold 0xFFFFFFFF.
    QByteArray zip64 = U16(0x0001) + U16(16) + U32(0) + U32(1) + U32(0x5000) + U32(0);
    // Flags 2 and 4 select the two deflate variants checked below. 10 of 20 bytes gives the ratio
    // 50.
    QByteArray d = central("a.txt", extra, "the comment", 10, 20, 2, 0x20) +
                   central("big.bin", zip64, "", 0xFFFFFFFF, 0xFFFFFFFF, 4, 0x20) +
                   central("dir/", "", "", 0, 0, 0, 0x41ED0010);
    TListing l = ListArchive(dir.Write("t.zip", zip(d, 3)).toStdString());
    EXPECT_EQ(l.RaisedCode, 0);
    ASSERT_EQ(l.Members.size(), 2u); // "dir/" has no file name
    EXPECT_EQ(l.Members[0].Comment, "the comment");
    EXPECT_EQ(l.Members[0].Method, "DeflateX");
    EXPECT_EQ(l.Members[0].Ratio, 50);
    EXPECT_EQ(l.Members[1].Name, "big.bin");
    EXPECT_EQ(l.Members[1].Size, 0x100000000ull);
    EXPECT_EQ(l.Members[1].Packed, 0x5000u);
    EXPECT_EQ(l.Members[1].Method, "DeflateF");

    // A name running past the directory: a notice, the listing ends.
    QByteArray cut = central("a.txt", "", "", 1, 1, 0, 0);
    // Offset 28 is the name length. 500 runs past the directory, so nothing is listed and a
    // ReadError notice is given, not raised.
    PutU16(cut, 28, 500);
    l = ListArchive(dir.Write("cut.zip", zip(cut, 1)).toStdString());
    EXPECT_TRUE(l.Members.empty());
    EXPECT_EQ(l.Notices, std::vector<int>{ArcErr::ReadError});

    // A wrong signature inside the directory: "Bad file header".
    QByteArray wrong = central("a.txt", "", "", 1, 1, 0, 0) + central("b.txt", "", "", 1, 1, 0, 0);
    // The first entry takes 46+5 bytes, so this byte is the third of the second entry's signature.
    // The first member stays listed; the second raises a bad header.
    wrong[46 + 5 + 2] = 'X';
    l = ListArchive(dir.Write("wrong.zip", zip(wrong, 2)).toStdString());
    EXPECT_EQ(l.RaisedCode, ArcErr::BadFileHeader);
    EXPECT_EQ(l.Members.size(), 1u);
}
