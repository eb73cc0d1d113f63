// Archive kind detection by content, also inside self-extracting
// executables: the string resources 1-4 naming the archive's offset, the
// end of the DOS image, the end of a Windows (PE) image's last section, and
// the ZIP end record. TAR is recognised by its header checksum, and only in
// files named ".tar".
#include "archive/ArcBase.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t SigZipLocal = 0x04034B50; // "PK" 03 04
constexpr uint32_t SigCab = 0x4643534D;      // "MSCF"
constexpr uint32_t SigZip250 = 0x50000000;
constexpr uint32_t SigBh = 0x07054842;  // "BH" 05 07
constexpr uint32_t SigRar = 0x21726152; // "Rar!"
constexpr int64_t ArcExeFixedStart = 7717;

// An ARC/PAK member header at pos looks real: a method byte, a name of
// 1..12 printable characters ending in a zero within its 13 bytes, and a
// packed size that fits in the file. Random files that merely begin with
// 1A are turned down.
bool PlausibleArcHeader(TArcFile& f, int64_t pos) {
    uint8_t h[29];
    if (f.ReadAt(pos, h, sizeof h) < 25) return false;
    if (h[0] != 0x1A || h[1] == 0 || h[1] > 0x7F) return false;
    size_t len = 0;
    while (len < 13 && h[2 + len] != 0)
        ++len;
    if (len == 0 || len == 13) return false;
    for (size_t i = 0; i < len; ++i) {
        uint8_t c = h[2 + i];
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    }
    const int64_t headerLen = h[1] == 1 ? 25 : 29;
    const int64_t packed = GetU32(h + 15);
    return pos + headerLen + packed <= f.Size();
}

bool IsArcSignature(uint16_t first2) {
    const uint8_t b0 = first2 & 0xFF, b1 = first2 >> 8;
    return b0 == 0x1A && b1 >= 0x01 && b1 <= 0x09;
}

// Classifies 4 bytes at pos, with the ARC plausibility check.
TArcType ClassifyAt(TArcFile& f, int64_t pos, bool atStart) {
    uint8_t b[4];
    if (!f.ReadExact(pos, b, 4)) return TArcType::Unknown;
    TArcType t = GetArcTypeFromSignature(GetU32(b), atStart);
    if ((IsArcKind(t) || IsPakKind(t)) && b[0] == 0x1A && !PlausibleArcHeader(f, pos))
        return TArcType::Unknown;
    return t;
}

// B7 92 / B7 DF: an ARC self-extractor whose archive sits at a fixed place.
bool IsFixedPlaceArc(TArcFile& f, int64_t pos) {
    uint8_t b[2];
    return f.ReadExact(pos, b, 2) && b[0] == 0xB7 && (b[1] == 0x92 || b[1] == 0xDF);
}

// ---- Windows (PE) images: section table and string resources.

struct TPeSection {
    uint32_t VirtualAddress = 0;
    uint32_t VirtualSize = 0;
    uint32_t RawOffset = 0;
    uint32_t RawSize = 0;
};

struct TPeImage {
    std::vector<TPeSection> Sections;
    uint32_t ResourceRva = 0;
    uint32_t ResourceSize = 0;
    int64_t OverlayStart = 0; // end of the last section's raw data
};

