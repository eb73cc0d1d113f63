#include "archive/ZipDirectory.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t SigCentral = 0x02014B50;
constexpr uint32_t SigEnd = 0x06054B50;
constexpr uint32_t SigEnd64 = 0x06064B50;
constexpr uint32_t SigLocator64 = 0x07064B50;
constexpr int64_t EndSize = 22;
constexpr int64_t MaxEndSearch = EndSize + 65535;
constexpr int64_t LocatorSize = 20;
constexpr size_t End64Size = 56;
// Beyond any file: an offset that large is damage, kept from every sum.
constexpr uint64_t Bound = uint64_t(1) << 62;

bool CentralAt(TArcFile& f, int64_t pos) {
    uint8_t s[4];
    return pos >= 0 && f.ReadExact(pos, s, 4) && GetU32(s) == SigCentral;
}

} // namespace

TZipDirFind FindZipDirectory(TArcFile& f, int64_t sfxOffset, TZipDirectory& dir) {
    dir = TZipDirectory();
    const int64_t size = f.Size();
    // Most archives carry no comment, and then the end record is the last
    // 22 bytes: only without it is the longer tail read.
    int64_t count = std::min(size, EndSize);
    std::vector<uint8_t> tail(size_t(std::max<int64_t>(count, 0)));
    if (count < EndSize || !f.ReadExact(size - count, tail.data(), tail.size()))
        return TZipDirFind::NoEndRecord;
    if (GetU32(tail.data()) != SigEnd) {
        count = std::min(size, MaxEndSearch);
        tail.resize(size_t(count));
        if (!f.ReadExact(size - count, tail.data(), tail.size())) return TZipDirFind::NoEndRecord;
    }
    int64_t at = -1;
    for (int64_t i = count - EndSize; i >= 0; --i)
        if (GetU32(tail.data() + i) == SigEnd) {
            at = i;
            break;
        }
    if (at < 0) return TZipDirFind::NoEndRecord;
    const uint8_t* end = tail.data() + at;
    const uint16_t entries = GetU16(end + 10);
    uint64_t dirSize = GetU32(end + 12);
    uint64_t offset = GetU32(end + 16);
    dir.End = size - count + at;
    dir.Promised = entries;
    dir.Comment.assign(reinterpret_cast<const char*>(end + EndSize),
                       std::min<size_t>(GetU16(end + 20), size_t(count - at - EndSize)));

    if (offset == 0xFFFFFFFFu || dirSize == 0xFFFFFFFFu || entries == 0xFFFF) {
        uint8_t loc[LocatorSize];
        uint8_t end64[End64Size];
        if (dir.End >= LocatorSize && f.ReadExact(dir.End - LocatorSize, loc, sizeof loc) &&
            GetU32(loc) == SigLocator64) {
            const uint64_t at64 = GetU64(loc + 8);
            if (at64 < uint64_t(dir.End) && f.ReadExact(int64_t(at64), end64, sizeof end64) &&
                GetU32(end64) == SigEnd64) {
                dir.Promised = GetU64(end64 + 32);
                dirSize = GetU64(end64 + 40);
                offset = GetU64(end64 + 48);
                dir.End = int64_t(at64);
            }
        }
    }

    const int64_t stored = int64_t(std::min(offset, Bound));
    const bool sizeFits = dirSize <= uint64_t(dir.End);
    dir.Shift = sfxOffset;
    // The whole directory is read at once where it fits the window.
    if (sizeFits) f.ReadAhead(stored + dir.Shift, size_t(dirSize));
    if (!CentralAt(f, stored + dir.Shift)) {
        // Offsets that count from an archive start other than the file's:
        // the directory lies right before the end records.
        const int64_t actual = dir.End - int64_t(sizeFits ? dirSize : 0);
        if (sizeFits && CentralAt(f, actual))
            dir.Shift = actual - stored;
        else if (dirSize == 0 && entries == 0)
            return TZipDirFind::Empty;
        else
            return TZipDirFind::NoDirectory;
    }
    dir.Start = stored + dir.Shift;
    return TZipDirFind::Found;
}
