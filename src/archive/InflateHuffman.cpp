/*
 * Builds two-level decoding tables for canonical prefix codes. Lengths are checked against the
 * Kraft sum and the completeness rule, then symbols are sorted canonically and each code is
 * bit-reversed so that the low input bits index the root. Codes that fit the root are repeated
 * across it, and longer codes go into sub-tables placed after the root.
 */
#include "archive/InflateHuffman.h"

#include <algorithm>

namespace {

// Turns a code built most significant bit first into the LSB-first order of the input: 110 of
// length 3 becomes 011.
unsigned ReverseBits(unsigned code, unsigned length) {
    unsigned r = 0;
    for (unsigned i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

} // namespace

THuffBuild BuildHuffTable(const uint8_t* lengths, unsigned count, const THuffEntry* symbols,
                          unsigned rootBits, unsigned maxBits, THuffCompleteness completeness,
                          THuffEntry* entries, unsigned capacity, THuffTable& table) {
    constexpr unsigned MaxLimit = 16;
    unsigned counts[MaxLimit + 1] = {};
    for (unsigned s = 0; s < count; ++s) {
        if (lengths[s] > maxBits || lengths[s] > MaxLimit) return THuffBuild::TooLong;
        ++counts[lengths[s]];
    }
    counts[0] = 0;
    unsigned longest = 0;
    for (unsigned l = 1; l <= MaxLimit; ++l)
        if (counts[l]) longest = l;

    // Kraft sum: over-subscribed codes are ambiguous, incomplete ones have holes.
    int left = 1;
    unsigned used = 0;
    for (unsigned l = 1; l <= longest; ++l) {
        // Each length doubles the free codes and takes away the used ones: lengths 1, 2, 2 give
        // left 1, then 0, so the code is complete.
        left = left * 2 - int(counts[l]);
        used += counts[l];
        if (left < 0) return THuffBuild::OverSubscribed;
    }
    if (longest == 0) left = 1;
    if (left > 0) {
        // SingleOrEmpty accepts a lone one-bit code, whose other bit pattern stays invalid, or no
        // code at all.
        const bool single = longest == 1 && used == 1;
        if (completeness == THuffCompleteness::Complete) return THuffBuild::Incomplete;
        if (completeness == THuffCompleteness::SingleOrEmpty && !single && longest != 0)
            return THuffBuild::Incomplete;
    }

    // The root is never wider than the longest code and is at least one bit, so an empty code
    // still gets two invalid entries.
    const unsigned root = std::max(1u, std::min(rootBits, longest));
    const unsigned rootSize = 1u << root;
    if (rootSize > capacity) return THuffBuild::TooBig;
    const THuffEntry invalid{hopInvalid, uint8_t(root), 0};
    std::fill(entries, entries + rootSize, invalid);
    table.Entries = entries;
    table.RootBits = root;
    if (longest == 0) return THuffBuild::Ok;

    // Symbols in canonical order: by length, then by value.
    unsigned offsets[MaxLimit + 2] = {};
    for (unsigned l = 1; l <= MaxLimit; ++l)
        offsets[l + 1] = offsets[l] + counts[l];
    uint16_t sorted[512];
    if (used > sizeof(sorted) / sizeof(sorted[0])) return THuffBuild::TooBig;
    for (unsigned s = 0; s < count; ++s)
        if (lengths[s]) sorted[offsets[lengths[s]]++] = uint16_t(s);

    unsigned remaining[MaxLimit + 1];
    std::copy(counts, counts + MaxLimit + 1, remaining);
    unsigned next = rootSize; // first free entry after the root part
    unsigned prefix = ~0u;    // root index of the current sub-table
    unsigned subBase = 0, subBits = 0;
    unsigned code = 0; // canonical code, most significant bit first
    for (unsigned i = 0; i < used; ++i) {
        const unsigned s = sorted[i];
        const unsigned len = lengths[s];
        THuffEntry e = symbols ? symbols[s] : THuffEntry{hopLiteral, 0, uint16_t(s)};
        const unsigned rev = ReverseBits(code, len);
        if (len <= root) {
            e.Bits = uint8_t(len);
            // A len-bit code fixes only the low len index bits: with root 9, a 2-bit code whose
            // reversed value is 1 fills slots 1, 5, 9 and on.
            for (unsigned j = rev; j < rootSize; j += 1u << len)
                entries[j] = e;
        } else {
            if ((rev & (rootSize - 1)) != prefix) {
                // A new sub-table, just big enough for the codes that share
                // this root prefix (they follow each other in canonical order).
                prefix = rev & (rootSize - 1);
                unsigned bits = len - root;
                int slots = 1 << bits;
                // Grows the sub-table while the codes still to place, this one included, leave
                // slots free. With root 9, one 10-bit code and two 11-bit codes give 2 slots, less
                // 1, doubled at 11 bits: 4 entries.
                while (bits + root < longest) {
                    slots -= int(remaining[bits + root]);
                    if (slots <= 0) break;
                    ++bits;
                    slots <<= 1;
                }
                // The start must fit the link's 16-bit Val.
                if (next + (1u << bits) > capacity || next > 0xFFFF) return THuffBuild::TooBig;
                subBase = next;
                subBits = bits;
                next += 1u << bits;
                std::fill(entries + subBase, entries + next,
                          THuffEntry{hopInvalid, uint8_t(subBits), 0});
                entries[prefix] = THuffEntry{uint8_t(subBits), uint8_t(root), uint16_t(subBase)};
            }
            e.Bits = uint8_t(len - root);
            for (unsigned j = rev >> root; j < (1u << subBits); j += 1u << (len - root))
                entries[subBase + j] = e;
        }
        --remaining[len];
        ++code;
        // The next canonical code is this one plus one, shifted by the growth in length: 10
        // followed by a 3-bit code gives 110.
        if (i + 1 < used) code <<= lengths[sorted[i + 1]] - len;
    }
    return THuffBuild::Ok;
}
