#include "archive/Extractors.h"

#include "archive/UnARC.h"
#include "archive/UnGZIP.h"
#include "archive/UnRAR.h"
#include "archive/UnTar.h"
#include "archive/UnZIP.h"

std::unique_ptr<TUnBase> NewExtractor(TArcType type) {
    if (IsZipKind(type)) return std::make_unique<TUnZIP>();
    if (type == TArcType::GZip) return std::make_unique<TUnGZIP>();
    if (type == TArcType::ARC || type == TArcType::ArcExe) return std::make_unique<TUnARC>();
    if (type == TArcType::TAR) return std::make_unique<TUnTAR>();
    if (type == TArcType::RAR || type == TArcType::RarExe) return std::make_unique<TUnRAR>();
    return nullptr;
}
