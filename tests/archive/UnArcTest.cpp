// ARC extraction against arc and nomarch: archives arc makes (stored,
// squeezed, crunched, squashed), the shared fixtures, and damaged members.
#include "archive/UnARC.h"

#include "ArcTestSupport.h"
#include "ExtractEvents.h"
#include "InflateTestTools.h"
#include "archive/Crc.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <map>
#include <random>
#include <set>

namespace fs = std::filesystem;

namespace {

// All members, one after another, as nomarch writes them.
std::string NomarchOutput(const std::string& archive) {
    // Runs nomarch -p in the current folder. Its standard output is every member's bytes, one
    // after another in archive order. That output is copied byte for byte into a std::string,
    // embedded zero bytes included.
    const QByteArray b = RunTool("nomarch", {"-p", QString::fromStdString(archive)}, ".");
    return std::string(b.constData(), size_t(b.size()));
}

// Every member of archive extracted by TUnARC equals nomarch's output.
void ExpectSameAsNomarch(const std::string& archive, const TTestDir& dir, const QString& sub) {
    // Each archive gets its own subfolder, so two archives extracted into the same test folder
    // cannot overwrite each other's members.
    const std::string out = dir.StdFile(sub);
    // Raised holds the code of a fatal error and stays 0 when the run finishes; the count of ended
    // members is then compared with the member count of the listing.
    const TExtractEvents ev = RunExtractor<TUnARC>(archive, out, false);
    EXPECT_EQ(ev.Raised, 0) << archive;
    const TListing listing = ListArchive(archive);
    // An empty listing would make the comparison with nomarch's output prove nothing, so the test
    // stops here.
    ASSERT_FALSE(listing.Members.empty()) << archive;
    EXPECT_EQ(ev.Ended.size(), listing.Members.size());
    std::string all;
    // Members are joined in listing order, the order nomarch -p prints them in; a size mismatch is
    // reported per member before the whole stream is compared.
    for (const TListed& m : listing.Members) {
        const std::string got = ReadFileBytes(QString::fromStdString(out + "/" + m.Name));
        EXPECT_EQ(got.size(), m.Size) << m.Name;
        all += got;
    }
    // Comparing with == inside EXPECT_TRUE reports only the archive name on failure, not the two
    // byte strings.
    EXPECT_TRUE(all == NomarchOutput(archive)) << archive;
}

// One hand-built member. Method is the header's method byte and Data is already packed. Crc and
// Unpacked describe the unpacked bytes; Unpacked is not written for method 1.
struct TArcMember {
    int Method;
    std::string Name;
    std::string Data; // packed bytes
    uint16_t Crc;
    uint32_t Unpacked;
};

// An archive of hand-made members (the old 25-byte header for method 1).
std::string ArcBytes(const std::vector<TArcMember>& members) {
    // Each header is the 0x1A marker, the method byte, a 13-byte name, the packed size, date and
    // time, and the CRC. All headers except method 1 then add the unpacked size, and the packed
    // data follows.
    std::string a;
    for (const TArcMember& m : members) {
        a += '\x1A';
        a += char(m.Method);
        std::string name = m.Name;
        // resize cuts names longer than 13 bytes and pads shorter ones with zeros, so later fields
        // keep fixed offsets; a 13-character name gets no terminating zero.
        name.resize(13, '\0');
        a += name;
        // Appends little-endian, low byte first: 0x00000102 becomes 02 01 00 00.
        auto u32 = [&a](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                a += char(v >> (8 * i));
        };
        u32(uint32_t(m.Data.size()));
        a += std::string("\x21\x59\x00\x60", 4); // 1 Nov 2024, 12:00
        // The CRC-16 is also stored low byte first.
        a += char(m.Crc & 0xFF);
        a += char(m.Crc >> 8);
        // Method 1 has no unpacked-size field: 1+1+13+4+4+2 gives 25 header bytes, against 29 for
        // the other methods.
        if (m.Method != 1) u32(m.Unpacked);
        a += m.Data;
    }
    // A marker followed by method 0 closes the archive.
    return a + std::string("\x1A\x00", 2);
}

TArcMember Stored(const std::string& name, const std::string& data) {
    // Method 2 stores the bytes as they are, so the data's size fills both the packed and the
    // unpacked field.
    return {2, name, data, Crc16(data.data(), data.size()), uint32_t(data.size())};
}

// Packs data as the old crunch methods do: 12-bit LZW codes, two to three
// bytes, whose table entries sit at hashed places (method 7 hashes anew);
// methods 6 and 7 run-length code first (data without 0x90 here).
std::string Crunch(int method, const std::string& plain) {
    std::string data;
    // Method 5 feeds the input straight to LZW; methods 6 and 7 replace runs first.
    if (method == 5) {
        data = plain;
    } else {
        // A run of 3 to 255 equal bytes becomes byte, 0x90, count: seven 'a' give 'a' 90 07. A run
        // of 300 splits into 'a' 90 FF, then 'a' 90 2D for the remaining 45.
        for (size_t i = 0; i < plain.size();) {
            size_t run = 1;
            while (i + run < plain.size() && plain[i + run] == plain[i] && run < 255)
                ++run;
            data += plain[i];
            if (run >= 3) {
                data += '\x90';
                data += char(run);
            } else {
                // Only one byte is consumed here; the second byte of a two-byte run is copied on
                // the next pass.
                run = 1;
            }
            i += run;
        }
    }
    // A table slot: whether it holds a string, and the slot that follows it in its collision
    // chain, with 0 ending the chain.
    struct TEntry {
        bool Used = false;
        uint16_t Next = 0;
    };
    std::vector<TEntry> tab(4096);
    // Maps a string, given as its predecessor code and last byte, to its slot; the slot number is
    // the code that gets sent.
    std::map<std::pair<unsigned, unsigned>, unsigned> index;
    // Methods 5 and 6 take the middle bits of a square. For predecessor 0xFFFF and byte 0, 0xFFFF
    // squared is 0xFFFE0001; shifted right by 6 and masked with 0xFFF, that gives slot 0x800.
    auto hashOf = [method](unsigned pred, unsigned c) -> unsigned {
        if (method == 7) return (((pred + c) & 0xFFFF) * 15073u) & 0xFFF;
        uint64_t v = ((pred + c) | 0x0800) & 0xFFFF;
        return unsigned((v * v) >> 6) & 0xFFF;
    };
    // On a collision, walks to the last slot of the chain. From 101 slots past it, probes forward
    // one slot at a time, wrapping at 4096, then links the free slot found. The count in room
    // keeps the table from filling, so a free slot always exists.
    auto add = [&](unsigned pred, unsigned c) {
        unsigned at = hashOf(pred, c);
        if (tab[at].Used) {
            while (tab[at].Next)
                at = tab[at].Next;
            unsigned next = (at + 101) & 0xFFF;
            while (tab[next].Used)
                next = (next + 1) & 0xFFF;
            tab[at].Next = uint16_t(next);
            at = next;
        }
        tab[at].Used = true;
        index[{pred, c}] = at;
    };
    // Predecessor 0xFFFF marks the 256 one-byte strings, entered first so every byte has a code
    // before any pair.
    for (unsigned c = 0; c < 256; ++c)
        add(0xFFFF, c);
    // The 12-bit codes give 4096 slots and 3840 remain after the roots. Once these are used up,
    // codes are still sent but no strings are added.
    int room = 4096 - 256;
    std::vector<unsigned> codes;
    // Precondition: the input is not empty, since data[0] is read here.
    unsigned w = index[{0xFFFF, uint8_t(data[0])}];
    // Greedy LZW: w is extended while (w, c) is known. Otherwise w is sent, w+c is entered, and
    // the next string starts from c alone.
    for (size_t i = 1; i < data.size(); ++i) {
        const unsigned c = uint8_t(data[i]);
        auto it = index.find({w, c});
        if (it != index.end()) {
            w = it->second;
            continue;
        }
        codes.push_back(w);
        if (room > 0) {
            add(w, c);
            --room;
        }
        w = index[{0xFFFF, c}];
    }
    // Sends the code of the string still pending at the end.
    codes.push_back(w);
    std::string out;
    // Two 12-bit codes fill three bytes, high bits first: 0x123 and 0x456 become 12 34 56. An odd
    // last code takes two bytes, its low nibble in the upper half of the second byte.
    for (size_t i = 0; i < codes.size(); i += 2) {
        out += char(codes[i] >> 4);
        const unsigned second = i + 1 < codes.size() ? codes[i + 1] : 0;
        out += char(((codes[i] & 0x0F) << 4) | (second >> 8));
        if (i + 1 < codes.size()) out += char(second & 0xFF);
    }
    return out;
}

} // namespace

