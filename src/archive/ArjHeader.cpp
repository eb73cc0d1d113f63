/*
 * Reads one ARJ header at a file position into a TArjHeader and reports the outcome as a TArjRead.
 * It checks the id and size, reads the basic header and its CRC-32, takes the name and comment,
 * and walks the extended headers to find where the packed data starts. The other two functions map
 * an outcome to acceptance or to an error code.
 */
#include "archive/ArjHeader.h"

#include "archive/ArcErrors.h"
#include "archive/Crc.h"

namespace {

constexpr size_t MinFirstHeader = 30;
constexpr int MaxExtHeaders = 64;

} // namespace

TArjRead ReadArjHeader(TArcFile& file, int64_t pos, TArjHeader& h) {
    h = TArjHeader();
    uint8_t id[4];
    const size_t got = file.ReadAt(pos, id, sizeof id);
    if (got == 0) return TArjRead::Nothing;
    // A single byte left at the end of the file cannot be judged, so it is reported as Short.
    if (got >= 2 && (id[0] != 0x60 || id[1] != 0xEA)) return TArjRead::NotHeader;
    if (got < sizeof id) return TArjRead::Short;
    const size_t size = GetU16(id + 2);
    if (size == 0) {
        h.End = true;
        return TArjRead::Ok;
    }
    // Checked before reading, because the size decides how many bytes are read.
    if (size > ArjMaxBasicHeader || size < MinFirstHeader) return TArjRead::NotHeader;
    // The basic header and its CRC-32: a header that fails it is garbled
    // anywhere, its name and sizes included.
    h.Basic.resize(4 + size + 4);
    if (!file.ReadExact(pos, h.Basic.data(), h.Basic.size())) return TArjRead::Short;
    const bool crcPass = Crc32(h.Basic.data() + 4, size) == GetU32(h.Basic.data() + 4 + size);
    // Drops the CRC, so Basic holds only the id, the size and the basic header. With at least 30
    // header bytes, every accessor's offset lies inside it.
    h.Basic.resize(4 + size);
    // A header that fails its CRC says so whatever else is wrong with it.
    const TArjRead broken = crcPass ? TArjRead::NotHeader : TArjRead::BadCrc;
    const size_t first = h.Basic[4];
    if (first < MinFirstHeader || first > size) return broken;
    size_t p = 4 + first;
    auto zstring = [&](std::string& out) {
        while (p < h.Basic.size() && h.Basic[p] != 0)
            out += char(h.Basic[p++]);
        // A name with no terminator runs to the end of the header and leaves the comment empty.
        if (p < h.Basic.size()) ++p;
    };
    zstring(h.Name);
    zstring(h.Comment);
    int64_t q = pos + 4 + int64_t(size) + 4;
    for (int i = 0;; ++i) {
        if (i == MaxExtHeaders) return broken;
        uint8_t s[2];
        if (!file.ReadExact(q, s, 2)) return crcPass ? TArjRead::Short : TArjRead::BadCrc;
        q += 2;
        if (GetU16(s) == 0) break;
        // Each extended header's bytes and CRC-32 are skipped unread; after 64 non-zero sizes the
        // header is refused.
        q += GetU16(s) + 4;
    }
    h.DataStart = q;
    return crcPass ? TArjRead::Ok : TArjRead::BadCrc;
}

bool ArjMainHeaderTaken(TArjRead read, const TArjHeader& main, int64_t pos) {
    // DataStart is set only once the extended headers have been walked to their end, so a BadCrc
    // header with DataStart past pos had sizes that led somewhere.
    return (read == TArjRead::Ok && !main.End) ||
           (read == TArjRead::BadCrc && main.DataStart > pos);
}

int ArjReadError(TArjRead read, int cutShort, int nothing) {
    switch (read) {
    case TArjRead::Ok:
        return 0;
    case TArjRead::Nothing:
        return nothing;
    case TArjRead::Short:
        return cutShort;
    case TArjRead::NotHeader:
        return ArcErr::BadFileHeader;
    case TArjRead::BadCrc:
        break;
    }
    // BadCrc, and any value outside the enumeration, give the header CRC error.
    return ArcErr::HeaderCrcError;
}
