#include "archive/ArjFast.h"

#include "archive/LzhDecoder.h"

#include <algorithm>

namespace {

constexpr size_t Dictionary = 26624;

// A run of 1 bits (at most last - first of them) picks the class; the class
// of width w adds 2^first + ... + 2^(w-1) to the w bits that follow.
uint32_t ReadClass(TMsbBitInput& in, unsigned first, unsigned last) {
    uint32_t plus = 0;
    unsigned width = first;
    for (; width < last; ++width) {
        if (in.Get(1) == 0) break;
        plus += 1u << width;
    }
    return plus + in.Get(width);
}

} // namespace

TDecodeStatus ArjFastDecode(TDecodeSource& source, TDecodeSink& sink, uint64_t unpackedSize) {
    TMsbBitInput in(source);
    TLzOutput out(sink, Dictionary, 0);
    uint64_t done = 0;
    while (done < unpackedSize) {
        const uint32_t len = ReadClass(in, 0, 7);
        if (len == 0) {
            if (!out.Put(static_cast<uint8_t>(in.Get(8)))) return dsWriteError;
            ++done;
        } else {
            const size_t distance = ReadClass(in, 9, 13) + 1;
            if (distance > Dictionary) return dsInvalidCode;
            const uint64_t count = std::min<uint64_t>(len + 2, unpackedSize - done);
            if (!out.Copy(distance, size_t(count))) return dsWriteError;
            done += count;
        }
        // Past the end of the input only zeros come: stop decoding them.
        if (in.Overrun()) return dsShortInput;
    }
    if (!out.Flush()) return dsWriteError;
    return in.Overrun() ? dsShortInput : dsOk;
}
