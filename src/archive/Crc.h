// The two checksums of the archive formats: CRC-32 as in ZIP (reflected
// 0xEDB88320; also ARJ, RAR, GZIP, HA) and CRC-16 (reflected 0xA001; ARC,
// LHA, ZOO). Both registers are updated byte by byte through a 256-entry
// table; the tables are built at compile time, so no "build the table"
// step can be forgotten.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t Crc32Start = 0xFFFFFFFFu;

// Feeds bytes into a CRC-32 register (start with Crc32Start; the stored
// value is the register inverted).
uint32_t UpdateCrc32(uint32_t crc, const void* data, size_t count);
// CRC-32 of a whole buffer, inverted: the value archives store.
uint32_t Crc32(const void* data, size_t count);

// Feeds bytes into a CRC-16 register (ARC, LHA and ZOO start at 0).
uint16_t UpdateCrc16(uint16_t crc, const void* data, size_t count);
uint16_t Crc16(const void* data, size_t count);

const uint32_t* Crc32Table();
const uint16_t* Crc16Table();
