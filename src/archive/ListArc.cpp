// ARC and PAK: a 29-byte header before each member (25 bytes for method 1,
// which stores no unpacked size):
//   0 1A   1 method (0 ends the archive)   2 name (13, zero-terminated)
//   15 packed   19 DOS date   21 DOS time   23 CRC-16   25 unpacked
// Methods 20 to 29 are information records of later versions, not
// members; any other method is a member's, known or not.
#include "archive/ListFormats.h"
#include "archive/UnARC.h"

#include <cstring>

namespace {

class TArcFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 29; }
    void InitRead() override {}

    void ProcessHeader() override {
        TArcFile& f = tv.Input();
        const int64_t pos = tv.CurrentPos;
        uint8_t h[29] = {};
        const size_t got = f.ReadAt(pos, h, sizeof h);
        // 1A 00 ends the archive; a header that is none ends the walk early.
        if (got < 2) return Truncated();
        if (h[0] != 0x1A) {
            tv.DoError(tv.ArchiveFile(), "0", ArcErr::BadFileHeader);
            return EndWalk();
        }
        if (h[1] == 0) return EndWalk();
        const uint8_t method = h[1];
        const int64_t headerLen = method == 1 ? 25 : 29;
        if (got < static_cast<size_t>(headerLen)) return Truncated();
        const uint32_t packed = GetU32(h + 15);
        const int64_t next = pos + headerLen + packed;
        tv.CurrentPos = next;
        if (IsArcInfoRecord(method)) {
            if (next > f.Size()) Truncated();
            return;
        }
        tv.FileName = std::string(reinterpret_cast<const char*>(h + 2),
                                  strnlen(reinterpret_cast<const char*>(h + 2), 13));
        tv.PackedSize = packed;
        tv.UnpackedSize = method == 1 ? packed : GetU32(h + 25);
        tv.DateTime = DosDateTimeToDateTime((uint32_t(GetU16(h + 19)) << 16) | GetU16(h + 21));
        tv.CRC = GetU16(h + 23);
        tv.CrcBits = 16;
        tv.MethodNumber = method;
        tv.MethodName = TZipTV::MethodNameOf(tv.ArcType(), method);
        tv.InternalAttr = 32;
        tv.ExternalAttr = 32;
        tv.ReportMember(pos);
        if (next > f.Size()) Truncated();
    }
};

} // namespace

std::unique_ptr<TListFormat> MakeArcFormat(TZipTV& tv) {
    return std::make_unique<TArcFormat>(tv);
}
