#include "archive/LzhDecoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

TMsbBitInput::TMsbBitInput(TDecodeSource& source)
    : m_source(source), m_buffer(new uint8_t[BufferSize]) {}

void TMsbBitInput::Fill() {
    while (m_count <= 56) {
        if (m_pos == m_end && !m_ended) {
            m_end = m_source.Get(m_buffer.get(), BufferSize);
            m_pos = 0;
            m_ended = m_end == 0;
        }
        if (m_pos < m_end) {
            m_bits = (m_bits << 8) | m_buffer[m_pos++];
        } else {
            m_bits <<= 8;
            m_padding += 8;
        }
        m_count += 8;
    }
}

TLzOutput::TLzOutput(TDecodeSink& sink, size_t history, uint8_t fill)
    : m_sink(sink), m_history(history), m_limit(history + Chunk),
      m_buf(new uint8_t[history + Chunk]), m_pos(history) {
    std::memset(m_buf.get(), fill, history);
}

bool TLzOutput::Copy(size_t distance, size_t count) {
    while (count > 0) {
        if (m_pos == m_limit && !Flush()) return false;
        // m_pos never drops below the history size, so the source stays
        // inside the buffer.
        const size_t n = std::min(count, m_limit - m_pos);
        uint8_t* out = m_buf.get() + m_pos;
        const uint8_t* from = out - distance;
        if (distance >= n) {
            std::memcpy(out, from, n);
        } else {
            for (size_t i = 0; i < n; ++i)
                out[i] = from[i];
        }
        m_pos += n;
        count -= n;
    }
    return true;
}

bool TLzOutput::Flush() {
    if (m_pos == m_history) return true;
    if (!m_sink.Put(m_buf.get() + m_history, m_pos - m_history)) return false;
    m_flushed += m_pos - m_history;
    std::memmove(m_buf.get(), m_buf.get() + m_pos - m_history, m_history);
    m_pos = m_history;
    return true;
}

namespace {

constexpr unsigned MaxCodeLength = 16;
constexpr unsigned LiteralCodes = 510; // 256 literals and match lengths 3..256
constexpr unsigned LengthCodeBits = 9;
constexpr unsigned LengthCodes = 19; // the code lengths' own code
constexpr unsigned LengthCodeCountBits = 5;
constexpr unsigned MaxPositionCodes = 17;
constexpr unsigned MatchBase = 253; // code c >= 256 is a match of c - 253 bytes

// A canonical Huffman code read most significant bit first: codes of the
// same length are consecutive and ordered by symbol. Short codes are found
// in one table look-up, longer ones by comparing against each length's
// range.
class TLzhCode {
public:
    explicit TLzhCode(unsigned tableBits)
        : m_tableBits(tableBits), m_table(size_t(1) << tableBits) {}

    // A code with one symbol and no bits.
    void SetSingle(unsigned symbol) {
        m_single = true;
        m_singleSymbol = symbol;
    }

