// GZIP: one member. Header: 1F 8B (or 1F 9E), method, flags, Unix time at
// 4; the extra field (flag 0x04), the stored name (flag 0x08), the comment
// (0x10) and a header CRC over all of them (0x02) follow.
// The last 8 bytes of the file hold the CRC-32 and the size. Files of the
// older compressors (1F 9D compress, 1F 1E pack, 1F A0 SCO LZH) carry
// nothing but their data.
#include "archive/GzipHeader.h"
#include "archive/ListFormats.h"

#include <sys/stat.h>

namespace {

std::string WithoutLastExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// The archive file's own attributes, as DOS attribute bits, from the mode
// the open file was found with.
uint32_t FileAttributes(const std::string& path, uint32_t mode) {
    uint32_t attr = 0;
    if (!(mode & S_IWUSR)) attr |= 0x01;
    size_t slash = path.find_last_of('/');
    if (path[slash == std::string::npos ? 0 : slash + 1] == '.') attr |= 0x02;
    return attr;
}

class TGzipFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 10; }
    void InitRead() override {}

    void ProcessHeader() override {
        TArcFile& f = tv.Input();
        const int64_t pos = tv.CurrentPos;
        const int64_t size = f.Size();
        uint8_t h[10];
        if (!f.ReadExact(pos, h, sizeof h)) return Truncated();
        EndWalk(); // one member
        if (h[0] != 0x1F) return;
        tv.FileName = WithoutLastExtension(tv.ArchiveFile());
        tv.ExternalAttr = FileAttributes(tv.ArchiveFile(), f.Mode());
        tv.CrcBits = 32;
        if (h[1] == 0x8B || h[1] == 0x9E) {
            const uint8_t flags = h[3];
            int64_t p = pos + 10;
            int64_t extraLen = 0;
            if (flags & GzipFlagExtra) {
                uint8_t x[2];
                if (!f.ReadExact(p, x, 2)) return Truncated();
                extraLen = GetU16(x);
                p += 2 + extraLen;
            }
            if (flags & GzipFlagHeaderCrc) {
                // The CRC covers the name: a changed one is damage, not a
                // member under another name.
                int64_t crcPos = p;
                if (((flags & GzipFlagName) && !SkipGzipString(f, crcPos)) ||
                    ((flags & GzipFlagComment) && !SkipGzipString(f, crcPos)))
                    return Truncated();
                if (!GzipHeaderCrcHolds(f, pos, crcPos)) {
                    tv.DoError(tv.ArchiveFile(), "0", ArcErr::HeaderCrcError);
                    return;
                }
            }
            if (flags & GzipFlagName) {
                size_t used = 0;
                std::string name = ReadZString(p, 256, used);
                if (used == 0 && name.size() >= 256) name.resize(255);
                p += used ? static_cast<int64_t>(used) : static_cast<int64_t>(name.size());
                if (!name.empty()) tv.FileName = SlashToBackslash(name);
            }
            uint8_t t[8];
            if (size < pos + 18 || !f.ReadExact(size - 8, t, 8)) return Truncated();
            const int64_t unix = GetU32(h + 4);
            // A zero time means none was stored: the file's own date stands in.
            tv.DateTime = unix == 0 ? tv.ArchiveDate : UnixTimeToDateTime(unix);
            if (tv.DateTime < DosEpochDateTime) tv.DateTime = DosEpochDateTime;
            tv.CRC = GetU32(t);
            tv.UnpackedSize = GetU32(t + 4);
            tv.PackedSize = static_cast<uint64_t>(std::max<int64_t>(0, size - extraLen - 8));
            tv.MethodNumber = (h[2] == 0 || h[2] == 8) ? h[2] : 10;
            if (tv.MethodNumber != 8) tv.CRC = 0;
        } else {
            uint16_t method = 0;
            switch (h[1]) {
            case 0x9D:
                method = 1;
                break;
            case 0xA0:
                method = 3;
                break;
            case 0x1E:
                method = 2;
                break;
            default:
                return;
            }
            tv.MethodNumber = method;
            tv.CRC = 0;
            tv.PackedSize = tv.UnpackedSize = static_cast<uint64_t>(size);
            tv.DateTime = tv.ArchiveDate;
        }
        tv.MethodName = TZipTV::MethodNameOf(TArcType::GZip, tv.MethodNumber);
        tv.ReportMember(pos);
    }
};

} // namespace

std::unique_ptr<TListFormat> MakeGzipFormat(TZipTV& tv) {
    return std::make_unique<TGzipFormat>(tv);
}
