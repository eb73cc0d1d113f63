// The LZ77 + static Huffman decoder shared by ARJ (methods 1 to 3), LHA
// (-lh4- to -lh7-) and ZOO (method 2), with the pieces the smaller decoders
// of these formats share: the most-significant-bit-first reader and an
// output window whose history size and initial contents are the format's.
//
// Like the ZIP decoders, these know nothing of files, CRCs or progress.
#pragma once

#include "archive/InflateIO.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Reads bits most significant first. Past the end of the input it delivers
// zero bits, so a decoder may look ahead freely; Overrun() tells when a bit
// beyond the end has actually been consumed.
class TMsbBitInput {
public:
    static constexpr size_t BufferSize = 32768;

    explicit TMsbBitInput(TDecodeSource& source);

    // Makes at least count bits (at most 32) readable.
    void Need(unsigned count) {
        if (m_count < count) Fill();
    }
    // The next count bits (1..32) without consuming them; Need(count) first.
    uint32_t Peek(unsigned count) const {
        return static_cast<uint32_t>(m_bits >> (m_count - count)) &
               static_cast<uint32_t>((uint64_t(1) << count) - 1);
    }
    void Drop(unsigned count) { m_count -= count; }
    uint32_t Get(unsigned count) {
        if (count == 0) return 0;
        Need(count);
        const uint32_t v = Peek(count);
        Drop(count);
        return v;
    }
    bool Overrun() const { return m_count < m_padding; }

private:
    void Fill();

    TDecodeSource& m_source;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;
    uint64_t m_bits = 0; // the readable bits are the low m_count ones
    unsigned m_count = 0;
    unsigned m_padding = 0; // zero bits fed past the end, among the m_count
    bool m_ended = false;
};

// Output with a history of a given size. The history starts filled with
// one byte value, so a reference before the first byte reads that value
// (spaces for LHA's -lh1-, zeros elsewhere). Bytes go to the sink in large
// chunks.
class TLzOutput {
public:
    static constexpr size_t Chunk = 65536;

    TLzOutput(TDecodeSink& sink, size_t history, uint8_t fill);

    bool Put(uint8_t byte) {
        if (m_pos == m_limit && !Flush()) return false;
        m_buf[m_pos++] = byte;
        return true;
    }
    // Repeats count bytes from distance back (1..history).
    bool Copy(size_t distance, size_t count);
    // Writes the bytes not yet written and keeps the history.
    bool Flush();
    // Bytes put so far.
    uint64_t Total() const { return m_flushed + (m_pos - m_history); }

private:
    TDecodeSink& m_sink;
    size_t m_history;
    size_t m_limit;
    std::unique_ptr<uint8_t[]> m_buf;
    size_t m_pos;
    uint64_t m_flushed = 0;
};

// The parameters that tell the family's variants apart.
struct TLzhParams {
    size_t DictionarySize;  // the largest distance
    unsigned PositionCodes; // number of position codes (np)
    unsigned PositionBits;  // width of the position code count (pbit)
};

constexpr TLzhParams ArjLzhParams{26624, 17, 5};
constexpr TLzhParams Lh4Params{4096, 13, 4};
constexpr TLzhParams Lh5Params{8192, 14, 4};
constexpr TLzhParams Lh6Params{32768, 16, 5};
constexpr TLzhParams Lh7Params{65536, 17, 5};
constexpr TLzhParams ZooLzhParams{8192, 14, 4};

// Decodes until unpackedSize bytes are out. A block of zero codes ends the
// data early (ZOO writes one at the end); the CRC check tells the rest.
TDecodeStatus LzhDecode(TDecodeSource& source, TDecodeSink& sink, uint64_t unpackedSize,
                        const TLzhParams& params);
