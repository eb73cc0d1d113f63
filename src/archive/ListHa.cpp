// HA: "HA", a 16-bit member count, then per member:
//   0 version (high nibble) and method (low nibble)   1 packed
//   5 unpacked   9 CRC-32   13 Unix time
//   17 path, zero-terminated (0xFF separates folders); name, zero-
//   terminated; machine-information length byte and that many bytes;
//   then the packed data.
// The archive ends with the file; zero bytes and 0x1A after the last member
// are padding.
#include "archive/ListFormats.h"

namespace {

class THaFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 17; }
    void InitRead() override { tv.CurrentPos += 4; }

    void ProcessHeader() override {
        TArcFile& f = tv.Input();
        const int64_t pos = tv.CurrentPos;
        uint8_t h[17];
        if (!f.ReadExact(pos, h, sizeof h)) return Truncated();
        if ((h[0] == 0 || h[0] == 0x1A) && f.OnlyPaddingFrom(pos)) return EndWalk();
        size_t usedPath = 0, usedName = 0;
        std::string path = ReadZString(pos + 17, 1024, usedPath);
        if (usedPath == 0) return Truncated();
        std::string name = ReadZString(pos + 17 + static_cast<int64_t>(usedPath), 1024, usedName);
        if (usedName == 0) return Truncated();
        int64_t p = pos + 17 + static_cast<int64_t>(usedPath + usedName);
        uint8_t mdiLen = 0;
        if (!f.ReadExact(p, &mdiLen, 1)) return Truncated();
        p += 1 + mdiLen;
        const uint32_t packed = GetU32(h + 1);
        const int64_t next = p + packed;
        tv.CurrentPos = next;
        const uint8_t method = h[0] & 0x0F;
        tv.FileName = name; // the path is not part of the reported name
        tv.MethodNumber = method;
        tv.MethodName = TZipTV::MethodNameOf(TArcType::HA, method);
        tv.VersionMadeBy = tv.VersionNeeded = h[0] >> 4;
        tv.PackedSize = packed;
        tv.UnpackedSize = GetU32(h + 5);
        tv.CRC = GetU32(h + 9);
        tv.CrcBits = 32;
        tv.DateTime = UnixTimeToDateTime(GetU32(h + 13));
        tv.InternalAttr = 32;
        tv.ExternalAttr = method == 14 ? 0x10 : 32;
        tv.ReportMember(pos);
        if (next > f.Size()) Truncated();
    }
};

} // namespace

std::unique_ptr<TListFormat> MakeHaFormat(TZipTV& tv) {
    return std::make_unique<THaFormat>(tv);
}
