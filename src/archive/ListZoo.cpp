// ZOO: a 58-byte archive header, then a chain of directory entries, each
// pointing to the next. Every archive ends with an empty terminating entry;
// deleted entries stay in the chain.
//
// Archive header:                      Directory entry:
//   20 tag FDC4A7DC                      0  tag FDC4A7DC  4 type  5 method
//   24 first entry    28 minus first     6  next entry    10 data offset
//   35 comment offset 39 comment length  14 DOS date  16 time  18 CRC-16
//                                        20 unpacked  24 packed
//                                        28 version made  29 needed
//                                        30 deleted   32 comment offset
//                                        36 comment length  38 name (13)
//   Type 2 entries: 51 variable part length; at 56: long-name length,
//   folder length, long name, folder.
#include "archive/ListFormats.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t ZooTag = 0xFDC4A7DC;
constexpr size_t MaxComment = 65535;

class TZooFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 58; }

    void InitRead() override {
        TArcFile& f = tv.Input();
        uint8_t h[58];
        const int64_t base = tv.CurrentPos;
        if (!f.ReadExact(base, h, sizeof h)) return Truncated();
        const uint32_t first = GetU32(h + 24), minus = GetU32(h + 28);
        if (GetU32(h + 20) != ZooTag || first + minus != 0) {
            tv.DoError(tv.ArchiveFile(), "0", ArcErr::BadFileHeader);
            return EndWalk();
        }
        const uint32_t cOff = GetU32(h + 35);
        const size_t cLen = GetU16(h + 39);
        if (cOff != 0 && cLen != 0) {
            std::string c(std::min(cLen, MaxComment), '\0');
            c.resize(f.ReadAt(cOff, c.data(), c.size()));
            tv.ZipComment = c;
        }
        tv.CurrentPos = first;
    }

    void ProcessHeader() override {
        TArcFile& f = tv.Input();
        const int64_t pos = tv.CurrentPos;
        uint8_t e[58];
        if (!f.ReadExact(pos, e, sizeof e)) return Truncated();
        if (GetU32(e) != ZooTag) {
            tv.DoError(tv.ArchiveFile(), "0", ArcErr::BadFileHeader);
            return EndWalk();
        }
        const int64_t next = GetU32(e + 6);
        // The terminating entry points nowhere; it is no member.
        if (next <= 0) return EndWalk();
        if (next <= pos) {
            EndWalk();
            tv.RaiseError(tv.ArchiveFile(), "0", ArcErr::BadFileHeader);
        }
        tv.CurrentPos = next;
        if (e[30] != 0) // deleted
            return;

        std::string name(reinterpret_cast<const char*>(e + 38),
                         strnlen(reinterpret_cast<const char*>(e + 38), 13));
        if (e[4] == 2) {
            const size_t varLen = GetU16(e + 51);
            std::vector<uint8_t> v(varLen);
            if (varLen >= 2 && f.ReadExact(pos + 56, v.data(), varLen)) {
                const size_t nameLen = v[0], dirLen = v[1];
                if (2 + nameLen + dirLen <= varLen) {
                    const char* p = reinterpret_cast<const char*>(v.data() + 2);
                    if (nameLen > 0) name.assign(p, strnlen(p, nameLen));
                    if (dirLen > 0) {
                        std::string dir(p + nameLen, strnlen(p + nameLen, dirLen));
                        if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
                        name = dir + name;
                    }
                }
            }
        }
        tv.FileName = SlashToBackslash(name);
        tv.MethodNumber = e[5];
        tv.MethodName = TZipTV::MethodNameOf(TArcType::ZOO, e[5]);
        tv.DateTime = DosDateTimeToDateTime((uint32_t(GetU16(e + 14)) << 16) | GetU16(e + 16));
        tv.CRC = GetU16(e + 18);
        tv.CrcBits = 16;
        tv.UnpackedSize = GetU32(e + 20);
        tv.PackedSize = GetU32(e + 24);
        tv.VersionMadeBy = e[28];
        tv.VersionNeeded = e[29];
        const uint32_t cOff = GetU32(e + 32);
        const size_t cLen = GetU16(e + 36);
        if (cOff != 0 && cLen != 0) {
            std::string c(cLen, '\0');
            c.resize(f.ReadAt(cOff, c.data(), c.size()));
            tv.FileComment = c;
        }
        tv.ReportMember(pos);
    }
};

} // namespace

std::unique_ptr<TListFormat> MakeZooFormat(TZipTV& tv) {
    return std::make_unique<TZooFormat>(tv);
}
