// ARJ method 4: LZ77 without Huffman coding. Match lengths and distances
// are sent in classes announced by a run of 1 bits (lengths of 0 to 7 extra
// bits, distances of 9 to 13), inside a 26624-byte dictionary.
#pragma once

#include "archive/InflateIO.h"

TDecodeStatus ArjFastDecode(TDecodeSource& source, TDecodeSink& sink, uint64_t unpackedSize);
