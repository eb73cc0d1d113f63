#include "archive/LhaHeader.h"

#include "archive/ArcErrors.h"
#include "archive/Crc.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t MinHeader = 22;
constexpr size_t Level2Fixed = 26;
constexpr int MaxExtHeaders = 256;

// What the extended headers say about a member.
struct TExtHeaders {
    std::string Name, Folder;
    bool HasName = false;
    int64_t Total = 0;  // their bytes
    int64_t CrcAt = -1; // file offset of the level 2 header CRC, -1: none
};

// Reads the chain of extended headers at p, which must end by limit.
int ReadExtHeaders(TArcFile& f, int64_t p, int64_t limit, size_t nextSize, TExtHeaders& x,
                   uint32_t& attr) {
    for (int i = 0; i < MaxExtHeaders && nextSize != 0; ++i) {
        if (nextSize < 3 || p + int64_t(nextSize) > limit) return ArcErr::BadFileHeader;
        std::vector<uint8_t> e(nextSize);
        if (!f.ReadExact(p, e.data(), nextSize)) return ArcErr::ReadError;
        const char* data = reinterpret_cast<const char*>(e.data() + 1);
        const size_t len = nextSize - 3;
        if (e[0] == 0x00 && len >= 2) {
            x.CrcAt = p + 1;
        } else if (e[0] == 0x01) {
            x.Name.assign(data, strnlen(data, len));
            x.HasName = true;
        } else if (e[0] == 0x02) {
            x.Folder.assign(data, strnlen(data, len));
            if (!x.Folder.empty() && uint8_t(x.Folder.back()) != 0xFF && x.Folder.back() != '/' &&
                x.Folder.back() != '\\')
                x.Folder += '\\';
        } else if (e[0] == 0x40 && len >= 2) {
            attr = GetU16(e.data() + 1);
        }
        x.Total += int64_t(nextSize);
        p += int64_t(nextSize);
        nextSize = GetU16(e.data() + nextSize - 2);
    }
    return LhaHeaderRead;
}

} // namespace

int ReadLhaHeader(TArcFile& f, int64_t pos, TLhaHeader& h) {
    if (pos > f.Size()) return ArcErr::ReadError;
    uint8_t b[Level2Fixed] = {};
    const size_t got = f.ReadAt(pos, b, sizeof b);
    // The end mark (a zero byte) and the padding after it; no header is
    // made of these bytes alone, as each holds its method id's dashes.
    if ((got == 0 || b[0] == 0 || b[0] == 0x1A) && f.OnlyPaddingFrom(pos)) return LhaArchiveEnd;
    if (b[0] == 0) return ArcErr::BadFileHeader;
    if (got < MinHeader) return ArcErr::ReadError;
    if (b[2] != '-' || b[6] != '-') return ArcErr::BadFileHeader;
    h.Method.assign(reinterpret_cast<const char*>(b + 2), 5);
    h.Packed = GetU32(b + 7);
    h.Unpacked = GetU32(b + 11);
    h.Time = GetU32(b + 15);
    h.Attr = b[19];
    h.Level = b[20];
    std::string name;
    TExtHeaders x;
    if (h.Level == 0 || h.Level == 1) {
        const size_t size = size_t(b[0]) + 2;
        if (size < 24) return ArcErr::BadFileHeader;
        std::vector<uint8_t> hb(size);
        if (!f.ReadExact(pos, hb.data(), size)) return ArcErr::ReadError;
        uint8_t sum = 0;
        for (size_t i = 2; i < size; ++i)
            sum = uint8_t(sum + hb[i]);
        if (sum != hb[1]) return ArcErr::HeaderCrcError;
        const size_t nameLen = hb[21];
        if (22 + nameLen + 2 > size) return ArcErr::BadFileHeader;
        name.assign(reinterpret_cast<const char*>(hb.data() + 22), nameLen);
        h.Crc = GetU16(hb.data() + 22 + nameLen);
        if (h.Level == 1) {
            if (size < 22 + nameLen + 5) return ArcErr::BadFileHeader;
            // The packed size counts the extended headers: they end by the
            // end of the member.
            const int64_t end = pos + int64_t(size) + int64_t(h.Packed);
            const int rc = ReadExtHeaders(f, pos + int64_t(size), end, GetU16(hb.data() + size - 2),
                                          x, h.Attr);
            if (rc != LhaHeaderRead) return rc;
        }
        h.DataStart = pos + int64_t(size) + x.Total;
        h.Packed -= uint64_t(x.Total);
    } else if (h.Level == 2) {
        const size_t size = GetU16(b);
        if (got < Level2Fixed) return ArcErr::ReadError;
        if (size < Level2Fixed) return ArcErr::BadFileHeader;
        const int rc = ReadExtHeaders(f, pos + int64_t(Level2Fixed), pos + int64_t(size),
                                      GetU16(b + 24), x, h.Attr);
        if (rc != LhaHeaderRead) return rc;
        if (x.CrcAt >= 0) {
            std::vector<uint8_t> hb(size);
            if (!f.ReadExact(pos, hb.data(), size)) return ArcErr::ReadError;
            const size_t at = size_t(x.CrcAt - pos);
            const uint16_t stored = GetU16(hb.data() + at);
            hb[at] = hb[at + 1] = 0;
            if (Crc16(hb.data(), size) != stored) return ArcErr::HeaderCrcError;
        }
        h.Crc = GetU16(b + 21);
        h.DataStart = pos + int64_t(size);
    } else {
        return ArcErr::BadFileHeader;
    }
    if (x.HasName || h.Level == 2) name = x.Name;
    h.Next = h.DataStart + int64_t(h.Packed);
    // Only a folder entry goes without a name of its own: a member that lost
    // it could be neither listed nor extracted. A name is its bytes: one
    // that ends in 0x5C, the second byte of many Shift-JIS characters, is
    // still a name.
    if (name.empty() && h.Method != "-lhd-") return ArcErr::BadFileHeader;
    h.Name = x.Folder + name;
    for (char& c : h.Name)
        if (uint8_t(c) == 0xFF) c = '\\';
    return LhaHeaderRead;
}
