// Extracts ARC archives: stored (old and new header), packed (run-length),
// squeezed (Huffman), crunched (12-bit LZW with the old or the newer
// hashed table, and the dynamic 9-12 bit form) and squashed (9-13 bit
// LZW). PAK archives, and PAK's own methods inside an ARC archive, are
// refused. Each member's output is checked against its CRC-16.
#pragma once

#include "archive/ArcBase.h"

#include <cstdint>
#include <functional>
#include <vector>

class TUnARC : public TUnBase {
public:
    void ExtractFiles() override;
};

// The ARC decoders on their own, for the extractor and for tests: read
// fills a buffer with the member's next packed bytes (0 at their end),
// write takes decoded bytes (false stops with 25114). Throws E_RAISE with
// the error code on damaged data. Returns the CRC-16 of the output.
using TArcRead = std::function<size_t(uint8_t* buffer, size_t max)>;
using TArcWrite = std::function<bool(const uint8_t* data, size_t count)>;
uint16_t DecodeArcMember(int method, const TArcRead& read, const TArcWrite& write);
// True for the methods DecodeArcMember reads (1 to 9).
bool ArcMethodSupported(int method);
// Methods 20 to 29 are information records of later versions, not members.
// Any other method names a member, one that may not be decoded here.
constexpr bool IsArcInfoRecord(int method) {
    return method >= 20 && method <= 29;
}