TEST(UnArcTest, ArchivesArcMakesMatchNomarch) {
    if (!HaveTool("arc") || !HaveTool("nomarch")) GTEST_SKIP() << "arc and nomarch are needed";
    TToolDir dir;
    // A fixed seed keeps the generated files, and with them the methods arc picks, the same on
    // every run.
    std::mt19937 r(5);
    auto bytes = [](size_t n, auto pick) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += char(pick());
        return s;
    };
    const char* words[] = {"disk ", "catalog ", "file ", "the ", "\n", "archive "};
    std::string text;
    while (text.size() < 600000)
        text += words[r() % 6];
    WriteFileBytes(dir.File("text.txt"), text);                             // crunched
    WriteFileBytes(dir.File("rand.bin"), bytes(5000, [&] { return r(); })); // stored
    WriteFileBytes(dir.File("skew.bin"), bytes(20000, [&] {                 // squeezed
                       const unsigned v = r() % 400;
                       // Half the values (200 of 400) give 0, 50 give 1 and 20 give 2; the
                       // remaining 130 give the bytes 14 through 143.
                       return v < 200 ? 0u : v < 250 ? 1u : v < 270 ? 2u : v % 256;
                   }));
    std::string dle;
    // Places 0x90, the run-length marker, both in runs and alone, between other runs.
    for (int i = 0; i < 300; ++i)
        dle += std::string("\x90\x90\x90\x01\x90\x02\x02\x02\x02\x02\x90\x00\x90", 13);
    WriteFileBytes(dir.File("dle.bin"), dle);
    WriteFileBytes(dir.File("empty.txt"), "");
    int rc = 0;
    RunTool("arc", {"a", "t.arc", "text.txt", "rand.bin", "skew.bin", "dle.bin", "empty.txt"},
            dir.Path(), &rc);
    ASSERT_EQ(rc, 0);
    RunTool("arc", {"aq", "q.arc", "text.txt", "dle.bin"}, dir.Path(), &rc);
    ASSERT_EQ(rc, 0);
    std::set<int> methods;
    for (const char* a : {"t.arc", "q.arc"})
        for (const TListed& m : ListArchive(dir.StdFile(a)).Members)
            methods.insert(m.MethodNumber);
    // Across both archives arc must have used exactly methods 2, 4, 8 and 9, so that each of these
    // decoders is compared with nomarch.
    EXPECT_EQ(methods, (std::set<int>{2, 4, 8, 9}));
    ExpectSameAsNomarch(dir.StdFile("t.arc"), dir, "t");
    ExpectSameAsNomarch(dir.StdFile("q.arc"), dir, "q");
}

