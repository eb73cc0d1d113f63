#include "archive/UnZIP.h"

#include "archive/Explode.h"
#include "archive/Inflate.h"
#include "archive/UnZipStreams.h"
#include "archive/Unreduce.h"
#include "archive/Unshrink.h"
#include "archive/ZipCrypt.h"
#include "archive/ZipDirectory.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <vector>

namespace {

// The end record's signature, where the directory ends.
constexpr uint32_t EndSignature = 0x06054B50;

// Central header (46 bytes). The directory may end in a digital signature
// ("PK" 05 05) before the end records.
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr uint32_t DigitalSignature = 0x05054B50;
constexpr size_t CentralSize = 46;
constexpr size_t CenVersionMade = 5; // high byte: the system that made it (3 = Unix)
constexpr size_t CenFlags = 8;
constexpr size_t CenMethod = 10;
constexpr size_t CenDosTime = 12; // time, then date
constexpr size_t CenCrc = 16;
constexpr size_t CenPacked = 20;
constexpr size_t CenUnpacked = 24;
constexpr size_t CenNameLength = 28;
constexpr size_t CenExtraLength = 30;
constexpr size_t CenCommentLength = 32;
constexpr size_t CenExternalAttr = 38;
constexpr size_t CenLocalOffset = 42;

// Local header (30 bytes).
constexpr uint32_t LocalSignature = 0x04034B50;
constexpr uint32_t LocalSignature250 = 0x50000000;
constexpr size_t LocalSize = 30;
constexpr size_t LocFlags = 6;
constexpr size_t LocDosTimeHigh = 11;
constexpr size_t LocCrcHigh = 17;
constexpr size_t LocNameLength = 26;
constexpr size_t LocExtraLength = 28;

constexpr uint16_t FlagEncrypted = 0x01;
constexpr uint16_t FlagBigWindow = 0x02;
constexpr uint16_t FlagLiteralTree = 0x04;
constexpr uint16_t FlagDataDescriptor = 0x08;

constexpr uint8_t MadeOnUnix = 3;
// The file type bits of a Unix mode (the high word of the external
// attributes of an entry made on Unix).
constexpr uint32_t UnixTypeMask = 0170000;
constexpr uint32_t UnixRegular = 0100000;

// ZIP64: the 64-bit end record's signature, where the directory ends, and
// the id of the extra field that holds a member's 64-bit sizes.
constexpr uint32_t End64Signature = 0x06064B50;
constexpr uint16_t Zip64ExtraId = 0x0001;

// A central entry's sizes and local offset: the 32-bit fields, or, for each
// that is all ones, the next 64-bit value of the ZIP64 extra field (in the
// order unpacked, packed, offset), as the lister reads them.
struct TCentralValues {
    uint64_t Unpacked = 0;
    uint64_t Packed = 0;
    uint64_t Local = 0;
};

TCentralValues CentralValues(const uint8_t* cen, const uint8_t* extra, size_t extraLength) {
    TCentralValues v{GetU32(cen + CenUnpacked), GetU32(cen + CenPacked),
                     GetU32(cen + CenLocalOffset)};
    for (size_t p = 0; p + 4 <= extraLength;) {
        const uint16_t id = GetU16(extra + p);
        const size_t size = GetU16(extra + p + 2);
        if (p + 4 + size > extraLength) break;
        if (id == Zip64ExtraId) {
            const uint8_t* d = extra + p + 4;
            size_t q = 0;
            for (uint64_t* field : {&v.Unpacked, &v.Packed, &v.Local}) {
                if (*field != 0xFFFFFFFFu) continue;
                if (q + 8 > size) break;
                *field = GetU64(d + q);
                q += 8;
            }
            break;
        }
        p += 4 + size;
    }
    // Beyond any file: such a value is damage, kept from every sum.
    constexpr uint64_t Bound = uint64_t(1) << 62;
    v.Unpacked = std::min(v.Unpacked, Bound);
    v.Packed = std::min(v.Packed, Bound);
    v.Local = std::min(v.Local, Bound);
    return v;
}

} // namespace

