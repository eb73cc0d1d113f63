// ZIP method 6 (imploded): Shannon-Fano codes sent as runs of bit lengths,
// a 4 KB or 8 KB window, and two or three trees (literals, lengths,
// distances). Decodes until unpackedSize bytes are out.
#pragma once

#include "archive/InflateIO.h"

// bigWindow: general flag bit 1 (8 KB); literalTree: flag bit 2 (three trees).
TDecodeStatus Explode(TDecodeSource& source, TDecodeSink& sink, uint64_t unpackedSize,
                      bool bigWindow, bool literalTree);
