// What the GZIP lister and extractor read alike after a member's 10-byte
// header (1F 8B, method, flags, Unix time, extra flags, OS): the optional
// fields in flag order, and the header CRC that may close them.
#pragma once

#include "archive/ArcFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t GzipHeaderSize = 10;
constexpr uint8_t GzipFlagHeaderCrc = 0x02;
constexpr uint8_t GzipFlagExtra = 0x04;
constexpr uint8_t GzipFlagName = 0x08;
constexpr uint8_t GzipFlagComment = 0x10;
constexpr uint8_t GzipFlagEncrypted = 0x20;

// Steps pos past a zero-terminated field, keeping at most keep of its bytes
// in text (when given); false when the file ends first.
bool SkipGzipString(TArcFile& f, int64_t& pos, std::string* text = nullptr, size_t keep = 0);

// The header CRC (flag 0x02) at crcPos holds the low 16 bits of the CRC-32
// of every header byte from start up to it; false when it does not, or when
// it cannot be read.
bool GzipHeaderCrcHolds(TArcFile& f, int64_t start, int64_t crcPos);