bool TUnZIP::FindPassword(const uint8_t* header, uint8_t check, TZipCrypt& crypt) {
    if (crypt.TryPassword(m_password, header, check)) return true;
    for (const std::string& p : Passwords)
        if (crypt.TryPassword(p, header, check)) {
            m_password = p;
            return true;
        }
    if (!OnGetPassword) {
        DoError(OutputName, "0", ArcErr::NoOnPassword);
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        std::string password;
        bool tryAgain = true;
        OnGetPassword(*this, OutputName, password, tryAgain);
        if (crypt.TryPassword(password, header, check)) {
            Passwords.insert(Passwords.begin(), password);
            m_password = password;
            return true;
        }
        DoError(OutputName, "0", ArcErr::InvalidPassword);
        if (!tryAgain) break;
    }
    DoError(OutputName, "0", ArcErr::PasswordFailed);
    return false;
}

std::vector<bool> TUnZIP::FindOverlaps(int64_t pos, int64_t shift, int64_t dirStart,
                                       int64_t dirEnd) {
    struct TSpan {
        int64_t Start, End;
        size_t Index;
    };
    std::vector<TSpan> spans;
    uint8_t cen[CentralSize];
    uint8_t loc[LocalSize];
    std::vector<uint8_t> extra;
    // Bounded by the directory's own size: every entry takes 46 bytes.
    while (pos < dirEnd && InFile.ReadExact(pos, cen, CentralSize) &&
           GetU32(cen) == CentralSignature) {
        const int64_t next = pos + int64_t(CentralSize) + GetU16(cen + CenNameLength) +
                             GetU16(cen + CenExtraLength) + GetU16(cen + CenCommentLength);
        if (next > dirEnd) break; // the extraction walk stops there too
        extra.resize(GetU16(cen + CenExtraLength));
        if (!InFile.ReadExact(pos + int64_t(CentralSize) + GetU16(cen + CenNameLength),
                              extra.data(), extra.size()))
            extra.clear();
        const TCentralValues values = CentralValues(cen, extra.data(), extra.size());
        const int64_t local = int64_t(values.Local) + shift;
        int64_t end = local + int64_t(LocalSize);
        if (InFile.ReadExact(local, loc, LocalSize))
            end +=
                GetU16(loc + LocNameLength) + GetU16(loc + LocExtraLength) + int64_t(values.Packed);
        // Data never run into the directory.
        if (dirStart > local) end = std::min(end, dirStart);
        spans.push_back({local, end, spans.size()});
        pos = next;
    }
    std::vector<bool> overlaps(spans.size());
    std::sort(spans.begin(), spans.end(),
              [](const TSpan& a, const TSpan& b) { return a.Start < b.Start; });
    // A span overlaps an earlier one when it starts before the furthest end
    // so far, and a later one when it ends after the next start.
    int64_t furthest = INT64_MIN;
    for (size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].Start < furthest) overlaps[spans[i].Index] = true;
        if (i + 1 < spans.size() && spans[i].End > spans[i + 1].Start)
            overlaps[spans[i].Index] = true;
        furthest = std::max(furthest, spans[i].End);
    }
    return overlaps;
}

