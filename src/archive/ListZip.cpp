// ZIP: the central directory, found through the end record (and the ZIP64
// end record when the 32-bit fields overflow).
//
// End record (22 bytes + comment):     central header (46 bytes + name,
//   0  "PK" 05 06                        extra field, comment):
//   10 entries (16)                      0  "PK" 01 02    4  version made
//   12 directory size (32)               6  needed        8  flags
//   16 directory offset (32)             10 method        12 DOS date-time
//   20 comment length (16)               16 CRC-32        20 packed
//                                        24 unpacked      28 name length
//                                        30 extra length  32 comment length
//                                        36 internal      38 external
//                                        42 local header offset
#include "archive/ListFormats.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SigCentral = 0x02014B50;
constexpr uint32_t SigEnd = 0x06054B50;
constexpr uint32_t SigEnd64 = 0x06064B50;
constexpr uint32_t SigLocator64 = 0x07064B50;
constexpr uint32_t SigDigitalSignature = 0x05054B50;
constexpr int64_t MaxEndSearch = 65535 + 22;

class TZipFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 46; }

    void InitRead() override {
        TArcFile& f = tv.Input();
        const int64_t size = f.Size();
        // The end record is searched from the file's end backwards. Most
        // archives carry no comment, and then it is the last 22 bytes:
        // only without it there is the longer tail read.
        int64_t count = std::min<int64_t>(size, 22);
        std::vector<uint8_t> tail(static_cast<size_t>(count));
        if (count < 22 || !f.ReadExact(size - count, tail.data(), tail.size()))
            tv.RaiseError(tv.ArchiveFile(), "0", ArcErr::HeaderIdError);
        if (GetU32(tail.data()) != SigEnd) {
            count = std::min<int64_t>(size, MaxEndSearch);
            tail.resize(static_cast<size_t>(count));
            if (!f.ReadExact(size - count, tail.data(), tail.size()))
                tv.RaiseError(tv.ArchiveFile(), "0", ArcErr::HeaderIdError);
        }
        int64_t at = -1;
        for (int64_t i = count - 22; i >= 0; --i) {
            if (GetU32(tail.data() + i) == SigEnd) {
                at = i;
                break;
            }
        }
        if (at < 0) tv.RaiseError(tv.ArchiveFile(), "0", ArcErr::HeaderIdError);
        const uint8_t* end = tail.data() + at;
        const int64_t endPos = size - count + at;
        uint64_t cdOffset = GetU32(end + 16);
        uint64_t cdSize = GetU32(end + 12);
        int64_t dirEnd = endPos; // where the central directory must stop
        m_promised = GetU16(end + 10);

        // Archive comment: its stored length, cut to what the file holds.
        const size_t commentLen =
            std::min<size_t>(GetU16(end + 20), static_cast<size_t>(count - at - 22));
        tv.ZipComment.assign(reinterpret_cast<const char*>(end + 22), commentLen);

        // ZIP64: the locator right before the end record points to the
        // 64-bit end record.
        if (cdOffset == 0xFFFFFFFFu || cdSize == 0xFFFFFFFFu || GetU16(end + 10) == 0xFFFF) {
            uint8_t loc[20];
            if (endPos >= 20 && f.ReadExact(endPos - 20, loc, 20) && GetU32(loc) == SigLocator64) {
                const uint64_t end64Pos = GetU64(loc + 8);
                uint8_t e64[56];
                if (end64Pos < static_cast<uint64_t>(endPos) &&
                    f.ReadExact(static_cast<int64_t>(end64Pos), e64, 56) &&
                    GetU32(e64) == SigEnd64) {
                    cdSize = GetU64(e64 + 40);
                    cdOffset = GetU64(e64 + 48);
                    dirEnd = static_cast<int64_t>(end64Pos);
                    m_promised = GetU64(e64 + 32);
                }
            }
        }

        // Where the directory starts: the stored offset, moved by the
        // self-extractor offset when the archive begins there; failing
        // that, where the directory must lie given its size (offsets that
        // count from an archive start other than the file's).
        int64_t delta = 0;
        if (tv.ZipSfxOffset > 0 && tv.StartOffset - 1 == tv.ZipSfxOffset) delta = tv.ZipSfxOffset;
        // The whole directory is read at once where it fits the window.
        if (cdSize <= static_cast<uint64_t>(dirEnd))
            f.ReadAhead(static_cast<int64_t>(cdOffset) + delta, static_cast<size_t>(cdSize));
        if (!CentralAt(static_cast<int64_t>(cdOffset) + delta)) {
            const int64_t actual = dirEnd - static_cast<int64_t>(cdSize);
            if (cdSize <= static_cast<uint64_t>(dirEnd) && CentralAt(actual))
                delta = actual - static_cast<int64_t>(cdOffset);
            else if (cdSize == 0 && GetU16(end + 10) == 0) {
                // An empty archive: nothing to list.
                tv.CurrentPos = tv.EndPos = 0;
                return;
            } else
                tv.RaiseError(tv.ArchiveFile(), "0", ArcErr::HeaderIdError);
        }
        tv.CurrentPos = static_cast<int64_t>(cdOffset) + delta;
        tv.EndPos = dirEnd;
    }

    void ProcessHeader() override {
        TArcFile& f = tv.Input();
        const int64_t pos = tv.CurrentPos;
        uint8_t h[46];
        if (!f.ReadExact(pos, h, sizeof h)) return Truncated();
        const uint32_t sig = GetU32(h);
        if (sig == SigDigitalSignature || sig == SigEnd64 || sig == SigEnd) {
            RanOut();
            return EndWalk();
        }
        if (sig != SigCentral) {
            EndWalk();
            tv.RaiseError(tv.ArchiveFile(), "0", ArcErr::BadFileHeader);
        }
        const size_t nameLen = GetU16(h + 28), extraLen = GetU16(h + 30),
                     commentLen = GetU16(h + 32);
        const int64_t next = pos + 46 + int64_t(nameLen) + int64_t(extraLen) + int64_t(commentLen);
        if (next > tv.EndPos) return Truncated();
        std::vector<char> var(nameLen + extraLen + commentLen);
        if (!f.ReadExact(pos + 46, var.data(), var.size())) return Truncated();
        ++m_walked;

        tv.FileName = SlashToBackslash(std::string(var.data(), nameLen));
        tv.VersionMadeBy = h[4];
        tv.VersionNeeded = h[6];
        const uint16_t flags = GetU16(h + 8);
        tv.MethodNumber = GetU16(h + 10);
        tv.MethodName = TZipTV::MethodNameOf(tv.ArcType(), tv.MethodNumber, flags);
        switch (flags & 6) {
        case 6:
            tv.DeflateMode = 6;
            break;
        case 4:
            tv.DeflateMode = 4;
            break;
        case 2:
            tv.DeflateMode = 2;
            break;
        default:
            tv.DeflateMode = 0;
        }
        tv.DateTime = DosDateTimeToDateTime(GetU32(h + 12));
        tv.CRC = GetU32(h + 16);
        tv.CrcBits = 32;
        tv.PackedSize = GetU32(h + 20);
        tv.UnpackedSize = GetU32(h + 24);
        tv.InternalAttr = GetU16(h + 36);
        tv.ExternalAttr = GetU32(h + 38);
        // A folder made without DOS attributes still names itself with a
        // trailing separator.
        if (nameLen > 0 && (var[nameLen - 1] == '/' || var[nameLen - 1] == '\\'))
            tv.ExternalAttr |= 0x10;
        ReadZip64Extra(reinterpret_cast<const uint8_t*>(var.data()) + nameLen, extraLen);
        if (commentLen > 0) tv.FileComment.assign(var.data() + nameLen + extraLen, commentLen);
        tv.CurrentPos = next;
        tv.ReportMember(pos);
    }

    // The walk reached the end of the directory: fewer entries than the end
    // record promises means members were lost on the way.
    void RanOut() override {
        if (m_walked < m_promised) tv.DoError(tv.ArchiveFile(), "0", ArcErr::ReadError);
    }

