// Extracts a GZIP file: the member's stored name (or the archive's name
// without its last extension) below ExtractDir, inflated, dated and CRC
// checked. Members written one after another into one file (as "cat a.gz
// b.gz" makes) all go into that one output, each checked against its own CRC.
#pragma once

#include "archive/ArcBase.h"

class TUnGZIP : public TUnBase {
public:
    void ExtractFiles() override;
};
