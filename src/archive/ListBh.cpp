// BH: a 37-byte header per member, the name after it, then the data.
//   0 "BH" 05 07   4 header value (0 ends the archive)   7 version made
//   8 needed   10 method   11 DOS date-time   15 packed   19 unpacked
//   23 CRC-32   27 attributes (16-bit)   33 name length (16-bit)
// The archive ends at a header whose value is 0, or where nothing but
// padding (zero bytes, 0x1A) is left; a header without its signature
// anywhere else is damage.
#include "archive/ListFormats.h"

#include <vector>

namespace {

class TBhFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 37; }
    void InitRead() override {}

    void ProcessHeader() override {
        TArcFile& f = tv.Input();
        const int64_t pos = tv.CurrentPos;
        uint8_t h[37];
        if (!f.ReadExact(pos, h, sizeof h)) return Truncated();
        if (GetU32(h) != 0x07054842) return NoHeaderHere();
        if (GetU16(h + 4) == 0) return EndWalk();
        const size_t nameLen = GetU16(h + 33);
        std::string name(nameLen, '\0');
        if (!f.ReadExact(pos + 37, name.data(), nameLen)) return Truncated();
        const uint32_t packed = GetU32(h + 15);
        const int64_t next = pos + 37 + static_cast<int64_t>(nameLen) + packed;
        tv.CurrentPos = next;
        tv.FileName = SlashToBackslash(name);
        tv.VersionMadeBy = h[7];
        tv.VersionNeeded = h[8];
        tv.MethodNumber = h[10];
        tv.MethodName = TZipTV::MethodNameOf(TArcType::BH, h[10]);
        tv.DateTime = DosDateTimeToDateTime(GetU32(h + 11));
        tv.PackedSize = packed;
        tv.UnpackedSize = GetU32(h + 19);
        tv.CRC = GetU32(h + 23);
        tv.CrcBits = 32;
        tv.InternalAttr = GetU16(h + 27);
        tv.ExternalAttr = GetU16(h + 27);
        tv.ReportMember(pos);
        if (next > f.Size()) Truncated();
    }

    // Fewer bytes left than a header holds.
    void RanOut() override { NoHeaderHere(); }

private:
    // No header where one should start: the end when only padding is
    // left, damage otherwise.
    void NoHeaderHere() {
        if (tv.Input().OnlyPaddingFrom(tv.CurrentPos)) return EndWalk();
        tv.DoError(tv.ArchiveFile(), "0", ArcErr::BadFileHeader);
        EndWalk();
    }
};

} // namespace

std::unique_ptr<TListFormat> MakeBhFormat(TZipTV& tv) {
    return std::make_unique<TBhFormat>(tv);
}
