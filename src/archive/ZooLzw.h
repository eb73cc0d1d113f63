// ZOO method 1: LZW with codes of 9 to 13 bits read least significant bit
// first; 256 clears the table, 257 ends the data, new codes start at 258.
#pragma once

#include "archive/InflateIO.h"

// Decodes until the end code; the output is cut at unpackedSize bytes.
TDecodeStatus ZooLzwDecode(TDecodeSource& source, TDecodeSink& sink, uint64_t unpackedSize);
