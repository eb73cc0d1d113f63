/*
 * Decompresses a Deflate stream from a TDecodeSource into a TDecodeSink. TInflater keeps one
 * TState holding the input buffer, a 64-bit bit buffer read lowest bit first, an output buffer
 * with 32 KB of history, and the Huffman tables. Inflate reads each block header, gives stored
 * blocks to Stored, and gives Huffman blocks to Codes, using either the fixed tables or those that
 * Dynamic builds. Codes runs FastCodes while enough input and output room remain, and a checked
 * one-symbol loop otherwise. Output goes to the sink whenever the area fills and once at the end,
 * and the amount of input used is computed last.
 */
#include "archive/Inflate.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr size_t InChunk = 32768; // one read from the source
// New reads go in behind the unread tail; 8 bytes is what one 64-bit load in the fast loop needs.
constexpr size_t InSlack = 8;     // the unread tail kept in front of the next read
constexpr size_t Window = 32768;  // the farthest a distance reaches back
constexpr size_t OutArea = 262144;
// A match begins only while Op is below OutLimit, so it can write 258 bytes plus a 15-byte copy
// overshoot beyond that limit, and Out is sized for this.
constexpr size_t OutSlack = 258 + 16; // one whole match plus the 16-byte copy overshoot

constexpr unsigned LitRoot = 10;
constexpr unsigned DistRoot = 8;
constexpr unsigned LenRoot = 7;
// Entry counts for a root table plus its second-level tables, sized by HuffCapacity for the
// longest code each table allows.
constexpr unsigned LitCapacity = HuffCapacity(LitRoot, 15, 288);
constexpr unsigned DistCapacity = HuffCapacity(DistRoot, 15, 32);
constexpr unsigned LenCapacity = HuffCapacity(LenRoot, 7, 19);

constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};

// Per-symbol entries handed to the table builder. Op marks a literal, the end code, an invalid
// symbol, or a base plus its count of extra bits; Val holds the literal or the base. Example:
// symbol 265 is base 11 with 1 extra bit, which gives lengths 11 and 12.
struct TSymbolTables {
    THuffEntry Lit[288];
    THuffEntry Dist[32];
    TSymbolTables() {
        for (unsigned s = 0; s < 288; ++s) {
            if (s < 256)
                Lit[s] = {hopLiteral, 0, uint16_t(s)};
            else if (s == 256)
                Lit[s] = {hopEnd, 0, 0};
            else if (s < 286)
                Lit[s] = {uint8_t(hopBase + LengthExtra[s - 257]), 0, LengthBase[s - 257]};
            else
                Lit[s] = {hopInvalid, 0, 0}; // 286 and 287 take part in the fixed code only
        }
        for (unsigned s = 0; s < 32; ++s)
            Dist[s] = s < 30 ? THuffEntry{uint8_t(hopBase + DistExtra[s]), 0, DistBase[s]}
                             : THuffEntry{hopInvalid, 0, 0};
    }
};

const TSymbolTables& Symbols() {
    // Built once, on first use, and shared by every inflater.
    static const TSymbolTables tables;
    return tables;
}

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    // Bytes are assembled little-endian on any host, so the first input byte lands in the lowest
    // bits.
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline uint64_t Mask(unsigned bits) {
    return (uint64_t(1) << bits) - 1;
}

// Repeats len bytes from dist back. Copies whole 16- or 8-byte pieces where
// the distance allows (writing up to 15 bytes past the end, into the slack).
inline uint8_t* CopyMatch(uint8_t* out, size_t dist, size_t len) {
    const uint8_t* from = out - dist;
    uint8_t* const end = out + len;
    // With a distance of at least 16 (or 8), each piece reads only bytes written before it, so
    // memcpy never overlaps and the pattern repeats correctly.
    if (dist >= 16) {
        do {
            std::memcpy(out, from, 16);
            out += 16;
            from += 16;
        } while (out < end);
    } else if (dist >= 8) {
        do {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
        } while (out < end);
    } else if (dist == 1) {
        std::memset(out, *from, len);
    } else {
        // Distances 2 to 7 overlap within a piece, so the bytes go one at a time, each reading
        // what the loop has just written.
        for (size_t i = 0; i < len; ++i)
            out[i] = from[i];
    }
    return end;
}

