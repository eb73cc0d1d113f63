// LHA/LZH, header levels 0, 1 and 2 (layout in LhaHeader.h). The walk ends
// at the end mark or at the end of the file right after a member; a header
// that is damaged, or one cut short by the end of the file, ends it with a
// notice.
#include "archive/LhaHeader.h"
#include "archive/ListFormats.h"

namespace {

class TLhaFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 22; }
    void InitRead() override {}

    void ProcessHeader() override {
        TArcFile& f = tv.Input();
        const int64_t pos = tv.CurrentPos;
        TLhaHeader h;
        if (!Read(pos, h)) return;
        tv.FileName = SlashToBackslash(h.Name);
        tv.PackedSize = h.Packed;
        tv.UnpackedSize = h.Unpacked;
        tv.CRC = h.Crc;
        tv.CrcBits = 16;
        tv.DateTime = h.Level == 2 ? UnixTimeToDateTime(h.Time) : DosDateTimeToDateTime(h.Time);
        tv.MethodNumber = static_cast<uint8_t>(h.Method[3]);
        // Only "-lhN-" ids carry the method digit: "-lz5-" is another method.
        tv.MethodName = h.Method[1] == 'l' && h.Method[2] == 'h'
                            ? TZipTV::MethodNameOf(tv.ArcType(), tv.MethodNumber)
                            : "Unknown";
        tv.InternalAttr = 32;
        tv.ExternalAttr = h.Attr;
        if (h.Method == "-lhd-") tv.ExternalAttr |= 0x10;
        tv.CurrentPos = h.Next;
        tv.ReportMember(pos);
        if (h.Next > f.Size()) Truncated();
    }

    // Fewer bytes left than a header holds: the end mark, or a header cut
    // short.
    void RanOut() override {
        TLhaHeader h;
        if (Read(tv.CurrentPos, h)) Truncated();
    }

private:
    // Reads the header at pos; false when the walk ends there (with a
    // notice unless it is the archive's end).
    bool Read(int64_t pos, TLhaHeader& h) {
        const int rc = ReadLhaHeader(tv.Input(), pos, h);
        if (rc == LhaHeaderRead) return true;
        if (rc != LhaArchiveEnd) tv.DoError(tv.ArchiveFile(), "0", rc);
        EndWalk();
        return false;
    }
};

} // namespace

std::unique_ptr<TListFormat> MakeLhaFormat(TZipTV& tv) {
    return std::make_unique<TLhaFormat>(tv);
}
