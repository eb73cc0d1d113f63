#include "archive/UnZoo.h"

#include "archive/LzhDecoder.h"
#include "archive/MemberOutput.h"
#include "archive/UnZipStreams.h"
#include "archive/ZooLzw.h"

#include <cstring>
#include <vector>

namespace {

// Layout: see the lister. The archive header is 58 bytes with the tag at
// 20 and the first entry's offset at 24 (its negation at 28); each
// directory entry starts with the tag.
constexpr uint32_t ZooTag = 0xFDC4A7DC;
constexpr size_t ArchiveHeaderSize = 58;
constexpr size_t EntrySize = 58;

struct TZooEntry {
    std::string Name;
    uint8_t Method = 0;
    int64_t Next = 0;
    int64_t DataStart = 0;
    uint32_t DosTime = 0;
    uint16_t Crc = 0;
    uint64_t Unpacked = 0;
    uint64_t Packed = 0;
    bool Deleted = false;
};

// The stored name: the short name, replaced by the long one and put below
// the folder of a type-2 entry.
std::string EntryName(TArcFile& f, int64_t pos, const uint8_t* e) {
    std::string name(reinterpret_cast<const char*>(e + 38),
                     strnlen(reinterpret_cast<const char*>(e + 38), 13));
    if (e[4] != 2) return name;
    const size_t varLen = GetU16(e + 51);
    std::vector<uint8_t> v(varLen);
    if (varLen < 2 || !f.ReadExact(pos + 56, v.data(), varLen)) return name;
    const size_t nameLen = v[0], dirLen = v[1];
    if (2 + nameLen + dirLen > varLen) return name;
    const char* p = reinterpret_cast<const char*>(v.data() + 2);
    if (nameLen > 0) name.assign(p, strnlen(p, nameLen));
    if (dirLen > 0) {
        std::string dir(p + nameLen, strnlen(p + nameLen, dirLen));
        if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
        name = dir + name;
    }
    return name;
}

} // namespace

void TUnZOO::ExtractFiles() {
    BeginExtraction(ArcType() == TArcType::ZOO);
    const std::string archive = ArchiveFile();
    uint8_t h[ArchiveHeaderSize];
    if (!InFile.ReadExact(0, h, sizeof h)) RaiseError(archive, "0", ArcErr::ReadError);
    if (GetU32(h + 20) != ZooTag || GetU32(h + 24) + GetU32(h + 28) != 0)
        RaiseError(archive, "0", ArcErr::BadFileHeader);
    int64_t pos = GetU32(h + 24);
    while (!Cancel) {
        uint8_t e[EntrySize] = {};
        const size_t got = InFile.ReadAt(pos, e, sizeof e);
        if (got < 10 || GetU32(e) != ZooTag) RaiseError(archive, "0", ArcErr::BadFileHeader);
        TZooEntry z;
        z.Next = GetU32(e + 6);
        // The terminating entry points nowhere; archivers may write it short.
        if (z.Next == 0) break;
        if (got < sizeof e) RaiseError(archive, "0", ArcErr::BadFileHeader);
        // Entries only ever point forward, so a damaged chain cannot loop.
        if (z.Next <= pos) RaiseError(archive, "0", ArcErr::BadFileHeader);
        z.Method = e[5];
        z.DataStart = GetU32(e + 10);
        z.DosTime = (uint32_t(GetU16(e + 14)) << 16) | GetU16(e + 16);
        z.Crc = GetU16(e + 18);
        z.Unpacked = GetU32(e + 20);
        z.Packed = GetU32(e + 24);
        z.Deleted = e[30] != 0;
        z.Name = EntryName(InFile, pos, e);
        pos = z.Next;
        if (z.Deleted || !WantMember(z.Name, 0)) continue;
        if (!BeginMember()) continue;
        if (z.Method > 2) RaiseError(OutputName, "0", ArcErr::UnsupportedMethod);
        OpenMemberOutput();
        // Never more than the header declares: the rest fails the check.
        MemberSizeLimit = int64_t(std::min<uint64_t>(z.Unpacked, INT64_MAX));
        TPartialOutputGuard guard(OutFd, OutputName);
        TCheckedSink sink(TCheckedSink::Crc16Kind,
                          [this](const void* d, size_t n) { return WriteOutput(d, n); });
        TMemberSource source(InFile, z.DataStart, int64_t(z.Packed));
        source.OnRead = [&](int64_t done) { ReportProgress(false, int64_t(z.Packed), done); };
        TDecodeStatus status = dsOk;
        if (z.Method == 0) {
            uint8_t buf[TMemberSource::Piece];
            uint64_t left = z.Packed;
            while (left > 0) {
                const size_t n = source.Get(buf, sizeof buf);
                if (n == 0) RaiseError(OutputName, "0", ArcErr::ReadError);
                if (!sink.Put(buf, n)) {
                    if (OutputOverflow()) break; // cut at the declared size
                    RaiseError(OutputName, "0", ArcErr::WriteError);
                }
                left -= n;
            }
        } else if (z.Method == 1) {
            status = ZooLzwDecode(source, sink, z.Unpacked);
        } else {
            status = LzhDecode(source, sink, z.Unpacked, ZooLzhParams);
        }
        if (status != dsOk && !(status == dsWriteError && OutputOverflow()))
            RaiseError(OutputName, "0", status);
        guard.Keep();
        CloseMemberOutput(z.DosTime);
        EndMember(sink.Value() == z.Crc);
    }
    FinishExtraction();
}