THuffBuild BuildFixed(THuffEntry* lit, THuffTable& litTable, THuffEntry* dist,
                      THuffTable& distTable) {
    uint8_t lengths[288];
    // The fixed code: 8 bits for symbols 0 to 143, 9 for 144 to 255, 7 for 256 to 279 and 8 for
    // 280 to 287; every distance code has 5 bits.
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    THuffBuild r = BuildHuffTable(lengths, 288, Symbols().Lit, LitRoot, 15,
                                  THuffCompleteness::Complete, lit, LitCapacity, litTable);
    if (r != THuffBuild::Ok) return r;
    std::fill(lengths, lengths + 32, 5);
    return BuildHuffTable(lengths, 32, Symbols().Dist, DistRoot, 15, THuffCompleteness::Complete,
                          dist, DistCapacity, distTable);
}

} // namespace

struct TInflater::TState {
    uint8_t In[InChunk + InSlack];
    uint8_t Out[Window + OutArea + OutSlack];
    THuffEntry Lit[LitCapacity];
    THuffEntry Dist[DistCapacity];
    THuffEntry Len[LenCapacity];
    THuffEntry FixedLit[LitCapacity];
    THuffEntry FixedDist[DistCapacity];
    THuffTable LitTable, DistTable, FixedLitTable, FixedDistTable;
    // Reset leaves this flag alone, so the fixed tables are built once per inflater and reused
    // across calls.
    bool FixedBuilt = false;

    TDecodeSource* Source = nullptr;
    TDecodeSink* Sink = nullptr;
    const uint8_t* Ip = nullptr; // next unread input byte
    const uint8_t* Ie = nullptr; // end of the input read so far
    uint64_t Bits = 0;           // bit buffer, next bit lowest
    unsigned Count = 0;          // valid bits in Bits
    unsigned Padding = 0;        // zero bits added past the end of the input
    bool Ended = false;
    uint64_t TotalRead = 0;
    uint8_t* Op = nullptr; // next output byte in Out
    size_t Flushed = 0;    // Out[0, Flushed) has gone to the sink
    uint64_t TotalOut = 0;

    uint8_t* OutLimit() { return Out + Window + OutArea; }

    void Reset(TDecodeSource& source, TDecodeSink& sink) {
        Source = &source;
        Sink = &sink;
        Ip = Ie = In;
        Bits = 0;
        Count = 0;
        Padding = 0;
        Ended = false;
        TotalRead = 0;
        Op = Out;
        Flushed = 0;
        TotalOut = 0;
    }

    // Reads the next piece of input behind the (fewer than InSlack) bytes left.
    bool FillInput() {
        const size_t rest = size_t(Ie - Ip);
        // The tail is shorter than InSlack whenever this is called, and In has room for the tail
        // plus a full chunk.
        std::memmove(In, Ip, rest);
        const size_t got = Ended ? 0 : Source->Get(In + rest, InChunk);
        TotalRead += got;
        Ip = In;
        Ie = In + rest + got;
        // Once the source returns 0, it is not asked again.
        if (got == 0) Ended = true;
        return got > 0;
    }

    // At least 57 bits in the buffer; zero bits past the end of the input.
    void Refill() {
        while (Count <= 56) {
            if (Ip == Ie && !FillInput()) {
                // Past the end, zero bytes are counted as padding so that Overrun can later tell
                // whether any of them were consumed.
                Padding += 8;
                Count += 8;
                continue;
            }
            Bits |= uint64_t(*Ip++) << Count;
            Count += 8;
        }
    }

    void Drop(unsigned n) {
        Bits >>= n;
        Count -= n;
    }
    // True once any padding bit has been taken out of the buffer.
    bool Overrun() const { return Count < Padding; }

    uint32_t Take(unsigned n) {
        const uint32_t v = uint32_t(Bits & Mask(n));
        Drop(n);
        return v;
    }

    // A link entry's Val starts a second-level table and its Op is the number of bits that index
    // it. The root bits are dropped only for a link, and then the final entry's Bits are dropped.
    THuffEntry Decode(const THuffTable& t) {
        THuffEntry e = t.Entries[Bits & Mask(t.RootBits)];
        if (HuffIsLink(e)) {
            e = t.Entries[e.Val + ((Bits >> t.RootBits) & Mask(e.Op))];
            Drop(t.RootBits);
        }
        Drop(e.Bits);
        return e;
    }

