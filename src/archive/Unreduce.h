// ZIP methods 2 to 5 (reduced with compression factor 1 to 4): bytes coded
// through per-byte follower sets, then expanded by a run/distance escape
// (DLE = 144). Decodes until unpackedSize bytes are out.
#pragma once

#include "archive/InflateIO.h"

TDecodeStatus Unreduce(TDecodeSource& source, TDecodeSink& sink, uint64_t unpackedSize, int factor);
