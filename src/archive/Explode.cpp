/*
 * Decodes ZIP imploded data. It reads the Shannon-Fano trees as run-length bit lengths, builds
 * them with the inflate table builder, then alternates literals and matches until the wanted size
 * is written. A 1 bit starts a literal, which is either coded by the literal tree or sent as 8 raw
 * bits. A 0 bit starts a match whose distance is raw low bits plus a coded high part, and whose
 * length is coded.
 */
#include "archive/Explode.h"

#include "archive/InflateHuffman.h"

#include <algorithm>
#include <vector>

namespace {

constexpr unsigned RootBits = 9;
constexpr unsigned MaxBits = 16;

// Reads one tree: a count byte, then bytes of (count - 1) << 4 | (length - 1).
// A Shannon-Fano code is the bit-inverse of the canonical prefix code of the
// same lengths, so the tables are the inflate decoder's, indexed by ~bits.
bool ReadTree(TBitInput& in, unsigned symbols, std::vector<THuffEntry>& entries,
              THuffTable& table) {
    uint8_t lengths[256];
    unsigned n = 0;
    // Example, a 64-symbol tree: count byte 3 means 4 run bytes, and each byte 0xF5 gives 16
    // symbols of length 6.
    const unsigned bytes = in.Get(8) + 1;
    for (unsigned i = 0; i < bytes; ++i) {
        const unsigned b = in.Get(8);
        const unsigned length = (b & 15) + 1;
        const unsigned count = (b >> 4) + 1;
        // The runs must fill the symbol count exactly: an overlong run is refused here, and a
        // short total is refused below.
        if (count > symbols - n) return false;
        std::fill(lengths + n, lengths + n + count, uint8_t(length));
        n += count;
    }
    if (n != symbols || in.Overrun()) return false;
    entries.resize(HuffCapacity(RootBits, MaxBits, symbols));
    return BuildHuffTable(lengths, symbols, nullptr, RootBits, MaxBits, THuffCompleteness::Any,
                          entries.data(), unsigned(entries.size()), table) == THuffBuild::Ok;
}

// The symbol, or -1 for a bit sequence that is no code.
int DecodeSymbol(TBitInput& in, const THuffTable& t) {
    in.Need(MaxBits);
    // The bits are inverted before the lookup so that they match the canonical code's table. Need
    // makes 16 bits available, enough for the longest code.
    const uint64_t bits = ~in.Peek();
    THuffEntry e = t.Entries[bits & ((1u << t.RootBits) - 1)];
    unsigned used = 0;
    if (HuffIsLink(e)) {
        // A link entry points into a second-level table indexed by the next e.Op bits, and the
        // root bits then count as used too.
        e = t.Entries[e.Val + ((bits >> t.RootBits) & ((1u << e.Op) - 1))];
        used = t.RootBits;
    }
    if (e.Op != hopLiteral) return -1;
    in.Drop(used + e.Bits);
    return e.Val;
}

} // namespace

TDecodeStatus Explode(TDecodeSource& source, TDecodeSink& sink, uint64_t unpackedSize,
                      bool bigWindow, bool literalTree) {
    TBitInput in(source);
    TDecodeWindow out(sink);
    std::vector<THuffEntry> litEntries, lenEntries, distEntries;
    THuffTable lit, len, dist;
    if ((literalTree && !ReadTree(in, 256, litEntries, lit)) ||
        !ReadTree(in, 64, lenEntries, len) || !ReadTree(in, 64, distEntries, dist))
        return in.Overrun() ? dsShortInput : dsAmbiguousTree;

    const unsigned lowBits = bigWindow ? 7 : 6;
    const unsigned minMatch = literalTree ? 3 : 2;
    while (out.Total() < unpackedSize) {
        if (in.Get(1)) {
            int c;
            if (literalTree) {
                c = DecodeSymbol(in, lit);
                if (c < 0) return dsBadShannonFanoCode;
            } else {
                c = int(in.Get(8));
            }
            if (in.Overrun()) return dsShortInput;
            if (!out.Put(uint8_t(c))) return dsWriteError;
            continue;
        }
        const unsigned low = in.Get(lowBits);
        const int high = DecodeSymbol(in, dist);
        if (high < 0) return dsBadShannonFanoCode;
        // The low bits come raw and the high part comes from the distance tree. Example with the 8
        // KB window: high 5 and low 3 give (5 << 7 | 3) + 1 = 644.
        const size_t distance = ((size_t(high) << lowBits) | low) + 1;
        int length = DecodeSymbol(in, len);
        if (length < 0) return dsBadShannonFanoCode;
        // Length symbol 63 takes one more byte. With three trees the shortest match is 3,
        // otherwise 2, so with three trees 63 plus a byte of 255 gives 321.
        if (length == 63) length += int(in.Get(8));
        if (in.Overrun()) return dsShortInput;
        const uint64_t count =
            std::min<uint64_t>(unsigned(length) + minMatch, unpackedSize - out.Total());
        if (!out.Copy(distance, size_t(count))) return dsWriteError;
    }
    return out.Flush() ? dsOk : dsWriteError;
}