    bool Flush() {
        const size_t pos = size_t(Op - Out);
        if (pos > Flushed) {
            if (!Sink->Put(Out + Flushed, pos - Flushed)) return false;
            TotalOut += pos - Flushed;
        }
        // Keeps the last 32 KB in front of the output area so that distances still reach back
        // after the flushed bytes leave. Example: with 40000 bytes in Out, the last 32768 move to
        // the start and the next byte is written at offset 32768.
        if (pos > Window) {
            std::memmove(Out, Op - Window, Window);
            Op = Out + Window;
            Flushed = Window;
        } else {
            Flushed = pos;
        }
        return true;
    }

    TDecodeStatus Stored();
    TDecodeStatus Dynamic();
    TDecodeStatus Codes(const THuffTable& lit, const THuffTable& dist);
    int FastCodes(const THuffTable& lit, const THuffTable& dist);
};

TDecodeStatus TInflater::TState::Stored() {
    // Skips to a byte boundary. From here on Count stays a multiple of 8, since only whole bytes
    // are taken.
    Drop(Count & 7);
    Refill();
    const uint32_t len = Take(16);
    const uint32_t nlen = Take(16);
    if (Overrun()) return dsShortInput;
    // The two lengths must be each other's ones' complement.
    if (len != (~nlen & 0xFFFF)) return dsBadBlock;
    uint32_t left = len;
    // First the whole bytes still in the bit buffer, then straight from the input.
    while (left > 0 && Count >= 8) {
        // A byte made of padding means the input has ended.
        if (Count - 8 < Padding) return dsShortInput;
        if (Op >= OutLimit() && !Flush()) return dsWriteError;
        *Op++ = uint8_t(Take(8));
        --left;
    }
    // From here the bytes come straight from In. Any bits the fast loop loaded ahead into the top
    // of Bits would no longer match the next input, so they are cleared.
    if (Count == 0) Bits = 0;
    while (left > 0) {
        if (Ip == Ie && !FillInput()) return dsShortInput;
        if (Op >= OutLimit() && !Flush()) return dsWriteError;
        const size_t n = std::min({size_t(left), size_t(Ie - Ip), size_t(OutLimit() - Op)});
        std::memcpy(Op, Ip, n);
        Op += n;
        Ip += n;
        left -= uint32_t(n);
    }
    return dsOk;
}

TDecodeStatus TInflater::TState::Dynamic() {
    Refill();
    const unsigned hlit = Take(5) + 257;
    const unsigned hdist = Take(5) + 1;
    const unsigned hclen = Take(4) + 4;
    if (Overrun()) return dsShortInput;
    if (hlit > 286 || hdist > 30) return dsBadLengths;

    uint8_t codeLengths[19] = {};
    for (unsigned i = 0; i < hclen; ++i) {
        // The header fields have used 14 of the 57 refilled bits, and 19 lengths of 3 bits each
        // may need more.
        if (Count < 3) Refill();
        codeLengths[CodeLengthOrder[i]] = uint8_t(Take(3));
    }
    if (Overrun()) return dsShortInput;
    THuffTable lenTable;
    if (BuildHuffTable(codeLengths, 19, nullptr, LenRoot, 7, THuffCompleteness::Complete, Len,
                       LenCapacity, lenTable) != THuffBuild::Ok)
        return dsIncompleteCodeSet;

    uint8_t lengths[286 + 30];
    const unsigned total = hlit + hdist;
    unsigned n = 0;
    while (n < total) {
        Refill();
        const THuffEntry e = Decode(lenTable);
        if (e.Op != hopLiteral) return dsBadHuffmanCode;
        const unsigned sym = e.Val;
        if (sym < 16) {
            lengths[n++] = uint8_t(sym);
        } else {
            unsigned repeat;
            uint8_t value = 0;
            if (sym == 16) {
                // Code 16 repeats the previous length 3 to 6 times, so it needs a previous length;
                // codes 17 and 18 give 3 to 10 and 11 to 138 zeros. A run may cross from the
                // literal lengths into the distance lengths, but not past their total.
                if (n == 0) return dsBadLengths;
                value = lengths[n - 1];
                repeat = 3 + Take(2);
            } else if (sym == 17) {
                repeat = 3 + Take(3);
            } else {
                repeat = 11 + Take(7);
            }
            if (repeat > total - n) return dsBadLengths;
            std::memset(lengths + n, value, repeat);
            n += repeat;
        }
        if (Overrun()) return dsShortInput;
    }
    if (lengths[256] == 0) return dsIncompleteCodeSet; // no end-of-block code
    if (BuildHuffTable(lengths, hlit, Symbols().Lit, LitRoot, 15, THuffCompleteness::SingleOrEmpty,
                       Lit, LitCapacity, LitTable) != THuffBuild::Ok ||
        BuildHuffTable(lengths + hlit, hdist, Symbols().Dist, DistRoot, 15,
                       THuffCompleteness::SingleOrEmpty, Dist, DistCapacity,
                       DistTable) != THuffBuild::Ok)
        return dsIncompleteCodeSet;
    return dsOk;
}

