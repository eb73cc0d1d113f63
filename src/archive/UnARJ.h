// Extracts ARJ archives, also inside executables and over multi-volume sets
// (NAME.ARJ, NAME.A01, ...): methods 0 (stored), 1 to 3 (static Huffman)
// and 4 (fast). Each volume's part of a member is checked against its own
// CRC-32; garbled (password) members are refused.
#pragma once

#include "archive/ArcBase.h"
#include "archive/ArjHeader.h"

class TUnARJ : public TUnBase {
public:
    void ExtractFiles() override;

private:
    // Reads the header at pos: 0, or the error code that ends the walk.
    int ReadHeader(int64_t pos, TArjHeader& h);
    // Finds the main header within the first 25000 bytes from start.
    bool FindMainHeader(int64_t start, TArjHeader& main);
    // Moves to the next volume of the set and reads the member's
    // continuation header there.
    void OpenNextVolume(TArjHeader& part);

    int m_volume = 0; // 0: the first volume, n: the one named "A0n"
};
