/*
 * Stands in for the system drive service in tests: constructing one installs it, and destroying it
 * restores the real service. Every call finds its drive by root through Get and fails for a root
 * it does not know. Outcomes come from each drive's fields, and the counters and the Ejected and
 * SerialsWritten records keep what happened.
 */
#include "platform/FakeDrives.h"

#include <algorithm>

TFakeDriveService::TFakeDriveService() {
    SetDriveService(this);
}

TFakeDriveService::~TFakeDriveService() {
    SetDriveService(nullptr);
}

TFakeDrive& TFakeDriveService::Add(const QString& root, TDriveKind kind, uint8_t mediaType) {
    // emplace_back on a deque keeps earlier elements in place, so the references Add hands out
    // stay valid.
    TFakeDrive& d = m_drives.emplace_back();
    d.Drive.Root = root;
    d.Drive.Kind = kind;
    // Names come from the count after adding: the first drive is /dev/fake1 with id 99:1.
    d.Drive.Device = QStringLiteral("/dev/fake%1").arg(m_drives.size());
    d.Drive.DeviceId = QStringLiteral("99:%1").arg(m_drives.size());
    d.Drive.FsType = QStringLiteral("vfat");
    d.Drive.FileSystem = QStringLiteral("FAT");
    d.MediaType = mediaType;
    // 512-byte blocks, 1000 in all and 400 free, with names up to 255 bytes.
    d.Space = {512, 1000, 400, 255};
    return d;
}

void TFakeDriveService::Remove(const QString& root) {
    std::erase_if(m_drives, [&](const TFakeDrive& d) { return d.Drive.Root == root; });
}

TFakeDrive* TFakeDriveService::Get(const QString& root) {
    for (TFakeDrive& d : m_drives)
        if (d.Drive.Root == root) return &d;
    return nullptr;
}

std::vector<TDrive> TFakeDriveService::List() {
    std::vector<TDrive> out;
    for (const TFakeDrive& d : m_drives)
        out.push_back(d.Drive);
    std::sort(out.begin(), out.end(),
              [](const TDrive& a, const TDrive& b) { return a.Root < b.Root; });
    return out;
}

uint8_t TFakeDriveService::ProbeMediaType(const TDrive& drive) {
    ++ProbeCount;
    const TFakeDrive* d = Get(drive.Root);
    return d ? d->MediaType : 255;
}

bool TFakeDriveService::QuerySpace(const TDrive& drive, TDriveSpace& space) {
    ++QueryCount;
    const TFakeDrive* d = Get(drive.Root);
    if (!d) return false;
    bool ready = d->Ready;
    // For a known drive, each call takes one queued state. With {false, false} queued, two calls
    // fail before Ready answers.
    if (!ReadySequence.empty()) {
        ready = ReadySequence.front();
        ReadySequence.pop_front();
    }
    if (ready) space = d->Space;
    return ready;
}

bool TFakeDriveService::Eject(const TDrive& drive, QString* reason) {
    const TFakeDrive* d = Get(drive.Root);
    if (!d || !d->CanEject) {
        if (reason) *reason = d ? d->FailReason : QStringLiteral("no such drive");
        return false;
    }
    Ejected.push_back(drive.Root);
    return true;
}

bool TFakeDriveService::WriteVolumeSerial(const TDrive& drive, uint32_t serial, QString* reason) {
    TFakeDrive* d = Get(drive.Root);
    if (!d || !d->CanWriteSerial) {
        if (reason) *reason = d ? d->FailReason : QStringLiteral("no such drive");
        return false;
    }
    // The serial is stored on the drive, so later List calls return it.
    d->Drive.Serial = serial;
    SerialsWritten.emplace_back(drive.Root, serial);
    return true;
}
