/*
 * Lists an archive's members by pairing TZipTV's shared entry fields with a header walker chosen
 * for the detected type. ListArchive and Activate both lead into List, which checks the callbacks
 * and the type, opens the file if needed, resets the totals, runs InitRead and then calls
 * ProcessHeader until the walker moves CurrentPos to EndPos, the caller cancels, or the position
 * stops advancing. Walkers fill the entry fields and call ReportMember, which filters by FileSpec,
 * adds to the counts and totals, works out the ratio and fires OnRead. A scope guard in List
 * closes the file and drops the walker however the listing ends, and MethodNameOf maps a kind's
 * method number to its display name.
 */
#include "archive/ZipTV.h"

#include "archive/ListFormats.h"

#include <cerrno>
#include <cmath>

namespace {

// Gives "Unknown" both for an index past the table and for a null slot, so the gaps some tables
// keep (ARC and PAK at 0, CAB at 2, GZip at 4 to 7) never become a null name.
const char* Pick(const char* const* names, size_t count, uint16_t i) {
    return i < count && names[i] ? names[i] : "Unknown";
}

} // namespace

TZipTV::TZipTV() = default;
TZipTV::~TZipTV() = default;

// The family tests run before the switch, so a type that belongs to a family never reaches it; ARC
// and PAK share one walker. Any other type gives nullptr, which InitRead turns into
// UnknownFileType.
std::unique_ptr<TListFormat> MakeListFormat(TArcType t, TZipTV& tv) {
    if (IsZipKind(t)) return MakeZipFormat(tv);
    if (IsArjKind(t)) return MakeArjFormat(tv);
    if (IsLhaKind(t)) return MakeLhaFormat(tv);
    if (IsArcKind(t) || IsPakKind(t)) return MakeArcFormat(tv);
    if (IsRarKind(t)) return MakeRarFormat(tv);
    if (IsBhKind(t)) return MakeBhFormat(tv);
    switch (t) {
    case TArcType::ZOO:
        return MakeZooFormat(tv);
    case TArcType::CAB:
        return MakeCabFormat(tv);
    case TArcType::HA:
        return MakeHaFormat(tv);
    case TArcType::TAR:
        return MakeTarFormat(tv);
    case TArcType::GZip:
        return MakeGzipFormat(tv);
    default:
        return nullptr;
    }
}

// Reads chunks of at most 256 bytes until a NUL, maxLen bytes, or a read that returns nothing.
// consumed counts the NUL too and stays 0 when no NUL turned up, so a caller can tell a terminated
// string from a cut one. For example, "ab" followed by a NUL at pos gives "ab" with consumed 3.
std::string TListFormat::ReadZString(int64_t pos, size_t maxLen, size_t& consumed) {
    std::string s;
    consumed = 0;
    char buf[256];
    size_t done = 0;
    while (done < maxLen) {
        size_t want = std::min(sizeof buf, maxLen - done);
        size_t n = tv.Input().ReadAt(pos + static_cast<int64_t>(done), buf, want);
        // A short read ends the string with what was gathered so far, leaving consumed at 0.
        if (n == 0) return s;
        for (size_t i = 0; i < n; ++i) {
            if (buf[i] == '\0') {
                consumed = done + i + 1;
                return s;
            }
            s += buf[i];
        }
        done += n;
    }
    return s;
}

// Runs before each header, so a walker that sets only some fields never reports values left over
// from the previous member. CrcBits is left as it is.
void TZipTV::ClearEntry() {
    PackedSize = UnpackedSize = 0;
    FileComment.clear();
    CRC = 0;
    Ratio = 0;
    FileName.clear();
    MethodName.clear();
    MethodNumber = 0;
    DateTime = DosEpochDateTime;
    DeflateMode = 0;
    VersionMadeBy = VersionNeeded = 0;
    InternalAttr = 0;
    ExternalAttr = 0;
}

void TZipTV::InitRead() {
    m_format = MakeListFormat(ArcType(), *this);
    if (!m_format) RaiseError(ArchiveFile(), "0", ArcErr::UnknownFileType);
    // EndPos is the file size and the walk in List needs CurrentPos + HeaderSize to fit under it.
    // The walker's own InitRead runs last so it can move CurrentPos past whatever comes before the
    // first member.
    HeaderSize = m_format->HeaderSize();
    CurrentPos = StartOffset - 1;
    EndPos = InFile.Size();
    m_format->InitRead();
}

void TZipTV::ProcessHeader() {
    m_format->ProcessHeader();
}