    // Builds the code from the symbols' lengths (0: unused). False when the
    // lengths do not make a complete code. A code without any symbol is
    // accepted (the encoders write one when a block has no matches) and
    // fails only when a symbol is read from it.
    bool Build(const uint8_t* lengths, unsigned count) {
        m_single = false;
        unsigned perLength[MaxCodeLength + 1] = {};
        for (unsigned i = 0; i < count; ++i) {
            if (lengths[i] > MaxCodeLength) return false;
            ++perLength[lengths[i]];
        }
        perLength[0] = 0;
        uint32_t start = 0; // left-aligned to 16 bits
        unsigned offset = 0;
        for (unsigned len = 1; len <= MaxCodeLength; ++len) {
            m_start[len] = start;
            m_offset[len] = offset;
            m_count[len] = perLength[len];
            start += perLength[len] << (MaxCodeLength - len);
            offset += perLength[len];
        }
        m_start[MaxCodeLength + 1] = start;
        if (start != 0 && start != (1u << MaxCodeLength)) return false;
        // Symbols in code order.
        m_sorted.resize(offset);
        unsigned next[MaxCodeLength + 1];
        std::copy(std::begin(m_offset), std::end(m_offset), next);
        for (unsigned i = 0; i < count; ++i)
            if (lengths[i] != 0) m_sorted[next[lengths[i]]++] = static_cast<uint16_t>(i);
        std::fill(m_table.begin(), m_table.end(), Slow);
        for (unsigned len = 1; len <= m_tableBits; ++len) {
            const unsigned span = 1u << (m_tableBits - len);
            uint32_t entry = m_start[len] >> (MaxCodeLength - m_tableBits);
            for (unsigned k = 0; k < m_count[len]; ++k) {
                const uint16_t value =
                    static_cast<uint16_t>((m_sorted[m_offset[len] + k] << 5) | len);
                std::fill_n(m_table.begin() + entry, span, value);
                entry += span;
            }
        }
        return true;
    }

    // Reads one symbol; -1 when the bits are no code.
    int Decode(TMsbBitInput& in) const {
        if (m_single) return int(m_singleSymbol);
        in.Need(MaxCodeLength);
        const uint16_t e = m_table[in.Peek(m_tableBits)];
        if (e != Slow) {
            in.Drop(e & 31);
            return e >> 5;
        }
        const uint32_t code = in.Peek(MaxCodeLength);
        for (unsigned len = m_tableBits + 1; len <= MaxCodeLength; ++len) {
            const uint32_t end = m_start[len] + (m_count[len] << (MaxCodeLength - len));
            if (code < end) {
                if (code < m_start[len]) return -1;
                in.Drop(len);
                return m_sorted[m_offset[len] + ((code - m_start[len]) >> (MaxCodeLength - len))];
            }
        }
        return -1;
    }

private:
    static constexpr uint16_t Slow = 0xFFFF;
    unsigned m_tableBits;
    std::vector<uint16_t> m_table; // symbol << 5 | length, or Slow
    std::vector<uint16_t> m_sorted;
    uint32_t m_start[MaxCodeLength + 2] = {};
    unsigned m_offset[MaxCodeLength + 1] = {};
    uint32_t m_count[MaxCodeLength + 1] = {};
    bool m_single = false;
    unsigned m_singleSymbol = 0;
};

class TLzhDecoder {
public:
    TLzhDecoder(TDecodeSource& source, TDecodeSink& sink, const TLzhParams& params)
        : m_in(source), m_out(sink, params.DictionarySize, 0), m_params(params) {}

