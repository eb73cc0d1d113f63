#include "platform/rar/RarLib.h"

#include "platform/rar/Rar4Blocks.h"
#include "platform/rar/RarCrc.h"

#include <archive.h>
#include <archive_entry.h>
#ifdef CARTOVANE_HAVE_UNARR
#include <unarr.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool Exists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t UnixToDos(time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80)
        return (0u << 25) | (1u << 21) | (1u << 16); // 1980-01-01
    if (tm.tm_year > 207) tm.tm_year = 207;
    return static_cast<uint32_t>(((tm.tm_year - 80) << 25) | ((tm.tm_mon + 1) << 21) |
                                 (tm.tm_mday << 16) | (tm.tm_hour << 11) | (tm.tm_min << 5) |
                                 (tm.tm_sec / 2));
}

time_t DosToUnix(uint32_t dos) {
    std::tm tm{};
    tm.tm_year = int((dos >> 25) & 0x7F) + 80;
    tm.tm_mon = int((dos >> 21) & 0x0F) - 1;
    tm.tm_mday = int((dos >> 16) & 0x1F);
    tm.tm_hour = int((dos >> 11) & 0x1F);
    tm.tm_min = int((dos >> 5) & 0x3F);
    tm.tm_sec = int((dos & 0x1F) * 2);
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

void CopyName(char (&dest)[260], const char* src) {
    std::snprintf(dest, sizeof dest, "%s", src ? src : "");
}

// Safe output path below destPath: no absolute parts, no "..".
std::string OutputPath(const char* destPath, const char* destName, const std::string& stored) {
    if (destName && *destName) return destName;
    std::string out = destPath ? destPath : "";
    if (!out.empty() && out.back() != '/') out += '/';
    std::string part;
    std::vector<std::string> parts;
    for (char c : stored + "/") {
        if (c == '/' || c == '\\') {
            if (!part.empty() && part != "." && part != "..") parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (parts.empty()) return std::string();
    const size_t below = out.size();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    // Create the folders on the way; one that is a link (placed by an
    // earlier member, say) is never gone through.
    for (size_t p = out.find('/', 1); p != std::string::npos; p = out.find('/', p + 1)) {
        const std::string folder = out.substr(0, p);
        ::mkdir(folder.c_str(), 0755);
        struct stat st {};
        const int rc = p < below ? ::stat(folder.c_str(), &st) : ::lstat(folder.c_str(), &st);
        if (rc != 0 || !S_ISDIR(st.st_mode)) return std::string();
    }
    return out;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// libunarr writes its own debug lines to the standard error stream. While
// one of its calls runs, that stream is a sink: the program's users read
// only the program's own messages. Calls come from one thread at a time
// (the archive components are not reentrant).
class TQuietLibrary {
public:
    TQuietLibrary() : m_saved(stderr) {
        static FILE* const sink = std::fopen("/dev/null", "w");
        if (sink) stderr = sink;
    }
    ~TQuietLibrary() { stderr = m_saved; }
    TQuietLibrary(const TQuietLibrary&) = delete;
    TQuietLibrary& operator=(const TQuietLibrary&) = delete;

private:
    FILE* m_saved;
};

// ------------------------------------------------------------ volume names

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

// "x.part7.rar": the position and width of the number, else false.
bool PartNumber(const std::string& name, size_t& at, size_t& width) {
    if (!EndsWithNoCase(name, ".rar")) return false;
    const size_t end = name.size() - 4;
    size_t b = end;
    while (b > 0 && std::isdigit(static_cast<unsigned char>(name[b - 1])))
        --b;
    if (b == end || b < 5 || !EndsWithNoCase(name.substr(0, b), ".part")) return false;
    at = b;
    width = end - b;
    return true;
}

// The volume after name: x.part1.rar -> x.part2.rar (width kept); x.rar ->
// x.r00 -> x.r01 ... x.r99 -> x.s00. Empty when there is none.
std::string NextVolume(const std::string& name, bool newNaming) {
    size_t at = 0, width = 0;
    if (newNaming && PartNumber(name, at, width)) {
        std::string num = name.substr(at, width);
        int i = int(num.size()) - 1;
        for (; i >= 0; --i) {
            if (num[size_t(i)] != '9') {
                ++num[size_t(i)];
                break;
            }
            num[size_t(i)] = '0';
        }
        if (i < 0) num.insert(0, "1");
        return name.substr(0, at) + num + name.substr(at + width);
    }
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        name.size() - dot != 4)
        return std::string();
    std::string ext = name.substr(dot + 1);
    const bool upper = std::isupper(static_cast<unsigned char>(ext[0])) != 0;
    if (EndsWithNoCase(ext, "rar")) return name.substr(0, dot + 1) + (upper ? "R00" : "r00");
    if (!std::isdigit(static_cast<unsigned char>(ext[1])) ||
        !std::isdigit(static_cast<unsigned char>(ext[2])))
        return std::string();
    int n = (ext[1] - '0') * 10 + (ext[2] - '0') + 1;
    if (n == 100) {
        if (ext[0] == 'z' || ext[0] == 'Z') return std::string();
        ++ext[0];
        n = 0;
    }
    ext[1] = char('0' + n / 10);
    ext[2] = char('0' + n % 10);
    return name.substr(0, dot + 1) + ext;
}

// ------------------------------------------------------- the member table

// What the headers themselves say of a member (neither library tells all).
struct TPart {
    size_t Volume = 0;
    int64_t Data = 0; // position of the packed data in that volume
    uint64_t Packed = 0;
};

struct TMember {
    std::string Name;
    bool UnicodeName = false; // RAR 2-4: the name is also stored encoded
    bool Dir = false;
    bool Encrypted = false;
    bool Incomplete = false; // a volume it continues in is missing
    bool SplitAfter = false;
    unsigned UnpVer = 0;
    unsigned Method = 0;
    unsigned HostOS = 0;
    uint64_t UnpSize = 0;
    uint64_t Packed = 0;
    uint32_t Crc = 0;
    bool CrcKnown = false;
    uint32_t DosTime = 0;
    // RAR 5: the stored time itself (Unix seconds), which an extracted file
    // gets back whole; RAR 2-4 keep only the DOS time.
    std::optional<int64_t> UnixTime;
    uint32_t Attr = 0x20;
    std::vector<uint8_t> Header; // RAR 2-4: the first part's raw header
    std::vector<TPart> Parts;
    int64_t StreamPos = -1; // RAR 2-4: header position in the stream read
};

struct TSet {
    bool Rar5 = false;
    bool Solid = false;
    bool HeadersEncrypted = false;
    // ERAR_SUCCESS, or what ended the walk early (see MarkDamaged), with
    // the name the damaged header still gives, when it does.
    int Damage = ERAR_SUCCESS;
    std::string DamagedName;
    std::vector<std::string> Volumes;
    std::vector<TMember> Members;
    std::string Comment;
    std::vector<uint8_t> Marker; // RAR 2-4: marker and main header
};

class TVintReader {
public:
    TVintReader(const std::vector<uint8_t>& b, size_t pos) : m_b(b), m_p(pos) {}
    bool Vint(uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64 && m_p < m_b.size(); shift += 7) {
            const uint8_t c = m_b[m_p++];
            v |= uint64_t(c & 0x7F) << shift;
            if (!(c & 0x80)) return true;
        }
        return false;
    }
    bool U32v(uint32_t& v) {
        if (m_p + 4 > m_b.size()) return false;
        v = U32(m_b.data() + m_p);
        m_p += 4;
        return true;
    }
    size_t Pos() const { return m_p; }
    bool U64v(uint64_t& v) {
        uint32_t lo = 0, hi = 0;
        if (m_p + 8 > m_b.size() || !U32v(lo) || !U32v(hi)) return false;
        v = uint64_t(hi) << 32 | lo;
        return true;
    }
    void SetPos(size_t p) { m_p = p; }

private:
    const std::vector<uint8_t>& m_b;
    size_t m_p;
};

// The modification time of a RAR 5 file-time record, read from just after
// its type: flags (0x01 Unix form, else Windows form; 0x02 the
// modification time is there), then the time, a 32-bit Unix time or a
// 64-bit count of 100 ns since 1601, both UTC.
std::optional<int64_t> Rar5RecordMTime(TVintReader& r) {
    uint64_t flags = 0;
    if (!r.Vint(flags) || !(flags & 0x02)) return std::nullopt;
    if (flags & 0x01) {
        uint32_t t = 0;
        if (!r.U32v(t)) return std::nullopt;
        return int64_t(t);
    }
    uint64_t ft = 0;
    if (!r.U64v(ft)) return std::nullopt;
    constexpr int64_t From1601To1970 = 11644473600LL;
    return int64_t(ft / 10000000) - From1601To1970;
}

class TFile {
public:
    explicit TFile(const std::string& name) : m_f(std::fopen(name.c_str(), "rb")) {}
    ~TFile() {
        if (m_f) std::fclose(m_f);
    }
    explicit operator bool() const { return m_f != nullptr; }
    size_t Read(int64_t pos, void* buf, size_t n) {
        if (!m_f || fseeko(m_f, pos, SEEK_SET) != 0) return 0;
        return std::fread(buf, 1, n, m_f);
    }
    int64_t Size() {
        if (!m_f || fseeko(m_f, 0, SEEK_END) != 0) return 0;
        return ftello(m_f);
    }

private:
    FILE* m_f;
};

// Position of the RAR marker in the first 1 MB (a self-extracting archive
// carries a program before it); -1 when absent. rar5 tells which marker.
int64_t FindMarker(TFile& f, bool& rar5) {
    std::vector<uint8_t> b(1024 * 1024 + 8);
    b.resize(f.Read(0, b.data(), b.size()));
    for (size_t i = 0; i + 7 <= b.size(); ++i) {
        if (b[i] != 'R' || std::memcmp(b.data() + i, "Rar!\x1A\x07", 6) != 0) continue;
        if (b[i + 6] == 0x00) {
            rar5 = false;
            return int64_t(i);
        }
        if (b[i + 6] == 0x01 && i + 8 <= b.size() && b[i + 7] == 0x00) {
            rar5 = true;
            return int64_t(i);
        }
    }
    return -1;
}

// The fields of a RAR 5 file or service header after its block fields.
struct TRar5File {
    uint64_t FileFlags = 0; // 0x01 folder, 0x02 mtime, 0x04 CRC-32 present
    uint64_t Unpacked = 0;
    uint64_t Comp = 0;
    uint64_t Host = 0;
    uint32_t Crc = 0;
    std::string Name;
    bool Encrypted = false;
    std::optional<int64_t> MTime;
};

// Reads them from r up to the extra area, which fills the last extra bytes
// of the header h. False when they do not fit as the format lays them out:
// the name ends where the extra area begins, and the area's records (size,
// type, data) fill it exactly. An extra record of type 1 marks encryption,
// one of type 3 holds the file times.
bool ReadRar5File(TVintReader& r, const std::vector<uint8_t>& h, uint64_t extra, TRar5File& f) {
    if (extra > h.size()) return false;
    const size_t extraAt = h.size() - size_t(extra);
    uint64_t attr = 0, nameLen = 0;
    uint32_t mtime = 0;
    if (!r.Vint(f.FileFlags) || !r.Vint(f.Unpacked) || !r.Vint(attr)) return false;
    if ((f.FileFlags & 2) && !r.U32v(mtime)) return false;
    if ((f.FileFlags & 4) && !r.U32v(f.Crc)) return false;
    if (!r.Vint(f.Comp) || !r.Vint(f.Host) || !r.Vint(nameLen)) return false;
    if (r.Pos() > extraAt || nameLen != extraAt - r.Pos()) return false;
    f.Name.assign(reinterpret_cast<const char*>(h.data() + r.Pos()), size_t(nameLen));
    if (f.FileFlags & 2) f.MTime = mtime;
    TVintReader x(h, extraAt);
    while (x.Pos() < h.size()) {
        uint64_t recSize = 0, recType = 0;
        if (!x.Vint(recSize) || recSize == 0 || recSize > h.size() - x.Pos()) return false;
        const size_t recStart = x.Pos();
        if (!x.Vint(recType) || x.Pos() > recStart + recSize) return false;
        if (recType == 1) f.Encrypted = true;
        if (recType == 3) {
            const std::optional<int64_t> t = Rar5RecordMTime(x);
            if (t) f.MTime = t;
        }
        x.SetPos(recStart + size_t(recSize));
    }
    return true;
}

// Ends the walk of a set on damage: code is ERAR_BAD_DATA for a header
// that fails its CRC, ERAR_BAD_ARCHIVE for one that cannot be read as its
// kind, ERAR_EREAD for an archive cut short. The first damage found stands.
void MarkDamaged(TSet& set, int code, const std::string& name = std::string()) {
    if (set.Damage != ERAR_SUCCESS) return;
    set.Damage = code;
    set.DamagedName = name;
}

// One RAR 5 volume. Block: CRC-32 (4) of the rest of the header, header
// size (vint), type, flags [, extra size] [, data size]; the extra area is
// the header's last bytes. Flags 0x08/0x10: the data continue from the
// previous / in the next volume. Types: 1 main (archive flags, 0x04
// solid), 2 file, 3 service, 4 archive encryption, 5 end (flags, 0x01 more
// volumes); others are skipped. File and service headers: file flags
// (0x01 folder), unpacked size, attributes [, mtime] [, CRC-32],
// compression info, host OS, name length, name. Every header's CRC is
// checked, and one that fails it or cannot be read ends the walk as
// damage, as does a volume that ends before its end header. Returns
// whether more volumes follow.
bool ScanRar5Volume(TFile& f, int64_t pos, size_t volume, TSet& set) {
    bool more = false;
    const int64_t fileSize = f.Size();
    for (int blocks = 0; blocks < 1000000; ++blocks) {
        std::vector<uint8_t> pre(7);
        pre.resize(f.Read(pos, pre.data(), pre.size()));
        if (pre.size() < 5) {
            MarkDamaged(set, ERAR_EREAD); // no end header
            break;
        }
        TVintReader r0(pre, 4);
        uint64_t headSize = 0;
        if (!r0.Vint(headSize) || headSize == 0 || headSize > 2 * 1024 * 1024) {
            MarkDamaged(set, ERAR_BAD_ARCHIVE);
            break;
        }
        const int64_t headStart = pos + int64_t(r0.Pos());
        std::vector<uint8_t> h(static_cast<size_t>(headSize));
        if (f.Read(headStart, h.data(), h.size()) != h.size()) {
            MarkDamaged(set, ERAR_EREAD);
            break;
        }
        uint32_t crc = Crc32Update(0xFFFFFFFFu, pre.data() + 4, r0.Pos() - 4);
        crc = Crc32Update(crc, h.data(), h.size()) ^ 0xFFFFFFFFu;
        TVintReader r(h, 0);
        uint64_t type = 0, flags = 0, extra = 0, data = 0;
        const bool blockRead = r.Vint(type) && r.Vint(flags) && (!(flags & 1) || r.Vint(extra)) &&
                               (!(flags & 2) || r.Vint(data)) && extra <= h.size() - r.Pos() &&
                               data <= (uint64_t(1) << 62);
        if (crc != U32(pre.data())) {
            // Its name, where the rest of the header still reads as one,
            // tells the user which member was lost.
            TRar5File file;
            if (blockRead && type == 2 && ReadRar5File(r, h, extra, file))
                MarkDamaged(set, ERAR_BAD_DATA, file.Name);
            else
                MarkDamaged(set, ERAR_BAD_DATA);
            break;
        }
        if (!blockRead) {
            MarkDamaged(set, ERAR_BAD_ARCHIVE);
            break;
        }
        const size_t extraAt = h.size() - size_t(extra);
        if (type == 4) { // archive encryption: all further headers are encrypted
            set.HeadersEncrypted = true;
            break;
        }
        if (type == 1 || type == 5) {
            uint64_t blockFlags = 0, volumeNumber = 0;
            if (!r.Vint(blockFlags) ||
                (type == 1 && (blockFlags & 0x02) && !r.Vint(volumeNumber)) || r.Pos() > extraAt) {
                MarkDamaged(set, ERAR_BAD_ARCHIVE);
                break;
            }
            if (type == 1 && (blockFlags & 0x04)) set.Solid = true;
            if (type == 5) {
                more = (blockFlags & 1) != 0;
                break;
            }
        }
        if (type == 2 || type == 3) {
            TRar5File file;
            if (!ReadRar5File(r, h, extra, file)) {
                MarkDamaged(set, ERAR_BAD_ARCHIVE);
                break;
            }
            const int64_t dataPos = headStart + int64_t(headSize);
            if (type == 3) {
                // Service header "CMT": the archive comment, readable when stored.
                if (volume == 0 && set.Comment.empty() && file.Name == "CMT" &&
                    ((file.Comp >> 7) & 7) == 0 && data == file.Unpacked && data <= 65536) {
                    std::string text(size_t(data), '\0');
                    if (f.Read(dataPos, text.data(), text.size()) == text.size())
                        set.Comment = text;
                }
            } else if ((flags & 0x08) && !set.Members.empty() && set.Members.back().SplitAfter) {
                TMember& m = set.Members.back();
                m.Parts.push_back({volume, dataPos, data});
                m.Packed += data;
                if (file.FileFlags & 4) {
                    m.Crc = file.Crc;
                    m.CrcKnown = true;
                }
                m.SplitAfter = (flags & 0x10) != 0;
            } else {
                TMember m;
                m.Name = file.Name;
                m.Dir = (file.FileFlags & 1) != 0;
                m.Encrypted = file.Encrypted;
                m.UnpSize = file.Unpacked;
                m.Packed = data;
                m.Crc = file.Crc;
                m.CrcKnown = (file.FileFlags & 4) != 0 && !m.Dir;
                m.Method = '0' + unsigned((file.Comp >> 7) & 7);
                // The library decodes a member marked solid from the state
                // the member before it left, whatever the main header says.
                if (file.Comp & 0x40) set.Solid = true;
                m.UnpVer = 50;
                m.HostOS = unsigned(file.Host);
                m.UnixTime = file.MTime;
                m.DosTime = UnixToDos(time_t(file.MTime.value_or(0)));
                m.Attr = m.Dir ? 0x10 : 0x20;
                m.SplitAfter = (flags & 0x10) != 0;
                m.Parts.push_back({volume, dataPos, data});
                set.Members.push_back(std::move(m));
            }
        }
        const int64_t next = headStart + int64_t(headSize) + int64_t(data);
        if (next <= pos) {
            MarkDamaged(set, ERAR_BAD_ARCHIVE);
            break;
        }
        if (next > fileSize) {
            MarkDamaged(set, ERAR_EREAD); // the data run past the end
            break;
        }
        pos = next;
    }
    return set.Damage == ERAR_SUCCESS &&
           (more || (!set.Members.empty() && set.Members.back().SplitAfter));
}

// One RAR 2-4 volume, its blocks checked as the lister checks them
// (Rar4Blocks.h). Returns whether more volumes follow; newNaming and
// volumeSet come from the main header.
bool ScanRar4Volume(TFile& f, int64_t marker, size_t volume, TSet& set, bool& newNaming,
                    bool& volumeSet) {
    const int64_t size = f.Size();
    const TRar4Read read = [&f](int64_t pos, void* dest, size_t count) {
        return f.Read(pos, dest, count);
    };
    TRar4Block main;
    const int mainResult = ReadRar4MainHeader(read, marker, size, main);
    if (mainResult != ERAR_SUCCESS) {
        MarkDamaged(set, mainResult);
        return false;
    }
    const uint16_t mainFlags = main.Flags;
    if (volume == 0) {
        volumeSet = (mainFlags & 0x0001) != 0;
        newNaming = (mainFlags & 0x0010) != 0;
        set.Solid = (mainFlags & 0x0008) != 0;
        set.Marker.resize(7 + main.Header.size());
        if (f.Read(marker, set.Marker.data(), set.Marker.size()) != set.Marker.size())
            MarkDamaged(set, ERAR_EREAD);
    }
    if (mainFlags & 0x0080) {
        set.HeadersEncrypted = true;
        return false;
    }
    bool endSaysMore = false;
    int64_t pos = main.Pos + int64_t(main.Header.size());
    for (int blocks = 0; blocks < 10000000; ++blocks) {
        // The end of the file at a block boundary ends an archive without
        // an end block.
        if (pos == size) break;
        TRar4Block k;
        const int rc = ReadRar4Block(read, pos, size, k);
        if (!k.HeaderSound) {
            // A file header that fails its CRC still names its member.
            const std::string name = rc == ERAR_BAD_DATA ? k.Name.c_str() : "";
            MarkDamaged(set, rc, name);
            break;
        }
        const std::vector<uint8_t>& h = k.Header;
        const uint16_t flags = k.Flags;
        if (k.Type == Rar4::EndArchive) {
            endSaysMore = (flags & 0x0001) != 0;
            break;
        }
        if (k.Type == Rar4::FileHead) {
            const uint64_t data = k.DataSize;
            const int64_t dataPos = pos + int64_t(h.size());
            if ((flags & 0x01) && !set.Members.empty() && set.Members.back().SplitAfter) {
                TMember& mem = set.Members.back();
                mem.Parts.push_back({volume, dataPos, data});
                mem.Packed += data;
                mem.Crc = U32(h.data() + 16);
                mem.SplitAfter = (flags & 0x02) != 0;
            } else if (!(flags & 0x01)) {
                TMember mem;
                mem.Name.assign(k.Name.c_str(), strnlen(k.Name.c_str(), k.Name.size()));
                mem.UnicodeName = (flags & 0x200) != 0;
                mem.Dir = (flags & 0xE0) == 0xE0;
                mem.Encrypted = (flags & 0x04) != 0;
                mem.UnpSize = U32(h.data() + 11);
                if (flags & 0x100) mem.UnpSize |= uint64_t(U32(h.data() + 36)) << 32;
                mem.HostOS = h[15];
                mem.Crc = U32(h.data() + 16);
                mem.CrcKnown = !mem.Dir;
                mem.DosTime = U32(h.data() + 20);
                mem.UnpVer = h[24];
                mem.Method = h[25];
                uint32_t attr = U32(h.data() + 28);
                if (mem.HostOS == 3 || mem.HostOS == 5) {
                    uint32_t dos = 0x20;
                    if (mem.Dir || (attr & 0170000) == 0040000) dos = 0x10;
                    if (!(attr & 0200)) dos |= 0x01;
                    attr = dos;
                } else if (mem.Dir) {
                    attr |= 0x10;
                }
                mem.Attr = attr;
                mem.Packed = data;
                mem.SplitAfter = (flags & 0x02) != 0;
                mem.Header = h;
                mem.StreamPos = pos;
                mem.Parts.push_back({volume, dataPos, data});
                set.Members.push_back(std::move(mem));
            }
        }
        if (rc != ERAR_SUCCESS) {
            MarkDamaged(set, rc); // the data run past the end
            break;
        }
        pos = k.Next;
    }
    return set.Damage == ERAR_SUCCESS && volumeSet &&
           (endSaysMore || (!set.Members.empty() && set.Members.back().SplitAfter));
}

// Walks the whole set from its first volume, asking for missing ones.
void ScanSet(const std::string& first, TSet& set, RARChangeVolProc volProc) {
    bool newNaming = false, volumeSet = false;
    std::string name = first;
    size_t at = 0, width = 0;
    for (size_t volume = 0; volume < 1000; ++volume) {
        TFile f(name);
        bool rar5 = false;
        const int64_t marker = f ? FindMarker(f, rar5) : -1;
        if (marker < 0) {
            if (volume == 0) MarkDamaged(set, ERAR_BAD_ARCHIVE);
            break;
        }
        if (volume == 0) set.Rar5 = rar5;
        set.Volumes.push_back(name);
        bool more;
        if (rar5) {
            more = ScanRar5Volume(f, marker + 8, volume, set);
            newNaming = true;
        } else {
            more = ScanRar4Volume(f, marker, volume, set, newNaming, volumeSet);
            newNaming = newNaming || (volume == 0 && PartNumber(name, at, width));
        }
        if (!more || set.HeadersEncrypted || set.Damage != ERAR_SUCCESS) break;
        const std::string next = NextVolume(name, newNaming);
        bool found = !next.empty() && Exists(next);
        if (!found && !next.empty() && volProc) {
            std::vector<char> buf(next.begin(), next.end());
            buf.push_back('\0');
            if (volProc(buf.data(), RAR_VOL_ASK) != 0) found = Exists(next);
        }
        if (!found) {
            if (!set.Members.empty() && set.Members.back().SplitAfter)
                set.Members.back().Incomplete = true;
            break;
        }
        if (volProc) {
            std::vector<char> buf(next.begin(), next.end());
            buf.push_back('\0');
            volProc(buf.data(), RAR_VOL_NOTIFY);
        }
        name = next;
    }
}

// ------------------------------------------------------------- backends

class TRarBackend {
public:
    virtual ~TRarBackend() = default;
    // Reads the set on first use (the callbacks are registered after the
    // open); false when nothing can be read.
    virtual bool Start() = 0;
    // Positions the library on member index; false when it cannot follow.
    virtual bool Seek(size_t index) = 0;
    // Delivers the current member's data in pieces (sink false stops).
    virtual int ReadData(const std::function<bool(const void*, size_t)>& sink) = 0;
    // The current member's name as the library decodes it (RAR 2-4 names
    // come in several encodings), or "" to keep the header's own.
    virtual std::string LibraryName() { return std::string(); }

    std::string ArcName;
    unsigned OpenMode = RAR_OM_LIST;
    TSet Set;
    size_t Next = 0;   // the next member to report
    long Current = -1; // the member reported last
    bool Started = false;
    // No data are read through the library any more: it could not open
    // the set, or it failed on a member of a solid set.
    bool Broken = false;
    RARChangeVolProc VolProc = nullptr;
    RARProcessDataProc DataProc = nullptr;

protected:
    // The library failed to read a header or to decode data. In a solid
    // set it decodes every later member from the state that failure left,
    // and may then hand out blocks of memory it has already freed: the
    // members after it fail with ERAR_BAD_DATA instead.
    void LibraryFailed() {
        if (Set.Solid) Broken = true;
    }
};

class TLibArchiveBackend : public TRarBackend {
public:
    ~TLibArchiveBackend() override {
        if (m_a) archive_read_free(m_a);
    }
    bool Start() override {
        m_a = archive_read_new();
        if (!m_a) return false;
        archive_read_support_format_rar5(m_a);
        archive_read_support_format_rar(m_a);
        std::vector<const char*> list;
        for (auto& v : Set.Volumes)
            list.push_back(v.c_str());
        list.push_back(nullptr);
        return archive_read_open_filenames(m_a, list.data(), 64 * 1024) == ARCHIVE_OK;
    }
    bool Seek(size_t index) override {
        // The library reports members in order; catch up by name.
        while (m_at < long(index) || !m_entry) {
            archive_entry* e = nullptr;
            const int r = archive_read_next_header(m_a, &e);
            if (r < ARCHIVE_WARN) LibraryFailed();
            if (r < ARCHIVE_WARN || r == ARCHIVE_EOF || !e) return false;
            const char* name = archive_entry_pathname_utf8(e);
            if (!name) name = archive_entry_pathname(e);
            std::string n = name ? name : "";
            while (!n.empty() && n.back() == '/')
                n.pop_back();
            m_entry = true;
            for (size_t i = size_t(m_at + 1); i < Set.Members.size(); ++i) {
                std::string want = Set.Members[i].Name;
                while (!want.empty() && want.back() == '/')
                    want.pop_back();
                if (want == n) {
                    m_at = long(i);
                    break;
                }
            }
        }
        return m_at == long(index);
    }
    int ReadData(const std::function<bool(const void*, size_t)>& sink) override {
        // The library's own blocks, without a copy.
        int64_t expected = 0;
        for (;;) {
            const void* block = nullptr;
            size_t n = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(m_a, &block, &n, &offset);
            if (r == ARCHIVE_EOF) return ERAR_SUCCESS;
            // A block longer than what is left of the member is none of
            // its data (after damage, the library's own bookkeeping): it
            // is never read.
            if (r < ARCHIVE_WARN || offset != expected ||
                n > Set.Members[size_t(m_at)].UnpSize - uint64_t(expected)) {
                LibraryFailed();
                return ERAR_BAD_DATA;
            }
            if (n > 0 && !sink(block, n)) return ERAR_UNKNOWN;
            expected = offset + int64_t(n);
        }
    }

private:
    archive* m_a = nullptr;
    long m_at = -1;
    bool m_entry = false;
};

#ifdef CARTOVANE_HAVE_UNARR
// RAR 2-4 through libunarr, which reads single files only: a volume set is
// joined into one archive first (each member's parts behind one header).
class TUnarrBackend : public TRarBackend {
public:
    ~TUnarrBackend() override {
        TQuietLibrary quiet;
        if (m_ar) ar_close_archive(m_ar);
        if (m_stream) ar_close(m_stream);
        if (m_tempFd >= 0) ::close(m_tempFd);
    }
    bool Start() override {
        TQuietLibrary quiet;
        if (Set.Volumes.size() > 1) {
            if (!Join()) return false;
        } else {
            m_stream = ar_open_file(ArcName.c_str());
        }
        if (!m_stream) return false;
        m_ar = ar_open_rar_archive(m_stream);
        return m_ar != nullptr;
    }
    bool Seek(size_t index) override {
        TQuietLibrary quiet;
        const int64_t want = Set.Members[index].StreamPos;
        while (!m_parsed || ar_entry_get_offset(m_ar) < want) {
            if (!ar_parse_entry(m_ar)) {
                LibraryFailed();
                return false;
            }
            m_parsed = true;
        }
        return ar_entry_get_offset(m_ar) == want;
    }
    std::string LibraryName() override {
        const char* n = m_parsed ? ar_entry_get_name(m_ar) : nullptr;
        return n ? n : "";
    }
    int ReadData(const std::function<bool(const void*, size_t)>& sink) override {
        size_t left = ar_entry_get_size(m_ar);
        std::vector<char> buf(64 * 1024);
        while (left > 0) {
            size_t n = left < buf.size() ? left : buf.size();
            bool decoded;
            {
                TQuietLibrary quiet;
                decoded = ar_entry_uncompress(m_ar, buf.data(), n);
            }
            if (!decoded) {
                LibraryFailed();
                return ERAR_BAD_DATA;
            }
            if (!sink(buf.data(), n)) return ERAR_UNKNOWN;
            left -= n;
        }
        return ERAR_SUCCESS;
    }

private:
    // Marker and main header (volume flags cleared), then per complete
    // member its header (split flags cleared, total packed size, the last
    // part's CRC) and all its parts' data, then an end block. Small sets
    // stay in memory, larger ones go to an unlinked temporary file.
    bool Join() {
        std::vector<uint8_t> head = Set.Marker;
        if (head.size() < 20) return false;
        PutU16(head.data() + 7 + 3, U16(head.data() + 7 + 3) & ~0x0101);
        PutU16(head.data() + 7,
               uint16_t(Crc32Update(0xFFFFFFFFu, head.data() + 9, head.size() - 9) ^ 0xFFFFFFFFu));
        uint64_t total = head.size() + 7;
        for (const TMember& m : Set.Members)
            if (!m.Incomplete) total += m.Header.size() + m.Packed;
        const bool inMemory = total <= 64 * 1024 * 1024;
        if (!inMemory) {
            const char* dir = std::getenv("TMPDIR");
            std::string path = std::string(dir && *dir ? dir : "/tmp") + "/rarjoin-XXXXXX";
            std::vector<char> p(path.begin(), path.end());
            p.push_back('\0');
            m_tempFd = ::mkstemp(p.data());
            if (m_tempFd < 0) return false;
            ::unlink(p.data()); // gone when closed, whatever happens
        }
        uint64_t written = 0;
        auto put = [&](const void* d, size_t n) {
            if (inMemory) {
                m_memory.insert(m_memory.end(), static_cast<const uint8_t*>(d),
                                static_cast<const uint8_t*>(d) + n);
                return true;
            }
            auto p = static_cast<const char*>(d);
            while (n > 0) {
                ssize_t w = ::write(m_tempFd, p, n);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) return false;
                p += w;
                n -= size_t(w);
            }
            return true;
        };
        if (!put(head.data(), head.size())) return false;
        written = head.size();
        std::vector<char> buf(256 * 1024);
        for (TMember& m : Set.Members) {
            if (m.Incomplete) break;
            std::vector<uint8_t> h = m.Header;
            const uint16_t flags = U16(h.data() + 3);
            if (!(flags & 0x100) && m.Packed > 0xFFFFFFFFu) {
                m.Incomplete = true;
                break;
            }
            PutU16(h.data() + 3, flags & ~0x0003);
            PutU32(h.data() + 7, uint32_t(m.Packed));
            if (flags & 0x100) PutU32(h.data() + 32, uint32_t(m.Packed >> 32));
            PutU32(h.data() + 16, m.Crc);
            PutU16(h.data(),
                   uint16_t(Crc32Update(0xFFFFFFFFu, h.data() + 2, h.size() - 2) ^ 0xFFFFFFFFu));
            m.StreamPos = int64_t(written);
            if (!put(h.data(), h.size())) return false;
            written += h.size();
            for (const TPart& part : m.Parts) {
                TFile f(Set.Volumes[part.Volume]);
                uint64_t left = part.Packed;
                int64_t at = part.Data;
                while (left > 0) {
                    const size_t n = size_t(std::min<uint64_t>(left, buf.size()));
                    if (f.Read(at, buf.data(), n) != n) {
                        m.Incomplete = true;
                        break;
                    }
                    if (!put(buf.data(), n)) return false;
                    at += int64_t(n);
                    left -= n;
                }
                if (m.Incomplete) return FinishJoin(inMemory);
            }
            written += m.Packed;
        }
        return FinishJoin(inMemory);
    }
    bool FinishJoin(bool inMemory) {
        uint8_t end[7] = {0, 0, 0x7B, 0x00, 0x40, 7, 0};
        PutU16(end, uint16_t(Crc32Update(0xFFFFFFFFu, end + 2, 5) ^ 0xFFFFFFFFu));
        if (inMemory) {
            m_memory.insert(m_memory.end(), end, end + 7);
            m_stream = ar_open_memory(m_memory.data(), m_memory.size());
        } else {
            if (::write(m_tempFd, end, 7) != 7) return false;
            m_stream = ar_open_file(("/proc/self/fd/" + std::to_string(m_tempFd)).c_str());
        }
        return m_stream != nullptr;
    }

    ar_stream* m_stream = nullptr;
    ar_archive* m_ar = nullptr;
    bool m_parsed = false;
    std::vector<uint8_t> m_memory;
    int m_tempFd = -1;
};
#endif

// Gives every header (from the set's own table) and refuses data.
class TNoDataBackend : public TRarBackend {
public:
    bool Start() override { return true; }
    bool Seek(size_t) override { return false; }
    int ReadData(const std::function<bool(const void*, size_t)>&) override {
        return ERAR_UNKNOWN_FORMAT;
    }
};

} // namespace