// An empty ArchiveFile lists nothing and fires no event. Otherwise List opens the file by name
// itself.
void TZipTV::Activate() {
    if (ArchiveFile().empty()) return;
    List(false);
}

void TZipTV::ListArchive(const std::string& name, int folderFd) {
    if (name.empty()) return;
    // errno is zeroed so that the code read after a failed open is that open's own cause.
    errno = 0;
    if (!OpenArchiveFile(name, folderFd)) {
        const int error = errno;
        // As SetArchiveFile would: a name that names no file is forgotten.
        if (error == ENOENT || error == ENOTDIR || error == EISDIR) return ForgetArchiveFile();
        // Any other failure is recorded as a FileError detection that carries errno, so List
        // raises the error for this name rather than skipping it.
        TDetectResult failed;
        failed.Type = TArcType::FileError;
        failed.SysError = error;
        TakeArchiveFile(name, failed);
        return List(false);
    }
    // Detection reads the signatures through the already open InFile, and List(true) walks that
    // same handle without reopening it.
    TakeArchiveFile(name, DetectArchive(InFile, ZipCmntBufSize()));
    List(true);
}

void TZipTV::List(bool isOpen) {
    // Whatever ends the listing, the file is closed and the walker freed.
    struct TCloser {
        TZipTV& tv;
        ~TCloser() {
            tv.CloseArchiveFile();
            tv.m_format.reset();
            tv.ZipComment.clear();
            tv.FileComment.clear();
            tv.CurrentPos = tv.EndPos = 0;
        }
    } closer{*this};

    SysError = 0;
    if (!OnRead) RaiseError(ArchiveFile(), "0", ArcErr::NoOnRead);
    const TArcType type = ArcType();
    if (type == TArcType::FileError) {
        // A file the system would not let us read says so, and why.
        SysError = DetectSysError;
        RaiseError(ArchiveFile(), "0", SysError ? ArcErr::ReadError : ArcErr::HeaderIdError);
    }
    if (type == TArcType::NA || type == TArcType::Unknown || type == TArcType::Unsupported)
        RaiseError(ArchiveFile(), "0", ArcErr::UnknownFileType);

    // Only the Activate path gets here with the file closed. An open that fails keeps its errno as
    // SysError for the error handler.
    if (!isOpen && !OpenArchiveFile(ArchiveFile())) {
        SysError = errno;
        RaiseError(ArchiveFile(), "0", ArcErr::ReadError);
    }

    // OnActivate fires only once every check and the open have passed. The totals, the archive
    // comment and the entry fields are reset after it.
    if (OnActivate) OnActivate(*this);
    Count = 0;
    TotalPacked = TotalUnpacked = 0;
    ZipComment.clear();
    ClearEntry();
    Cancel = false;
    InitRead();

    // Progress is (volume, position): each header moves on in its file,
    // or the walk moves on to a later volume. Volume walkers never return
    // to an earlier volume, and a member cap bounds the rest.
    int steps = 0;
    // A negative position ends the walk, and so does a header that would no longer fit before
    // EndPos.
    while (!Cancel && CurrentPos >= 0 && CurrentPos + HeaderSize <= EndPos) {
        const int64_t before = CurrentPos;
        const int volumeBefore = m_volumeSerial;
        ClearEntry();
        ProcessHeader();
        // A walker marks its end by setting CurrentPos to EndPos or beyond. The break comes before
        // the progress test.
        if (CurrentPos >= EndPos) break;
        // Example: a header at 100 that leaves CurrentPos at 100 in the same volume raises
        // BadFileHeader. After OpenVolume the serial differs, so a drop back to 0 in the new file
        // is allowed.
        if (CurrentPos <= before && m_volumeSerial == volumeBefore)
            RaiseError(ArchiveFile(), "0", ArcErr::BadFileHeader);
        // steps counts every header, matched or not, so a looping chain is stopped even when
        // FileSpec filters out all members and ReportMember's Count cap never trips.
        if (++steps > MaxMembers) RaiseError(ArchiveFile(), "0", ArcErr::BadFileHeader);
    }
    // A walk that stopped without the walker marking its own end, and not through Cancel, is
    // handed to RanOut.
    if (!Cancel && !m_format->Ended) m_format->RanOut();

    // OnTotals receives Count, which holds only the members that matched FileSpec.
    if (OnTotals) OnTotals(*this, Count);
    if (OnDeactivate) OnDeactivate(*this);
}

