// LHA/LZH, header levels 0, 1 and 2.
//
// Levels 0 and 1:                        Level 2:
//   0  header size (after these 2 bytes)   0  header size (16-bit, all of it)
//   1  header checksum                     2  method id "-lh5-"
//   2  method id "-lh5-"                   7  packed     11 unpacked
//   7  packed (level 1: with the           15 Unix time  19 attribute
//      extended headers)                   20 level      21 CRC-16
//   11 unpacked   15 DOS date-time         23 OS id      24 next size
//   19 attribute  20 level
//   21 name length, name, CRC-16; level 1: OS id and the first extended
//   header's size (last two bytes of the header)
//
// Extended headers (levels 1 and 2): type byte, data, size of the next one
// (16-bit; 0 ends the chain). Type 1 holds the name, type 2 the folder
// (0xFF separates its parts), type 0x40 the DOS attributes.
#include "archive/ListFormats.h"

#include <cstring>
#include <vector>

namespace {

constexpr int MaxExtHeaders = 256;

class TLhaFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 22; }
    void InitRead() override {}

    void ProcessHeader() override {
        TArcFile& f = tv.Input();
        const int64_t pos = tv.CurrentPos;
        uint8_t h[26] = {};
        const size_t got = f.ReadAt(pos, h, sizeof h);
        if (got == 0 || h[0] == 0) return EndWalk();
        if (got < 22) {
            tv.DoError(tv.ArchiveFile(), "0", ArcErr::BadFileHeader);
            return EndWalk();
        }
        if (h[2] != '-' || h[6] != '-') {
            tv.DoError(tv.ArchiveFile(), "0", ArcErr::BadFileHeader);
            return EndWalk();
        }
        const std::string method(reinterpret_cast<const char*>(h + 2), 5);
        const uint8_t level = h[20];
        std::string name, folder;
        uint32_t attr = h[19];
        int64_t dataStart = 0, next = 0;
        const uint64_t packed = GetU32(h + 7);

        if (level == 0 || level == 1) {
            const size_t size = static_cast<size_t>(h[0]) + 2;
            std::vector<uint8_t> b(size);
            if (size < 24 || !f.ReadExact(pos, b.data(), size)) return Truncated();
            uint8_t sum = 0;
            for (size_t i = 2; i < size; ++i)
                sum = static_cast<uint8_t>(sum + b[i]);
            if (sum != b[1]) {
                tv.DoError(tv.ArchiveFile(), "0", ArcErr::HeaderCrcError);
                return EndWalk();
            }
            const size_t nameLen = b[21];
            if (22 + nameLen + 2 > size) return BadHeader();
            name.assign(reinterpret_cast<const char*>(b.data() + 22), nameLen);
            tv.CRC = GetU16(b.data() + 22 + nameLen);
            tv.DateTime = DosDateTimeToDateTime(GetU32(b.data() + 15));
            int64_t extTotal = 0;
            if (level == 1) {
                if (size < 22 + nameLen + 5) return BadHeader();
                size_t nextSize = GetU16(b.data() + size - 2);
                if (!ReadExtHeaders(pos + static_cast<int64_t>(size), nextSize, name, folder, attr,
                                    extTotal))
                    return Truncated();
                if (static_cast<uint64_t>(extTotal) > packed) return BadHeader();
            }
            dataStart = pos + static_cast<int64_t>(size);
            next = dataStart + static_cast<int64_t>(packed);
            tv.PackedSize = packed - static_cast<uint64_t>(extTotal);
        } else if (level == 2) {
            const size_t size = GetU16(h);
            if (size < 26) return BadHeader();
            tv.CRC = GetU16(h + 21);
            tv.DateTime = UnixTimeToDateTime(GetU32(h + 15));
            int64_t extTotal = 0;
            if (!ReadExtHeaders(pos + 26, GetU16(h + 24), name, folder, attr, extTotal))
                return Truncated();
            if (26 + extTotal > static_cast<int64_t>(size)) return BadHeader();
            dataStart = pos + static_cast<int64_t>(size);
            next = dataStart + static_cast<int64_t>(packed);
            tv.PackedSize = packed;
        } else {
            return BadHeader();
        }

        std::string full = folder + name;
        for (char& c : full)
            if (static_cast<uint8_t>(c) == 0xFF) c = '\\';
        tv.FileName = SlashToBackslash(full);
        tv.UnpackedSize = GetU32(h + 11);
        tv.CrcBits = 16;
        tv.MethodNumber = static_cast<uint8_t>(method[3]);
        // Only "-lhN-" ids carry the method digit: "-lz5-" is another method.
        tv.MethodName = method[1] == 'l' && method[2] == 'h'
                            ? TZipTV::MethodNameOf(tv.ArcType(), tv.MethodNumber)
                            : "Unknown";
        tv.InternalAttr = 32;
        tv.ExternalAttr = attr;
        if (method == "-lhd-") tv.ExternalAttr |= 0x10;
        tv.CurrentPos = next;
        tv.ReportMember(pos);
        if (next > f.Size()) Truncated();
    }

private:
    void BadHeader() {
        tv.DoError(tv.ArchiveFile(), "0", ArcErr::BadFileHeader);
        EndWalk();
    }

    bool ReadExtHeaders(int64_t p, size_t nextSize, std::string& name, std::string& folder,
                        uint32_t& attr, int64_t& total) {
        TArcFile& f = tv.Input();
        total = 0;
        for (int i = 0; i < MaxExtHeaders && nextSize != 0; ++i) {
            if (nextSize < 3) return false;
            std::vector<uint8_t> e(nextSize);
            if (!f.ReadExact(p, e.data(), nextSize)) return false;
            const uint8_t type = e[0];
            const char* data = reinterpret_cast<const char*>(e.data() + 1);
            const size_t len = nextSize - 3;
            if (type == 0x01)
                name.assign(data, strnlen(data, len));
            else if (type == 0x02) {
                folder.assign(data, strnlen(data, len));
                if (!folder.empty() && static_cast<uint8_t>(folder.back()) != 0xFF &&
                    folder.back() != '/' && folder.back() != '\\')
                    folder += '\\';
            } else if (type == 0x40 && len >= 2)
                attr = GetU16(e.data() + 1);
            total += static_cast<int64_t>(nextSize);
            p += static_cast<int64_t>(nextSize);
            nextSize = GetU16(e.data() + nextSize - 2);
        }
        return true;
    }
};

} // namespace

std::unique_ptr<TListFormat> MakeLhaFormat(TZipTV& tv) {
    return std::make_unique<TLhaFormat>(tv);
}
