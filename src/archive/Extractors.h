// The one table of extractors: the extractor that reads an archive kind,
// whatever its Exe or 250 variant. Extraction on demand and the arcextract
// tool both pick their component here, so a new extractor is added once.
#pragma once

#include "archive/ArcBase.h"

#include <memory>

// A new extractor for the kind, or nullptr when none reads it (CAB, HA, BH
// and PAK are listed only; kinds whose extractor is not built yet).
std::unique_ptr<TUnBase> NewExtractor(TArcType type);
