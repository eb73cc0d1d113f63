// The one name order of the scan: bytes compared with the ASCII letters
// folded to capitals. The tree's children and the carry-over set are
// sorted with it, and the carry-over's letter index buckets names by the
// same folded first byte, so the index and the order always agree.
#pragma once

#include <algorithm>
#include <string_view>

namespace scan {

inline unsigned char FoldByte(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

inline int CompareFolded(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = FoldByte(a[i]), y = FoldByte(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The same order, with names equal but for case ordered by their bytes:
// where case tells names apart, each name is a run of its own. One pass.
inline int CompareFoldedThenBytes(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    int bytes = 0;
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const unsigned char x = FoldByte(a[i]), y = FoldByte(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (bytes == 0)
            bytes = static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return bytes;
}

inline bool EqualsFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareFolded(a, b) == 0;
}

inline unsigned char FoldedFirstByte(std::string_view name) {
    return name.empty() ? 0 : FoldByte(name[0]);
}

} // namespace scan
