// Extracts TAR archives (stored data in 512-byte blocks). Besides plain
// members it understands what real tar files carry: GNU long names and long
// link names, POSIX extended (pax) headers, the ustar name prefix, base-256
// sizes, GNU and pax sparse members (written with holes), and symbolic and
// hard links. A link is created only when it stays inside ExtractDir, judged
// by where it really leads through the links already there; others are
// skipped with a notice naming them. Folders are passed over; devices and
// FIFOs too, each with a notice naming it.
#pragma once

#include "archive/ArcBase.h"

class TUnTAR : public TUnBase {
public:
    void ExtractFiles() override;
};
