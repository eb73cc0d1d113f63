/*
 * Builds the CRC-32 and CRC-16 lookup tables at compile time and runs both checksums a byte at a
 * time. For each byte, the low register byte XORed with the data byte picks the table entry. The
 * Update functions can be chained over pieces of a buffer, while the whole-buffer forms supply the
 * start value and, for CRC-32, the final inversion.
 */
#include "archive/Crc.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
        table[i] = static_cast<uint16_t>(c);
    }
    return table;
}

constexpr auto Crc32Tab = MakeCrc32Table();
constexpr auto Crc16Tab = MakeCrc16Table();

} // namespace

uint32_t UpdateCrc32(uint32_t crc, const void* data, size_t count) {
    auto p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        crc = Crc32Tab[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t Crc32(const void* data, size_t count) {
    // The inversion is applied once, at the end. Pieces fed through UpdateCrc32 must therefore be
    // inverted only after the last one; an empty buffer gives 0.
    return ~UpdateCrc32(Crc32Start, data, count);
}

uint16_t UpdateCrc16(uint16_t crc, const void* data, size_t count) {
    auto p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>(Crc16Tab[(crc ^ p[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

uint16_t Crc16(const void* data, size_t count) {
    // CRC-16 has no start value and no final inversion.
    return UpdateCrc16(0, data, count);
}

const uint32_t* Crc32Table() {
    return Crc32Tab.data();
}

const uint16_t* Crc16Table() {
    return Crc16Tab.data();
}
