#include "archive/Lzhuf.h"

#include "archive/LzhDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr size_t Ring = 4096;
constexpr unsigned Symbols = 314;           // 256 literals + 58 match lengths
constexpr unsigned Nodes = Symbols * 2 - 1; // 627
constexpr unsigned Root = Nodes - 1;
constexpr unsigned MaxFrequency = 0x8000;
constexpr unsigned MatchBase = 253; // symbol c >= 256: c - 253 bytes

// The fixed code of a position's upper 6 bits, indexed by the next 8 bits
// of input: the upper part and the code's length (3 to 8 bits). Codes are
// canonical: 1 of length 3, 3 of 4, 8 of 5, 12 of 6, 24 of 7, 16 of 8.
struct TPositionTable {
    std::array<uint8_t, 256> Upper{};
    std::array<uint8_t, 256> Length{};
    constexpr TPositionTable() {
        constexpr unsigned perLength[9] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
        unsigned entry = 0, upper = 0;
        for (unsigned len = 3; len <= 8; ++len) {
            for (unsigned k = 0; k < perLength[len]; ++k, ++upper) {
                for (unsigned n = 0; n < (1u << (8 - len)); ++n, ++entry) {
                    Upper[entry] = static_cast<uint8_t>(upper);
                    Length[entry] = static_cast<uint8_t>(len);
                }
            }
        }
    }
};
constexpr TPositionTable Positions;

// The adaptive tree: leaves are nodes whose child is Nodes + symbol;
// siblings sit side by side and frequencies stay in ascending order.
class TAdaptiveTree {
public:
    TAdaptiveTree() {
        for (unsigned i = 0; i < Symbols; ++i) {
            m_freq[i] = 1;
            m_child[i] = static_cast<uint16_t>(i + Nodes);
            m_parent[i + Nodes] = static_cast<uint16_t>(i);
        }
        for (unsigned i = 0, j = Symbols; j <= Root; i += 2, ++j) {
            m_freq[j] = m_freq[i] + m_freq[i + 1];
            m_child[j] = static_cast<uint16_t>(i);
            m_parent[i] = m_parent[i + 1] = static_cast<uint16_t>(j);
        }
        m_freq[Nodes] = 0xFFFF; // a guard above every real frequency
        m_parent[Root] = 0;
    }

    unsigned Decode(TMsbBitInput& in) {
        unsigned c = m_child[Root];
        while (c < Nodes) {
            c += in.Get(1);
            c = m_child[c];
        }
        c -= Nodes;
        Update(c);
        return c;
    }

private:
    // Halves the frequencies and rebuilds the tree from the leaves.
    void Rebuild() {
        unsigned j = 0;
        for (unsigned i = 0; i < Nodes; ++i) {
            if (m_child[i] >= Nodes) {
                m_freq[j] = (m_freq[i] + 1) / 2;
                m_child[j] = m_child[i];
                ++j;
            }
        }
        for (unsigned i = 0, n = Symbols; n < Nodes; i += 2, ++n) {
            const unsigned f = m_freq[i] + m_freq[i + 1];
            unsigned k = n;
            while (k > 0 && f < m_freq[k - 1])
                --k;
            std::memmove(&m_freq[k + 1], &m_freq[k], (n - k) * sizeof m_freq[0]);
            m_freq[k] = f;
            std::memmove(&m_child[k + 1], &m_child[k], (n - k) * sizeof m_child[0]);
            m_child[k] = static_cast<uint16_t>(i);
        }
        for (unsigned i = 0; i < Nodes; ++i) {
            const unsigned k = m_child[i];
            if (k >= Nodes)
                m_parent[k] = static_cast<uint16_t>(i);
            else
                m_parent[k] = m_parent[k + 1] = static_cast<uint16_t>(i);
        }
    }

    void Update(unsigned symbol) {
        if (m_freq[Root] == MaxFrequency) Rebuild();
        unsigned c = m_parent[symbol + Nodes];
        do {
            const unsigned f = ++m_freq[c];
            unsigned l = c + 1;
            if (f > m_freq[l]) {
                // Swap the node with the last one of lower frequency.
                while (f > m_freq[++l]) {
                }
                --l;
                m_freq[c] = m_freq[l];
                m_freq[l] = f;
                const unsigned i = m_child[c];
                m_parent[i] = static_cast<uint16_t>(l);
                if (i < Nodes) m_parent[i + 1] = static_cast<uint16_t>(l);
                const unsigned j = m_child[l];
                m_child[l] = static_cast<uint16_t>(i);
                m_parent[j] = static_cast<uint16_t>(c);
                if (j < Nodes) m_parent[j + 1] = static_cast<uint16_t>(c);
                m_child[c] = static_cast<uint16_t>(j);
                c = l;
            }
            c = m_parent[c];
        } while (c != 0);
    }

    unsigned m_freq[Nodes + 1];
    uint16_t m_parent[Nodes + Symbols];
    uint16_t m_child[Nodes];
};

} // namespace

TDecodeStatus LzhufDecode(TDecodeSource& source, TDecodeSink& sink, uint64_t unpackedSize) {
    TMsbBitInput in(source);
    TLzOutput out(sink, Ring, ' ');
    TAdaptiveTree tree;
    uint64_t done = 0;
    while (done < unpackedSize) {
        const unsigned c = tree.Decode(in);
        if (c < 256) {
            if (!out.Put(static_cast<uint8_t>(c))) return dsWriteError;
            ++done;
        } else {
            // The position's upper 6 bits by a fixed code, then its lower 6 bits.
            in.Need(14);
            const unsigned first = in.Peek(8);
            const unsigned len = Positions.Length[first];
            const size_t position =
                (size_t(Positions.Upper[first]) << 6) | (in.Peek(len + 6) & 0x3F);
            in.Drop(len + 6);
            const uint64_t count = std::min<uint64_t>(c - MatchBase, unpackedSize - done);
            if (!out.Copy(position + 1, size_t(count))) return dsWriteError;
            done += count;
        }
        // Past the end of the input only zeros come: stop decoding them.
        if (in.Overrun()) return dsShortInput;
    }
    if (!out.Flush()) return dsWriteError;
    return dsOk;
}