    TDecodeStatus Run(uint64_t size) {
        uint64_t done = 0;
        uint32_t blockLeft = 0;
        while (done < size) {
            if (blockLeft == 0) {
                if (m_in.Overrun()) return dsShortInput;
                blockLeft = m_in.Get(16);
                if (blockLeft == 0) break;
                const TDecodeStatus s = ReadTables();
                if (m_in.Overrun()) return dsShortInput; // tables cut short read as zeros
                if (s != dsOk) return s;
            }
            --blockLeft;
            const int c = m_literals.Decode(m_in);
            if (c < 0) return dsBadHuffmanCode;
            if (c < 256) {
                if (!m_out.Put(static_cast<uint8_t>(c))) return dsWriteError;
                ++done;
                if (m_in.Overrun()) return dsShortInput;
                continue;
            }
            int p = m_positions.Decode(m_in);
            if (p < 0) return dsBadHuffmanCode;
            size_t distance =
                p <= 1 ? size_t(p) : (size_t(1) << (p - 1)) + m_in.Get(unsigned(p - 1));
            ++distance;
            if (distance > m_params.DictionarySize) return dsInvalidCode;
            const uint64_t length = std::min<uint64_t>(uint64_t(c) - MatchBase, size - done);
            if (!m_out.Copy(distance, size_t(length))) return dsWriteError;
            done += length;
            // Past the end of the input only zeros come: stop decoding them.
            if (m_in.Overrun()) return dsShortInput;
        }
        if (!m_out.Flush()) return dsWriteError;
        if (m_in.Overrun()) return dsShortInput;
        return dsOk;
    }

private:
    // Lengths of the code-length code or of the position code: a count,
    // then 3-bit lengths where 7 is followed by a run of 1 bits that each
    // add one; with special set, a 2-bit run of zero lengths follows the
    // third length.
    TDecodeStatus ReadShortLengths(unsigned symbols, unsigned countBits, bool special,
                                   TLzhCode& code) {
        const unsigned n = m_in.Get(countBits);
        if (n == 0) {
            const unsigned symbol = m_in.Get(countBits);
            if (symbol >= symbols) return dsBadHuffmanCode;
            code.SetSingle(symbol);
            return dsOk;
        }
        if (n > symbols) return dsBadHuffmanCode;
        uint8_t lengths[MaxPositionCodes > LengthCodes ? MaxPositionCodes : LengthCodes] = {};
        unsigned i = 0;
        while (i < n) {
            unsigned len = m_in.Get(3);
            if (len == 7) {
                while (m_in.Get(1) == 1) {
                    if (++len > MaxCodeLength) return dsBadHuffmanCode;
                }
            }
            lengths[i++] = static_cast<uint8_t>(len);
            if (special && i == 3) {
                unsigned zeros = m_in.Get(2);
                if (i + zeros > n) return dsBadHuffmanCode;
                while (zeros-- > 0)
                    lengths[i++] = 0;
            }
        }
        return code.Build(lengths, symbols) ? dsOk : dsBadHuffmanCode;
    }

    TDecodeStatus ReadLiteralLengths() {
        const unsigned n = m_in.Get(LengthCodeBits);
        if (n == 0) {
            const unsigned symbol = m_in.Get(LengthCodeBits);
            if (symbol >= LiteralCodes) return dsBadHuffmanCode;
            m_literals.SetSingle(symbol);
            return dsOk;
        }
        if (n > LiteralCodes) return dsBadHuffmanCode;
        uint8_t lengths[LiteralCodes] = {};
        unsigned i = 0;
        while (i < n) {
            const int c = m_lengthCode.Decode(m_in);
            if (c < 0) return dsBadHuffmanCode;
            if (c <= 2) {
                // Runs of unused symbols: 1, 3..18 or 20..531 of them.
                const unsigned run = c == 0   ? 1
                                     : c == 1 ? m_in.Get(4) + 3
                                              : m_in.Get(LengthCodeBits) + 20;
                if (i + run > n) return dsBadHuffmanCode;
                i += run; // already zero
            } else {
                lengths[i++] = static_cast<uint8_t>(c - 2);
            }
        }
        return m_literals.Build(lengths, LiteralCodes) ? dsOk : dsBadHuffmanCode;
    }

    TDecodeStatus ReadTables() {
        TDecodeStatus s = ReadShortLengths(LengthCodes, LengthCodeCountBits, true, m_lengthCode);
        if (s == dsOk) s = ReadLiteralLengths();
        if (s == dsOk)
            s = ReadShortLengths(m_params.PositionCodes, m_params.PositionBits, false, m_positions);
        return s;
    }

    TMsbBitInput m_in;
    TLzOutput m_out;
    TLzhParams m_params;
    TLzhCode m_lengthCode{8};
    TLzhCode m_literals{12};
    TLzhCode m_positions{8};
};

} // namespace

TDecodeStatus LzhDecode(TDecodeSource& source, TDecodeSink& sink, uint64_t unpackedSize,
                        const TLzhParams& params) {
    if (params.PositionCodes > MaxPositionCodes) return dsBadLengths;
    TLzhDecoder d(source, sink, params);
    return d.Run(unpackedSize);
}
