#include "core/Media.h"

namespace {

const char* const kMediaNames[16] = {
    "Floppy 5.25\" DD", "Floppy 5.25\" HD", "Floppy 3.5\" DD", "Floppy 8\" SD",
    "Floppy 8\" DD",    "Hard disk",        "Tape drive",      "Floppy 3.5\" HD",
    "Optical drive",    "Floppy 3.5\" EHD", "CD-ROM",          "Network drive",
    "RAM disk",         "Removable drive",  "iomega ZIP 100",  "iomega JAZ 1GB",
};

} // namespace

QString GetMediaTypeName(int code, uint8_t kindFlags)
{
    if (code < 0 || code > 15)
        return QStringLiteral("Unknown");
    QString name = QString::fromLatin1(kMediaNames[code]);
    if (kindFlags & kfVirtual)
        name.prepend(QLatin1String("Virtual "));
    return name;
}

bool MediaTypesCompatible(int a, int b)
{
    if (a == b)
        return true;
    auto zipOrJaz = [](int c) { return c == mtZip100 || c == mtJaz1GB; };
    return (a == mtRemovable && zipOrJaz(b)) || (b == mtRemovable && zipOrJaz(a));
}

int64_t GetDiskSpace(const TDiskRecord* disk, int kind)
{
    const bool isVirtual = disk->KindFlags & kfVirtual;
    const int64_t used = int64_t(disk->TotalClusters) - disk->FreeClusters - disk->LostClusters;
    int64_t clusters = 0;
    switch (kind) {
    case dsCapacity: clusters = isVirtual ? used : disk->TotalClusters; break;
    case dsFree: clusters = isVirtual ? 0 : disk->FreeClusters; break;
    case dsUsed: clusters = used; break;
    case dsLost: clusters = disk->LostClusters; break;
    default: clusters = 0; break;
    }
    return clusters * int64_t(disk->SectorsPerCluster) * int64_t(disk->BytesPerSector) * 10000;
}
