// The deflate decoder against gzip's own output, and crafted damage.
#include "archive/Inflate.h"

#include "InflateTestTools.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Returns the raw deflate stream from gzip with the 8-byte trailer still attached. Callers
// therefore expect the decoder to consume exactly size() - 8 bytes, which shows it stops at the
// end of the final block. With -n there is no name or time field, so the header is always 10 bytes
// and 18 is the smallest valid output.
std::string Deflated(const TTestDir& dir, const std::string& data, int level) {
    WriteFileBytes(dir.File("in"), data);
    int rc = 0;
    const QByteArray gz =
        RunTool("gzip", {"-c", "-n", QStringLiteral("-%1").arg(level), "in"}, dir.Path(), &rc);
    EXPECT_EQ(rc, 0);
    // -n: a bare 10-byte header; the 8-byte trailer follows the stream.
    if (gz.size() < 18) {
        ADD_FAILURE() << "gzip gave no output";
        return {};
    }
    return gz.toStdString().substr(10);
}

// Clears out first, so a reused string holds only this stream's output. used stays optional for
// callers that check only the status.
TDecodeStatus Inflate(const std::string& in, std::string& out, uint64_t* used = nullptr) {
    out.clear();
    return InflateBuffer(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out, used);
}

// Hands out its bytes a few at a time, so that every refill path runs.
class TDribbleSource : public TDecodeSource {
public:
    // Keeps a reference to data, so the string must outlive the source. Get returns 0 once every
    // byte is handed out.
    TDribbleSource(const std::string& data, size_t step) : m_data(data), m_step(step) {}
    size_t Get(uint8_t* buffer, size_t max) override {
        // Example: step 3, max 4096 and 10 bytes left gives 3; with 2 left it gives 2.
        const size_t n = std::min({max, m_step, m_data.size() - m_pos});
        std::memcpy(buffer, m_data.data() + m_pos, n);
        m_pos += n;
        return n;
    }

private:
    const std::string& m_data;
    size_t m_step;
    size_t m_pos = 0;
};

// Collects output. FailAfter of -1 never refuses. With FailAfter 1, the first Put sees Calls 0 and
// succeeds, and the second sees Calls 1 and returns false.
class TCollectSink : public TDecodeSink {
public:
    bool Put(const uint8_t* data, size_t count) override {
        if (FailAfter >= 0 && Calls++ >= FailAfter) return false;
        Out.append(reinterpret_cast<const char*>(data), count);
        return true;
    }
    std::string Out;
    int FailAfter = -1;
    int Calls = 0;
};

} // namespace

TEST(InflateTest, MatchesGzipOnEveryKindOfData) {
    if (!HaveTool("gzip")) GTEST_SKIP() << "gzip is not installed";
    TToolDir dir;
    std::string noise(300000, '\0');
    // A linear congruential sequence; char(x >> 23) keeps bits 23 to 30, giving bytes that barely
    // compress.
    uint32_t x = 7;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 23);
    }
    const std::vector<std::string> samples = {
        "",
        "a",
        std::string(1, '\0'),
        SampleData(100, 1),
        SampleData(70000, 2),
        SampleData(1300000, 3),
        noise,
        std::string(600000, 'z'),
    };
    for (const std::string& data : samples) {
        for (int level : {1, 6, 9}) {
            SCOPED_TRACE(testing::Message() << "size " << data.size() << " level " << level);
            const std::string packed = Deflated(dir, data, level);
            std::string out;
            uint64_t used = 0;
            ASSERT_EQ(Inflate(packed, out, &used), dsOk);
            EXPECT_TRUE(out == data);
            // The trailer is excluded, so the decoder must not read past the end of its final
            // block.
            EXPECT_EQ(used, packed.size() - 8);
        }
    }
}

