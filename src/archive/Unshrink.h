// ZIP method 1 (shrunk): LZW with codes of 9 to 13 bits, 8192 entries and
// partial clearing. Decodes until unpackedSize bytes are out.
#pragma once

#include "archive/InflateIO.h"

TDecodeStatus Unshrink(TDecodeSource& source, TDecodeSink& sink, uint64_t unpackedSize);
