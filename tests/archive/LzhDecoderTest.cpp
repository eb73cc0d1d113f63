// The ARJ/LHA/ZOO decoders on hand-made streams: every code, table index,
// distance and string length is checked against its bounds.
#include "archive/LzhDecoder.h"
#include "archive/ArjFast.h"
#include "archive/ZooLzw.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TMemSource : TDecodeSource {
    std::string Data;
    size_t Pos = 0;
    size_t Get(uint8_t* b, size_t max) override {
        const size_t n = std::min(max, Data.size() - Pos);
        std::copy(Data.data() + Pos, Data.data() + Pos + n, b);
        Pos += n;
        return n;
    }
};

struct TMemSink : TDecodeSink {
    std::string Out;
    bool Put(const uint8_t* d, size_t n) override {
        Out.append(reinterpret_cast<const char*>(d), n);
        return true;
    }
};

// Most significant bit first, as the LZH family reads; Lsb() for ZOO's LZW.
class TBits {
public:
    // count may exceed 32: the bits above the value's width are zeros.
    TBits& Msb(uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;)
            Bit(i < 32 ? (value >> i) & 1 : 0);
        return *this;
    }
    TBits& Lsb(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            Bit((value >> i) & 1);
        return *this;
    }
    std::string Bytes() const {
        std::string s = m_bytes;
        if (m_count) s += char(m_msb ? m_acc << (8 - m_count) : m_acc);
        return s;
    }
    bool m_msb = true;

private:
    void Bit(uint32_t b) {
        m_acc = m_msb ? (m_acc << 1) | b : m_acc | (b << m_count);
        if (++m_count == 8) {
            m_bytes += char(m_acc);
            m_acc = 0;
            m_count = 0;
        }
    }
    std::string m_bytes;
    uint32_t m_acc = 0;
    unsigned m_count = 0;
};

TDecodeStatus Lzh(const std::string& stream, uint64_t size, const TLzhParams& p,
                  std::string* out = nullptr) {
    TMemSource src;
    src.Data = stream;
    TMemSink sink;
    const TDecodeStatus s = LzhDecode(src, sink, size, p);
    if (out) *out = sink.Out;
    return s;
}

// A block whose three codes each have a single symbol: every literal/length
// code is `symbol`, every position code `position`, followed by `extra`.
std::string SingleSymbolBlock(unsigned symbol, unsigned position, unsigned extraBits,
                              uint32_t extra, unsigned positionBits = 5) {
    TBits b;
    b.Msb(1, 16);                                       // one code in the block
    b.Msb(0, 5).Msb(0, 5);                              // code-length code: unused
    b.Msb(0, 9).Msb(symbol, 9);                         // literal/length code
    b.Msb(0, positionBits).Msb(position, positionBits); // position code
    b.Msb(extra, extraBits);
    return b.Bytes();
}

} // namespace

TEST(LzhDecoderTest, BoundsOfTablesCodesAndDistances) {
    std::string out;
    // A literal block decodes.
    EXPECT_EQ(Lzh(SingleSymbolBlock('A', 0, 0, 0, 4), 1, Lh5Params, &out), dsOk);
    EXPECT_EQ(out, "A");
    // A match of 47 bytes from distance 1 after the ring's zeros.
    EXPECT_EQ(Lzh(SingleSymbolBlock(300, 0, 0, 0, 4), 47, Lh5Params, &out), dsOk);
    EXPECT_EQ(out, std::string(47, '\0'));

    struct TCase {
        const char* What;
        std::string Stream;
        TLzhParams Params;
        TDecodeStatus Expected;
    };
    const TCase cases[] = {
        // Position 16 means a distance of up to 65536: beyond ARJ's 26624.
        {"distance beyond the dictionary", SingleSymbolBlock(300, 16, 15, 0x7FFF), ArjLzhParams,
         dsInvalidCode},
        // -lh5- has 14 position codes.
        {"position symbol beyond the table", SingleSymbolBlock(300, 15, 0, 0, 4), Lh5Params,
         dsBadHuffmanCode},
        {"literal symbol beyond the table", SingleSymbolBlock(510, 0, 0, 0, 4), Lh5Params,
         dsBadHuffmanCode},
        // 20 code-length lengths where 19 exist.
        {"too many code lengths", TBits().Msb(1, 16).Msb(20, 5).Msb(0, 60).Bytes(), Lh5Params,
         dsBadHuffmanCode},
        // One length of 1: not a complete code.
        {"incomplete code", TBits().Msb(1, 16).Msb(1, 5).Msb(1, 3).Msb(0, 40).Bytes(), Lh5Params,
         dsBadHuffmanCode},
        // A length escape running past 16.
        {"code length above 16", TBits().Msb(1, 16).Msb(1, 5).Msb(7, 3).Msb(0x3FFF, 14).Bytes(),
         Lh5Params, dsBadHuffmanCode},
        // A run of zero lengths past the count.
        {"zero run past the count",
         TBits().Msb(1, 16).Msb(3, 5).Msb(2, 3).Msb(2, 3).Msb(2, 3).Msb(3, 2).Msb(0, 40).Bytes(),
         Lh5Params, dsBadHuffmanCode},
        {"input ends early", std::string(), Lh5Params, dsShortInput},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Lzh(c.Stream, 100, c.Params), c.Expected);
    }
}

TEST(LzhDecoderTest, ArjFastDistancesStayInsideTheDictionary) {
    // Method 4's largest distance class reaches 15872 < 26624: always valid;
    // a match before the first byte reads zeros.
    TMemSource src;
    // Literal 'x' (length class 0 then 8 bits), then a match: length class
    // "10" + 1 bit, distance class "1111" + 13 bits.
    src.Data =
        TBits().Msb(0, 1).Msb('x', 8).Msb(0b10, 2).Msb(1, 1).Msb(0b1111, 4).Msb(0x1FFF, 13).Bytes();
    TMemSink sink;
    EXPECT_EQ(ArjFastDecode(src, sink, 5), dsOk);
    EXPECT_EQ(sink.Out, std::string("x") + std::string(4, '\0'));
    TMemSource empty;
    TMemSink none;
    EXPECT_EQ(ArjFastDecode(empty, none, 5), dsShortInput);
}

TEST(ZooLzwTest, CodesAreCheckedAgainstTheTable) {
    auto run = [](const std::vector<unsigned>& codes, std::string* out = nullptr) {
        TBits b;
        b.m_msb = false;
        // Widths as the decoder grows them: 9 bits throughout these streams.
        for (unsigned c : codes)
            b.Lsb(c, 9);
        TMemSource src;
        src.Data = b.Bytes();
        TMemSink sink;
        const TDecodeStatus s = ZooLzwDecode(src, sink, 1000);
        if (out) *out = sink.Out;
        return s;
    };
    std::string out;
    // "a", "b", 258 = "ab", then 260: the string being defined ("ab" + "a").
    EXPECT_EQ(run({256, 'a', 'b', 258, 260, 257}, &out), dsOk);
    EXPECT_EQ(out, "abababa");
    EXPECT_EQ(run({256, 'a', 'b', 262, 257}), dsInvalidCode); // beyond the next free code
    EXPECT_EQ(run({256, 300, 257}), dsInvalidCode);           // a string before any exists
    EXPECT_EQ(run({256, 'a', 'b'}), dsShortInput);            // no end code
}
