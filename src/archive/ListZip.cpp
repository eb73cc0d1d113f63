// ZIP: the central directory, found through the end record (and the ZIP64
// end record when the 32-bit fields overflow) as the extractor finds it.
//
// Central header (46 bytes + name, extra field, comment):
//   0  "PK" 01 02        4  version made     6  needed        8  flags
//   10 method            12 DOS date-time    16 CRC-32        20 packed
//   24 unpacked          28 name length      30 extra length  32 comment length
//   36 internal          38 external         42 local header offset
#include "archive/ListFormats.h"
#include "archive/ZipDirectory.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SigCentral = 0x02014B50;
constexpr uint32_t SigEnd = 0x06054B50;
constexpr uint32_t SigEnd64 = 0x06064B50;
constexpr uint32_t SigDigitalSignature = 0x05054B50;

class TZipFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 46; }

    void InitRead() override {
        // Offsets count from the archive's start when it begins at the
        // self-extractor offset.
        const int64_t sfx =
            tv.ZipSfxOffset > 0 && tv.StartOffset - 1 == tv.ZipSfxOffset ? tv.ZipSfxOffset : 0;
        TZipDirectory dir;
        const TZipDirFind found = FindZipDirectory(tv.Input(), sfx, dir);
        if (found == TZipDirFind::NoEndRecord)
            tv.RaiseError(tv.ArchiveFile(), "0", ArcErr::HeaderIdError);
        tv.ZipComment = dir.Comment;
        if (found == TZipDirFind::Empty) {
            // An empty archive: nothing to list.
            tv.CurrentPos = tv.EndPos = 0;
            return;
        }
        if (found == TZipDirFind::NoDirectory)
            tv.RaiseError(tv.ArchiveFile(), "0", ArcErr::HeaderIdError);
        m_promised = dir.Promised;
        tv.CurrentPos = dir.Start;
        tv.EndPos = dir.End;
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
