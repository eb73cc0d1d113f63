// Extracts TAR archives (stored data in 512-byte blocks). Besides plain
// members it understands what real tar files carry: GNU long names and long
// link names, POSIX extended (pax) headers, the ustar name prefix, base-256
// sizes, GNU and pax sparse members (written with holes), and symbolic and
// hard links. Links are created only when they stay inside ExtractDir;
// others are skipped with a notice. Folders, devices and FIFOs are passed
// over.
#pragma once

#include "archive/ArcBase.h"

class TUnTAR : public TUnBase {
public:
    void ExtractFiles() override;
};