namespace {
constexpr int FastMore = -1; // the fast loop ran out of input or output room
constexpr int FastEnd = -2;  // end of block
} // namespace

// The hot loop: runs while at least 8 input bytes and a whole match's room
// are there, so it needs no checks for the end of either buffer. Each turn
// takes at most 48 bits (15 + 5 for a length, 15 + 13 for a distance) out of
// the 56 or more that one 64-bit load leaves in the buffer.
int TInflater::TState::FastCodes(const THuffTable& litTable, const THuffTable& distTable) {
    const uint8_t* ip = Ip;
    const uint8_t* const ipEnd = Ie - 8;
    uint64_t bits = Bits;
    unsigned count = Count;
    uint8_t* op = Op;
    uint8_t* const opEnd = OutLimit();
    const uint8_t* const outStart = Out;
    const THuffEntry* const lit = litTable.Entries;
    const THuffEntry* const dist = distTable.Entries;
    const unsigned litRoot = litTable.RootBits;
    const unsigned distRoot = distTable.RootBits;
    const uint64_t litMask = Mask(litRoot);
    const uint64_t distMask = Mask(distRoot);
    int result = FastMore;

    // Each turn begins with a 64-bit load, so the loop stops when fewer than 8 input bytes remain
    // or when Op reaches the limit past which a match might not fit.
    while (ip <= ipEnd && op < opEnd) {
        bits |= Load64(ip) << count;
        // Advances by the whole bytes that fit above count and sets count to their total. The bits
        // loaded beyond that come from bytes that are loaded again next turn, so OR-ing them in
        // twice is harmless. Example: count 10 advances 6 bytes and gives 10 | 56 = 58.
        ip += (63 - count) >> 3;
        count |= 56;

        THuffEntry e = lit[bits & litMask];
        if (HuffIsLink(e)) {
            e = lit[e.Val + ((bits >> litRoot) & Mask(e.Op))];
            bits >>= litRoot;
            count -= litRoot;
        }
        bits >>= e.Bits;
        count -= e.Bits;
        if (e.Op == hopLiteral) {
            *op++ = uint8_t(e.Val);
            continue;
        }
        if (!(e.Op & hopBase)) {
            // Any non-base entry other than the end code, such as length symbol 286 or 287, is a
            // bad code.
            result = (e.Op & hopEnd) ? FastEnd : dsBadHuffmanCode;
            break;
        }
        const unsigned lenExtra = e.Op & 15;
        const size_t len = e.Val + size_t(bits & Mask(lenExtra));
        bits >>= lenExtra;
        count -= lenExtra;

        THuffEntry d = dist[bits & distMask];
        if (HuffIsLink(d)) {
            d = dist[d.Val + ((bits >> distRoot) & Mask(d.Op))];
            bits >>= distRoot;
            count -= distRoot;
        }
        bits >>= d.Bits;
        count -= d.Bits;
        if (!(d.Op & hopBase)) {
            result = dsBadHuffmanCode;
            break;
        }
        const unsigned distExtra = d.Op & 15;
        const size_t distance = d.Val + size_t(bits & Mask(distExtra));
        bits >>= distExtra;
        count -= distExtra;
        // A distance may not reach in front of Out; after a flush, Out keeps 32 KB of history in
        // front of Op.
        if (distance > size_t(op - outStart)) {
            result = dsInvalidCode;
            break;
        }
        // The copy may overshoot by up to 15 bytes into the slack, and later output overwrites
        // those bytes.
        op = CopyMatch(op, distance, len);
    }
    Ip = ip;
    Bits = bits;
    Count = count;
    Op = op;
    return result;
}

