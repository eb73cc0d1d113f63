// A drive service for tests: drives, their space and the outcome of eject
// and serial writing are set by the test; calls are counted.
//
//     TFakeDriveService drives;            // installs itself
//     auto& d = drives.Add("/media/stick", TDriveKind::Removable, 13);
//     d.Drive.Label = "MY DISK";
#pragma once

#include "platform/Drives.h"

#include <deque>

struct TFakeDrive {
    TDrive Drive;
    uint8_t MediaType = 5; // what ProbeMediaType answers
    bool Ready = true;     // false: QuerySpace fails
    TDriveSpace Space;
    bool CanEject = true;
    bool CanWriteSerial = true;
    QString FailReason = QStringLiteral("Permission denied");
};

class TFakeDriveService final : public TDriveService {
public:
    TFakeDriveService();
    ~TFakeDriveService() override;

    // Adds a drive; the reference stays valid until a drive is removed.
    TFakeDrive& Add(const QString& root, TDriveKind kind, uint8_t mediaType = 5);
    void Remove(const QString& root);
    TFakeDrive* Get(const QString& root);

    int ProbeCount = 0;
    int QueryCount = 0;
    // Ready states that QuerySpace reports before falling back to Ready
    // (a drive that becomes ready after some retries).
    std::deque<bool> ReadySequence;
    std::vector<QString> Ejected;
    std::vector<std::pair<QString, uint32_t>> SerialsWritten;

    std::vector<TDrive> List() override;
    uint8_t ProbeMediaType(const TDrive& drive) override;
    bool QuerySpace(const TDrive& drive, TDriveSpace& space) override;
    bool Eject(const TDrive& drive, QString* reason) override;
    bool WriteVolumeSerial(const TDrive& drive, uint32_t serial, QString* reason) override;

private:
    std::deque<TFakeDrive> m_drives;
};
