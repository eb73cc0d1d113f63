#include "archive/Unshrink.h"

#include <memory>
#include <vector>

namespace {

constexpr unsigned TableSize = 8192;
constexpr unsigned Control = 256; // followed by 1 (wider codes) or 2 (partial clear)
constexpr unsigned FirstFree = 257;
constexpr unsigned MinBits = 9;
constexpr unsigned MaxBits = 13;

struct TShrinkTable {
    uint16_t Parent[TableSize];
    uint8_t Value[TableSize];
    bool Free[TableSize];
    uint8_t Stack[TableSize];
};

// Frees every entry that is no other entry's parent. Freed entries keep
// their contents: a string that is still being extended may refer to one.
void PartialClear(TShrinkTable& t) {
    std::vector<bool> hasChild(TableSize, false);
    for (unsigned c = FirstFree; c < TableSize; ++c)
        if (!t.Free[c] && t.Parent[c] >= FirstFree) hasChild[t.Parent[c]] = true;
    for (unsigned c = FirstFree; c < TableSize; ++c)
        if (!hasChild[c]) t.Free[c] = true;
}

} // namespace

TDecodeStatus Unshrink(TDecodeSource& source, TDecodeSink& sink, uint64_t unpackedSize) {
    auto table = std::make_unique<TShrinkTable>();
    TShrinkTable& t = *table;
    for (unsigned c = 0; c < TableSize; ++c) {
        t.Parent[c] = 0;
        t.Value[c] = uint8_t(c);
        t.Free[c] = c >= FirstFree;
    }
    TBitInput in(source);
    TDecodeWindow out(sink);
    unsigned bits = MinBits;
    int previous = -1;
    unsigned nextFree = FirstFree;

    while (out.Total() < unpackedSize) {
        unsigned code = in.Get(bits);
        if (in.Overrun()) return dsShortInput;
        if (code == Control) {
            const unsigned what = in.Get(bits);
            if (in.Overrun()) return dsShortInput;
            if (what == 1 && bits < MaxBits) {
                ++bits;
            } else if (what == 2) {
                PartialClear(t);
                nextFree = FirstFree;
            } else {
                return dsInvalidCode;
            }
            continue;
        }
        while (nextFree < TableSize && !t.Free[nextFree])
            ++nextFree;

        // The string of the code, last byte first, on the stack.
        size_t top = TableSize;
        unsigned walk = code;
        if (code >= FirstFree && t.Free[code]) {
            // The code being defined right now: the previous string plus its
            // own first byte.
            if (code != nextFree || previous < 0) return dsInvalidCode;
            walk = unsigned(previous);
            --top; // filled in below, once the first byte is known
        }
        while (walk >= FirstFree) {
            if (top == 0) return dsStackOverflow;
            t.Stack[--top] = t.Value[walk];
            walk = t.Parent[walk];
        }
        if (walk == Control || top == 0) return dsInvalidCode;
        t.Stack[--top] = uint8_t(walk);
        const uint8_t first = uint8_t(walk);
        if (code >= FirstFree && code == nextFree && t.Free[code]) t.Stack[TableSize - 1] = first;

        for (size_t i = top; i < TableSize && out.Total() < unpackedSize; ++i)
            if (!out.Put(t.Stack[i])) return dsWriteError;

        if (previous >= 0 && nextFree < TableSize) {
            t.Parent[nextFree] = uint16_t(previous);
            t.Value[nextFree] = first;
            t.Free[nextFree] = false;
        }
        previous = int(code);
    }
    return out.Flush() ? dsOk : dsWriteError;
}