TEST(InflateTest, TinyReadsGiveTheSameBytes) {
    if (!HaveTool("gzip")) GTEST_SKIP() << "gzip is not installed";
    TToolDir dir;
    const std::string data = SampleData(200000, 9) + std::string(70000, 'q');
    const std::string packed = Deflated(dir, data, 9);
    // Step 1 forces a refill for every byte. Step 4096 exercises larger reads without the whole
    // stream in one buffer.
    for (size_t step : {1, 3, 7, 4096}) {
        TDribbleSource source(packed, step);
        TCollectSink sink;
        TInflater inflater;
        ASSERT_EQ(inflater.Inflate(source, sink), dsOk) << step;
        EXPECT_TRUE(sink.Out == data) << step;
        EXPECT_EQ(inflater.InputUsed(), packed.size() - 8) << step;
        EXPECT_EQ(inflater.OutputSize(), data.size());
    }
}

TEST(InflateTest, OneInflaterDecodesStreamAfterStream) {
    if (!HaveTool("gzip")) GTEST_SKIP() << "gzip is not installed";
    TToolDir dir;
    // A single inflater is reused for 200000, 250000 and 300000 bytes. Each call must start from
    // clean state, or later streams would decode wrongly.
    TInflater inflater;
    for (uint32_t seed : {4u, 5u, 6u}) {
        const std::string data = SampleData(50000 * seed, seed);
        const std::string packed = Deflated(dir, data, 6);
        TDribbleSource source(packed, 32768);
        TCollectSink sink;
        ASSERT_EQ(inflater.Inflate(source, sink), dsOk);
        EXPECT_TRUE(sink.Out == data);
    }
}