void TZipTV::ReportMember(int64_t headerOffset) {
    // Non-matching members change neither the count nor the totals, and no event fires for them.
    if (!MatchesFileSpec(FileName, FileSpec())) return;
    if (Count >= MaxMembers) RaiseError(ArchiveFile(), "0", ArcErr::BadFileHeader);
    ++Count;
    TotalPacked += PackedSize;
    TotalUnpacked += UnpackedSize;
    Ratio = 0;
    // Ratio is the percentage saved, so it stays 0 when nothing was saved or a size is zero.
    // Example: 30 packed of 100 unpacked gives 70. The clamp keeps tiny savings visible: 999 of
    // 1000 gives 0.1, which rounds to 0 and is lifted to 1.
    if (PackedSize > 0 && UnpackedSize > 0 && UnpackedSize > PackedSize) {
        long r = std::lround(100.0 - static_cast<double>(PackedSize) * 100.0 /
                                         static_cast<double>(UnpackedSize));
        Ratio = static_cast<uint8_t>(std::clamp<long>(r, 1, 100));
    }
    if (OnReadBegin) OnReadBegin(*this);
    OnRead(*this, headerOffset, Count);
    if (OnReadEnd) OnReadEnd(*this);
}

std::string TZipTV::MethodNameOf(TArcType type, uint16_t m, uint16_t zipFlags) {
    if (IsZipKind(type)) {
        static const char* const names[] = {"Stored",   "Shrunk",   "Reduce-1", "Reduce-2",
                                            "Reduce-3", "Reduce-4", "Imploded", "Tokened"};
        // Deflate's name comes from bits 1 and 2 of the general-purpose flags. For example, flags
        // 0x0004 mask to 4 and give "DeflateF", and flags 0 give "DeflateN".
        if (m == 8) {
            switch (zipFlags & 6) {
            case 2:
                return "DeflateX";
            case 4:
                return "DeflateF";
            case 6:
                return "DeflateS";
            default:
                return "DeflateN";
            }
        }
        return Pick(names, 8, m);
    }
    if (IsArjKind(type)) {
        static const char* const names[] = {"Stored", "Most", "2nd Most", "2nd Fast", "Fastest"};
        return Pick(names, 5, m);
    }
    if (IsArcKind(type)) {
        static const char* const names[] = {
            nullptr,    "Stored",   "Stored",   "Packed", "Squeezed", "crunched", "crunched",
            "crunched", "Crunched", "Squashed", "Pack10", "Pack11",   "Pack12"};
        return Pick(names, 13, m);
    }
    if (IsPakKind(type)) {
        static const char* const names[] = {nullptr,    "Stored",   "Stored",   "RLE",
                                            "Squeezed", "FIXEDLEN", "FIXEDLEN", "FIXEDLEN",
                                            "VARIBLE",  "VARIBLE",  "Crushed",  "Distill"};
        return Pick(names, 12, m);
    }
    if (IsBhKind(type)) {
        static const char* const names[] = {"Stored", "Fused", "Ionized"};
        return Pick(names, 3, m);
    }
    if (IsLhaKind(type)) {
        static const char* const names[] = {"Stored",   "Frozen-1", "Frozen-2",
                                            "Frozen-3", "Frozen-4", "Frozen-5"};
        // LHA, and RAR below, pass the method as an ASCII digit, so '3' picks names[3]. Anything
        // outside '0' to '5' is "Unknown".
        return m >= '0' && m <= '5' ? names[m - '0'] : "Unknown";
    }
    if (IsRarKind(type)) {
        static const char* const names[] = {"Stored", "Fastest", "Fast", "Normal", "Good", "Best"};
        return m >= '0' && m <= '5' ? names[m - '0'] : "Unknown";
    }
    switch (type) {
    case TArcType::CAB: {
        // The low bits name the method; LZX keeps its window in the high byte.
        static const char* const names[] = {"Stored", "MSZIP", nullptr, "LZX"};
        return Pick(names, 4, m & 0x000F);
    }
    case TArcType::GZip: {
        static const char* const names[] = {"Stored", "Compress", "Packed", "Lzh",    nullptr,
                                            nullptr,  nullptr,    nullptr,  "Deflate"};
        return Pick(names, 9, m);
    }
    case TArcType::HA: {
        switch (m) {
        case 0:
            return "Cpy";
        case 1:
            return "Asc";
        case 2:
            return "HSC";
        case 14:
            return "Dir";
        case 15:
            return "Special";
        default:
            return "Unknown";
        }
    }
    case TArcType::TAR:
        return m == 0 ? "Stored" : "Unknown";
    case TArcType::ZOO: {
        static const char* const names[] = {"Stored", "Fastest", "Greatest"};
        return Pick(names, 3, m);
    }
    default:
        return "Unknown";
    }
}