RARHandle RAROpenArchive(RAROpenArchiveData* data) {
    if (!data || !data->ArcName) {
        if (data) data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    const std::string name = data->ArcName;
    data->CmtSize = 0;
    data->CmtState = 0;
    if (!Exists(name)) {
        data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    // The first volume is read at once: a file that is no RAR archive fails
    // here; the rest of a set waits for the callbacks.
    TSet first;
    {
        TFile f(name);
        bool rar5 = false;
        const int64_t marker = f ? FindMarker(f, rar5) : -1;
        if (marker < 0) {
            data->OpenResult = ERAR_BAD_ARCHIVE;
            return nullptr;
        }
        bool a = false, b = false;
        if (rar5)
            ScanRar5Volume(f, marker + 8, 0, first);
        else
            ScanRar4Volume(f, marker, 0, first, a, b);
        first.Rar5 = rar5;
        if (first.Damage != ERAR_SUCCESS && first.Members.empty() && !first.HeadersEncrypted) {
            data->OpenResult = static_cast<unsigned>(first.Damage);
            return nullptr;
        }
    }
    std::unique_ptr<TRarBackend> backend;
    if (first.Rar5) {
        backend = std::make_unique<TLibArchiveBackend>();
    } else {
#ifdef CARTOVANE_HAVE_UNARR
        backend = std::make_unique<TUnarrBackend>();
#else
        backend = std::make_unique<TNoDataBackend>();
#endif
    }
    backend->ArcName = name;
    backend->OpenMode = data->OpenMode;
    data->OpenResult = ERAR_SUCCESS;
    const std::string& comment = first.Comment;
    if (!comment.empty()) {
        data->CmtState = 1;
        data->CmtSize = static_cast<unsigned>(comment.size());
        if (data->CmtBuf && data->CmtBufSize > 0) {
            const size_t n = std::min<size_t>(comment.size(), data->CmtBufSize - 1);
            std::memcpy(data->CmtBuf, comment.data(), n);
            data->CmtBuf[n] = '\0';
            data->CmtSize = static_cast<unsigned>(n + 1);
            if (n < comment.size()) data->CmtState = ERAR_SMALL_BUF;
        }
    }
    return backend.release();
}

int RARCloseArchive(RARHandle handle) {
    delete static_cast<TRarBackend*>(handle);
    return ERAR_SUCCESS;
}

int RARReadHeader(RARHandle handle, RARHeaderData* header) {
    auto* b = static_cast<TRarBackend*>(handle);
    if (!b || !header) return ERAR_UNKNOWN;
    if (!b->Started) {
        b->Started = true;
        ScanSet(b->ArcName, b->Set, b->VolProc);
        if (b->Set.HeadersEncrypted) return ERAR_MISSING_PASSWORD;
        // When the library cannot open the set, the headers still list and
        // every member's data fail.
        if (!b->Set.Members.empty() && !b->Start()) b->Broken = true;
    }
    if (b->Set.HeadersEncrypted) return ERAR_MISSING_PASSWORD;
    if (b->Next >= b->Set.Members.size()) {
        if (b->Set.Damage == ERAR_SUCCESS) return ERAR_END_ARCHIVE;
        // The damage that ended the walk, after every member before it.
        std::string name = b->Set.DamagedName;
        std::replace(name.begin(), name.end(), '\\', '/');
        CopyName(header->ArcName, b->ArcName.c_str());
        CopyName(header->FileName, name.c_str());
        return b->Set.Damage;
    }
    TMember& m = b->Set.Members[b->Next];
    b->Current = long(b->Next);
    ++b->Next;
    CopyName(header->ArcName, b->ArcName.c_str());
    std::string name = m.Name;
    // Only an encoded name needs the library; other names are the header's
    // own bytes, as the archive lister reports them (the library would read
    // them in a DOS code page even where they are UTF-8).
    if (!b->Set.Rar5 && m.UnicodeName && !m.Dir && !m.Encrypted && !m.Incomplete && !b->Broken &&
        b->Seek(b->Next - 1)) {
        const std::string decoded = b->LibraryName();
        if (!decoded.empty()) name = m.Name = decoded;
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    CopyName(header->FileName, name.c_str());
    header->Flags = (m.Dir ? 0x20u : 0u) | (m.Encrypted ? 0x04u : 0u) | (b->Set.Solid ? 0x10u : 0u);
    header->PackSize = m.Packed;
    header->UnpSize = m.UnpSize;
    header->HostOS = m.HostOS;
    header->FileCRC = m.Crc;
    header->FileTime = m.DosTime;
    header->UnpVer = m.UnpVer;
    header->Method = m.Method;
    header->FileAttr = m.Attr;
    header->CmtSize = 0;
    header->CmtState = 0;
    return ERAR_SUCCESS;
}

int RARProcessFile(RARHandle handle, int operation, const char* destPath, const char* destName) {
    auto* b = static_cast<TRarBackend*>(handle);
    if (!b || b->Current < 0) return ERAR_UNKNOWN;
    const TMember& m = b->Set.Members[size_t(b->Current)];
    const size_t index = size_t(b->Current);
    if (operation == RAR_SKIP) {
        // In a solid archive later members need the earlier ones decoded
        // (a listing reads no data at all).
        if (b->OpenMode == RAR_OM_EXTRACT && b->Set.Solid && !m.Dir && !m.Encrypted &&
            !m.Incomplete && !b->Broken && b->Seek(index))
            b->ReadData([](const void*, size_t) { return true; });
        return ERAR_SUCCESS;
    }
    if (m.Dir) {
        if (operation == RAR_EXTRACT) {
            const std::string dir = OutputPath(destPath, destName, m.Name);
            if (!dir.empty()) ::mkdir(dir.c_str(), 0755);
        }
        return ERAR_SUCCESS;
    }
    if (m.Encrypted) return ERAR_MISSING_PASSWORD;
    if (m.Incomplete) return ERAR_EOPEN;
    if (m.UnpVer < 20 || (m.UnpVer > 29 && m.UnpVer != 50)) return ERAR_UNKNOWN_FORMAT;
    if (b->Broken || !b->Seek(index)) return ERAR_BAD_DATA;

    uint32_t crc = 0xFFFFFFFFu;
    uint64_t count = 0;
    auto progress = [&](const void* p, size_t n) {
        crc = Crc32Update(crc, p, n);
        count += n;
        return !(b->DataProc &&
                 b->DataProc(static_cast<unsigned char*>(const_cast<void*>(p)), int(n)) == 0);
    };
    auto verdict = [&](int rc) {
        if (rc != ERAR_SUCCESS) return rc;
        if (count != m.UnpSize) return ERAR_EREAD;
        if (m.CrcKnown && (crc ^ 0xFFFFFFFFu) != m.Crc) return ERAR_BAD_DATA;
        return ERAR_SUCCESS;
    };
    if (operation == RAR_TEST) return verdict(b->ReadData(progress));

    const std::string out = OutputPath(destPath, destName, m.Name);
    if (out.empty()) return ERAR_ECREATE;
    // Never over a volume of the set being read; a file already there is
    // replaced, not written through (it may be a hard or symbolic link).
    for (const std::string& volume : b->Set.Volumes)
        if (SameFile(out, volume)) return ERAR_ECREATE;
    struct stat st {};
    if (::lstat(out.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(out.c_str()) != 0)
        return ERAR_ECREATE;
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return ERAR_ECREATE;
    bool writeFailed = false;
    int rc = b->ReadData([&](const void* p, size_t n) {
        auto q = static_cast<const char*>(p);
        size_t left = n;
        while (left > 0) {
            ssize_t w = ::write(fd, q, left);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                writeFailed = true;
                return false;
            }
            q += w;
            left -= size_t(w);
        }
        return progress(p, n);
    });
    if (writeFailed) rc = ERAR_EWRITE;
    rc = verdict(rc);
    if (rc == ERAR_SUCCESS) {
        struct timespec ts[2];
        ts[0].tv_sec = m.UnixTime ? time_t(*m.UnixTime) : DosToUnix(m.DosTime);
        ts[0].tv_nsec = 0;
        ts[1] = ts[0];
        if (ts[0].tv_sec != time_t(-1)) ::futimens(fd, ts);
    }
    if (::close(fd) != 0 && rc == ERAR_SUCCESS) rc = ERAR_ECLOSE;
    // A member that did not come out whole leaves nothing behind.
    if (rc != ERAR_SUCCESS) ::unlink(out.c_str());
    return rc;
}

void RARSetChangeVolProc(RARHandle handle, RARChangeVolProc proc) {
    if (handle) static_cast<TRarBackend*>(handle)->VolProc = proc;
}

void RARSetProcessDataProc(RARHandle handle, RARProcessDataProc proc) {
    if (handle) static_cast<TRarBackend*>(handle)->DataProc = proc;
}
