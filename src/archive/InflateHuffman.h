// Table-driven decoding of canonical prefix codes read least significant bit
// first (deflate's Huffman codes; the implode method's Shannon-Fano codes are
// the same codes with every bit inverted).
//
// A table has a root part indexed by the next RootBits input bits; codes
// longer than that continue in sub-tables that a root entry links to.
#pragma once

#include <cstdint>

struct THuffEntry {
    // 0 literal (Val = symbol), 16 + n a base value with n extra bits,
    // 32 end of block, 64 no code; 1..15: a link to a sub-table of that many
    // index bits starting at Val.
    uint8_t Op;
    uint8_t Bits; // bits this entry consumes (in a sub-table: beyond the root)
    uint16_t Val;
};

enum : uint8_t {
    hopLiteral = 0,
    hopBase = 16,
    hopEnd = 32,
    hopInvalid = 64,
};

inline bool HuffIsLink(const THuffEntry& e) {
    return unsigned(e.Op - 1) < 15;
}

// Which incomplete codes a table accepts.
enum class THuffCompleteness {
    Complete,      // every bit sequence is a code
    SingleOrEmpty, // complete, or one code of one bit, or no code at all
    Any,           // holes decode as hopInvalid
};

enum class THuffBuild { Ok, Incomplete, OverSubscribed, TooLong, TooBig };

struct THuffTable {
    const THuffEntry* Entries = nullptr;
    unsigned RootBits = 1;
};

// Builds a table for count symbols with the given code lengths (0 = unused,
// at most maxBits <= 16). symbols gives each symbol's Op and Val; without it
// symbol s is a literal of value s. capacity bounds the entries written.
THuffBuild BuildHuffTable(const uint8_t* lengths, unsigned count, const THuffEntry* symbols,
                          unsigned rootBits, unsigned maxBits, THuffCompleteness completeness,
                          THuffEntry* entries, unsigned capacity, THuffTable& table);

// Worst-case entry counts: a root part plus one sub-table per long code.
constexpr unsigned HuffCapacity(unsigned rootBits, unsigned maxBits, unsigned count) {
    return (1u << rootBits) + (maxBits > rootBits ? count * (1u << (maxBits - rootBits)) : 0);
}
