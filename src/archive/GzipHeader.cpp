/*
 * Helpers for the optional fields that follow a GZIP member header: one steps over a
 * zero-terminated string, and the other checks the 16-bit header CRC against every header byte
 * before it.
 */
#include "archive/GzipHeader.h"

#include "archive/Crc.h"

#include <algorithm>

bool SkipGzipString(TArcFile& f, int64_t& pos, std::string* text, size_t keep) {
    uint8_t buf[256];
    for (;;) {
        const size_t n = f.ReadAt(pos, buf, sizeof buf);
        // When the file ends first, pos has already moved past every byte that was read.
        if (n == 0) return false;
        for (size_t i = 0; i < n; ++i) {
            if (buf[i] == 0) {
                pos += int64_t(i) + 1;
                return true;
            }
            if (text && text->size() < keep) *text += char(buf[i]);
        }
        pos += int64_t(n);
    }
}

bool GzipHeaderCrcHolds(TArcFile& f, int64_t start, int64_t crcPos) {
    uint8_t buf[4096];
    uint32_t crc = Crc32Start;
    for (int64_t at = start; at < crcPos;) {
        const size_t want = size_t(std::min<int64_t>(int64_t(sizeof buf), crcPos - at));
        if (!f.ReadExact(at, buf, want)) return false;
        crc = UpdateCrc32(crc, buf, want);
        at += int64_t(want);
    }
    uint8_t stored[2];
    if (!f.ReadExact(crcPos, stored, 2)) return false;
    // The stored value is little-endian and holds the low half of the inverted CRC-32.
    return uint16_t(~crc & 0xFFFF) == uint16_t(stored[0] | (stored[1] << 8));
}