TEST(UnArcTest, FixturesMatchNomarch) {
    if (FixturePath("arc/store.arc").empty()) GTEST_SKIP() << "archive fixtures not found";
    if (!HaveTool("nomarch")) GTEST_SKIP() << "nomarch is not installed";
    TToolDir dir;
    int n = 0;
    // Each fixture is extracted into its own numbered folder, o0 to o3.
    for (const char* f :
         {"arc/store.arc", "arc/Arc.squeezed.arc", "arc/crunch.arc", "arc/squashed.arc"})
        ExpectSameAsNomarch(FixturePath(f), dir, QString("o%1").arg(n++));

    // PAK is listed but not extracted.
    const TExtractEvents ev =
        RunExtractor<TUnARC>(FixturePath("arc/license_crushed.pak"), dir.StdFile("p"), false);
    // The PAK fixture raises InvalidArchive and writes no LICENSE.
    EXPECT_EQ(ev.Raised, ArcErr::InvalidArchive);
    EXPECT_FALSE(fs::exists(dir.StdFile("p/LICENSE")));
}

// No archiver here makes the old crunch methods: members packed by the
// test's own packer are read alike by arc, nomarch and the extractor.
TEST(UnArcTest, OldCrunchMethodsMatchArcAndNomarch) {
    std::string plain;
    std::mt19937 r(11);
    // "aaaaaaa" gives runs for the run-length step to code; no word contains 0x90, which Crunch
    // requires.
    const char* words[] = {"volume ", "label ", "serial ", "\n", "aaaaaaa", "catalog "};
    while (plain.size() < 200000)
        plain += words[r() % 6];
    std::vector<TArcMember> members = {Stored("FIRST.TXT", "x")};
    for (int method : {5, 6, 7})
        members.push_back({method, "M" + std::to_string(method) + ".TXT", Crunch(method, plain),
                           Crc16(plain.data(), plain.size()), uint32_t(plain.size())});
    TToolDir dir;
    WriteFileBytes(dir.File("old.arc"), ArcBytes(members));
    const TExtractEvents ev = RunExtractor<TUnARC>(dir.StdFile("old.arc"), dir.StdFile("o"), false);
    EXPECT_EQ(ev.Raised, 0);
    for (int method : {5, 6, 7})
        EXPECT_TRUE(ReadFileBytes(dir.File(QString("o/M%1.TXT").arg(method))) == plain) << method;
    // arc reads all three; nomarch does not know method 7.
    if (HaveTool("arc")) {
        QDir(dir.Path()).mkdir("ax");
        // arc runs inside ax, so the archive path is given relative to that folder.
        RunTool("arc", {"x", "../old.arc"}, dir.File("ax"));
        for (int method : {5, 6, 7})
            EXPECT_TRUE(ReadFileBytes(dir.File(QString("ax/M%1.TXT").arg(method))) == plain)
                << method;
    }
    if (HaveTool("nomarch")) {
        // Drops the method 7 member, the last one, so nomarch reads only "x" and the method 5 and
        // 6 members, giving "x" and then the text twice.
        members.pop_back();
        WriteFileBytes(dir.File("old56.arc"), ArcBytes(members));
        EXPECT_TRUE(NomarchOutput(dir.StdFile("old56.arc")) == "x" + plain + plain);
    }
}

