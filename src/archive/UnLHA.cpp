#include "archive/UnLHA.h"

#include "archive/LzhDecoder.h"
#include "archive/Lzhuf.h"
#include "archive/MemberOutput.h"
#include "archive/UnZipStreams.h"

#include <cstring>
#include <vector>

namespace {

// Header layout: see the lister. Levels 0 and 1 start with the header's
// size after two bytes and a byte checksum; level 2 with its whole size.
constexpr size_t MinHeader = 22;
constexpr size_t Level2Fixed = 26;
constexpr int MaxExtHeaders = 256;

enum class TLhaMethod { Stored, Lzhuf, Lzh, Folder, Unsupported };

struct TLhaHeader {
    std::string Method;
    std::string Name; // folder and name, '\' between folders
    uint64_t Packed = 0;
    uint64_t Unpacked = 0;
    uint32_t DosTime = 0;
    uint16_t Crc = 0;
    uint32_t Attr = 0;
    int64_t DataStart = 0;
    int64_t Next = 0;
};

TLhaMethod MethodOf(const std::string& id, TLzhParams& params) {
    if (id == "-lh0-" || id == "-lz4-") return TLhaMethod::Stored;
    if (id == "-lh1-") return TLhaMethod::Lzhuf;
    if (id == "-lhd-") return TLhaMethod::Folder;
    if (id == "-lh4-")
        params = Lh4Params;
    else if (id == "-lh5-")
        params = Lh5Params;
    else if (id == "-lh6-")
        params = Lh6Params;
    else if (id == "-lh7-")
        params = Lh7Params;
    else
        return TLhaMethod::Unsupported;
    return TLhaMethod::Lzh;
}

// Reads the chain of extended headers at p; false when it runs past the
// end of the file or a size is impossible.
bool ReadExtHeaders(TArcFile& f, int64_t p, size_t nextSize, std::string& name, std::string& folder,
                    uint32_t& attr, int64_t& total) {
    total = 0;
    for (int i = 0; i < MaxExtHeaders && nextSize != 0; ++i) {
        if (nextSize < 3) return false;
        std::vector<uint8_t> e(nextSize);
        if (!f.ReadExact(p, e.data(), nextSize)) return false;
        const char* data = reinterpret_cast<const char*>(e.data() + 1);
        const size_t len = nextSize - 3;
        if (e[0] == 0x01) {
            name.assign(data, strnlen(data, len));
        } else if (e[0] == 0x02) {
            folder.assign(data, strnlen(data, len));
            if (!folder.empty() && uint8_t(folder.back()) != 0xFF && folder.back() != '/' &&
                folder.back() != '\\')
                folder += '\\';
        } else if (e[0] == 0x40 && len >= 2) {
            attr = GetU16(e.data() + 1);
        }
        total += int64_t(nextSize);
        p += int64_t(nextSize);
        nextSize = GetU16(e.data() + nextSize - 2);
    }
    return true;
}

// 0: a header was read; otherwise the notice that ends the walk (-1: the
// end of the archive, without a notice).
int ReadHeader(TArcFile& f, int64_t pos, TLhaHeader& h) {
    uint8_t b[Level2Fixed] = {};
    const size_t got = f.ReadAt(pos, b, sizeof b);
    if (got == 0 || b[0] == 0) return -1;
    if (got < MinHeader || b[2] != '-' || b[6] != '-') return ArcErr::BadFileHeader;
    h.Method.assign(reinterpret_cast<const char*>(b + 2), 5);
    h.Packed = GetU32(b + 7);
    h.Unpacked = GetU32(b + 11);
    h.Attr = b[19];
    std::string name, folder;
    const uint8_t level = b[20];
    if (level == 0 || level == 1) {
        const size_t size = size_t(b[0]) + 2;
        std::vector<uint8_t> hb(size);
        if (size < 24 || !f.ReadExact(pos, hb.data(), size)) return ArcErr::BadFileHeader;
        uint8_t sum = 0;
        for (size_t i = 2; i < size; ++i)
            sum = uint8_t(sum + hb[i]);
        if (sum != hb[1]) return ArcErr::HeaderCrcError;
        const size_t nameLen = hb[21];
        if (22 + nameLen + 2 > size) return ArcErr::BadFileHeader;
        name.assign(reinterpret_cast<const char*>(hb.data() + 22), nameLen);
        h.Crc = GetU16(hb.data() + 22 + nameLen);
        h.DosTime = GetU32(hb.data() + 15);
        int64_t extTotal = 0;
        if (level == 1) {
            if (size < 22 + nameLen + 5) return ArcErr::BadFileHeader;
            if (!ReadExtHeaders(f, pos + int64_t(size), GetU16(hb.data() + size - 2), name, folder,
                                h.Attr, extTotal))
                return ArcErr::BadFileHeader;
            if (uint64_t(extTotal) > h.Packed) return ArcErr::BadFileHeader;
        }
        // Level 1 counts the extended headers in the packed size.
        h.DataStart = pos + int64_t(size) + extTotal;
        h.Packed -= uint64_t(extTotal);
    } else if (level == 2) {
        const size_t size = GetU16(b);
        if (got < Level2Fixed || size < Level2Fixed) return ArcErr::BadFileHeader;
        h.Crc = GetU16(b + 21);
        h.DosTime = UnixTimeToDosDateTime(GetU32(b + 15));
        int64_t extTotal = 0;
        if (!ReadExtHeaders(f, pos + int64_t(Level2Fixed), GetU16(b + 24), name, folder, h.Attr,
                            extTotal) ||
            int64_t(Level2Fixed) + extTotal > int64_t(size))
            return ArcErr::BadFileHeader;
        h.DataStart = pos + int64_t(size);
    } else {
        return ArcErr::BadFileHeader;
    }
    h.Next = h.DataStart + int64_t(h.Packed);
    h.Name = folder + name;
    for (char& c : h.Name)
        if (uint8_t(c) == 0xFF) c = '\\';
    return 0;
}

} // namespace

