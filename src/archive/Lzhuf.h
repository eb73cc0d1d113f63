// LHA's -lh1-: LZ77 in a 4096-byte ring of spaces, with an adaptive Huffman
// code for literals and match lengths (314 symbols: 256 literals, lengths 3
// to 60) and a fixed code for the upper 6 bits of match positions.
#pragma once

#include "archive/InflateIO.h"

TDecodeStatus LzhufDecode(TDecodeSource& source, TDecodeSink& sink, uint64_t unpackedSize);
