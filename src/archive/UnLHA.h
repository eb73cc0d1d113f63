// Extracts LHA/LZH archives (header levels 0, 1 and 2, also inside
// executables): -lh0- and -lz4- stored, -lh1- adaptive Huffman, -lh4- to
// -lh7- static Huffman; "-lhd-" entries are folders. Every member is
// checked against its CRC-16.
#pragma once

#include "archive/ArcBase.h"

class TUnLHA : public TUnBase {
public:
    void ExtractFiles() override;
};
