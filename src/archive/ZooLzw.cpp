/*
 * Decodes ZOO's LZW data into a sink through one heap-allocated decoder object whose tables span
 * the whole 13-bit code space. Run reads codes through TBits and expands each one by following its
 * prefix chain onto a stack. It writes the bytes out in reverse stack order into a 64 KiB buffer
 * that is flushed to the sink. It then defines one table entry per code, except for the first code
 * after a start or a clear, and the code width grows as the table fills.
 */
#include "archive/ZooLzw.h"

#include <memory>

namespace {

constexpr unsigned ClearCode = 256;
constexpr unsigned EndCode = 257;
constexpr unsigned FirstFree = 258;
constexpr unsigned MaxBits = 13;
constexpr unsigned TableSize = 1u << MaxBits;
constexpr size_t OutChunk = 65536;

class TZooLzw {
public:
    TZooLzw(TDecodeSource& source, TDecodeSink& sink, uint64_t size)
        : m_in(source), m_sink(sink), m_size(size), m_buf(new uint8_t[OutChunk]) {}

    TDecodeStatus Run() {
        Clear();
        // NoCode marks the state after the start or a clear: the next code must then be a literal,
        // and it defines no entry.
        unsigned old = NoCode;
        uint8_t lastFirst = 0; // first byte of the previous string
        for (;;) {
            unsigned code = m_in.Get(m_bits);
            if (m_in.Overrun()) return dsShortInput;
            if (code == EndCode) break;
            if (code == ClearCode) {
                Clear();
                old = NoCode;
                continue;
            }
            const unsigned incoming = code;
            unsigned sp = 0;
            if (old == NoCode) {
                if (code > 255) return dsInvalidCode;
            } else if (code >= m_free) {
                // The string being defined: the previous one plus its first byte.
                if (code > m_free || m_free >= TableSize) return dsInvalidCode;
                // The only code that may be used before it exists is m_free itself. Its string is
                // the previous string followed by that string's own first byte, which is why the
                // byte is pushed first and the chain of old is walked.
                m_stack[sp++] = lastFirst;
                code = old;
            }
            // The stack has TableSize + 1 slots, so the final literal push still fits after a
            // chain that filled TableSize entries.
            while (code > 255) {
                if (sp >= TableSize) return dsStackOverflow;
                m_stack[sp++] = m_suffix[code];
                code = m_prefix[code];
            }
            lastFirst = static_cast<uint8_t>(code);
            m_stack[sp++] = lastFirst;
            while (sp > 0)
                if (!Put(m_stack[--sp])) return dsWriteError;
            // Example: after 254 new entries m_free reaches 512, so the width becomes 10 bits and
            // m_maxCode becomes 1024. At 13 bits with a full table no entries are added, and codes
            // stay 13 bits until a clear.
            if (old != NoCode && m_free < TableSize) {
                m_prefix[m_free] = static_cast<uint16_t>(old);
                m_suffix[m_free] = lastFirst;
                if (++m_free >= m_maxCode && m_bits < MaxBits) {
                    ++m_bits;
                    m_maxCode <<= 1;
                }
            }
            old = incoming;
        }
        return FlushOut() ? dsOk : dsWriteError;
    }

private:
    static constexpr unsigned NoCode = 0xFFFF;

    // Codes come least significant bit first.
    class TBits {
    public:
        explicit TBits(TDecodeSource& source) : m_bits(source) {}
        unsigned Get(unsigned n) { return m_bits.Get(n); }
        bool Overrun() const { return m_bits.Overrun(); }

    private:
        TBitInput m_bits;
    };

    void Clear() {
        m_bits = 9;
        m_maxCode = 512;
        m_free = FirstFree;
    }

    bool Put(uint8_t b) {
        // Bytes past the stored size are dropped but reported as written, so decoding still runs
        // on to the end code.
        if (m_done >= m_size) return true; // anything past the stored size is dropped
        m_buf[m_fill++] = b;
        ++m_done;
        // The buffer goes to the sink as soon as it is full, and FlushOut at the end of Run sends
        // the rest.
        return m_fill < OutChunk || FlushOut();
    }
    bool FlushOut() {
        const bool ok = m_fill == 0 || m_sink.Put(m_buf.get(), m_fill);
        m_fill = 0;
        return ok;
    }

    TBits m_in;
    TDecodeSink& m_sink;
    uint64_t m_size;
    uint64_t m_done = 0;
    std::unique_ptr<uint8_t[]> m_buf;
    size_t m_fill = 0;
    unsigned m_bits = 9;
    unsigned m_maxCode = 512;
    unsigned m_free = FirstFree;
    uint16_t m_prefix[TableSize] = {};
    uint8_t m_suffix[TableSize] = {};
    uint8_t m_stack[TableSize + 1] = {};
};

} // namespace

TDecodeStatus ZooLzwDecode(TDecodeSource& source, TDecodeSink& sink, uint64_t unpackedSize) {
    // Heap allocation keeps the roughly 32 KiB of tables and stack off the caller's stack.
    auto d = std::make_unique<TZooLzw>(source, sink, unpackedSize);
    return d->Run();
}
