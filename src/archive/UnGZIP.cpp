#include "archive/UnGZIP.h"

#include "archive/GzipHeader.h"
#include "archive/Inflate.h"
#include "archive/UnZipStreams.h"

#include <sys/stat.h>

namespace {

constexpr size_t MaxStoredName = 255;

struct TGzHeader {
    uint8_t Method = 0;
    uint32_t DosTime = 0;
    std::string Name;
    int64_t DataStart = 0;
};

std::string WithoutLastExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

void TUnGZIP::ExtractFiles() {
    BeginExtraction(ArcType() == TArcType::GZip);
    const std::string archive = ArchiveFile();
    const int64_t size = InFile.Size();
    int64_t pos = StartOffset - 1;

    // Reads the member header at pos. Raises what the first member's header
    // may raise; false for bytes after a member that are no further member.
    auto readHeader = [&](TGzHeader& h, bool first) -> bool {
        uint8_t b[GzipHeaderSize];
        if (!InFile.ReadExact(pos, b, GzipHeaderSize) || b[0] != 0x1F) {
            if (first) RaiseError(archive, "0", ArcErr::HeaderIdError);
            return false;
        }
        if (b[1] == 0x9D || b[1] == 0xA0 || b[1] == 0x1E) {
            if (!first) return false;
            // compress, LZH and pack files: listed, never extracted.
            h.Method = b[1] == 0x9D ? 1 : b[1] == 0x1E ? 2 : 3;
            h.DosTime = DateTimeToDosDateTime(ArchiveDate);
            h.DataStart = pos + 3;
            return true;
        }
        if (b[1] != 0x8B && b[1] != 0x9E) {
            if (first) RaiseError(archive, "0", ArcErr::HeaderIdError);
            return false;
        }
        const uint8_t flags = b[3];
        if (flags & GzipFlagEncrypted) RaiseError(archive, "0", ArcErr::PasswordProtected);
        h.Method = b[2] == 0 || b[2] == 8 ? b[2] : 10;
        h.DosTime = UnixTimeToDosDateTime(GetU32(b + 4));
        int64_t p = pos + int64_t(GzipHeaderSize);
        if (flags & GzipFlagExtra) {
            uint8_t len[2];
            if (!InFile.ReadExact(p, len, 2)) RaiseError(archive, "0", ArcErr::ReadError);
            p += 2 + GetU16(len);
        }
        if ((flags & GzipFlagName) && !SkipGzipString(InFile, p, &h.Name, MaxStoredName))
            RaiseError(archive, "0", ArcErr::ReadError);
        if ((flags & GzipFlagComment) && !SkipGzipString(InFile, p))
            RaiseError(archive, "0", ArcErr::ReadError);
        if (flags & GzipFlagHeaderCrc) {
            if (!GzipHeaderCrcHolds(InFile, pos, p)) RaiseError(archive, "0", ArcErr::HeaderCrcError);
            p += 2;
        }
        if (p > size) RaiseError(archive, "0", ArcErr::ReadError);
        h.DataStart = p;
        return true;
    };

    TGzHeader header;
    readHeader(header, true);
    const std::string stored = header.Name.empty() ? WithoutLastExtension(archive) : header.Name;
    if (WantMember(stored, 0)) {
        const bool extract = BeginMember();
        bool crcPass = false;
        if (!extract) DoError(OutputName, "0", ArcErr::SkippedFile);
        if (extract) {
            if (header.Method != 0 && header.Method != 8)
                RaiseError(OutputName, "0", ArcErr::UnsupportedMethod);
            // Output over the archive itself (a name without extension in
            // the archive's own folder) is refused there, as any output that
            // cannot be created: the member is reported and left out.
            OpenMemberOutput();
            if (MemberSkipped()) {
                FinishExtraction();
                return;
            }
            const int64_t firstData = header.DataStart;
            const int64_t packedTotal = size - firstData - 8;
            TMemberSink sink([this](const void* d, size_t n) { return WriteOutput(d, n); });
            TInflater inflater;
            crcPass = true;
            const uint32_t dosTime = header.DosTime; // the first member's time dates the file
            for (bool first = true;; first = false) {
                if (!first) {
                    TGzHeader next;
                    if (size - pos < int64_t(GzipHeaderSize) || !readHeader(next, false))
                        break; // anything after the last member is ignored
                    if (next.Method != 8) RaiseError(OutputName, "0", ArcErr::UnsupportedMethod);
                    header = next;
                }
                sink.Crc = Crc32Start;
                sink.Count = 0;
                int64_t dataEnd;
                if (header.Method == 0) {
                    // A stored member: the data run up to the 8-byte trailer at the end.
                    TMemberSource source(InFile, header.DataStart, size - header.DataStart - 8);
                    uint8_t buf[TMemberSource::Piece];
                    for (size_t n; (n = source.Get(buf, sizeof buf)) > 0;) {
                        if (!sink.Put(buf, n)) RaiseError(OutputName, "0", ArcErr::WriteError);
                        ReportProgress(true, packedTotal, source.Position() - firstData);
                    }
                    dataEnd = source.Position();
                } else {
                    TMemberSource source(InFile, header.DataStart, -1);
                    source.OnRead = [&](int64_t) {
                        ReportProgress(false, packedTotal, source.Position() - firstData);
                    };
                    const TDecodeStatus r = inflater.Inflate(source, sink);
                    if (r != dsOk) RaiseError(OutputName, "0", r);
                    dataEnd = header.DataStart + int64_t(inflater.InputUsed());
                }
                uint8_t trailer[8];
                if (!InFile.ReadExact(dataEnd, trailer, 8))
                    RaiseError(OutputName, "0", ArcErr::ReadError);
                // The trailer holds the member's CRC and its size (modulo
                // 2^32): data that end early fail as a wrong CRC does.
                if (~sink.Crc != GetU32(trailer) || uint32_t(sink.Count) != GetU32(trailer + 4))
                    crcPass = false;
                pos = dataEnd + 8;
                if (header.Method == 0) break;
            }
            CloseMemberOutput(dosTime);
        }
        if (extract) EndMember(crcPass);
    }
    FinishExtraction();
}
