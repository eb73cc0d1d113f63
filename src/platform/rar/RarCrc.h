// CRC-32 (reflected 0xEDB88320) of the RAR library layer: every extracted
// byte and every header goes through it, so it folds with carry-less
// multiplication where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

// Feeds bytes into a register that starts at 0xFFFFFFFF; archives store the
// register inverted.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t n);