namespace {

// Block header of a final dynamic block with the given counts.
void DynamicHeader(TBitWriter& w, unsigned hlit, unsigned hdist, unsigned hclen) {
    // BFINAL 1 and BTYPE 2 (dynamic), then the three counts as stored by deflate: HLIT-257,
    // HDIST-1 and HCLEN-4.
    w.Put(1, 1);
    w.Put(2, 2);
    w.Put(hlit - 257, 5);
    w.Put(hdist - 1, 5);
    w.Put(hclen - 4, 4);
}

void FixedLiteral(TBitWriter& w, uint8_t c) {
    // Fixed code: literals 0-143 take 8-bit codes from 0x30 and 144-255 take 9-bit codes from
    // 0x190. For example, 'a' (97) becomes 0x91.
    if (c < 144)
        w.PutCode(0x30 + c, 8);
    else
        w.PutCode(0x190 + (c - 144), 9);
}

struct TDamage {
    const char* Name;
    std::string Stream;
    TDecodeStatus Expected;
};

// Zero bytes are appended after most streams, so each failure comes from the check under test
// rather than from running out of input.
std::vector<TDamage> DamagedStreams() {
    std::vector<TDamage> cases;
    {
        TBitWriter w;
        w.Put(1, 1);
        w.Put(0, 2);
        w.AlignToByte();
        w.Put(5, 16);
        // NLEN must equal ~5 & 0xFFFF (0xFFFA), so 0x1234 is a mismatch.
        w.Put(0x1234, 16);
        cases.push_back({"stored length and its complement differ", w.Bytes(), dsBadBlock});
    }
    {
        TBitWriter w;
        w.Put(1, 1);
        w.Put(3, 2);
        cases.push_back({"block type 3", w.Bytes() + std::string(4, '\0'), dsBadBlock});
    }
    {
        TBitWriter w;
        // Deflate allows at most 286 literal/length codes and 30 distance codes.
        DynamicHeader(w, 287, 1, 4);
        cases.push_back(
            {"287 literal/length codes", w.Bytes() + std::string(8, '\0'), dsBadLengths});
    }
    {
        TBitWriter w;
        DynamicHeader(w, 257, 31, 4);
        cases.push_back({"31 distance codes", w.Bytes() + std::string(8, '\0'), dsBadLengths});
    }
    {
        TBitWriter w;
        DynamicHeader(w, 257, 1, 4);
        // HCLEN 4 covers code-length symbols 16, 17, 18 and 0, in that order. Four zero lengths
        // leave the code empty.
        w.Put(0, 12); // no code-length code at all
        cases.push_back(
            {"empty code-length code", w.Bytes() + std::string(8, '\0'), dsIncompleteCodeSet});
    }
    {
        TBitWriter w;
        DynamicHeader(w, 257, 1, 4);
        // Only two one-bit codes exist, so three are too many.
        for (int i = 0; i < 3; ++i)
            w.Put(1, 3); // three codes of one bit
        w.Put(0, 3);
        cases.push_back({"over-subscribed code-length code", w.Bytes() + std::string(8, '\0'),
                         dsIncompleteCodeSet});
    }
    {
        // Code-length alphabet: 16 -> "0", 17 -> "1"; the first symbol repeats nothing.
        TBitWriter w;
        DynamicHeader(w, 257, 1, 4);
        // Symbols 16 and 17 get one bit each. Symbol 16 then repeats the previous length 3 + 0
        // times, but no length precedes it.
        w.Put(1, 3);
        w.Put(1, 3);
        w.Put(0, 3);
        w.Put(0, 3);
        w.PutCode(0, 1);
        w.Put(0, 2);
        cases.push_back(
            {"repeat with no previous length", w.Bytes() + std::string(8, '\0'), dsBadLengths});
    }
    {
        // 0 -> "0", 18 -> "1"; 138 + 138 zeros overrun the 258 lengths.
        TBitWriter w;
        DynamicHeader(w, 257, 1, 4);
        // Symbols 18 and 0 get one bit each, and canonical order gives 0 "0" and 18 "1". Each 18
        // with extra 127 repeats zero 138 times, so 276 zeros exceed the 257 + 1 lengths.
        w.Put(0, 3);
        w.Put(0, 3);
        w.Put(1, 3);
        w.Put(1, 3);
        w.PutCode(1, 1);
        w.Put(127, 7);
        w.PutCode(1, 1);
        w.Put(127, 7);
        cases.push_back(
            {"repeat past the last length", w.Bytes() + std::string(8, '\0'), dsBadLengths});
    }
    {
        // 258 zero lengths: no end-of-block code.
        TBitWriter w;
        DynamicHeader(w, 257, 1, 4);
        w.Put(0, 3);
        w.Put(0, 3);
        w.Put(1, 3);
        w.Put(1, 3);
        w.PutCode(1, 1);
        w.Put(127, 7);
        w.PutCode(1, 1);
        // 138 + (11 + 109) = 258 zeros fill every length exactly, so symbol 256 gets no code.
        w.Put(109, 7);
        cases.push_back(
            {"no end-of-block code", w.Bytes() + std::string(8, '\0'), dsIncompleteCodeSet});
    }
    {
        TBitWriter w;
        w.Put(1, 1);
        w.Put(1, 2);
        // Fixed symbols 280-287 use 8-bit codes from 0xC0. Symbols 286 and 287 never occur in
        // valid data.
        w.PutCode(0xC6, 8); // literal/length symbol 286
        cases.push_back({"fixed symbol 286", w.Bytes() + std::string(8, '\0'), dsBadHuffmanCode});
    }
    {
        TBitWriter w;
        w.Put(1, 1);
        w.Put(1, 2);
        FixedLiteral(w, 'a');
        // Fixed length symbols 256-279 are 7-bit codes equal to symbol - 256, so code 1 is symbol
        // 257, length 3.
        w.PutCode(1, 7);  // length 3
        w.PutCode(30, 5); // distance symbol 30
        cases.push_back(
            {"fixed distance symbol 30", w.Bytes() + std::string(8, '\0'), dsBadHuffmanCode});
    }
    {
        TBitWriter w;
        w.Put(1, 1);
        w.Put(1, 2);
        FixedLiteral(w, 'a');
        w.PutCode(1, 7); // length 3
        // Only 'a' has been written, so a copy at distance 2 reaches before the output begins.
        w.PutCode(1, 5); // distance 2, one byte written so far
        w.PutCode(0, 7);
        cases.push_back(
            {"distance before the first byte", w.Bytes() + std::string(8, '\0'), dsInvalidCode});
    }
    {
        TBitWriter w;
        w.Put(1, 1);
        w.Put(1, 2);
        // No end-of-block code and no padding follow, so input runs out mid-block.
        for (char c : std::string("abcdefgh"))
            FixedLiteral(w, uint8_t(c));
        cases.push_back({"end of input before the end of block", w.Bytes(), dsShortInput});
    }
    {
        TBitWriter w;
        w.Put(1, 1);
        w.Put(0, 2);
        w.AlignToByte();
        w.Put(100, 16);
        // 100 bytes are declared, but only 16 follow.
        w.Put(~100u & 0xFFFF, 16);
        cases.push_back({"stored block cut short", w.Bytes() + "only a few bytes", dsShortInput});
    }
    cases.push_back({"no input at all", "", dsShortInput});
    return cases;
}

} // namespace