void TUnLHA::ExtractFiles() {
    BeginExtraction(IsLhaKind(ArcType()));
    const std::string archive = ArchiveFile();
    int64_t pos = StartOffset - 1;
    while (!Cancel) {
        TLhaHeader h;
        const int rc = ReadHeader(InFile, pos, h);
        if (rc != 0) {
            if (rc > 0) DoError(archive, "0", rc);
            break;
        }
        pos = h.Next;
        TLzhParams params{};
        const TLhaMethod method = MethodOf(h.Method, params);
        if (method == TLhaMethod::Folder) {
            // A folder entry: made below ExtractDir when stored folders are
            // kept. Link entries ("name|target") are not made.
            std::string folder = h.Name;
            while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
                folder.pop_back();
            if (UseStoredDirs && folder.find('|') == std::string::npos &&
                !MakeOutputName(folder).empty())
                ForceDirectoriesBelow(ExtractDir(), OutputName);
            continue;
        }
        if (!WantMember(h.Name, h.Attr)) continue;
        if (!BeginMember()) continue;
        if (method == TLhaMethod::Unsupported)
            RaiseError(OutputName, "0", ArcErr::UnsupportedMethod);
        OpenMemberOutput();
        // Never more than the header declares: the rest fails the check.
        MemberSizeLimit = int64_t(std::min<uint64_t>(h.Unpacked, INT64_MAX));
        TPartialOutputGuard guard(OutFd, OutputName);
        TCheckedSink sink(TCheckedSink::Crc16Kind,
                          [this](const void* d, size_t n) { return WriteOutput(d, n); });
        TMemberSource source(InFile, h.DataStart, int64_t(h.Packed));
        source.OnRead = [&](int64_t done) { ReportProgress(false, int64_t(h.Packed), done); };
        TDecodeStatus status = dsOk;
        if (method == TLhaMethod::Stored) {
            uint8_t buf[TMemberSource::Piece];
            uint64_t left = h.Packed;
            while (left > 0) {
                const size_t n = source.Get(buf, sizeof buf);
                if (n == 0) RaiseError(OutputName, "0", ArcErr::ReadError);
                if (!sink.Put(buf, n)) {
                    if (OutputOverflow()) break; // cut at the declared size
                    RaiseError(OutputName, "0", ArcErr::WriteError);
                }
                left -= n;
            }
        } else if (method == TLhaMethod::Lzhuf) {
            status = LzhufDecode(source, sink, h.Unpacked);
        } else {
            status = LzhDecode(source, sink, h.Unpacked, params);
        }
        if (status != dsOk && !(status == dsWriteError && OutputOverflow()))
            RaiseError(OutputName, "0", status);
        guard.Keep();
        CloseMemberOutput(h.DosTime);
        EndMember(sink.Value() == h.Crc);
    }
    FinishExtraction();
}
