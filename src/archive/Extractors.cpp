/*
 * Picks the extractor for an archive kind by testing its family in turn, and returns nullptr for
 * any kind that no test matches.
 */
#include "archive/Extractors.h"

#include "archive/UnARC.h"
#include "archive/UnARJ.h"
#include "archive/UnGZIP.h"
#include "archive/UnLHA.h"
#include "archive/UnRAR.h"
#include "archive/UnTar.h"
#include "archive/UnZIP.h"
#include "archive/UnZoo.h"

std::unique_ptr<TUnBase> NewExtractor(TArcType type) {
    if (IsZipKind(type)) return std::make_unique<TUnZIP>();
    if (type == TArcType::GZip) return std::make_unique<TUnGZIP>();
    if (IsArjKind(type)) return std::make_unique<TUnARJ>();
    if (IsLhaKind(type)) return std::make_unique<TUnLHA>();
    if (type == TArcType::ZOO) return std::make_unique<TUnZOO>();
    // Matches only ARC and ArcExe, so the PAK kinds fall through to nullptr.
    if (type == TArcType::ARC || type == TArcType::ArcExe) return std::make_unique<TUnARC>();
    if (type == TArcType::TAR) return std::make_unique<TUnTAR>();
    if (type == TArcType::RAR || type == TArcType::RarExe) return std::make_unique<TUnRAR>();
    return nullptr;
}