TEST(InflateTest, DamageGivesItsCode) {
    for (const TDamage& c : DamagedStreams()) {
        std::string out;
        // The same stream must give the same status through InflateBuffer and through the
        // byte-by-byte TInflater.
        EXPECT_EQ(Inflate(c.Stream, out), c.Expected) << c.Name;
        // The same through one-byte reads, where every check runs in the slow path.
        TDribbleSource source(c.Stream, 1);
        TCollectSink sink;
        TInflater inflater;
        EXPECT_EQ(inflater.Inflate(source, sink), c.Expected) << c.Name << " (byte by byte)";
    }
}

TEST(InflateTest, TruncationAnywhereIsShortInputOrDamage) {
    if (!HaveTool("gzip")) GTEST_SKIP() << "gzip is not installed";
    TToolDir dir;
    const std::string packed = Deflated(dir, SampleData(40000, 11), 6);
    const std::string stream = packed.substr(0, packed.size() - 8);
    // The cut grows by 1 + cut/8, for example 7, 8, 10, 12, 14, 16, 19. Every short prefix is
    // tried, and long ones are sampled about every eighth. No prefix ends the final block, so none
    // may return dsOk.
    for (size_t cut = 0; cut < stream.size(); cut += 1 + cut / 8) {
        std::string out;
        const TDecodeStatus r = Inflate(stream.substr(0, cut), out);
        EXPECT_NE(r, dsOk) << cut;
    }
}

TEST(InflateTest, RefusedWriteStopsTheDecoder) {
    if (!HaveTool("gzip")) GTEST_SKIP() << "gzip is not installed";
    TToolDir dir;
    const std::string packed = Deflated(dir, SampleData(900000, 12), 6);
    TDribbleSource source(packed, 32768);
    TCollectSink sink;
    // The first Put succeeds and the second is refused. 900000 bytes need more than one Put, and
    // the decoder must stop with dsWriteError.
    sink.FailAfter = 1;
    TInflater inflater;
    EXPECT_EQ(inflater.Inflate(source, sink), dsWriteError);
}

TEST(InflateTest, HandMadeStoredAndFixedBlocks) {
    TBitWriter w;
    // A stored block "abc", then a fixed block "xy" + a 5-byte copy at distance 2.
    w.Put(0, 1);
    w.Put(0, 2);
    w.AlignToByte();
    w.Put(3, 16);
    w.Put(~3u & 0xFFFF, 16);
    for (char c : std::string("abc"))
        w.PutByte(uint8_t(c));
    w.Put(1, 1);
    w.Put(1, 2);
    FixedLiteral(w, 'x');
    FixedLiteral(w, 'y');
    // Length symbol 259 means 5, and distance code 1 means 2. The copy overlaps its own output:
    // from "xy" it writes x, y, x, y, x, so the result ends "xyxyx".
    w.PutCode(3, 7); // length 5
    w.PutCode(1, 5); // distance 2
    w.PutCode(0, 7); // end of block
    std::string out;
    ASSERT_EQ(Inflate(w.Bytes(), out), dsOk);
    EXPECT_EQ(out, "abcxyxyxyx");
}
