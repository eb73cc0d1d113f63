/*
 * Undoes ZIP reducing. A table of follower sets is read first. Each byte is then decoded against
 * the follower set of the byte before it and fed to a small state machine. That machine turns DLE
 * escapes into either a literal DLE or a back-reference copied through TDecodeWindow.
 */
#include "archive/Unreduce.h"

#include <algorithm>

namespace {

constexpr uint8_t Dle = 144;

// Bits of an index into a follower set of n entries.
unsigned IndexBits(unsigned n) {
    // For n = 5 the loop stops at 3 bits, and n = 1 still takes 1 bit.
    unsigned bits = 1;
    while ((1u << bits) < n)
        ++bits;
    return bits;
}

} // namespace

TDecodeStatus Unreduce(TDecodeSource& source, TDecodeSink& sink, uint64_t unpackedSize,
                       int factor) {
    if (factor < 1 || factor > 4) return dsInvalidCode;
    TBitInput in(source);
    TDecodeWindow out(sink);

    uint8_t followers[256][64];
    uint8_t counts[256];
    // Sets come in order from byte 255 down to 0, each a 6-bit count (at most 63) followed by that
    // many 8-bit bytes.
    for (int c = 255; c >= 0; --c) {
        counts[c] = uint8_t(in.Get(6));
        for (unsigned i = 0; i < counts[c]; ++i)
            followers[c][i] = uint8_t(in.Get(8));
    }
    if (in.Overrun()) return dsShortInput;

    // Factor 1 keeps 7 length bits (0x7F) and factor 4 keeps 4 (0x0F); the other bits of the byte
    // after the DLE form the distance's high part.
    const unsigned lengthMask = 0x7Fu >> (factor - 1);
    unsigned last = 0;
    int state = 0;
    unsigned v = 0;
    unsigned length = 0;
    while (out.Total() < unpackedSize) {
        unsigned c;
        const unsigned n = counts[last];
        if (n == 0 || in.Get(1) == 1) {
            c = in.Get(8);
        } else {
            const unsigned index = in.Get(IndexBits(n));
            if (index >= n) return dsInvalidCode;
            c = followers[last][index];
        }
        if (in.Overrun()) return dsShortInput;
        last = c;

        switch (state) {
        case 0:
            if (c != Dle) {
                if (!out.Put(uint8_t(c))) return dsWriteError;
            } else {
                state = 1;
            }
            break;
        case 1:
            if (c == 0) {
                if (!out.Put(Dle)) return dsWriteError;
                state = 0;
            } else {
                v = c;
                length = v & lengthMask;
                state = length == lengthMask ? 2 : 3;
            }
            break;
        case 2:
            length += c;
            state = 3;
            break;
        default: {
            // For factor 2 and v = 0xC5, 0xC5 >> 6 = 3, so distance = 768 + c + 1.
            const size_t distance = ((v >> (8 - factor)) << 8) + c + 1;
            // The copy is clipped so the output never passes unpackedSize.
            const uint64_t count = std::min<uint64_t>(length + 3, unpackedSize - out.Total());
            if (!out.Copy(distance, size_t(count))) return dsWriteError;
            state = 0;
        }
        }
    }
    return out.Flush() ? dsOk : dsWriteError;
}