bool ReadPe(TArcFile& f, TPeImage& pe) {
    uint8_t u[4];
    if (!f.ReadExact(0x3C, u, 4)) return false;
    const int64_t peOff = GetU32(u);
    uint8_t hdr[24];
    if (peOff <= 0 || !f.ReadExact(peOff, hdr, sizeof hdr) || std::memcmp(hdr, "PE\0\0", 4) != 0)
        return false;
    const int sectionCount = GetU16(hdr + 6);
    const int optSize = GetU16(hdr + 20);
    if (sectionCount == 0 || sectionCount > 96) return false;
    const int64_t optOff = peOff + 24;
    uint8_t magic[2];
    if (!f.ReadExact(optOff, magic, 2)) return false;
    // Data directory 2 (resources): PE32 at 96 + 16, PE32+ at 112 + 16.
    const int dirBase = GetU16(magic) == 0x20B ? 112 : 96;
    if (optSize >= dirBase + 24) {
        uint8_t dir[8];
        if (f.ReadExact(optOff + dirBase + 16, dir, 8)) {
            pe.ResourceRva = GetU32(dir);
            pe.ResourceSize = GetU32(dir + 4);
        }
    }
    const int64_t secOff = optOff + optSize;
    for (int i = 0; i < sectionCount; ++i) {
        uint8_t s[40];
        if (!f.ReadExact(secOff + 40 * i, s, 40)) return false;
        TPeSection sec;
        sec.VirtualSize = GetU32(s + 8);
        sec.VirtualAddress = GetU32(s + 12);
        sec.RawSize = GetU32(s + 16);
        sec.RawOffset = GetU32(s + 20);
        pe.Sections.push_back(sec);
        if (sec.RawSize > 0)
            pe.OverlayStart =
                std::max<int64_t>(pe.OverlayStart, int64_t(sec.RawOffset) + sec.RawSize);
    }
    return true;
}

int64_t RvaToOffset(const TPeImage& pe, uint32_t rva) {
    for (const TPeSection& s : pe.Sections) {
        const uint32_t span = std::max(s.VirtualSize, s.RawSize);
        if (rva >= s.VirtualAddress && rva - s.VirtualAddress < span &&
            rva - s.VirtualAddress < s.RawSize)
            return int64_t(s.RawOffset) + (rva - s.VirtualAddress);
    }
    return -1;
}

// Finds the entry with the given id in a resource directory (offsets
// relative to the resource section start). Returns the entry's
// offset-to-data field, or -1.
int64_t FindResourceEntry(TArcFile& f, int64_t rsrcBase, int64_t dirOff, uint32_t id, bool first) {
    uint8_t d[16];
    if (!f.ReadExact(rsrcBase + dirOff, d, 16)) return -1;
    const int named = GetU16(d + 12), ids = GetU16(d + 14);
    const int total = std::min(named + ids, 4096);
    for (int i = 0; i < total; ++i) {
        uint8_t e[8];
        if (!f.ReadExact(rsrcBase + dirOff + 16 + 8 * i, e, 8)) return -1;
        const uint32_t name = GetU32(e);
        if (first || (!(name & 0x80000000u) && name == id)) return GetU32(e + 4);
    }
    return -1;
}

// Reads string resources 1..4 (block 1 of the RT_STRING resources), each
// as narrow text of at most 5 characters. Empty strings where absent.
std::vector<std::string> ReadStringResources(TArcFile& f, const TPeImage& pe) {
    std::vector<std::string> out(5);
    if (pe.ResourceRva == 0) return out;
    const int64_t base = RvaToOffset(pe, pe.ResourceRva);
    if (base < 0) return out;
    int64_t e = FindResourceEntry(f, base, 0, 6, false); // RT_STRING
    if (e < 0 || !(e & 0x80000000u)) return out;
    e = FindResourceEntry(f, base, e & 0x7FFFFFFF, 1, false); // strings 0..15
    if (e < 0 || !(e & 0x80000000u)) return out;
    e = FindResourceEntry(f, base, e & 0x7FFFFFFF, 0, true); // first language
    if (e < 0 || (e & 0x80000000u)) return out;
    uint8_t data[8];
    if (!f.ReadExact(base + e, data, 8)) return out;
    const int64_t off = RvaToOffset(pe, GetU32(data));
    const uint32_t size = std::min<uint32_t>(GetU32(data + 4), 65536);
    if (off < 0) return out;
    std::vector<uint8_t> block(size);
    if (!f.ReadExact(off, block.data(), size)) return out;
    size_t p = 0;
    for (int i = 0; i < 5 && p + 2 <= block.size(); ++i) {
        const size_t len = GetU16(block.data() + p);
        p += 2;
        std::string s;
        for (size_t k = 0; k < len && p + 2 * k + 2 <= block.size(); ++k) {
            const uint16_t ch = GetU16(block.data() + p + 2 * k);
            if (s.size() < 6) s += ch < 0x80 ? static_cast<char>(ch) : '?';
        }
        p += 2 * len;
        out[i] = s;
    }
    return out;
}

