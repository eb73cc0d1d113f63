// Extracts ZOO archives: stored, LZW (method 1) and LZH (method 2)
// members, each checked against its CRC-16; deleted entries are passed by.
#pragma once

#include "archive/ArcBase.h"

class TUnZOO : public TUnBase {
public:
    void ExtractFiles() override;
};
