// What the archive decoders (inflate, unshrink, unreduce, explode) share:
// where their bytes come from and go to, the status they end with, the
// LSB-first bit reader and the output window with its history.
//
// The decoders know nothing of files, CRCs or progress: the extractor's
// source limits the input to the member's packed bytes (decrypting and
// reporting progress on the way) and its sink writes and checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// How a decoder ended: dsOk or the archive error code of the damage found.
enum TDecodeStatus : int {
    dsOk = 0,
    // The member ends early, without an error code of its own (the CRC check
    // tells the rest): a bit sequence that matches no Shannon-Fano code.
    dsBadShannonFanoCode = 1,
    dsBadBlock = 25109,          // stored length check, block type 3
    dsBadHuffmanCode = 25110,    // a bit sequence that is no code
    dsInvalidCode = 25111,       // a code or distance that points nowhere
    dsWriteError = 25114,        // the sink refused the bytes
    dsIncompleteCodeSet = 25116, // a code that is incomplete or over-subscribed
    dsShortInput = 25135,        // the data end before the stream does
    dsBadLengths = 25140,        // counts or repeats beyond their bounds
    dsAmbiguousTree = 25192,     // a Shannon-Fano tree that cannot be built
    dsStackOverflow = 25196,     // a string longer than the code table allows
};

class TDecodeSource {
public:
    virtual ~TDecodeSource() = default;
    // Copies up to max bytes into buffer; 0 only at the end of the input.
    virtual size_t Get(uint8_t* buffer, size_t max) = 0;
};

class TDecodeSink {
public:
    virtual ~TDecodeSink() = default;
    // Takes all count bytes; false when they could not be written.
    virtual bool Put(const uint8_t* data, size_t count) = 0;
};

// Least-significant-bit-first reader over a source, for the legacy ZIP
// decoders. Past the end of the input it delivers zero bits and counts them,
// so a decoder may look ahead freely and ask Overrun() once it has consumed.
class TBitInput {
public:
    static constexpr size_t BufferSize = 32768;

    explicit TBitInput(TDecodeSource& source);

    // Makes at least count bits (at most 56) readable.
    void Need(unsigned count) {
        while (m_count < count)
            Feed();
    }
    uint64_t Peek() const { return m_bits; }
    void Drop(unsigned count) {
        m_bits >>= count;
        m_count -= count;
    }
    uint32_t Get(unsigned count) {
        Need(count);
        const uint32_t v = static_cast<uint32_t>(m_bits & ((uint64_t(1) << count) - 1));
        Drop(count);
        return v;
    }
    // True once a bit beyond the end of the input has been consumed.
    bool Overrun() const { return m_count < m_padding; }

private:
    void Feed();

    TDecodeSource& m_source;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;
    uint64_t m_bits = 0;
    unsigned m_count = 0;
    unsigned m_padding = 0; // zero bits added past the end, on top of m_bits
    bool m_ended = false;
};

// Output with a history of History bytes for back references. The history
// starts as zeros, so a reference before the first byte reads zeros (as the
// legacy ZIP methods define it). Bytes go to the sink in large chunks.
class TDecodeWindow {
public:
    static constexpr size_t History = 32768;
    static constexpr size_t Chunk = 65536;

    explicit TDecodeWindow(TDecodeSink& sink);

    bool Put(uint8_t byte) {
        if (m_pos == History + Chunk && !Flush()) return false;
        m_buf[m_pos++] = byte;
        ++m_total;
        return true;
    }
    // Repeats count bytes from distance back (1..History).
    bool Copy(size_t distance, size_t count);
    // Writes the bytes not yet written and keeps the history.
    bool Flush();
    uint64_t Total() const { return m_total; }

private:
    TDecodeSink& m_sink;
    std::unique_ptr<uint8_t[]> m_buf;
    size_t m_pos = History;
    uint64_t m_total = 0;
};
