// Extracts ZIP members (stored, shrunk, reduced, imploded, deflated; also
// with traditional encryption) that match FileSpec below ExtractDir,
// walking the central directory and checking each member's CRC.
#pragma once

#include "archive/ArcBase.h"

// A warning the decoder met that the user is to see (a message box with an
// OK button in the windows): "Ambiguous Shannon-Fano decode tree
// encountered!" and "Bad Shannon-Fano code encountered in file!".
using TOnDecodeWarning = std::function<void(TUnBase& sender, const std::string& text)>;

class TUnZIP : public TUnBase {
public:
    void ExtractFiles() override;

    TOnDecodeWarning OnDecodeWarning;

private:
    // Finds a password for an encrypted member (the order: the password that
    // opened the last member, Passwords, then OnGetPassword); the keys of
    // crypt are then set for the data. False when none passes.
    bool FindPassword(const uint8_t* encryptionHeader, uint8_t check, class TZipCrypt& crypt);

    // Walks the central directory from pos up to dirEnd: for each entry, in
    // order, whether its local header and data overlap another entry's.
    std::vector<bool> FindOverlaps(int64_t pos, int64_t shift, int64_t dirStart, int64_t dirEnd);

    std::string m_password; // the password that opened the last member
};
