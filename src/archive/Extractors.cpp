#include "archive/Extractors.h"

#include "archive/UnGZIP.h"
#include "archive/UnZIP.h"

std::unique_ptr<TUnBase> NewExtractor(TArcType type) {
    if (IsZipKind(type)) return std::make_unique<TUnZIP>();
    if (type == TArcType::GZip) return std::make_unique<TUnGZIP>();
    return nullptr;
}