bool ParseDecimalOffset(const std::string& s, int64_t& value) {
    if (s.empty() || s.size() > 5) return false;
    value = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// The executable search. Leaves r.Type Unknown when nothing is found.
void SearchExecutable(TArcFile& f, const uint8_t* first6, int zipCmntBufSize, TDetectResult& r) {
    const int64_t size = r.Size;
    TPeImage pe;
    const bool isPe = ReadPe(f, pe);

    // a. String resources 1..4 give the archive's offset as decimal text.
    if (isPe) {
        std::vector<std::string> strings = ReadStringResources(f, pe);
        for (int id = 1; id <= 4; ++id) {
            int64_t offset = 0;
            if (!ParseDecimalOffset(strings[id], offset) || offset >= size) break;
            TArcType t = ClassifyAt(f, offset, false);
            if (t != TArcType::Unknown) {
                r.Type = t;
                if (IsZipKind(t)) r.ZipSfxOffset = offset;
                r.StartOffset = IsFixedPlaceArc(f, offset) ? ArcExeFixedStart : offset + 1;
                return;
            }
        }
    }

    // b. Right after the DOS image (with two bytes between for ARJ), and
    // after a PE image's last section.
    auto tryImageEnd = [&](int64_t end) {
        if (end < 0 || end >= size) return false;
        uint8_t b[4];
        if (!f.ReadExact(end, b, 4)) return false;
        int64_t start = end + 1;
        if (b[2] == 0x60 && b[3] == 0xEA) start = end + 3;
        TArcType t = ClassifyAt(f, start - 1, false);
        if (t == TArcType::Unknown) return false;
        r.Type = t;
        r.StartOffset = IsFixedPlaceArc(f, start - 1) ? ArcExeFixedStart : start;
        return true;
    };
    const int64_t pages = GetU16(first6 + 4), lastPage = GetU16(first6 + 2);
    int64_t dosEnd = (pages - 1) * 512 + lastPage;
    if (lastPage == 0) dosEnd = pages * 512; // a full last page is stored as 0
    if (tryImageEnd(dosEnd)) return;
    if (isPe && pe.OverlayStart > 0 && tryImageEnd(pe.OverlayStart)) return;

    // c. The ZIP end record at the end of the file.
    int64_t n = int64_t(zipCmntBufSize) + 23;
    if (n > size) n = zipCmntBufSize == 0 ? 23 : size - 76;
    if (n < 22 || n > size) return;
    std::vector<uint8_t> tail(static_cast<size_t>(n));
    if (!f.ReadExact(size - n, tail.data(), tail.size())) return;
    for (int64_t i = n - 22; i >= 0; --i) {
        if (tail[i] != 'P' || tail[i + 1] != 'K' || tail[i + 2] != 5 || tail[i + 3] != 6) continue;
        const int64_t cdOffset = GetU32(tail.data() + i + 16);
        const int64_t cdSize = GetU32(tail.data() + i + 12);
        // Offsets count from the file's start (adjusted self-extractors)
        // or from the archive's own start: then the directory lies right
        // before the end record, and the difference moves every offset.
        const int64_t endPos = size - n + i;
        for (int64_t delta : {int64_t(0), endPos - cdSize - cdOffset}) {
            uint8_t central[46];
            if (delta < 0) continue;
            if (f.ReadExact(cdOffset + delta, central, 46) && GetU32(central) == 0x02014B50) {
                r.StartOffset = int64_t(GetU32(central + 42)) + delta + 1;
                r.Type = TArcType::ZipExe;
                return;
            }
        }
        return;
    }
}

bool HasTarExtension(const std::string& name) {
    size_t slash = name.find_last_of('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.size() < 4) return false;
    std::string ext = base.substr(base.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".tar";
}

bool TarChecksumMatches(const uint8_t* block) {
    int64_t stored = OctalToInt(reinterpret_cast<const char*>(block + 148), 8);
    int64_t sum = 0;
    bool anyDigit = false;
    for (int i = 148; i < 156; ++i)
        anyDigit |= block[i] >= '0' && block[i] <= '7';
    for (int i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? 0x20 : block[i];
    return anyDigit && stored == sum;
}

} // namespace

TArcType GetArcTypeFromSignature(uint32_t sig, bool atStart) {
    const uint16_t first2 = sig & 0xFFFF;
    const uint8_t b0 = sig & 0xFF, b1 = (sig >> 8) & 0xFF, b2 = (sig >> 16) & 0xFF,
                  b3 = (sig >> 24) & 0xFF;
    if (sig == SigZipLocal) return atStart ? TArcType::ZIP : TArcType::ZipExe;
    if (sig == SigCab) return atStart ? TArcType::CAB : TArcType::Unknown;
    if (sig == SigZip250) return atStart ? TArcType::Zip250 : TArcType::Zip250Exe;
    if (sig == SigBh) return atStart ? TArcType::BH : TArcType::BHExe;
    if (b0 == 'H' && b1 == 'A') return atStart ? TArcType::HA : TArcType::Unknown;
    if (b0 == 0x1F && (b1 == 0x8B || b1 == 0x9D || b1 == 0x9E || b1 == 0x1E || b1 == 0xA0))
        return atStart ? TArcType::GZip : TArcType::Unknown;
    if (b0 == 0x60 && b1 == 0xEA) return atStart ? TArcType::ARJ : TArcType::ArjExe;
    if (b0 == 'Z' && b1 == 'O') return atStart ? TArcType::ZOO : TArcType::Unknown;
    if (b2 == '-' && b3 == 'l') return atStart ? TArcType::LHA : TArcType::LhaExe;
    // "Ra" alone would take any text beginning "Ra" for an archive.
    if (sig == SigRar) return atStart ? TArcType::RAR : TArcType::RarExe;
    if (b0 == 0x1A && (b1 == 0x0A || b1 == 0x0B)) return atStart ? TArcType::PAK : TArcType::PakExe;
    if (IsArcSignature(first2)) return atStart ? TArcType::ARC : TArcType::ArcExe;
    if (b0 == 0xB7 && (b1 == 0x92 || b1 == 0xDF)) return TArcType::ArcExe;
    return TArcType::Unknown;
}

bool IsRar5Archive(TArcFile& file, int64_t startOffset) {
    uint8_t m[8];
    return file.ReadExact(startOffset - 1, m, 8) && std::memcmp(m, "Rar!\x1A\x07\x01\x00", 8) == 0;
}

TDetectResult DetectArchive(const std::string& fileName, int zipCmntBufSize) {
    TDetectResult r;
    if (fileName.empty()) return r;
    TArcFile f;
    errno = 0;
    if (!f.Open(fileName)) {
        r.Type = TArcType::FileError;
        r.SysError = errno;
        return r;
    }
    return DetectArchive(f, zipCmntBufSize);
}

TDetectResult DetectArchive(TArcFile& f, int zipCmntBufSize) {
    TDetectResult r;
    zipCmntBufSize = std::clamp(zipCmntBufSize, 0, 32767);
    r.Size = f.Size();
    r.FileDate = DosDateTimeToDateTime(UnixTimeToDosDateTime(f.ModTime()));
    uint8_t first6[6];
    errno = 0;
    if (r.Size < 6 || !f.ReadExact(0, first6, 6)) {
        r.Type = TArcType::FileError;
        if (r.Size >= 6) r.SysError = errno;
        return r;
    }
    r.Type = TArcType::Unknown;
    if (first6[0] == 'M' && first6[1] == 'Z') {
        SearchExecutable(f, first6, zipCmntBufSize, r);
    } else {
        r.Type = ClassifyAt(f, 0, true);
        if (IsFixedPlaceArc(f, 0)) r.StartOffset = ArcExeFixedStart;
    }
    if (r.Type == TArcType::Unknown && r.Size > 512 && HasTarExtension(f.Name())) {
        uint8_t block[512];
        int64_t pos = 0;
        if (f.ReadExact(0, block, 512) && block[156] == 'V') {
            pos = 512;
            if (!f.ReadExact(512, block, 512)) pos = -1;
        }
        if (pos >= 0 && TarChecksumMatches(block)) {
            r.Type = TArcType::TAR;
            r.StartOffset = pos + 1;
        } else {
            r.StartOffset = 1;
        }
    }
    return r;
}
