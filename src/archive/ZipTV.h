// The archive lister: walks the headers of an archive of any detected kind
// and reports each member matching FileSpec through OnRead, without
// decompressing anything. The scanner catalogues archive contents with it.
//
// Every walk moves strictly forward, stops at the end of the file and
// caps the member count: damaged or hostile headers end in an error or a
// shorter listing, never in a hang.
#pragma once

#include "archive/ArcBase.h"

#include <algorithm>
#include <memory>

class TZipTV;

using TOnRead = std::function<void(TZipTV& sender, int64_t offset, int filenum)>;
using TOnTotals = std::function<void(TZipTV& sender, int numFiles)>;
using TZipTVNotify = std::function<void(TZipTV& sender)>;

// One header walker per format family; see ListFormats.h.
class TListFormat;

class TZipTV : public TZipCommon {
public:
    TZipTV();
    ~TZipTV() override;

    // Lists the archive. Errors go through RaiseError (E_RAISE).
    void Activate();
    // Takes name as ArchiveFile and lists it, as SetArchiveFile and Activate
    // do, through one open file: the detection reads the signatures through
    // the handle that the walk then uses. A name that does not exist lists
    // nothing. folderFd: a handle of the folder that holds the file (see
    // TArcFile::Open).
    void ListArchive(const std::string& name, int folderFd = AT_FDCWD);
    // The kind's header size and what comes before the first member.
    void InitRead();
    // Reads the header at CurrentPos, reports it when it matches and moves
    // CurrentPos to the next header (or to EndPos when the walk ends).
    void ProcessHeader();

    TOnRead OnRead;
    TZipTVNotify OnReadBegin;
    TZipTVNotify OnReadEnd;
    TOnTotals OnTotals;

    // Entry fields, valid inside OnRead. Sizes are 64-bit (ZIP64, TAR, RAR
    // 5); the catalog saturates them where it keeps 32 bits.
    uint64_t PackedSize = 0;
    uint64_t UnpackedSize = 0;
    std::string FileComment; // empty: none
    std::string ZipComment;  // the archive comment; empty: none
    uint32_t CRC = 0;
    int CrcBits = 32; // 16 for the CRC-16 formats (ARC, PAK, LHA, ZOO)
    uint8_t Ratio = 0;
    std::string FileName; // stored path, "\" separators
    std::string MethodName;
    uint16_t MethodNumber = 0;
    TDateTime DateTime = DosEpochDateTime;
    uint8_t DeflateMode = 0;
    uint8_t VersionMadeBy = 0;
    uint8_t VersionNeeded = 0;
    uint16_t InternalAttr = 0;
    uint32_t ExternalAttr = 0;

    // Running totals of the listed members.
    int Count = 0;
    uint64_t TotalPacked = 0;
    uint64_t TotalUnpacked = 0;

    // Most members one listing reports; a header chain longer than this is
    // taken for a loop.
    static constexpr int MaxMembers = 4'000'000;

    // Used by the format walkers.
    TArcFile& Input() { return InFile; }
    // Counts, totals and fires OnRead for the current fields when FileName
    // matches FileSpec.
    void ReportMember(int64_t headerOffset);
    // The method display name for the current kind and number.
    static std::string MethodNameOf(TArcType type, uint16_t method, uint16_t zipFlags = 0);

    // Switches the walk to another volume file (ARJ volumes, the next
    // cabinet): the position may then start over.
    bool OpenVolume(const std::string& name) {
        ++m_volumeSerial;
        return OpenArchiveFile(name);
    }

private:
    void ClearEntry();
    // Activate's checks and the walk; the file is open already when isOpen.
    void List(bool isOpen);
    std::unique_ptr<TListFormat> m_format;
    int m_volumeSerial = 0; // counts volume switches: the walk's progress
};
