#include "archive/ZooEntry.h"

#include "archive/ArcErrors.h"
#include "archive/Crc.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t ZooTag = 0xFDC4A7DC;
constexpr size_t ArchiveHeaderSize = 58;
constexpr size_t FixedEntrySize = 56;
constexpr size_t ShortestEnd = 10; // tag, type, method and the zero pointer
constexpr size_t EntryCrcAt = 54;

// The short name, replaced by the long one and put below the folder when
// the variable part holds them.
std::string EntryName(const uint8_t* e, const std::vector<uint8_t>& var) {
    const char* shortName = reinterpret_cast<const char*>(e + 38);
    std::string name(shortName, strnlen(shortName, 13));
    if (var.size() < 2) return name;
    const size_t nameLen = var[0], dirLen = var[1];
    if (2 + nameLen + dirLen > var.size()) return name;
    const char* p = reinterpret_cast<const char*>(var.data() + 2);
    if (nameLen > 0) name.assign(p, strnlen(p, nameLen));
    if (dirLen > 0) {
        std::string dir(p + nameLen, strnlen(p + nameLen, dirLen));
        if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
        name = dir + name;
    }
    return name;
}

} // namespace

int ReadZooArchiveHeader(TArcFile& f, TZooArchiveHeader& header) {
    uint8_t h[ArchiveHeaderSize];
    if (!f.ReadExact(0, h, sizeof h)) return ArcErr::ReadError;
    const uint32_t first = GetU32(h + 24), minus = GetU32(h + 28);
    if (GetU32(h + 20) != ZooTag || first + minus != 0) return ArcErr::BadFileHeader;
    header.First = first;
    header.CommentPos = GetU32(h + 35);
    header.CommentLength = GetU16(h + 39);
    return ZooEntryRead;
}

int ReadZooEntry(TArcFile& f, int64_t pos, TZooEntry& z) {
    uint8_t e[FixedEntrySize] = {};
    const size_t got = f.ReadAt(pos, e, sizeof e);
    if (got < ShortestEnd) return ArcErr::ReadError;
    if (GetU32(e) != ZooTag) return ArcErr::BadFileHeader;
    z.Type = e[4];
    z.Method = e[5];
    z.Next = GetU32(e + 6);
    if (got < sizeof e) return z.Next == 0 ? ZooChainEnd : ArcErr::ReadError;

    // A type 2 entry checks itself, the terminating one too: a damaged
    // pointer must not pass for the end of the chain.
    std::vector<uint8_t> var;
    if (z.Type == 2) {
        var.resize(GetU16(e + 51));
        if (!f.ReadExact(pos + int64_t(sizeof e), var.data(), var.size())) return ArcErr::ReadError;
        const uint16_t stored = GetU16(e + EntryCrcAt);
        const uint8_t zero[2] = {0, 0};
        uint16_t crc = UpdateCrc16(0, e, EntryCrcAt);
        crc = UpdateCrc16(crc, zero, sizeof zero);
        crc = UpdateCrc16(crc, var.data(), var.size());
        if (crc != stored) return ArcErr::HeaderCrcError;
    }
    if (z.Next == 0) return ZooChainEnd;
    // A member's entry is of type 1 or 2 (one of another type would pass
    // for sound without its CRC and its long name).
    if ((z.Type != 1 && z.Type != 2) || e[30] > 1) return ArcErr::BadFileHeader;

    z.DataStart = GetU32(e + 10);
    z.DosTime = (uint32_t(GetU16(e + 14)) << 16) | GetU16(e + 16);
    z.Crc = GetU16(e + 18);
    z.Unpacked = GetU32(e + 20);
    z.Packed = GetU32(e + 24);
    z.VersionMadeBy = e[28];
    z.VersionNeeded = e[29];
    z.Deleted = e[30] != 0;
    z.CommentPos = GetU32(e + 32);
    z.CommentLength = GetU16(e + 36);
    z.Name = EntryName(e, var);
    return ZooEntryRead;
}