TEST(UnArcTest, HandMadeMembers) {
    const std::string plain = "abc\x90xyz";
    const std::string rle("abc\x90\x00xyy\x90\x05!", 11); // 0x90 0 is 0x90; 0x90 5: four more y
    const std::string unRle = "abc\x90xyyyyyy!";
    // Squeeze tree of one node: bit 0 gives 'A', bit 1 ends.
    const std::string oneNode = std::string("\x01\x00", 2) + std::string("\xBE\xFF\xFF\xFE", 4);
    const std::string sqData = oneNode + std::string("\x08", 1); // A A A end
    struct TCase {
        const char* What;
        std::vector<TArcMember> Members;
        int Raised;
        std::vector<int> Notices;
        std::vector<std::pair<std::string, std::string>> Files; // name, content ("" absent)
    };
    // The second run-length case reuses the 11-byte rle, which expands to 12 bytes, but declares
    // 3, so BadLengths is raised. Method 10 only adds an UnsupportedMethod notice, and extraction
    // goes on to C.TXT.
    const std::vector<TCase> cases = {
        {"old stored header",
         {{1, "OLD.TXT", plain, Crc16(plain.data(), plain.size()), 0}},
         0,
         {},
         {{"OLD.TXT", plain}}},
        {"run-length",
         {Stored("A.TXT", "x"), {3, "R.TXT", rle, Crc16(unRle.data(), unRle.size()), 12}},
         0,
         {},
         {{"R.TXT", unRle}}},
        {"squeezed",
         {Stored("A.TXT", "x"), {4, "S.TXT", sqData, Crc16("AAA", 3), 3}},
         0,
         {},
         {{"S.TXT", "AAA"}}},
        {"squeeze child beyond the nodes",
         {Stored("A.TXT", "x"),
          {4, "BAD.TXT", std::string("\x01\x00\x05\x00\xFE\xFE\x00", 7), 0, 3}},
         ArcErr::InvalidDecodeTree,
         {},
         {{"BAD.TXT", ""}}},
        {"squeeze tree of 257 nodes",
         {Stored("A.TXT", "x"), {4, "BAD.TXT", std::string("\x01\x01", 2), 0, 3}},
         ArcErr::InvalidDecodeTree,
         {},
         {{"BAD.TXT", ""}}},
        {"PAK method inside ARC",
         {Stored("A.TXT", "x"), {10, "P.TXT", "zzzz", 0, 4}, Stored("C.TXT", "c")},
         0,
         {ArcErr::UnsupportedMethod},
         {{"P.TXT", ""}, {"C.TXT", "c"}}},
        {"crunch bits other than 12",
         {Stored("A.TXT", "x"), {8, "B.TXT", std::string("\x0B\x01\x02", 3), 0, 1}},
         ArcErr::IncorrectBits,
         {},
         {{"B.TXT", ""}}},
        {"growing past its declared size",
         {Stored("A.TXT", "x"), {3, "R.TXT", rle, Crc16(unRle.data(), unRle.size()), 3}},
         ArcErr::BadLengths,
         {},
         {{"R.TXT", ""}}},
        // The member that failed is removed; the one before it stays.
        {"CRC mismatch",
         {Stored("A.TXT", "x"), {2, "C.TXT", "data", 0x1234, 4}},
         ArcErr::CrcFailed,
         {},
         {{"A.TXT", "x"}, {"C.TXT", ""}}},
    };
    // Each case gets a fresh folder, so files from an earlier case cannot satisfy a later one.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTestDir dir;
        WriteFileBytes(dir.File("t.arc"), ArcBytes(c.Members));
        const TExtractEvents ev =
            RunExtractor<TUnARC>(dir.StdFile("t.arc"), dir.StdFile("o"), false);
        EXPECT_EQ(ev.Raised, c.Raised);
        EXPECT_EQ(ev.Notices, c.Notices);
        for (const auto& [name, content] : c.Files) {
            const QString path = dir.File("o/" + QString::fromStdString(name));
            // An empty expected content means the file must be absent, so these cases cannot check
            // for an empty output file.
            if (content.empty())
                EXPECT_FALSE(QFileInfo::exists(path)) << name;
            else
                EXPECT_EQ(ReadFileBytes(path), content) << name;
        }
    }
}