TDecodeStatus TInflater::TState::Codes(const THuffTable& lit, const THuffTable& dist) {
    for (;;) {
        // Each turn first makes output room and tops up the input, then lets the fast loop run as
        // far as it can.
        if (Op >= OutLimit() && !Flush()) return dsWriteError;
        if (Ie - Ip < ptrdiff_t(InSlack) && !Ended) FillInput();
        if (Ie - Ip >= ptrdiff_t(InSlack)) {
            const int r = FastCodes(lit, dist);
            if (r == FastEnd) return dsOk;
            if (r != FastMore) return TDecodeStatus(r);
            continue;
        }
        // Near the end of the input: one symbol at a time, each bit checked.
        Refill();
        const THuffEntry e = Decode(lit);
        if (e.Op == hopLiteral) {
            // Overrun is checked before any byte is written, so padding never becomes output.
            if (Overrun()) return dsShortInput;
            *Op++ = uint8_t(e.Val);
            continue;
        }
        if (!(e.Op & hopBase))
            return Overrun() ? dsShortInput : (e.Op & hopEnd) ? dsOk : dsBadHuffmanCode;
        const size_t len = e.Val + Take(e.Op & 15);
        const THuffEntry d = Decode(dist);
        if (Overrun()) return dsShortInput;
        if (!(d.Op & hopBase)) return dsBadHuffmanCode;
        const size_t distance = d.Val + Take(d.Op & 15);
        if (Overrun()) return dsShortInput;
        if (distance > size_t(Op - Out)) return dsInvalidCode;
        Op = CopyMatch(Op, distance, len);
    }
}

// The state holds more than 320 KB of buffers and tables, so it lives on the heap.
TInflater::TInflater() : m_state(new TState) {}

TInflater::~TInflater() = default;

TDecodeStatus TInflater::Inflate(TDecodeSource& source, TDecodeSink& sink) {
    TState& s = *m_state;
    s.Reset(source, sink);
    // The counts are zeroed first and set only after the last block, so a failed call leaves them
    // at 0.
    m_inputUsed = 0;
    m_outputSize = 0;
    bool last = false;
    do {
        s.Refill();
        // Block header: 1 bit marks the last block, and 2 bits give the block type.
        last = s.Take(1) != 0;
        const unsigned type = s.Take(2);
        if (s.Overrun()) return dsShortInput;
        TDecodeStatus r = dsOk;
        switch (type) {
        case 0:
            r = s.Stored();
            break;
        case 1:
            if (!s.FixedBuilt) {
                if (BuildFixed(s.FixedLit, s.FixedLitTable, s.FixedDist, s.FixedDistTable) !=
                    THuffBuild::Ok)
                    return dsIncompleteCodeSet;
                s.FixedBuilt = true;
            }
            r = s.Codes(s.FixedLitTable, s.FixedDistTable);
            break;
        case 2:
            r = s.Dynamic();
            if (r == dsOk) r = s.Codes(s.LitTable, s.DistTable);
            break;
        default:
            r = dsBadBlock;
        }
        if (r != dsOk) return r;
    } while (!last);
    if (!s.Flush()) return dsWriteError;
    m_outputSize = s.TotalOut;
    // Input used is the total read minus the unread bytes in In and the whole bytes still in the
    // bit buffer, padding excluded; a partly used last byte counts as used. Example: 1000 bytes
    // read, 8 left in In and 20 valid bits give 1000 - 8 - 2 = 990.
    m_inputUsed = s.TotalRead - uint64_t(s.Ie - s.Ip) - (s.Count - s.Padding) / 8;
    return dsOk;
}

namespace {

class TMemorySource : public TDecodeSource {
public:
    TMemorySource(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}
    // Hands out the buffer in order until it is used up, then returns 0, which the inflater takes
    // as the end of input.
    size_t Get(uint8_t* buffer, size_t max) override {
        const size_t n = std::min(max, m_left);
        if (n) std::memcpy(buffer, m_data, n);
        m_data += n;
        m_left -= n;
        return n;
    }

private:
    const uint8_t* m_data;
    size_t m_left;
};

class TStringSink : public TDecodeSink {
public:
    explicit TStringSink(std::string& out) : m_out(out) {}
    // Appends and never refuses, so no write error can come from this sink.
    bool Put(const uint8_t* data, size_t count) override {
        m_out.append(reinterpret_cast<const char*>(data), count);
        return true;
    }

private:
    std::string& m_out;
};

} // namespace

// The output is appended to out rather than replacing its contents. inputUsed, when given, says
// how far into data the Deflate stream reached.
TDecodeStatus InflateBuffer(const uint8_t* data, size_t size, std::string& out,
                            uint64_t* inputUsed) {
    TMemorySource source(data, size);
    TStringSink sink(out);
    TInflater inflater;
    const TDecodeStatus r = inflater.Inflate(source, sink);
    if (inputUsed) *inputUsed = inflater.InputUsed();
    return r;
}