private:
    uint64_t m_promised = 0; // entries the end record promises
    uint64_t m_walked = 0;   // entries met

    bool CentralAt(int64_t pos) {
        uint8_t s[4];
        return pos >= 0 && tv.Input().ReadExact(pos, s, 4) && GetU32(s) == SigCentral;
    }

    // The ZIP64 extra field (id 1) holds, in this order, the sizes whose
    // 32-bit fields are all ones.
    void ReadZip64Extra(const uint8_t* extra, size_t len) {
        size_t p = 0;
        while (p + 4 <= len) {
            const uint16_t id = GetU16(extra + p);
            const size_t size = GetU16(extra + p + 2);
            if (p + 4 + size > len) return;
            if (id == 0x0001) {
                const uint8_t* d = extra + p + 4;
                size_t q = 0;
                if (tv.UnpackedSize == 0xFFFFFFFFu && q + 8 <= size) {
                    tv.UnpackedSize = GetU64(d + q);
                    q += 8;
                }
                if (tv.PackedSize == 0xFFFFFFFFu && q + 8 <= size) {
                    tv.PackedSize = GetU64(d + q);
                    q += 8;
                }
                return;
            }
            p += 4 + size;
        }
    }
};

} // namespace

std::unique_ptr<TListFormat> MakeZipFormat(TZipTV& tv) {
    return std::make_unique<TZipFormat>(tv);
}