void TUnZIP::ExtractFiles() {
    m_password.clear();
    BeginExtraction(IsZipKind(ArcType()));
    const std::string archive = ArchiveFile();

    // Central offsets count from the archive's start when the archive sits
    // inside an executable at the self-extracting offset.
    const int64_t sfx = (ZipSfxOffset > 0 && StartOffset - 1 == ZipSfxOffset) ? ZipSfxOffset : 0;
    TZipDirectory dir;
    const TZipDirFind found = FindZipDirectory(InFile, sfx, dir);
    if (found == TZipDirFind::NoEndRecord) RaiseError(archive, "0", ArcErr::UnknownFileType);
    if (found != TZipDirFind::Found) RaiseError(archive, "0", ArcErr::HeaderIdError);
    // Read once: the stored modes of every member are cut by it.
    const mode_t umask = ProcessUmask();
    const int64_t shift = dir.Shift;
    // The directory runs up to the end records; the walk never passes them.
    const int64_t dirEnd = dir.End;
    const uint64_t promised = dir.Promised;
    int64_t pos = dir.Start;
    uint8_t cen[CentralSize];

    // Where each member's local header and data lie. Members whose bytes
    // overlap another's are refused: a few KB of directory entries pointing
    // at one stream would otherwise write gigabytes.
    const std::vector<bool> overlaps = FindOverlaps(pos, shift, pos, dirEnd);
    size_t index = 0;
    // Entries met, against the count the end record promises: a walk that
    // stops short of it has lost members, and says so.
    uint64_t walked = 0;
    bool damaged = false;

    std::vector<uint8_t> nameBuf;
    while (pos < dirEnd && !Cancel) {
        // The directory ends where a signature or the end records begin;
        // anything else there is a damaged header, past which no member
        // can be reached. Once every chosen member has come out, that
        // damage takes nothing that was asked for: the walk just ends.
        uint8_t sig[4] = {};
        InFile.ReadAt(pos, sig, sizeof sig);
        const uint32_t signature = GetU32(sig);
        if (signature == EndSignature || signature == End64Signature ||
            signature == DigitalSignature)
            break;
        if (signature != CentralSignature || !InFile.ReadExact(pos, cen, CentralSize)) {
            if (!ChosenMembersFound()) DoError(archive, "0", ArcErr::BadFileHeader);
            damaged = true;
            break;
        }
        const size_t nameLength = GetU16(cen + CenNameLength);
        const size_t extraLength = GetU16(cen + CenExtraLength);
        const int64_t next =
            pos + int64_t(CentralSize + nameLength + extraLength) + GetU16(cen + CenCommentLength);
        // Lengths that run past the directory: where the next entry starts
        // is lost, and so is this one (the lister stops there too).
        if (next > dirEnd) {
            if (!ChosenMembersFound()) DoError(archive, "0", ArcErr::ReadError);
            damaged = true;
            break;
        }
        nameBuf.resize(nameLength + extraLength);
        if (!InFile.ReadExact(pos + int64_t(CentralSize), nameBuf.data(), nameBuf.size())) {
            if (ChosenMembersFound()) break;
            RaiseError(archive, "0", ArcErr::ReadError);
        }
        pos = next;
        ++walked;
        const bool overlapping = index < overlaps.size() && overlaps[index];
        ++index;
        const std::string stored(nameBuf.begin(), nameBuf.begin() + int64_t(nameLength));
        const TCentralValues values = CentralValues(cen, nameBuf.data() + nameLength, extraLength);
        const uint32_t external = GetU32(cen + CenExternalAttr);
        if (!WantMember(stored, external)) {
            // A folder or a volume label holds no data, and a Unix mode
            // tells a file from a folder: an entry marked as one that holds
            // data, or whose mode names a regular file, is a file whose
            // attributes are damaged.
            const bool regularMode = cen[CenVersionMade] == MadeOnUnix &&
                                     ((external >> 16) & UnixTypeMask) == UnixRegular;
            if ((external & 0x18) && (values.Unpacked > 0 || regularMode) &&
                WantMember(stored, external & ~uint32_t(0x18))) {
                ErrorSkipsMember = true;
                DoError(OutputName, "0", ArcErr::BadFileHeader);
                ErrorSkipsMember = false;
            }
            continue;
        }

        if (overlapping) {
            ErrorSkipsMember = true;
            DoError(OutputName, "0", ArcErr::BadFileHeader);
            ErrorSkipsMember = false;
            continue;
        }
        const int64_t local = int64_t(values.Local) + shift;
        uint8_t loc[LocalSize];
        if (!InFile.ReadExact(local, loc, LocalSize) ||
            (GetU32(loc) != LocalSignature && GetU32(loc) != LocalSignature250)) {
            DoError(OutputName, "0", ArcErr::InconsistentLocalHeader);
            continue;
        }
        const bool extract = BeginMember();
        MemberSizeLimit = int64_t(values.Unpacked);
        const uint16_t method = GetU16(cen + CenMethod);
        const uint16_t flags = GetU16(cen + CenFlags);
        const uint16_t localFlags = GetU16(loc + LocFlags);
        const uint32_t storedCrc = GetU32(cen + CenCrc);
        const uint32_t dosTime =
            (uint32_t(GetU16(cen + CenDosTime + 2)) << 16) | GetU16(cen + CenDosTime);
        int64_t packed = int64_t(values.Packed);
        const uint64_t unpacked = values.Unpacked;
        int64_t dataStart =
            local + int64_t(LocalSize) + GetU16(loc + LocNameLength) + GetU16(loc + LocExtraLength);
        uint32_t crc = Crc32Start;

        if (extract) {
            // Ends the extraction, as the format's rule is; the members
            // written before stay, and the report names this one.
            if (method == 7 || method > 8) RaiseError(OutputName, "0", ArcErr::UnsupportedMethod);
            TZipCrypt crypt;
            const bool encrypted = (localFlags & FlagEncrypted) != 0;
            if (encrypted) {
                uint8_t header[TZipCrypt::HeaderSize];
                if (packed < int64_t(TZipCrypt::HeaderSize) ||
                    !InFile.ReadExact(dataStart, header, TZipCrypt::HeaderSize))
                    RaiseError(OutputName, "0", ArcErr::ReadError);
                const uint8_t check =
                    (localFlags & FlagDataDescriptor) ? loc[LocDosTimeHigh] : loc[LocCrcHigh];
                if (!FindPassword(header, check, crypt)) {
                    // This member stays out; the others are still extracted.
                    if (OnEnd) OnEnd(*this, OutputName, false);
                    continue;
                }
                dataStart += int64_t(TZipCrypt::HeaderSize);
                packed -= int64_t(TZipCrypt::HeaderSize);
            }
            OpenMemberOutput();
            if (MemberSkipped()) continue; // reported as left out
            TMemberSource source(InFile, dataStart, packed);
            if (encrypted) source.SetDecryption(&crypt);
            const bool everyChange = method == 0;
            source.OnRead = [&](int64_t consumed) {
                ReportProgress(everyChange, packed, consumed);
            };
            TMemberSink sink([this](const void* d, size_t n) { return WriteOutput(d, n); });

            TDecodeStatus r = dsOk;
            switch (method) {
            case 0: {
                uint8_t piece[TMemberSource::Piece];
                int64_t copied = 0;
                for (size_t n; (n = source.Get(piece, sizeof piece)) > 0;) {
                    copied += int64_t(n);
                    if (!sink.Put(piece, n)) {
                        r = dsWriteError;
                        break;
                    }
                }
                if (r == dsOk && copied < packed) r = dsShortInput;
                break;
            }
            case 1:
                r = Unshrink(source, sink, unpacked);
                break;
            case 2:
            case 3:
            case 4:
            case 5:
                r = Unreduce(source, sink, unpacked, method - 1);
                break;
            case 6:
                r = Explode(source, sink, unpacked, flags & FlagBigWindow, flags & FlagLiteralTree);
                break;
            default: {
                TInflater inflater;
                r = inflater.Inflate(source, sink);
            }
            }
            if (r == dsAmbiguousTree && OnDecodeWarning)
                OnDecodeWarning(*this, "Ambiguous Shannon-Fano decode tree encountered!");
            if (r == dsBadShannonFanoCode) {
                if (OnDecodeWarning)
                    OnDecodeWarning(*this, "Bad Shannon-Fano code encountered in file!");
            } else if (r == dsWriteError && OutputOverflow()) {
                // The member holds more than its header declares.
                RaiseError(OutputName, "0", ArcErr::BadLengths);
            } else if (r != dsOk) {
                RaiseError(OutputName, "0", r);
            }
            crc = sink.Crc;

            // Attributes: the Unix permission bits of an archive made on Unix,
            // else the read-only bit; cut by the process's mask, as every
            // file the system makes, so that no archive hands out write
            // access the user does not give.
            mode_t mode = 0;
            const uint32_t unixMode = external >> 16;
            // Only a regular file's bits: a link's 0777 would make the file
            // holding its target writable by all; set-id bits are dropped.
            const uint32_t type = unixMode & UnixTypeMask;
            if (cen[CenVersionMade] == MadeOnUnix && (unixMode & 0777) &&
                (type == UnixRegular || type == 0))
                mode = unixMode & 0777;
            else
                mode = (external & 0x01) ? 0444 : 0644;
            if (OutFd >= 0) ::fchmod(OutFd, mode & ~umask);
            CloseMemberOutput(dosTime);
        }
        if (!extract) {
            // Declined (a file there that the user keeps): no CRC verdict.
            DoError(OutputName, "0", ArcErr::SkippedFile);
            continue;
        }
        EndMember(~crc == storedCrc);
    }
    if (!Cancel && !damaged && !ChosenMembersFound() && walked < promised)
        DoError(archive, "0", ArcErr::ReadError);
    FinishExtraction();
}
